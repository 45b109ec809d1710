#pragma once
// The real level scene, loaded headless with every component the game registers for it: the
// scene tests and the autopilot runs use it. Frames are 1/60 s, as the game's headless runner has.
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics_system.h"
#include "platform/present/audio/audio_system.h"
#include "platform/present/render/render_assets.h"
#include "platform/present/render/render_components.h"
#include "platform/present/ui/ui_system.h"
#include "platform/present/ui/widgets.h"
#include "platform/scene/scene_file.h"
#include "play/register_play_components.h"
#include "progress/progress_keys.h"
#include "traffic/register_traffic_components.h"
#include "vehicle/register_vehicle_components.h"
#include "source_files.h"

namespace rr::testing {

class LevelSceneWorld {
 public:
  static constexpr float kFrame = 1.0f / 60.0f;

  // bus: the stored "SelectBus" before the scene loads (negative: a fresh store); seed: the
  // engine's random numbers, which the traffic draws from (0: the engine's own start).
  // audio: the audio device to play through (null: the headless one).
  explicit LevelSceneWorld(int stage, int ring = 1, bool with_ui = false, int bus = -1, uint64_t seed = 0,
                           std::unique_ptr<AudioDevice> audio = nullptr) {
    register_level_scene_components();
    reset_selection_state();
    SelectionState::StageSelection = stage;
    SelectionState::RingSelection = ring;
    add_builtin_render_assets(engine);
    if (audio) {
      engine.add_system(std::make_unique<AudioSystem>(engine, std::move(audio)));
    } else {
      engine.add_system(std::make_unique<AudioSystem>(engine, /*headless=*/true));
    }
    if (with_ui) {
      UiOptions options;
      options.draw = false;
      engine.add_system(std::make_unique<UiSystem>(options));
    }
    auto empty = std::make_shared<FunctionSceneSource>([](Engine&) {});
    engine.scenes().add_to_build_list("start", empty);
    engine.scenes().add_to_build_list("menu", empty);
    engine.scenes().add_to_build_list(
        "level", std::make_shared<SceneFileSource>(source_dir() + "/assets/scenes/level.json", "assets/scenes/level.json"));
    if (bus >= 0) engine.store().set_int(keys::kSelectBus, bus);
    if (seed != 0) engine.random().seed(seed);
    loaded = engine.scenes().load_now(2);
    engine.run_frame(0.02f);
  }
  SceneObject& object(const std::string& path) {
    SceneObject* found = engine.find(path, true);
    if (!found) throw SceneError("level scene has no " + path);
    return *found;
  }
  // The first error logged, for failure messages ("" when none).
  std::string first_error() const {
    for (const LogLine& line : log.lines())
      if (line.level == LogLevel::error) return line.text;
    return {};
  }
  void run(double seconds) {
    for (double t = 0; t < seconds; t += kFrame) engine.run_frame(kFrame);
  }

  LogMute mute;
  LogCapture log;
  Engine engine;
  bool loaded = false;
};

}  // namespace rr::testing
