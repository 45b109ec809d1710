#include "extras/mirror_math.h"

namespace rr {

Mat4 mirror_matrix(const Vec3& plane_point, const Vec3& normal) {
  const float length = glm::length(normal);
  if (length < 1e-6f) return Mat4(1.0f);
  const Vec3 n = normal / length;
  const float d = -glm::dot(n, plane_point);  // plane: dot(n, x) + d = 0
  Mat4 m(1.0f);
  // Column-major: m[column][row]. x' = x - 2 (dot(n, x) + d) n.
  for (int column = 0; column < 3; ++column) {
    for (int row = 0; row < 3; ++row) m[column][row] = (column == row ? 1.0f : 0.0f) - 2.0f * n[row] * n[column];
  }
  m[3] = Vec4(-2.0f * d * n, 1.0f);
  return m;
}

}  // namespace rr
