#pragma once
// Exact segment/box intersection (slab method) for the physics layer's casts. Bullet casts a ray at
// a box as a convex sweep of a point, which stops iterating within a tolerance that grows with the
// box: over about 100 m the ray can pass through the top face of a long street or ground box. This
// closed form has no such tolerance and costs a few multiplications.

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include <glm/glm.hpp>

namespace rr::physics {

struct SegmentBoxHit {
  float fraction = 0.0f;  // along the segment, 0 at its start, 1 at its end
  glm::vec3 normal{0.0f};  // outward normal of the face entered, in the box's frame
  bool inside = false;     // the segment starts inside the box (fraction 0, normal zero)
};

// The segment from `from` to `to`, both in the frame of a box centred at the origin with the given
// half extents. Touching a face counts, also from a start on the face; a segment running inside a
// face plane counts as starting inside. Returns nothing when the segment misses, or stops short of the box.
inline std::optional<SegmentBoxHit> segment_box(const glm::vec3& from, const glm::vec3& to, const glm::vec3& half) {
  const glm::vec3 d = to - from;
  // The segment's line enters the box at `enter` and leaves it at `leave` (in segment fractions).
  float enter = -INFINITY, leave = INFINITY;
  int axis = -1;
  float side = 0.0f;
  for (int i = 0; i < 3; ++i) {
    if (d[i] == 0.0f) {
      if (from[i] < -half[i] || from[i] > half[i]) return std::nullopt;  // parallel to this slab, outside it
      continue;
    }
    const float inverse = 1.0f / d[i];
    float near = (-half[i] - from[i]) * inverse;
    float far = (half[i] - from[i]) * inverse;
    float face = -1.0f;  // entering through the face on the negative side of this axis
    if (near > far) {
      std::swap(near, far);
      face = 1.0f;
    }
    if (near > enter) {
      enter = near;
      axis = i;
      side = face;
    }
    leave = std::min(leave, far);
  }
  if (enter > leave || leave < 0.0f || enter > 1.0f) return std::nullopt;
  SegmentBoxHit hit;
  if (enter < 0.0f || axis < 0) {
    hit.inside = true;  // the start lies inside the box
    return hit;
  }
  hit.fraction = enter;
  hit.normal[axis] = side;
  return hit;
}

}  // namespace rr::physics
