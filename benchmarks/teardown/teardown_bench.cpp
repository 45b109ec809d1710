// Destroying many sibling objects at once (a scene going, a crowd removed) must cost the same per
// object at any count. Destroys 10 000, 100 000 and 1 000 000 root objects, queued in creation
// order and gone at the end of one frame, and prints the cost per object of each count over that
// of 10 000, measured in this run. A last line near 1 means linear; the quadratic way gave ~100.

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/timing.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace {

using namespace rr;

// A component with a frame and a physics hook, so each destroyed object leaves two hook lists.
class Blinker : public Component {
 public:
  int frames = 0;
  void on_frame() override { ++frames; }
  void on_physics_step() override { ++frames; }
};

// Seconds to destroy `count` root objects, each with a hooked component and one child, through
// the end-of-frame queue.
double seconds_to_destroy(int count) {
  Engine engine;
  std::vector<SceneObject*> objects;
  objects.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    SceneObject& object = engine.create_object("Car");
    object.add_component<Blinker>();
    engine.create_object("Wheel", &object);
    objects.push_back(&object);
  }
  engine.run_frame(1.0f / 60);
  return bench::seconds_of([&] {
    for (SceneObject* object : objects) engine.destroy(*object);
    engine.run_frame(1.0f / 60);
  });
}

}  // namespace

int main() {
  log::set_console_enabled(false);
  registry().add<Blinker>("Blinker");
  const int counts[] = {10000, 100000, 1000000};
  constexpr int kRounds = 3;
  // Rounds interleave the counts, so a busy moment of the machine hits each alike; the fastest
  // round of each count is kept.
  double best[3] = {1e9, 1e9, 1e9};
  for (int round = 0; round < kRounds; ++round)
    for (int i = 0; i < 3; ++i) best[i] = std::min(best[i], seconds_to_destroy(counts[i]));
  const double base = best[0] / counts[0];
  for (int i = 0; i < 3; ++i)
    std::printf("destroy %7d objects: %8.2f ms, %6.1f ns per object, %.2f x the cost per object at 10 000\n",
                counts[i], best[i] * 1e3, best[i] / counts[i] * 1e9, best[i] / counts[i] / base);
  std::printf("teardown-per-object-1000000-over-10000: %.2f\n", best[2] / counts[2] / base);
  return 0;
}
