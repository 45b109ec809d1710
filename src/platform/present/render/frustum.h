#pragma once
// View frustum for CPU culling: six planes taken from a clip matrix (any projection, including
// the shadow map's orthographic one), tested against world-space axis-aligned boxes.
#include <array>

#include <glm/glm.hpp>

#include "platform/present/render/mesh_data.h"

namespace rr::render {

class Frustum {
 public:
  explicit Frustum(const glm::mat4& clip_from_world);

  // True when the box given by centre and half extents may be seen (touching counts).
  bool intersects(const glm::vec3& centre, const glm::vec3& extents) const;

 private:
  std::array<glm::vec4, 6> planes_;  // inside where dot(plane.xyz, p) + plane.w >= 0
};

// The world-space bounding box of `local` under the affine transform `world`.
Bounds transform_bounds(const Bounds& local, const glm::mat4& world);

}  // namespace rr::render
