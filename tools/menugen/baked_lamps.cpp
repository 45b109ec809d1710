/*
 * Computes what the lamps add at each grid point of a square floor and returns it as a flat JSON
 * array of rgb factors. For each vertex it sums the lamps' light per channel, then turns the sum
 * into a ratio to the sky and sun light.
 */
#include "baked_lamps.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace rr::menugen {

namespace {

// Skips the "#" and reads two hex digits: index 1 of "#fff1d6" is "f1", 241 / 255 or about 0.945.
double channel(const std::string& hex, int index) {
  return double(std::stoul(hex.substr(1 + 2 * std::size_t(index), 2), nullptr, 16)) / 255.0;
}

}  // namespace

scene_json::Json baked_floor_colors(const std::vector<GarageLamp>& lamps, const FloorLighting& lighting, double size,
                                    int tiles, double headroom) {
  scene_json::Json colors = scene_json::Json::array();
  // Both loops include the end value, so the result has (tiles + 1) squared entries; tiles must be
  // at least 1 because it divides.
  for (int j = 0; j <= tiles; ++j)
    for (int i = 0; i <= tiles; ++i) {
      const double x = (double(i) / tiles - 0.5) * size, z = (double(j) / tiles - 0.5) * size;
      double light[3] = {0, 0, 0};
      // As the lit shader: (1 - distance / range)^2 times the cosine on the upward face.
      for (const GarageLamp& lamp : lamps) {
        const double dx = lamp.x - x, dy = lamp.y, dz = lamp.z - z;
        const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        const double reach = std::clamp(1.0 - distance / lamp.range, 0.0, 1.0);
        const double amount = lamp.intensity * reach * reach * std::max(dy / distance, 0.0);
        for (int c = 0; c < 3; ++c) light[c] += amount * channel(lamp.color, c);
      }
      scene_json::Json rgb = scene_json::Json::array();
      for (int c = 0; c < 3; ++c) {
        const double own = lighting.ambient[c] + lighting.sun;
        // With own 0.5, light 0.25 and headroom 2 this gives 0.75.
        const double factor = std::min(1.0, (own + light[c]) / own / headroom);
        rgb.push_back(std::round(factor * 1000.0) / 1000.0);
      }
      colors.push_back(std::move(rgb));
    }
  return colors;
}

}  // namespace rr::menugen
