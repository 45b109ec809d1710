// One frame of 10 000 objects, each with a frame hook, against a plain loop making the same
// 10 000 virtual calls on the same components. Prints the ratio as its last line, and counts heap
// allocations over steady frames (there should be none).

#include <cstdio>
#include <vector>

#include "common/allocation_counter.h"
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

  // Baseline and engine alternate, so a busy moment of the machine hits both alike.
  constexpr int kRepeats = 15;
  double baseline = 1e9, ours = 1e9;
  long long allocated = 0;
  for (int r = 0; r < kRepeats; ++r) {
    baseline = std::min(baseline, bench::seconds_of([&] {
      for (int f = 0; f < kFrames; ++f) bench::call_frame_hooks(plain);
    }));
    long long before = bench::allocations();
    ours = std::min(ours, bench::seconds_of([&] {
      for (int f = 0; f < kFrames; ++f) engine.run_frame(1.0f / 60);
    }));
    allocated += bench::allocations() - before;
  }

  double per_frame_plain = baseline / kFrames * 1e6;
  double per_frame_ours = ours / kFrames * 1e6;
  std::printf("objects: %d, frames: %d\n", kObjects, kFrames);
  std::printf("plain loop of virtual calls: %.1f us per frame\n", per_frame_plain);
  std::printf("engine frame:                %.1f us per frame\n", per_frame_ours);
  std::printf("allocations in %d steady frames: %lld\n", kFrames * kRepeats, allocated);
  std::printf("runtime-overhead: %.2f\n", ours / baseline);
  return 0;
}
