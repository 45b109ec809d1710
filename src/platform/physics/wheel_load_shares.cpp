// How a body's weight rests on its wheels: the sprung mass each wheel carries at rest, worked out
// again whenever the body's wheels or mass change.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/physics/world_impl.h"

namespace rr::physics {

// Rest shares of the body's weight: the smallest set of wheel masses that sums to the body's mass
// and balances about its centre of mass (in the plane across the suspension axis). Wheels in a
// line (a two-wheeled bus) balance along that line only.
void PhysicsWorld::Impl::update_sprung_masses(BodySlot& b) {
  b.sprung_dirty = false;
  std::vector<WheelSlot*> list;
  for (std::uint32_t w : b.wheels)
    if (wheels.at(w).enabled) list.push_back(&wheels.at(w));
  for (std::uint32_t w : b.wheels) wheels.at(w).sprung_mass = 0.0f;
  if (list.empty()) return;
  const double total = b.kinematic ? 0.0 : double(std::max(b.mass, 0.0f));
  const std::size_t n = list.size();
  std::vector<double> x(n), z(n), share(n, total / double(n));
  for (std::size_t i = 0; i < n; ++i) {
    glm::vec3 p = list[i]->mount.position + list[i]->mount.rotation * list[i]->settings.center - b.com;
    x[i] = p.x;
    z[i] = p.z;
  }
  // Minimum-norm solution of [1; x; z] m = [M; 0; 0]: m = Aᵀ (A Aᵀ)⁻¹ b.
  double g[3][3] = {};
  for (std::size_t i = 0; i < n; ++i) {
    double row[3] = {1.0, x[i], z[i]};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) g[r][c] += row[r] * row[c];
  }
  double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) - g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
               g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
  double scale = g[0][0] * (g[1][1] + g[2][2] + 1e-9);
  if (n >= 3 && std::fabs(det) > 1e-6 * scale * (g[1][1] + g[2][2] + 1e-9)) {
    // First column of G⁻¹ (times M) gives the multipliers.
    double c0 = (g[1][1] * g[2][2] - g[1][2] * g[2][1]) / det;
    double c1 = -(g[1][0] * g[2][2] - g[1][2] * g[2][0]) / det;
    double c2 = (g[1][0] * g[2][1] - g[1][1] * g[2][0]) / det;
    for (std::size_t i = 0; i < n; ++i) share[i] = total * (c0 + c1 * x[i] + c2 * z[i]);
  } else {
    // In a line (or a point): balance along the line through the wheels.
    double dx = x[n - 1] - x[0], dz = z[n - 1] - z[0];
    double len = std::sqrt(dx * dx + dz * dz);
    if (len > 1e-6) {
      dx /= len;
      dz /= len;
      std::vector<double> u(n);
      double su = 0, suu = 0;
      for (std::size_t i = 0; i < n; ++i) {
        u[i] = x[i] * dx + z[i] * dz;
        su += u[i];
        suu += u[i] * u[i];
      }
      double d2 = double(n) * suu - su * su;
      if (d2 > 1e-9) {
        double a = suu / d2, c = -su / d2;
        for (std::size_t i = 0; i < n; ++i) share[i] = total * (a + c * u[i]);
      }
    }
  }
  double positive = 0;
  for (double& s : share) {
    s = std::max(0.0, s);
    positive += s;
  }
  for (std::size_t i = 0; i < n; ++i) list[i]->sprung_mass = positive > 0 ? float(share[i] * total / positive) : 0.0f;
}

}  // namespace rr::physics
