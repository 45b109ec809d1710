#pragma once
// Textures made by our own code at start-up: asphalt, lane paint, crossing stripes and building
// windows.
//
// Images are RGBA8, rows from the top, and tile seamlessly in u and v (noise wraps), so road
// strips and world-mapped facades can repeat them. The same seed always gives the same image.
#include <cstdint>
#include <string_view>
#include <vector>

namespace rr::render {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4, first row on top

  const std::uint8_t* pixel(int x, int y) const { return &rgba[(y * width + x) * 4]; }
};

// Dark grey road surface with fine grain and a few lighter stones.
Image make_asphalt(int size = 256, std::uint32_t seed = 1);
// Asphalt with a solid white line along both edges (u near 0 and 1) and a dashed white centre
// line (dashes along v: the first half of each v repeat painted). For road strips.
Image make_lane_paint(int size = 256, std::uint32_t seed = 2);
// Asphalt with one white band across u (about half of each repeat), the stripes of a pedestrian
// crossing when repeated along u.
Image make_zebra(int size = 128, std::uint32_t seed = 4);
// A facade: light wall with a grid of `columns` x `rows` windows, dark glass, some lit warm.
Image make_windows(int size = 256, int columns = 4, int rows = 4, std::uint32_t seed = 3);
// One texel of one colour (the texture of untextured materials).
Image make_solid(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);

// The pool of light a headlight lays on the road, white with the light in alpha: a soft bell
// across, along the rows bright just past the near (bottom) edge and fading toward the top. It
// does not tile.
Image make_light_pool(int size = 64);

// The generator for a built-in texture name ("asphalt", "lane_paint", "windows", "white",
// "light_pool");
// false when the name is not one of them.
bool make_named_texture(std::string_view name, Image& out);

}  // namespace rr::render
