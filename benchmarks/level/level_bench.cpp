// Simulated seconds per wall second of transport level 5 with the autopilot driving, headless on
// one thread (Bullet and the game run on the main thread only). The baseline is the same level
// with the traffic cars removed after they spawned: the ratio shows what the traffic costs.
// Five rounds, each running both variants for 60 simulated seconds, timed after a 2 s warm-up;
// each figure is the median over the rounds (the ratio taken within each round).
//
// Output: one line per variant (wall time, and the thread's CPU time, which a busy machine does
// not inflate), the scene's size, the share of standing (and of sleeping) traffic cars and a hash of where the cars
// ended (two builds that simulate alike print the same), the ratio, and last "level-sim-speed: S"
// (S: with traffic, wall).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <ctime>
#include <vector>

#include "common/level_scene.h"
#include "common/rounds.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "play/autopilot.h"
#include "platform/physics/physics_system.h"
#include "traffic/traffic_car.h"

namespace {

using namespace rr;

constexpr float kFrame = 1.0f / 60.0f;

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Speed {
  double wall = 0, cpu = 0;  // simulated seconds per second of each
  size_t objects = 0;
  std::uint64_t fingerprint = 0;  // of where the traffic cars ended (the bus pushes them about)
  double standing = 0;            // share of traffic cars below 1 km/h, sampled once a second
  double asleep = 0;              // share of traffic cars whose bodies sleep (physics_world.h, rest)
};

// Mixes the bits of a position into a running hash: two runs that end bit for bit alike match.
void mix(std::uint64_t& hash, const Vec3& at) {
  for (float value : {at.x, at.y, at.z}) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    hash = (hash ^ bits) * 0x100000001b3ull;
  }
}

Speed simulated_per_second(bool with_traffic, double seconds) {
  Engine engine;
  bench::load_level_scene(engine, 5, "level");
  engine.run_frame(kFrame);
  if (SceneObject* autopilot = engine.find("Autopilot", true))
    if (auto* pilot = autopilot->get_component<Autopilot>()) pilot->set_enabled(true);
  if (!with_traffic)
    if (SceneObject* cars = engine.find("CarContainer", true)) engine.destroy(*cars);
  for (int i = 0; i < 120; ++i) engine.run_frame(kFrame);  // warm-up
  const int frames = static_cast<int>(seconds / kFrame);
  const ObjectRef container(engine.find("CarContainer", true));  // found once, untimed: a search of the scene is slow
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = thread_cpu_seconds();
  long samples = 0, standing = 0, asleep = 0;
  const physics::PhysicsWorld& world = PhysicsSystem::of(engine).world();
  // The once-a-second look at the cars (a walk over the container's children) is the bench's
  // own and is left out of the times.
  double sampling_wall = 0, sampling_cpu = 0;
  for (int i = 0; i < frames; ++i) {
    engine.run_frame(kFrame);
    if (i % 60 != 59) continue;
    const auto sampling_start = std::chrono::steady_clock::now();
    const double sampling_cpu_start = thread_cpu_seconds();
    if (SceneObject* cars = container.get())
      for (const TrafficCar* car : cars->get_components_in_children<TrafficCar>()) {
        ++samples;
        standing += car->speed < TrafficCar::kStandStillSpeed;
        asleep += world.resting(car->myRigidbody->body_id());
      }
    sampling_wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - sampling_start).count();
    sampling_cpu += thread_cpu_seconds() - sampling_cpu_start;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - sampling_wall;
  const double cpu = thread_cpu_seconds() - cpu_start - sampling_cpu;
  Speed speed{frames * kFrame / wall, frames * kFrame / cpu, engine.object_count(), 0xcbf29ce484222325ull,
              samples ? double(standing) / double(samples) : 0.0, samples ? double(asleep) / double(samples) : 0.0};
  if (SceneObject* cars = engine.find("CarContainer", true))
    for (const TrafficCar* car : cars->get_components_in_children<TrafficCar>()) mix(speed.fingerprint, car->transform().position());
  return speed;
}

}  // namespace

int main() {
  register_level_scene_components();
  log::set_console_enabled(false);
  constexpr int kRounds = 5;
  Speed bare, full;  // the last round's, for the scene's size and the traffic's end state
  std::vector<double> bare_wall, bare_cpu, full_wall, full_cpu;
  bench::run_rounds(kRounds, {[&] {
                                bare = simulated_per_second(false, 60);
                                bare_wall.push_back(bare.wall);
                                bare_cpu.push_back(bare.cpu);
                                return 0.0;
                              },
                              [&] {
                                full = simulated_per_second(true, 60);
                                full_wall.push_back(full.wall);
                                full_cpu.push_back(full.cpu);
                                return 0.0;
                              }});
  bare.wall = bench::median(bare_wall);
  bare.cpu = bench::median(bare_cpu);
  full.wall = bench::median(full_wall);
  full.cpu = bench::median(full_cpu);
  std::printf("%d rounds; medians of the rounds\n", kRounds);
  std::printf("level 5, autopilot, no traffic: %.1f simulated s per wall s, %.1f per CPU s, %zu objects\n", bare.wall,
              bare.cpu, bare.objects);
  std::printf("level 5, autopilot, traffic:    %.1f simulated s per wall s, %.1f per CPU s, %zu objects\n", full.wall,
              full.cpu, full.objects);
  std::printf("traffic standing below 1 km/h: %.1f %% of the cars, asleep %.1f %%; end state %016llx\n",
              100.0 * full.standing, 100.0 * full.asleep, static_cast<unsigned long long>(full.fingerprint));
  std::printf("traffic-cost-ratio: %.2f (wall time with traffic / without)\n", bench::median_ratio(bare_wall, full_wall));
  std::printf("level-sim-speed-cpu: %.1f\n", full.cpu);
  std::printf("level-sim-speed: %.1f\n", full.wall);
  return 0;
}
