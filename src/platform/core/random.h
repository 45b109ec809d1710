#pragma once
// The game's random numbers: one uniform generator, seeded once per run (--seed), so that a run
// with the same seed and inputs repeats exactly. Integer ranges exclude their upper bound.

#include <cstdint>
#include <random>

namespace rr {

class Random {
 public:
  explicit Random(uint64_t seed = 1) : engine_(seed) {}
  void seed(uint64_t value) { engine_.seed(value); }
  // lo <= n < hi; lo when hi <= lo.
  int range(int lo, int hi) {
    if (hi <= lo) return lo;
    return lo + static_cast<int>(engine_() % static_cast<uint64_t>(hi - lo));
  }
  // lo <= x <= hi.
  float range(float lo, float hi) { return lo + (hi - lo) * value(); }
  // 0 <= x <= 1.
  float value() { return static_cast<float>(engine_() >> 11) * (1.0f / 9007199254740991.0f); }

 private:
  std::mt19937_64 engine_;
};

}  // namespace rr
