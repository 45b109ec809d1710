/*
 * Computes the pixels of small RGBA textures from hashed integer coordinates and a seed, keeping
 * no state between calls. The road images begin as asphalt and get worn white paint laid over it,
 * while the others fill a blank image directly. Shades are worked out as floats and become bytes
 * in the last step. The lookup by name at the end runs a generator with its default size and seed.
 */
#include "platform/present/render/procedural_textures.h"

#include <algorithm>
#include <cmath>

namespace rr::render {

namespace {

// Relies on unsigned overflow, which wraps by definition; signed types would make it undefined.
// The shifts carry high bits down, because unit_noise reads the low 16. Zero for all three inputs
// stays 0.
std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  std::uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// The result runs from 0 to 1 with both ends possible, in steps of 1/65535.
float unit_noise(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  return static_cast<float>(hash(x, y, seed) & 0xffffu) / 65535.0f;
}

// Value noise on a grid of `cells` per side that wraps, so the image tiles.
float tiling_noise(float u, float v, int cells, std::uint32_t seed) {
  const float x = u * static_cast<float>(cells), y = v * static_cast<float>(cells);
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  auto at = [&](int i, int j) {
    // The second modulo brings negative indices back into range: with 8 cells, -1 gives 7 and 8
    // gives 0. The right edge therefore blends toward the values of the left column. The cell
    // count must not be 0.
    return unit_noise(static_cast<std::uint32_t>(((i % cells) + cells) % cells),
                      static_cast<std::uint32_t>(((j % cells) + cells) % cells), seed);
  };
  // Smoothstep weights have zero slope at the grid lines, which hides creases between cells; fx
  // 0.25 becomes about 0.156.
  const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
  const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
  return top + (bottom - top) * sy;
}

// Clamps before the cast, since converting an out-of-range float to an integer is undefined.
// Adding 0.5 rounds to nearest: 0.5 gives 128 and 1 gives 255.
std::uint8_t to_byte(float value) {
  return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

void put(Image& image, int x, int y, float r, float g, float b, float a = 1.0f) {
  std::uint8_t* p = &image.rgba[(y * image.width + x) * 4];
  p[0] = to_byte(r);
  p[1] = to_byte(g);
  p[2] = to_byte(b);
  p[3] = to_byte(a);
}

// Sizes below 1 become 1, so callers that divide by the image's own width and height never divide
// by zero.
Image blank(int width, int height) {
  Image image;
  image.width = std::max(width, 1);
  image.height = std::max(height, 1);
  image.rgba.assign(static_cast<std::size_t>(image.width) * image.height * 4, 255);
  return image;
}

// The plain surface lies between about 0.175 and 0.285, and a stone reaches at most about 0.405.
// The patches take a shifted seed so that they do not follow the grain.
float asphalt_shade(int x, int y, int size, std::uint32_t seed) {
  const float u = static_cast<float>(x) / static_cast<float>(size);
  const float v = static_cast<float>(y) / static_cast<float>(size);
  const float grain = unit_noise(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), seed);
  const float patches = tiling_noise(u, v, 8, seed + 7);
  float shade = 0.20f + 0.06f * patches + 0.05f * (grain - 0.5f);
  if (grain > 0.985f) shade += 0.12f;  // a lighter stone
  return shade;
}

}  // namespace

Image make_asphalt(int size, std::uint32_t seed) {
  Image image = blank(size, size);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const float s = asphalt_shade(x, y, image.width, seed);
      put(image, x, y, s, s, s * 1.03f);
    }
  return image;
}

Image make_lane_paint(int size, std::uint32_t seed) {
  Image image = make_asphalt(size, seed);
  // Line positions are fractions of u, tested at pixel centres. At 256 pixels the left line covers
  // columns 5 to 12 and the centre dash columns 124 to 131 in rows 0 to 127. At 8 pixels no centre
  // falls inside a line, so nothing is painted.
  const float edge = 0.03f, edge_inset = 0.02f, centre_half = 0.015f;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(image.width);
      const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(image.height);
      const bool edge_line = (u > edge_inset && u < edge_inset + edge) ||
                             (u < 1.0f - edge_inset && u > 1.0f - edge_inset - edge);
      const bool centre_dash = std::abs(u - 0.5f) < centre_half && v < 0.5f;
      if (edge_line || centre_dash) {
        const float wear = 0.85f + 0.1f * unit_noise(static_cast<std::uint32_t>(x),
                                                     static_cast<std::uint32_t>(y), seed + 3);
        put(image, x, y, wear, wear, wear * 0.97f);
      }
    }
  return image;
}

Image make_zebra(int size, std::uint32_t seed) {
  Image image = make_asphalt(size, seed);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(image.width);
      // The band is half of the repeat, so stripe and gap are equally wide when tiled: columns 10
      // to 73 at 128 pixels.
      if (u > 0.08f && u < 0.58f) {
        const float wear = 0.82f + 0.12f * unit_noise(static_cast<std::uint32_t>(x),
                                                      static_cast<std::uint32_t>(y), seed + 5);
        put(image, x, y, wear, wear, wear * 0.97f);
      }
    }
  return image;
}

Image make_windows(int size, int columns, int rows, std::uint32_t seed) {
  Image image = blank(size, size);
  columns = std::max(columns, 1);
  rows = std::max(rows, 1);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      // The whole part of u and v picks the window and the fraction the place within it. With 256
      // pixels and 4 columns, x = 100 gives 1.5625: column 1, a little right of its middle.
      const float u = static_cast<float>(x) / static_cast<float>(image.width) * columns;
      const float v = static_cast<float>(y) / static_cast<float>(image.height) * rows;
      const float cu = u - std::floor(u), cv = v - std::floor(v);
      const bool glass = cu > 0.2f && cu < 0.8f && cv > 0.25f && cv < 0.8f;
      const float grain = 0.04f * (unit_noise(static_cast<std::uint32_t>(x),
                                              static_cast<std::uint32_t>(y), seed) - 0.5f);
      if (!glass) {
        put(image, x, y, 0.86f + grain, 0.84f + grain, 0.80f + grain);
        continue;
      }
      const auto cell_x = static_cast<std::uint32_t>(u), cell_y = static_cast<std::uint32_t>(v);
      // Hashing the cell instead of the pixel gives the whole pane one answer; roughly a quarter
      // of the windows are lit.
      const bool lit = unit_noise(cell_x, cell_y, seed + 11) > 0.75f;
      const float sheen = 0.08f * (1.0f - cv);  // sky reflected in the upper pane
      if (lit)
        put(image, x, y, 0.95f, 0.85f, 0.55f);
      else
        put(image, x, y, 0.16f + sheen, 0.22f + sheen, 0.30f + sheen);
    }
  return image;
}

Image make_solid(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  Image image = blank(1, 1);
  image.rgba = {r, g, b, a};
  return image;
}

Image make_light_pool(int size) {
  Image image = blank(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Across the image a soft bell; along it (rows) a quick rise from the near edge (the last
      // row, nearest the lamp once the quad lies ahead of it) and a long fall toward the far one.
      const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size) * 2.0f - 1.0f;
      const float v = 1.0f - (static_cast<float>(y) + 0.5f) / static_cast<float>(size);  // 0 near .. 1 far
      const float across = std::max(0.0f, 1.0f - u * u);
      // Along the rows the light peaks at v = 1/6 with (5/6) squared, about 0.69, so alpha stays
      // below about 177 of 255.
      const float along = std::min(1.0f, v * 6.0f) * (1.0f - v) * (1.0f - v);
      const float light = across * across * along;
      const auto byte = static_cast<std::uint8_t>(std::clamp(light, 0.0f, 1.0f) * 255.0f + 0.5f);
      std::uint8_t* p = &image.rgba[static_cast<std::size_t>(y * size + x) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = byte;
    }
  return image;
}

// On an unknown name the output image is left untouched.
bool make_named_texture(std::string_view name, Image& out) {
  if (name == "asphalt") out = make_asphalt();
  else if (name == "lane_paint") out = make_lane_paint();
  else if (name == "windows") out = make_windows();
  else if (name == "white") out = make_solid(255, 255, 255);
  else if (name == "light_pool") out = make_light_pool();
  else return false;
  return true;
}

}  // namespace rr::render
