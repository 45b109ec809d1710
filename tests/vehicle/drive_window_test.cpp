// The test drive in a real window, with the game's own backends: pulls away through the input
// axes, then screenshots the chase view with the readouts into the build folder
// (vehicle_testdrive.png) for a person to look at, and checks the picture is not empty.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/options.h"
#include "app/registration.h"
#include "app/systems.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/present/render/presentation.h"
#include "platform/scene/scene_file.h"
#include "progress/progress_keys.h"
#include "vehicle/bike_control.h"
#include "vehicle/register_vehicle_components.h"

namespace rr {
namespace {

std::string source_dir() {
  if (const char* env = std::getenv("RINGROAD_SOURCE_DIR")) return env;
  return RINGROAD_SOURCE_DIR;
}

TEST(TestDriveWindow, ChaseViewWithReadouts) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  LogMute quiet;
  register_all_components();
  register_vehicle_components();
  SelectionState::StageSelection = 1;
  Engine engine;
  Options options;
  options.headless = false;
  options.window.vsync = false;
  std::string error;
  ASSERT_TRUE(add_systems(engine, options, source_dir() + "/assets", error)) << error;
  Presentation& presentation = *Presentation::of(engine);
  presentation.keep_last_frame(true);
  const std::string path = source_dir() + "/assets/scenes/testdrive.json";
  engine.scenes().add_named("testdrive", std::make_shared<SceneFileSource>(path, "assets/scenes/testdrive.json"));
  ASSERT_TRUE(engine.scenes().load_now(std::string_view("testdrive")));

  BikeControl& bus = *engine.find("Bus")->get_component<BikeControl>();
  engine.input().set_axis("Vertical", 1.0f);
  for (int frame = 0; frame < 240 && !engine.quit_requested(); ++frame) {
    if (frame == 150) engine.input().set_axis("Horizontal", 0.4f);
    engine.run_frame(1.0f / 60.0f);
  }
  EXPECT_GT(bus.speed, 20.0f);
  const std::string shot = std::string(RINGROAD_BINARY_DIR) + "/vehicle_testdrive.png";
  ASSERT_TRUE(presentation.capture_now(shot, &error)) << error;

  const auto& pixels = presentation.last_frame();
  const glm::ivec2 size = presentation.last_frame_size();
  ASSERT_EQ(pixels.size(), static_cast<size_t>(size.x) * size.y * 4);
  // The bus's yellow paint in the middle of the picture, below the horizon.
  int yellow = 0;
  for (int y = size.y / 3; y < size.y; ++y) {
    for (int x = size.x / 4; x < 3 * size.x / 4; ++x) {
      const std::uint8_t* p = &pixels[(static_cast<size_t>(y) * size.x + x) * 4];
      if (p[0] > 150 && p[1] > 110 && p[2] < 90) ++yellow;
    }
  }
  EXPECT_GT(yellow, size.x * size.y / 100) << "the bus fills part of the chase view";
}

}  // namespace
}  // namespace rr
