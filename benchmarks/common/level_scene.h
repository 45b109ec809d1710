#pragma once
// The game's level scene, headless, as the level-speed benchmarks measure it: the systems a
// headless run has (audio without a device, UI without drawing) and the build list with empty start
// and menu scenes, so that only the level is loaded. The component types come from
// register_level_scene_components().

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/core/engine.h"
#include "platform/present/audio/audio_system.h"
#include "platform/present/render/render_assets.h"
#include "platform/present/ui/ui_system.h"
#include "platform/scene/scene_file.h"
#include "play/register_play_components.h"
#include "progress/progress_keys.h"

namespace rr::bench {

// The systems of a headless run: audio without a device, UI without drawing.
inline void add_headless_systems(Engine& engine) {
  add_builtin_render_assets(engine);
  engine.add_system(std::make_unique<AudioSystem>(engine, /*headless=*/true));
  UiOptions ui;
  ui.draw = false;
  engine.add_system(std::make_unique<UiSystem>(ui));
}

inline std::shared_ptr<SceneFileSource> scene_file(const std::string& name) {
  return std::make_shared<SceneFileSource>(std::string(RINGROAD_SOURCE_DIR) + "/assets/scenes/" + name,
                                           "assets/scenes/" + name);
}

// Loads transport level `stage` into `engine`; a scene that does not load ends the benchmark.
inline void load_level_scene(Engine& engine, int stage, const char* benchmark) {
  reset_selection_state();
  SelectionState::StageSelection = stage;
  add_headless_systems(engine);
  auto empty = std::make_shared<FunctionSceneSource>([](Engine&) {});
  engine.scenes().add_to_build_list("start", empty);
  engine.scenes().add_to_build_list("menu", empty);
  engine.scenes().add_to_build_list("level", scene_file("level.json"));
  if (!engine.scenes().load_now(2)) {
    std::fprintf(stderr, "bench %s: the level scene did not load\n", benchmark);
    std::exit(1);
  }
}

// Loads the scene file `name` of assets/scenes into `engine`, headless; one that does not load
// ends the benchmark.
inline void load_scene(Engine& engine, const std::string& name, const char* benchmark) {
  add_headless_systems(engine);
  engine.scenes().add_to_build_list(name, scene_file(name));
  if (!engine.scenes().load_now(0)) {
    std::fprintf(stderr, "bench %s: %s did not load\n", benchmark, name.c_str());
    std::exit(1);
  }
}

}  // namespace rr::bench
