// One frame of 10 000 objects, each with a frame hook, against a plain loop making the same
// 10 000 virtual calls on the same components. Prints the median of the rounds' ratios as its
// last line, and counts heap allocations over steady frames (there should be none).

#include <cstdio>
#include <vector>

#include "common/allocation_counter.h"
#include "common/rounds.h"
#include "common/timing.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace {

using namespace rr;

class Mover : public Component {
 public:
  float heading = 0.0f;
  void on_frame() override { heading += 0.5f; }
};

constexpr int kObjects = 10000;
}  // namespace
namespace rr::bench {
void call_frame_hooks(const std::vector<Component*>& components);
}
namespace {
constexpr int kFrames = 200;

}  // namespace

int main() {
  log::set_console_enabled(false);
  Engine engine;
  registry().add<Mover>("Mover");
  std::vector<Component*> plain;
  plain.reserve(kObjects);
  for (int i = 0; i < kObjects; ++i) {
    SceneObject& object = engine.create_object("Object");
    plain.push_back(&object.add_component<Mover>());
  }
  for (int i = 0; i < 10; ++i) engine.run_frame(1.0f / 60);  // starts done, lists settled

  // Rounds interleave the baseline and the engine, so a busy moment of the machine hits both
  // alike; the figure is the median over the rounds of the ratio taken within each round.
  constexpr int kRounds = 15;
  long long allocated = 0;
  const auto seconds = bench::run_rounds(kRounds, {
      [&] { return bench::seconds_of([&] { for (int f = 0; f < kFrames; ++f) bench::call_frame_hooks(plain); }); },
      [&] {
        const long long before = bench::allocations();
        const double took = bench::seconds_of([&] { for (int f = 0; f < kFrames; ++f) engine.run_frame(1.0f / 60); });
        allocated += bench::allocations() - before;
        return took;
      },
  });

  std::printf("objects: %d, frames: %d, rounds: %d\n", kObjects, kFrames, kRounds);
  std::printf("plain loop of virtual calls: %.1f us per frame\n", bench::median(seconds[0]) / kFrames * 1e6);
  std::printf("engine frame:                %.1f us per frame\n", bench::median(seconds[1]) / kFrames * 1e6);
  std::printf("allocations in %d steady frames: %lld\n", kFrames * kRounds, allocated);
  bench::print_rounds("engine over plain loop", bench::round_ratios(seconds[1], seconds[0]));
  std::printf("runtime-overhead: %.2f\n", bench::median_ratio(seconds[1], seconds[0]));
  return 0;
}
