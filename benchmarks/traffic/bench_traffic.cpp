// Traffic benchmark: simulated seconds per wall second, headless, with N traffic cars against the
// same city without traffic, and the cost of one car per simulated second.
//
//   ./bench traffic   the traffic city (assets/scenes/traffic_city.json: the level's city at the
//                     size of "traffic_city" in assets/city/city.json, about a thousand lanes with
//                     lights on every crossing, written by citygen), its traffic thinned to 0, 168
//                     (the level's count), 500 and 1 000 cars, watched by one camera at a corner as
//                     in the level: most cars drive far, on footprints; then the game's level scene
//                     (transport level 5, the bus standing at its start) with none, 50 and all of
//                     its spawned cars.
// Every variant runs once per round, the rounds interleaved; each figure is the median over the
// rounds of the figure within a round. Last line: "traffic-sim-speed: S", the median simulated
// seconds per wall second at N = 1 000 (goal S >= 40 on one core).

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/level_scene.h"
#include "common/rounds.h"
#include "common/timing.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "play/register_play_components.h"
#include "traffic/traffic_car.h"

namespace rr {
namespace {

constexpr float kFrame = 0.02f;
constexpr float kWarmUp = 2.0f;     // simulated s before timing: cars settle on their wheels
constexpr float kMeasured = 20.0f;  // simulated s timed

struct Run {
  double wall = 0.0;  // s for kMeasured simulated seconds
  int cars = 0;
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

Run measure(Engine& engine, int kept) {
  for (int i = 0; i < int(kWarmUp / kFrame); ++i) engine.run_frame(kFrame);
  Run run;
  run.cars = kept;
  run.wall = bench::seconds_of([&] {
    for (int i = 0; i < int(kMeasured / kFrame); ++i) engine.run_frame(kFrame);
  });
  return run;
}

// The traffic city, headless, with `cars` of its traffic.
Run simulate_city(int cars) {
  Engine engine;
  engine.random().seed(42);
  bench::load_scene(engine, "traffic_city.json", "traffic");
  engine.run_frame(kFrame);  // spawns
  const int kept = thin_traffic(engine, cars);
  return measure(engine, kept);
}

// The game's level scene, headless, with `cars` of its traffic (negative: all).
Run simulate_level(int cars) {
  Engine engine;
  bench::load_level_scene(engine, 5, "traffic");
  engine.run_frame(kFrame);  // spawns
  const int kept = thin_traffic(engine, cars);
  return measure(engine, kept);
}

// Simulated seconds per wall second, per round.
std::vector<double> speeds(const std::vector<double>& walls) {
  std::vector<double> out;
  for (double wall : walls) out.push_back(kMeasured / wall);
  return out;
}

// Microseconds of wall time per car per simulated second over the empty scene, per round.
std::vector<double> per_car_us(const std::vector<double>& walls, const std::vector<double>& empty, int cars) {
  std::vector<double> out;
  for (size_t i = 0; i < std::min(walls.size(), empty.size()); ++i)
    out.push_back((walls[i] - empty[i]) / kMeasured / std::max(cars, 1) * 1e6);
  return out;
}

}  // namespace
}  // namespace rr

int main() {
  using namespace rr;
  log::set_console_enabled(false);
  register_level_scene_components();
  constexpr int kRounds = 5;
  struct Variant {
    bool level;
    int cars;  // negative: all
    int kept = 0;
  };
  std::vector<Variant> variants = {{false, 0}, {false, 168}, {false, 500}, {false, 1000},
                                   {true, 0},  {true, 50},   {true, -1}};
  std::vector<std::function<double()>> work;
  for (Variant& v : variants)
    work.push_back([&v] {
      const Run run = v.level ? simulate_level(v.cars) : simulate_city(v.cars);
      v.kept = run.cars;
      return run.wall;
    });
  const std::vector<std::vector<double>> walls = bench::run_rounds(kRounds, work);

  std::printf("%d rounds, %.0f simulated s each, figures are medians of the rounds\n", kRounds, kMeasured);
  bench::print_rounds("traffic city without traffic, simulated s per wall s", speeds(walls[0]), "%.1f");
  double speed_1000 = 0.0;
  for (size_t i = 1; i < variants.size(); ++i) {
    const bool level = variants[i].level;
    const size_t empty = level ? 4 : 0;
    if (i == empty) {
      bench::print_rounds("level scene without traffic, simulated s per wall s", speeds(walls[i]), "%.1f");
      continue;
    }
    const std::vector<double> speed = speeds(walls[i]);
    const std::string where = std::string(level ? "level scene" : "traffic city") + ", N=" + std::to_string(variants[i].kept);
    bench::print_rounds(where + " cars, simulated s per wall s", speed, "%.1f");
    bench::print_rounds(where + " cars, of the empty scene", bench::round_ratios(walls[empty], walls[i]));
    bench::print_rounds(where + " cars, us per car per simulated s", per_car_us(walls[i], walls[empty], variants[i].kept),
                        "%.1f");
    if (!level && variants[i].cars == 1000) speed_1000 = bench::median(speed);
  }
  std::printf("traffic-sim-speed: %.1f\n", speed_1000);
  return 0;
}
