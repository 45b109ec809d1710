// Simulated seconds per wall second of transport level 5 with the autopilot driving, headless on
// one thread (Bullet and the game run on the main thread only). The baseline is the same level
// with the traffic cars removed after they spawned: the ratio shows what the traffic costs.
// Each figure is the best of three runs of 60 simulated seconds, timed after a 2 s warm-up.
//
// Output: one line per variant, the ratio, and last "level-sim-speed: S" (S: with traffic).
#include <algorithm>
#include <chrono>
#include <cstdio>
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
#include "play/autopilot.h"
#include "play/register_play_components.h"
#include "progress/progress_keys.h"
#include "traffic/register_traffic_components.h"
#include "vehicle/register_vehicle_components.h"

namespace {

using namespace rr;

constexpr float kFrame = 1.0f / 60.0f;

double simulated_per_wall_second(bool with_traffic, double seconds) {
  Engine engine;
  reset_selection_state();
  SelectionState::StageSelection = 5;
  add_builtin_render_assets(engine);
  engine.add_system(std::make_unique<AudioSystem>(engine, /*headless=*/true));
  UiOptions ui;
  ui.draw = false;
  engine.add_system(std::make_unique<UiSystem>(ui));
  auto empty = std::make_shared<FunctionSceneSource>([](Engine&) {});
  engine.scenes().add_to_build_list("start", empty);
  engine.scenes().add_to_build_list("menu", empty);
  engine.scenes().add_to_build_list(
      "level", std::make_shared<SceneFileSource>(std::string(RINGROAD_SOURCE_DIR) + "/assets/scenes/level.json",
                                                 "assets/scenes/level.json"));
  if (!engine.scenes().load_now(2)) {
    std::fprintf(stderr, "bench level: the level scene did not load\n");
    std::exit(1);
  }
  engine.run_frame(kFrame);
  if (GameObject* autopilot = engine.find("Autopilot", true))
    if (auto* pilot = autopilot->get_component<Autopilot>()) pilot->set_enabled(true);
  if (!with_traffic)
    if (GameObject* cars = engine.find("CarContainer", true)) engine.destroy(*cars);
  for (int i = 0; i < 120; ++i) engine.run_frame(kFrame);  // warm-up
  const int frames = static_cast<int>(seconds / kFrame);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) engine.run_frame(kFrame);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return frames * kFrame / wall;
}

}  // namespace

int main() {
  register_scene_settings();
  register_play_components();
  register_physics_components();
  register_render_components();
  register_render_asset_kinds();
  register_audio_components();
  register_ui_components();
  register_vehicle_components();
  register_traffic_components();
  log::set_console_enabled(false);
  double bare = 0, full = 0;
  for (int run = 0; run < 3; ++run) {
    bare = std::max(bare, simulated_per_wall_second(false, 60));
    full = std::max(full, simulated_per_wall_second(true, 60));
  }
  std::printf("level 5, autopilot, no traffic: %.1f simulated s per wall s\n", bare);
  std::printf("level 5, autopilot, traffic:    %.1f simulated s per wall s\n", full);
  std::printf("traffic-cost-ratio: %.2f (wall time with traffic / without)\n", bare / full);
  std::printf("level-sim-speed: %.1f\n", full);
  return 0;
}
