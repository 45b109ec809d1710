#pragma once
// What the walk-showroom tests share: the scene file's text, the component types it uses and a
// fixed frame loop.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "extras/register_extras_components.h"
#include "platform/core/engine.h"
#include "platform/physics/physics_system.h"
#include "platform/present/render/render_components.h"
#include "platform/present/ui/widgets.h"
#include "platform/scene/scene_file.h"
#include "source_files.h"

namespace rr::walk_test {

constexpr float kFrame = 1.0f / 60.0f;

using testing::source_dir;

inline std::string read_walk_scene() {
  std::ifstream file(source_dir() + "/assets/scenes/walk.json");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

inline void register_everything() {
  register_scene_settings();
  register_render_components();
  register_ui_components();
  register_physics_components();
  register_extras_components();
}

inline void frames(Engine& engine, int count) {
  for (int i = 0; i < count; ++i) engine.run_frame(kFrame);
}

}  // namespace rr::walk_test
