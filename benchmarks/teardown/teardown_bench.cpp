// Destroying many sibling objects at once (a scene going, a crowd removed) must cost the same per
// object at any count. Destroys 10 000, 100 000 and 1 000 000 root objects, queued in creation
// order and gone at the end of one frame, and prints the cost per object of each count over that
// of 10 000, measured in this run. A last line near 1 means linear; the quadratic way gave ~100.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "common/rounds.h"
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
  constexpr int kRounds = 5;
  // Rounds interleave the counts, so a busy moment of the machine hits each alike; each figure is
  // the median of the rounds, the ratio taken within each round.
  std::vector<std::function<double()>> work;
  for (int count : counts) work.push_back([count] { return seconds_to_destroy(count) / count; });
  const auto per_object = bench::run_rounds(kRounds, work);
  for (int i = 0; i < 3; ++i)
    std::printf("destroy %7d objects: %6.1f ns per object, %.2f x the cost per object at 10 000\n", counts[i],
                bench::median(per_object[size_t(i)]) * 1e9, bench::median_ratio(per_object[size_t(i)], per_object[0]));
  bench::print_rounds("1 000 000 over 10 000, per round", bench::round_ratios(per_object[2], per_object[0]));
  std::printf("teardown-per-object-1000000-over-10000: %.2f\n", bench::median_ratio(per_object[2], per_object[0]));
  return 0;
}
