#pragma once
// Transport level 1 in the window as a player gets it, for the windowed benchmarks: the game's
// systems and scene catalogue, the level started directly with the autopilot driving. The frame
// cap and vsync are off, so a frame's time is the work it takes.

#include <functional>
#include <string>

#include "app/direct_start.h"
#include "app/game_start.h"
#include "app/options.h"
#include "app/replay.h"
#include "app/scene_catalogue.h"
#include "app/systems.h"
#include "menu/desktop_settings_page.h"
#include "platform/core/engine.h"

namespace rr::bench {

// Puts the game's systems into `engine`, whose desktop settings the caller has set, and reads the
// scene list; no scene is loaded yet. `before_load` runs once the systems are in and the display
// settings applied. False with `error` set where a system or the list does not load.
inline bool start_windowed_game(Engine& engine, std::string& error,
                                const std::function<void(Engine&)>& before_load = nullptr) {
  Options options;
  options.window.vsync = false;
  options.window.target_frame_rate = 0;
  prepare_game_engine(engine, 1);
  const std::string assets = find_assets_dir("", nullptr);
  SystemChoices choices;
  choices.gamepad = false;
  if (!add_systems(engine, options, choices, assets, error)) return false;
  apply_display_settings(engine);
  if (before_load) before_load(engine);
  return load_scene_catalogue(engine, assets, error);
}

// Loads level 1 with the autopilot on into an engine that start_windowed_game prepared.
inline bool load_windowed_level(Engine& engine, std::string& error) {
  RunFlags flags;
  flags.level = 1;
  flags.autopilot = true;
  flags.window = true;
  flags.scene = std::to_string(kLevelSceneIndex);
  apply_direct_start(engine, flags);
  enable_autopilot_on_every_load(engine);
  if (!engine.scenes().load_now(kLevelSceneIndex)) {
    error = "the level scene did not load";
    return false;
  }
  return true;
}

// Starts level 1 in `engine` as start_windowed_game does, then loads it with the autopilot on.
inline bool start_windowed_level(Engine& engine, std::string& error,
                                 const std::function<void(Engine&)>& before_load = nullptr) {
  return start_windowed_game(engine, error, before_load) && load_windowed_level(engine, error);
}

}  // namespace rr::bench
