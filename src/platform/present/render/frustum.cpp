/*
 * Culls boxes: the constructor turns a clip matrix into planes, and intersects rejects a box only
 * when it lies wholly outside one of them.
 */
#include "platform/present/render/frustum.h"

#include <cmath>

namespace rr::render {

Frustum::Frustum(const glm::mat4& m) {
  // Rows of the clip matrix (glm stores columns).
  const glm::vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]);
  const glm::vec4 r1(m[0][1], m[1][1], m[2][1], m[3][1]);
  const glm::vec4 r2(m[0][2], m[1][2], m[2][2], m[3][2]);
  const glm::vec4 r3(m[0][3], m[1][3], m[2][3], m[3][3]);
  // Clip space keeps -w <= x, y, z <= w, so x >= -w becomes dot(r3 + r0, p) >= 0.
  planes_ = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
  for (glm::vec4& p : planes_) {
    const float length = glm::length(glm::vec3(p));
    if (length > 0.0f) p /= length;
  }
}

bool Frustum::intersects(const glm::vec3& centre, const glm::vec3& extents) const {
  for (const glm::vec4& p : planes_) {
    // The box's half size along the plane's normal: extents (1, 1, 1) against (0.6, 0.8, 0) reach
    // 1.4.
    const float reach = std::abs(p.x) * extents.x + std::abs(p.y) * extents.y +
                        std::abs(p.z) * extents.z;
    if (glm::dot(glm::vec3(p), centre) + p.w < -reach) return false;
  }
  return true;
}

Bounds transform_bounds(const Bounds& local, const glm::mat4& world) {
  const glm::vec3 centre = glm::vec3(world * glm::vec4(local.centre(), 1.0f));
  const glm::vec3 e = local.extents();
  glm::vec3 extents(0.0f);
  // Absolute values stop a rotation's negative terms from shrinking the box.
  for (int axis = 0; axis < 3; ++axis)
    extents += glm::abs(glm::vec3(world[axis])) * e[axis];
  return {centre - extents, centre + extents};
}

}  // namespace rr::render
