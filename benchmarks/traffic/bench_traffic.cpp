// Traffic benchmark: simulated seconds per wall second, headless, with N traffic cars against the
// same city without traffic, and the cost of one car per simulated second.
//
//   ./bench traffic            N = 168 (the level's count), 500 and 1 000 on an 18 x 18 grid
//                              (about 1 300 lanes, lights on 324 crossings), watched by one camera
//                              at a corner as in the level: most cars drive far, on footprints
// Then N = 200 without lights, and N = 200 with a skid-mark emitter on every traffic wheel (the
// rule the game does not take: traffic lays no marks), for comparison; then the game's level scene
// (transport level 5, the bus standing at its start) with none, 50 and all of its spawned cars.
// Last line: "traffic-sim-speed: S" at N = 1 000 on the grid with lights (goal S >= 40 on one core).

#include <cstdio>
#include <memory>
#include <vector>

#include <string>

#include "common/level_scene.h"
#include "common/timing.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics_system.h"
#include "platform/present/audio/audio_system.h"
#include "platform/present/render/render_assets.h"
#include "platform/present/render/render_components.h"  // skidmarks.h needs DynamicMesh complete
#include "platform/present/ui/ui_system.h"
#include "platform/present/ui/widgets.h"
#include "platform/scene/scene_file.h"
#include "play/register_play_components.h"
#include "progress/progress_keys.h"
#include "traffic/lane_grid.h"
#include "traffic/register_traffic_components.h"
#include "traffic/traffic_car.h"
#include "vehicle/register_vehicle_components.h"
#include "vehicle/skidmarks.h"

namespace rr {
namespace {

constexpr float kFrame = 0.02f;
constexpr float kWarmUp = 2.0f;     // simulated s before timing: cars settle on their wheels
constexpr float kMeasured = 20.0f;  // simulated s timed

LaneGridOptions city(bool traffic, bool lights) {
  LaneGridOptions options;
  options.columns = 18;
  options.rows = 18;
  options.spacing = 130.0f;
  options.spawner = traffic;
  // One flat ground instead of street pieces over grass: the figures are the traffic's, not the
  // cost of keeping thousands of static boxes in step (the level scene's own concern).
  options.street_surfaces = false;
  options.lights = lights;
  return options;
}

struct Run {
  double wall = 0.0;  // s for kMeasured simulated seconds
  int cars = 0;
  int marks = 0;  // skid-mark sections laid while timed
};

// Keeps `cars` of the spawned traffic cars, spread over the city (negative: all of them).
int thin_traffic(Engine& engine, int cars) {
  std::vector<TrafficCar*> spawned;
  if (SceneObject* container = engine.find("CarContainer"))
    spawned = container->get_components_in_children<TrafficCar>();
  const int total = int(spawned.size());
  if (cars < 0) return total;
  if (cars > total) std::fprintf(stderr, "bench traffic: only %d cars fit the city (asked %d)\n", total, cars);
  int kept = 0;
  for (int i = 0; i < total; ++i) {
    const bool keep = cars > 0 && (long long)(kept)*total <= (long long)(i)*cars && kept < cars;
    if (keep)
      ++kept;
    else
      engine.destroy_immediate(spawned[size_t(i)]->object());
  }
  return kept;
}

Run measure(Engine& engine, int kept, Skidmarks* marks) {
  for (int i = 0; i < int(kWarmUp / kFrame); ++i) engine.run_frame(kFrame);
  Run run;
  run.cars = kept;
  const int marks_before = marks ? marks->numMarks : 0;
  run.wall = bench::seconds_of([&] {
    for (int i = 0; i < int(kMeasured / kFrame); ++i) engine.run_frame(kFrame);
  });
  run.marks = marks ? marks->numMarks - marks_before : 0;
  return run;
}

Run simulate(int cars, bool lights = true, bool skid_marks = false) {
  Engine engine;
  engine.random().seed(42);
  PhysicsSystem::of(engine);
  BuildLaneGrid(engine, city(cars > 0, lights));
  // A camera over one corner, as the level's chase camera: cars beyond its reach drive far.
  SceneObject& viewer = engine.create_object("Viewer");
  viewer.transform().set_position({0.0f, 3.0f, 0.0f});
  viewer.add_component<Camera>();
  // The level's skid-mark manager gives emitters only to wheels outside the car container; for the
  // comparison every traffic wheel gets one here, as a manager without that rule would.
  Skidmarks* marks = skid_marks ? &engine.create_object("Skidmarks").add_component<Skidmarks>() : nullptr;
  engine.run_frame(kFrame);  // spawns
  const int kept = thin_traffic(engine, cars);
  if (marks)
    if (SceneObject* container = engine.find("CarContainer"))
      for (WheelCollider* wheel : container->get_components_in_children<WheelCollider>())
        if (!wheel->get_component<WheelSkidmarks>()) wheel->object().add_component<WheelSkidmarks>();
  return measure(engine, kept, marks);
}

// The game's level scene, headless, with `cars` of its traffic (negative: all).
Run simulate_level(int cars) {
  Engine engine;
  bench::load_level_scene(engine, 5, "traffic");
  engine.run_frame(kFrame);  // spawns
  const int kept = thin_traffic(engine, cars);
  return measure(engine, kept, nullptr);
}

}  // namespace
}  // namespace rr

int main() {
  using namespace rr;
  log::set_console_enabled(false);
  register_level_scene_components();
  // Every configuration three times, in interleaved rounds so that a busy spell of the machine
  // hits all of them alike; the fastest run of each counts.
  struct Config {
    int cars;
    bool lights, skid_marks;
    Run best;
  };
  std::vector<Config> configs = {{0, true, false, {}},    {168, true, false, {}}, {500, true, false, {}},
                                 {1000, true, false, {}}, {0, false, false, {}},  {200, false, false, {}},
                                 {200, false, true, {}}};
  Run level[3];
  const int level_cars[3] = {0, 50, -1};
  for (int round = 0; round < 3; ++round) {
    for (Config& c : configs) {
      const Run run = simulate(c.cars, c.lights, c.skid_marks);
      if (round == 0 || run.wall < c.best.wall) c.best = run;
    }
    for (int i = 0; i < 3; ++i) {
      const Run run = simulate_level(level_cars[i]);
      if (round == 0 || run.wall < level[i].wall) level[i] = run;
    }
  }
  auto per_car_us = [](const Run& run, const Run& empty) {
    return (run.wall - empty.wall) / kMeasured / std::max(run.cars, 1) * 1e6;
  };
  const Run& base = configs[0].best;
  const double base_speed = kMeasured / base.wall;
  std::printf("city without traffic: %.1f simulated s per wall s\n", base_speed);
  for (int i = 1; i <= 3; ++i) {
    const Run& run = configs[size_t(i)].best;
    const double speed = kMeasured / run.wall;
    std::printf("N=%d cars: %.1f simulated s per wall s (%.2f of the empty city), %.1f us per car per simulated s\n",
                run.cars, speed, speed / base_speed, per_car_us(run, base));
  }
  // The same without lights: what the crossings' barrier colliders cost the physics world.
  const Run& bare = configs[4].best;
  const Run& bare200 = configs[5].best;
  std::printf(
      "without lights: empty city %.1f, N=%d cars %.1f simulated s per wall s, %.1f us per car per simulated s\n",
      kMeasured / bare.wall, bare200.cars, kMeasured / bare200.wall, per_car_us(bare200, bare));
  // With the skid-mark manager: what emitters on every traffic wheel cost, and how many marks
  // traffic lays on the shared ring.
  const Run& marked = configs[6].best;
  std::printf("N=%d cars with an emitter on every traffic wheel: %.1f simulated s per wall s, %+.1f us per car per simulated s, "
              "%.0f sections per simulated minute\n",
              marked.cars, kMeasured / marked.wall, per_car_us(marked, bare) - per_car_us(bare200, bare),
              marked.marks * 60.0 / kMeasured);
  const double level_base = kMeasured / level[0].wall;
  std::printf("level scene without traffic: %.1f simulated s per wall s\n", level_base);
  for (int i = 1; i < 3; ++i) {
    const double speed = kMeasured / level[i].wall;
    std::printf("level scene, N=%d cars: %.1f simulated s per wall s (%.2f of the empty level), %.1f us per car per "
                "simulated s\n",
                level[i].cars, speed, speed / level_base, per_car_us(level[i], level[0]));
  }
  std::printf("traffic-sim-speed: %.1f\n", kMeasured / configs[3].best.wall);
  return 0;
}
