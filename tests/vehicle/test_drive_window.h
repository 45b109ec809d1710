#pragma once
// The test drive as the game opens it in a window: the window, renderer, UI, audio and pads of the
// game's own backends, stage 1 selected, and the test drive scene loaded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "app/options.h"
#include "app/registration.h"
#include "app/systems.h"
#include "platform/core/engine.h"
#include "platform/scene/scene_file.h"
#include "progress/progress_keys.h"
#include "source_files.h"
#include "vehicle/register_vehicle_components.h"

namespace rr::testing {

// False, with the failure added to the test, where a system or the scene did not come up.
inline bool open_test_drive(Engine& engine) {
  register_all_components();
  register_vehicle_components();
  SelectionState::StageSelection = 1;
  Options options;
  options.headless = false;
  options.window.vsync = false;
  std::string error;
  if (!add_systems(engine, options, source_dir() + "/assets", error)) {
    ADD_FAILURE() << error;
    return false;
  }
  const std::string path = source_dir() + "/assets/scenes/testdrive.json";
  engine.scenes().add_named("testdrive", std::make_shared<SceneFileSource>(path, "assets/scenes/testdrive.json"));
  if (engine.scenes().load_now(std::string_view("testdrive"))) return true;
  ADD_FAILURE() << "the test drive scene did not load";
  return false;
}

}  // namespace rr::testing
