#pragma once
// The numbers of the city generator: plane vectors on the ground (x, z), headings, the grid's
// four directions, and the seeded random number generator every random choice draws from.
// Left-handed, y up: heading 0 is +z, 90 is +x, and the right of a heading is (forward.z, -forward.x).
#include <array>
#include <cmath>
#include <cstdint>

namespace rr::citygen {

constexpr double kPi = 3.14159265358979323846;
// Where a bus stands at a start pose: its axles 0.6 m above the street surface (0.1 m).
constexpr double kStartHeight = 0.7;
// How far past a pick-up box's centre (toward the kerb) its street path ends, m.
constexpr double kPickAimBeyond = 1.5;
// Radius of the autopilot's right turns: a bus's tightest turn is about 11 m, and it slides a little.
constexpr double kRightTurnRadius = 16.0;
// The traffic's barrier layer (the traffic module's kTrafficBarrierLayer).
constexpr int kBarrierLayer = 9;
inline double deg(double radians) { return radians * 180.0 / kPi; }
inline double rad(double degrees) { return degrees * kPi / 180.0; }

struct V2 {
  double x = 0, z = 0;
};
inline V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.z + b.z}; }
inline V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.z - b.z}; }
inline V2 operator*(V2 a, double s) { return {a.x * s, a.z * s}; }
inline double dot(V2 a, V2 b) { return a.x * b.x + a.z * b.z; }
inline double length(V2 a) { return std::sqrt(dot(a, a)); }
inline V2 normalized(V2 a) {
  const double l = length(a);
  return l > 0 ? a * (1.0 / l) : V2{0, 1};
}
inline V2 right_of(V2 forward) { return {forward.z, -forward.x}; }
inline double yaw_of(V2 forward) { return deg(std::atan2(forward.x, forward.z)); }
inline V2 forward_of(double yaw) { return {std::sin(rad(yaw)), std::cos(rad(yaw))}; }
// Heading of `target` from a point facing `forward`: 0 ahead, clockwise from above, [0, 360).
inline double heading_from(V2 origin, V2 forward, V2 target) {
  const V2 v = target - origin;
  double a = deg(std::atan2(dot(v, right_of(forward)), dot(v, forward)));
  if (a < 0) a += 360;
  return a;
}

// Directions of the grid: 0 +x, 1 +z, 2 -x, 3 -z.
constexpr std::array<V2, 4> kDirections{V2{1, 0}, V2{0, 1}, V2{-1, 0}, V2{0, -1}};
inline int opposite(int d) { return (d + 2) % 4; }

// xorshift64*: the same numbers everywhere (library distributions differ between libraries).
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed ? seed : 0x9e3779b97f4a7c15ull) {}
  uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545f4914f6cdd1dull;
  }
  int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n)); }
  double uniform(double lo, double hi) {
    return lo + (hi - lo) * (static_cast<double>(next() >> 11) / 9007199254740992.0);
  }

 private:
  uint64_t state_;
};
// The transform of a world point seen from a root at `origin` turned by `yaw`.
inline V2 to_local(V2 world, V2 origin, double yaw) {
  const V2 w = world - origin;
  const double c = std::cos(rad(yaw)), s = std::sin(rad(yaw));
  return {w.x * c - w.z * s, w.x * s + w.z * c};
}

}  // namespace rr::citygen
