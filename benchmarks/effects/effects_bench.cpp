// ./bench effects — what the visual extras cost a player's frame.
//
// The level scene (transport level 1) in a 1280x720 window, seen from the chase camera behind
// the bus, drawn as a player sees it, with and without 100 particle-effects timelines in view.
// Each timeline loops, spawning an effect every second that lives two seconds: an emitter of
// billboard particles whose start colour is animated, and a glowing ball with an animated own
// material; together about 10 000 billboards and 200 animated materials on screen. Both
// variants run in the same process, interleaved in short rounds so a busy machine slows them
// alike; a round's ratio is the median frame time (run_frame, which renders and presents) with
// effects over the median without, taken within the round. The last line is
// `effects-frame-overhead: R`, the median of the rounds' ratios: a round that another process
// slowed moves it far less than it moves a median over all frames.
//
// `./bench effects --dusk` measures the lamps after dark instead: the same level at dusk with
// every vehicle's headlights and tail glows against the same frames with them off, with the
// same round scheme and the same last line.
//
// Mesa's llvmpipe starts one thread per CPU; LP_NUM_THREADS defaults to 2 here, as on the
// machines the game is checked on, unless the caller sets it.

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/timing.h"
#include "extras/material_animation.h"
#include "extras/particle_timeline.h"
#include "extras/vehicle_lamps.h"
#include "platform/core/input.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics_system.h"
#include "platform/present/audio/audio_system.h"
#include "platform/present/render/presentation.h"
#include "platform/present/render/render_components.h"
#include "platform/present/ui/ui_system.h"
#include "platform/scene/scene_file.h"
#include "play/register_play_components.h"
#include "progress/progress_keys.h"
#include "traffic/register_traffic_components.h"
#include "vehicle/register_vehicle_components.h"

namespace {

using namespace rr;

constexpr int kTimelines = 100;
constexpr int kWarmFrames = 120;      // effects reach their steady state (2 s of copies)
constexpr int kSettleFrames = 20;     // without effects: the freed copies' work is gone
constexpr int kMeasuredFrames = 40;   // per variant and round
constexpr int kRounds = 5;
constexpr float kFrame = 1.0f / 60.0f;

std::string source_dir() {
  if (const char* dir = std::getenv("RINGROAD_SOURCE_DIR")) return dir;
  return RINGROAD_SOURCE_DIR;
}

// The effect a timeline spawns: a burst of billboards and a glowing ball, both animated.
SceneObject& make_effect_model(Engine& engine) {
  auto glow = std::make_shared<MaterialAsset>();
  glow->name = "BenchGlow";
  glow->material.color = {1.0f, 0.6f, 0.2f, 1.0f};
  engine.assets().add(glow);

  SceneObject& model = engine.create_object("BenchEffect");
  engine.set_model(model);
  model.transform().set_rotation(math::euler(-90, 0, 0));  // emits upward
  auto& emitter = model.add_component<ParticleEmitter>();
  emitter.rate = 50.0f;
  emitter.lifetime = 1.0f;
  emitter.startSpeed = 2.5f;
  emitter.spread = 25.0f;
  emitter.startSize = 0.3f;
  emitter.endSize = 0.8f;
  emitter.maxParticles = 128;
  emitter.startColor = {0.8f, 0.8f, 0.85f, 0.7f};
  auto& smoke_colour = model.add_component<MaterialAnimation>();
  smoke_colour.animateColor = true;
  smoke_colour.colorFrom = {0.9f, 0.9f, 0.95f, 0.8f};
  smoke_colour.colorTo = {0.3f, 0.3f, 0.35f, 0.3f};
  smoke_colour.duration = 2.0f;

  SceneObject& ball = engine.create_object("Glow", &model);
  ball.transform().set_local_scale(Vec3(0.4f));
  auto& renderer = ball.add_component<MeshRenderer>();
  renderer.mesh = AssetRef<MeshAsset>(engine.assets().find_as<MeshAsset>("Sphere"));
  renderer.material = AssetRef<MaterialAsset>(glow);
  renderer.castShadows = false;
  auto& pulse = ball.add_component<MaterialAnimation>();
  pulse.animateEmission = true;
  pulse.emissionFrom = {0.1f, 0.05f, 0.0f};
  pulse.emissionTo = {1.5f, 0.8f, 0.1f};
  pulse.wrap = AnimationWrap::pingPong;
  pulse.duration = 0.5f;
  return model;
}

// 100 timelines on a grid ahead of the camera, within its view.
std::vector<SceneObject*> place_timelines(Engine& engine, SceneObject& model, const Transform& camera) {
  Vec3 ahead = camera.forward();
  ahead.y = 0.0f;
  ahead = glm::length(ahead) > 1e-3f ? glm::normalize(ahead) : Vec3(0, 0, 1);
  const Vec3 across{ahead.z, 0.0f, -ahead.x};
  const Vec3 ground{camera.position().x, camera.position().y - 2.5f, camera.position().z};
  std::vector<SceneObject*> placed;
  for (int row = 0; row < 10; ++row) {
    for (int column = 0; column < 10; ++column) {
      SceneObject& holder = engine.create_object("BenchTimeline");
      const float distance = 10.0f + 3.5f * static_cast<float>(row);
      const float side = (static_cast<float>(column) - 4.5f) * (1.0f + 0.25f * static_cast<float>(row));
      holder.transform().set_position(ground + ahead * distance + across * side);
      auto& timeline = holder.add_component<ParticleTimeline>();
      timeline.loop = true;
      timeline.duration = 2.0f;
      const float stagger = 0.02f * static_cast<float>(row * 10 + column);
      timeline.entries = {{stagger, model.ref(), {0, 0, 0}, {0, 0, 0}, 2.0f},
                          {1.0f + stagger, model.ref(), {0, 0, 0}, {0, 0, 0}, 2.0f}};
      placed.push_back(&holder);
    }
  }
  return placed;
}

// CPU time of the whole process (the main thread and the software rasteriser's threads): on a
// shared machine it varies far less than the wall clock, which waits for free cores.
double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Figures {
  std::vector<double> frame_seconds;
  std::vector<double> cpu_seconds;
  long long particles = 0;
  long long layers = 0;
  long long layer_rects = 0;
  long long frames = 0;
};

// Runs `warm` frames, then measures kMeasuredFrames; returns the median of these.
double measure(Engine& engine, Presentation& present, int warm, Figures& into) {
  for (int i = 0; i < warm; ++i) engine.run_frame(kFrame);
  std::vector<double> round;
  for (int i = 0; i < kMeasuredFrames; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = process_cpu_seconds();
    engine.run_frame(kFrame);
    round.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    into.frame_seconds.push_back(round.back());
    into.cpu_seconds.push_back(process_cpu_seconds() - cpu_start);
    into.particles += present.renderer().stats().particles;
    into.layers += present.renderer().stats().particle_layers;
    into.layer_rects += present.renderer().stats().particle_layer_rects;
    ++into.frames;
  }
  return bench::median(round);
}

}  // namespace

// `--dusk`: the level at dusk (the time-of-day key pressed as a player does), measured with the
// vehicles' lamps (headlights with their pools of light, tail glows) against the same frames
// with every VehicleLamps switched off; the timelines stay out.
int dusk_lamps(Engine& engine, Presentation& present) {
  for (bool down : {true, false}) {
    engine.input().set_key(Key::L, down);
    engine.run_frame(kFrame);
  }
  std::vector<VehicleLamps*> lamps = engine.find_objects_of_type<VehicleLamps>();
  auto switch_lamps = [&](bool on) {
    for (VehicleLamps* l : lamps) l->set_enabled(on);
  };
  Figures off, on;
  std::vector<double> ratios;
  long long spots = 0, stand_ins = 0, lit = 0, frames = 0;
  for (int round = 0; round < kRounds; ++round) {
    switch_lamps(false);
    const double without = measure(engine, present, kSettleFrames, off);
    switch_lamps(true);
    const std::size_t before = on.frame_seconds.size();
    ratios.push_back(measure(engine, present, kWarmFrames, on) / without);
    spots += present.renderer().stats().spot_lights;
    stand_ins += present.renderer().stats().light_stand_ins;
    lit += present.renderer().stats().lit_objects;
    frames += static_cast<long long>(on.frame_seconds.size() - before > 0 ? 1 : 0);
  }
  if (const char* shot = std::getenv("EFFECTS_BENCH_SCREENSHOT")) present.capture_now(shot);
  const double base = bench::median(off.frame_seconds), with_lamps = bench::median(on.frame_seconds);
  std::printf("level scene 1280x720 at dusk, chase camera, %d rounds of %d frames per variant\n", kRounds, kMeasuredFrames);
  std::printf("vehicles with lamps: %zu; at the end of a round %lld spot lights chosen, %lld pools left out for them, "
              "%lld lit objects on average\n",
              lamps.size(), spots / std::max(1LL, frames), stand_ins / std::max(1LL, frames), lit / std::max(1LL, frames));
  std::printf("lamps off: %.2f ms/frame\n", base * 1e3);
  std::printf("lamps on:  %.2f ms/frame\n", with_lamps * 1e3);
  std::printf("cpu (all threads): %.2f ms/frame with the lamps off, %.2f on\n", bench::median(off.cpu_seconds) * 1e3,
              bench::median(on.cpu_seconds) * 1e3);
  std::printf("ratio of the medians over all rounds: %.2f; per round:", with_lamps / base);
  for (double r : ratios) std::printf(" %.2f", r);
  std::printf("\n");
  std::printf("effects-frame-overhead: %.2f\n", bench::median(ratios));
  return 0;
}

int main(int argc, char** argv) {
  const bool dusk = argc > 1 && std::strcmp(argv[1], "--dusk") == 0;
  setenv("LP_NUM_THREADS", "2", /*overwrite=*/0);
  log::set_console_enabled(false);
  register_level_scene_components();
  reset_selection_state();
  SelectionState::StageSelection = 1;

  Engine engine;
  std::string error;
  PresentationOptions options;
  options.window.vsync = false;
  options.window.width = 1280;
  options.window.height = 720;
  auto created = Presentation::create(engine, options, &error);
  if (!created) {
    std::fprintf(stderr, "effects bench: no window: %s\n", error.c_str());
    return 1;
  }
  Presentation& present = engine.add_system(std::move(created));
  PhysicsSystem::of(engine);
  UiSystem& ui = engine.add_system(std::make_unique<UiSystem>());
  ui.set_bridge({.begin_frame = [&] { present.begin_ui_frame(); },
                 .texture = [&](std::string_view n) { return present.imgui_texture(n); },
                 .draw_texture = [&](const Asset* t, const Asset* m, Vec4 r) { present.draw_texture(t, m, r); }});
  present.set_ui_draw_data([&] { return ui.draw_data(); });
  engine.add_system(std::make_unique<AudioSystem>(engine, /*headless=*/true));

  auto empty = std::make_shared<FunctionSceneSource>([](Engine&) {});
  engine.scenes().add_to_build_list("start", empty);
  engine.scenes().add_to_build_list("menu", empty);
  engine.scenes().add_to_build_list(
      "level", std::make_shared<SceneFileSource>(source_dir() + "/assets/scenes/level.json", "assets/scenes/level.json"));
  LogCapture load_log;
  if (!engine.scenes().load_now(2)) {
    const auto lines = load_log.lines();
    std::fprintf(stderr, "effects bench: the level scene did not load: %s\n",
                 lines.empty() ? "(no message)" : lines.back().text.c_str());
    return 1;
  }
  engine.clock().target_frame_rate = 0;  // no frame cap: the frame's own cost is measured
  // The frames the level waits behind its loading page while its programs are built take no
  // input and no time: the settling and the time-of-day key come after them.
  while (engine.scene_start_held() && !engine.quit_requested()) engine.run_frame(0.0f);
  for (int i = 0; i < 60; ++i) engine.run_frame(kFrame);  // the chase camera settles behind the bus
  Camera* camera = Camera::main(engine);
  if (!camera) {
    std::fprintf(stderr, "effects bench: the level scene has no main camera\n");
    return 1;
  }
  if (dusk) return dusk_lamps(engine, present);
  SceneObject& model = make_effect_model(engine);
  std::vector<SceneObject*> timelines = place_timelines(engine, model, camera->transform());

  Figures none, effects;
  std::vector<double> ratios;
  for (int round = 0; round < kRounds; ++round) {
    for (SceneObject* t : timelines) t->set_active(false);
    const double without = measure(engine, present, kSettleFrames, none);
    for (SceneObject* t : timelines) t->set_active(true);
    ratios.push_back(measure(engine, present, kWarmFrames, effects) / without);
  }
  const char* shot = std::getenv("EFFECTS_BENCH_SCREENSHOT");
  if (shot) present.capture_now(shot);

  const double base = bench::median(none.frame_seconds);
  const double with_effects = bench::median(effects.frame_seconds);
  std::printf("level scene 1280x720, chase camera, %d rounds of %d frames per variant\n", kRounds, kMeasuredFrames);
  std::printf("none:    %.2f ms/frame, %lld billboards on average\n", base * 1e3, none.particles / std::max(1LL, none.frames));
  std::printf("effects: %.2f ms/frame, %lld billboards on average, %d timelines\n", with_effects * 1e3,
              effects.particles / std::max(1LL, effects.frames), kTimelines);
  std::printf("cpu (all threads): %.2f ms/frame without effects, %.2f with (ratio %.2f, for information)\n",
              bench::median(none.cpu_seconds) * 1e3, bench::median(effects.cpu_seconds) * 1e3,
              bench::median(effects.cpu_seconds) / bench::median(none.cpu_seconds));
  std::printf("views with a half-resolution particle layer: %lld in %lld frames without effects, %lld in %lld with\n",
              none.layers, none.frames, effects.layers, effects.frames);
  std::printf("layer laid over the view in %lld rectangles a frame on average with effects\n",
              effects.layer_rects / std::max(1LL, effects.frames));
  std::printf("ratio of the medians over all rounds: %.2f; per round:", with_effects / base);
  for (double r : ratios) std::printf(" %.2f", r);
  std::printf("\n");
  std::printf("effects-frame-overhead: %.2f\n", bench::median(ratios));
  return 0;
}
