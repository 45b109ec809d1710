/*
 * Builds triangle meshes for simple solids and roads, and measures and checks them. Each generator
 * appends vertices with add_vertex, then joins them by index; round shapes repeat their first
 * column of vertices so that the texture coordinate can end at 1. add_quad sets the winding by its
 * own index order, while the other faces go through add_triangle with a vector that tells which
 * side is outside. Calls share no state, as every generator fills and returns its own mesh.
 */
#include "platform/present/render/mesh_data.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/present/render/mesh_assembly.h"

namespace rr::render {

void MeshData::clear() {
  positions.clear();
  normals.clear();
  uvs.clear();
  colors.clear();
  indices.clear();
}

Bounds MeshData::bounds() const {
  if (positions.empty()) return {};
  // Starting from the first vertex keeps the origin out of the result: vertices at x = 2 and x = 5
  // give 2..5, where starting from zero would give 0..5.
  Bounds b{positions.front(), positions.front()};
  for (const glm::vec3& p : positions) {
    b.min = glm::min(b.min, p);
    b.max = glm::max(b.max, p);
  }
  return b;
}

// Returns the first failed check as a string literal, which the caller must not free, or null when
// all pass. With 4 vertices, index 3 passes and 4 does not.
const char* MeshData::problem() const {
  const std::size_t n = positions.size();
  if (normals.size() != n) return "normal count differs from position count";
  if (uvs.size() != n) return "uv count differs from position count";
  if (!colors.empty() && colors.size() != n) return "colour count differs from position count";
  if (indices.size() % 3 != 0) return "index count is not a multiple of 3";
  for (std::uint32_t i : indices)
    if (i >= n) return "index out of range";
  return nullptr;
}

namespace {

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;

using assembly::add_triangle;
using assembly::add_vertex;

// A flat quad centred on `centre` facing `normal`; `half_up` lies in its plane, the other
// half axis follows from it so that the quad is clockwise seen from outside.
void add_quad(MeshData& mesh, const glm::vec3& centre, const glm::vec3& normal,
              const glm::vec3& half_up, float half_width) {
  // The length of half_up is the half height, so the cross product is normalised before half_width
  // scales it. Normal +x with half_up +y gives right = +z, and cross(tl - bl, tr - bl) then points
  // along +x again.
  const glm::vec3 right = glm::normalize(glm::cross(normal, half_up)) * half_width;
  const std::uint32_t bl = add_vertex(mesh, centre - right - half_up, normal, {0, 0});
  const std::uint32_t tl = add_vertex(mesh, centre - right + half_up, normal, {0, 1});
  const std::uint32_t tr = add_vertex(mesh, centre + right + half_up, normal, {1, 1});
  const std::uint32_t br = add_vertex(mesh, centre + right - half_up, normal, {1, 0});
  mesh.indices.insert(mesh.indices.end(), {bl, tl, tr, bl, tr, br});
}

// Two triangles over the grid cell a-b-c-d (in order around the cell), facing `outward`.
void add_cell(MeshData& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
              const glm::vec3& outward) {
  add_triangle(mesh, a, b, c, outward);
  add_triangle(mesh, a, c, d, outward);
}

// The cells of a `rows` by `cells` grid of vertices laid out row after row, `cells + 1` to a row,
// each facing the sum of its corners' `outward` vectors (positions or normals of `mesh`).
void add_grid_cells(MeshData& mesh, int rows, int cells, const std::vector<glm::vec3>& outward) {
  const int columns = cells + 1;
  for (int r = 0; r < rows; ++r)
    for (int s = 0; s < cells; ++s) {
      // With 2 cells to a row there are 3 columns, so r = 0, s = 1 gives a = 1, b = 4 and the
      // corners 1, 2, 5, 4.
      const auto a = static_cast<std::uint32_t>(r * columns + s);
      const auto b = a + static_cast<std::uint32_t>(columns);
      add_cell(mesh, a, a + 1, b + 1, b, outward[a] + outward[a + 1] + outward[b] + outward[b + 1]);
    }
}

}  // namespace

// Each face has four vertices of its own, 24 in all, because a shared corner would need three
// normals at once. Size (2, 4, 6) puts the +x face at x = 1, 4 high and 6 wide.
MeshData make_box(const glm::vec3& size) {
  MeshData mesh;
  const glm::vec3 h = size * 0.5f;
  const glm::vec3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  add_quad(mesh, {h.x, 0, 0}, x, y * h.y, h.z);
  add_quad(mesh, {-h.x, 0, 0}, -x, y * h.y, h.z);
  add_quad(mesh, {0, 0, h.z}, z, y * h.y, h.x);
  add_quad(mesh, {0, 0, -h.z}, -z, y * h.y, h.x);
  add_quad(mesh, {0, h.y, 0}, y, z * h.z, h.x);
  add_quad(mesh, {0, -h.y, 0}, -y, z * h.z, h.x);
  return mesh;
}

MeshData make_cylinder(float radius, float height, int segments) {
  // With 2 segments, neighbouring side normals would be opposite and their sum, the outward vector
  // below, would cancel out.
  segments = std::max(segments, 3);
  MeshData mesh;
  const float h = height * 0.5f;
  // The last pair lies where the first does but has u = 1, so the texture does not run backwards
  // over the last cell. Pair i is vertex 2i at the bottom and 2i + 1 at the top.
  for (int i = 0; i <= segments; ++i) {
    const float u = static_cast<float>(i) / static_cast<float>(segments);
    const glm::vec3 n(std::sin(u * kTau), 0.0f, std::cos(u * kTau));
    add_vertex(mesh, n * radius + glm::vec3(0, -h, 0), n, {u, 0});
    add_vertex(mesh, n * radius + glm::vec3(0, h, 0), n, {u, 1});
  }
  for (int i = 0; i < segments; ++i) {
    const auto a = static_cast<std::uint32_t>(i * 2);
    const glm::vec3 outward = mesh.normals[a] + mesh.normals[a + 2];
    add_cell(mesh, a, a + 1, a + 3, a + 2, outward);
  }
  for (const float side : {1.0f, -1.0f}) {
    const glm::vec3 n(0, side, 0);
    const std::uint32_t centre = add_vertex(mesh, {0, h * side, 0}, n, {0.5f, 0.5f});
    const auto first = static_cast<std::uint32_t>(mesh.positions.size());
    for (int i = 0; i <= segments; ++i) {
      const float a = static_cast<float>(i) / static_cast<float>(segments) * kTau;
      const glm::vec2 c(std::sin(a), std::cos(a));
      add_vertex(mesh, {c.x * radius, h * side, c.y * radius}, n, c * 0.5f + 0.5f);
    }
    // Both caps use the same index order; n alone tells add_triangle which way each one faces.
    for (int i = 0; i < segments; ++i)
      add_triangle(mesh, centre, first + i, first + i + 1, n);
  }
  return mesh;
}

MeshData make_sphere(float radius, int segments, int rings) {
  segments = std::max(segments, 3);
  rings = std::max(rings, 2);
  MeshData mesh;
  for (int r = 0; r <= rings; ++r) {
    const float v = static_cast<float>(r) / static_cast<float>(rings);
    // The angle starts at the bottom pole: v = 0 gives y = -radius, v = 0.5 the equator and v = 1
    // the top.
    const float polar = v * std::numbers::pi_v<float>;
    for (int s = 0; s <= segments; ++s) {
      const float u = static_cast<float>(s) / static_cast<float>(segments);
      const glm::vec3 n(std::sin(polar) * std::sin(u * kTau), -std::cos(polar),
                        std::sin(polar) * std::cos(u * kTau));
      add_vertex(mesh, n * radius, n, {u, v});
    }
  }
  // Seen from the origin, a sphere's positions point outwards. Beside a pole two corners of a cell
  // coincide, so one of its triangles has practically no area.
  add_grid_cells(mesh, rings, segments, mesh.positions);
  return mesh;
}

MeshData make_torus(float ring_radius, float tube_radius, int segments, int sides) {
  segments = std::max(segments, 3);
  sides = std::max(sides, 3);
  MeshData mesh;
  for (int s = 0; s <= segments; ++s) {
    const float u = static_cast<float>(s) / static_cast<float>(segments);
    const glm::vec3 radial(std::sin(u * kTau), 0.0f, std::cos(u * kTau));
    for (int t = 0; t <= sides; ++t) {
      const float v = static_cast<float>(t) / static_cast<float>(sides);
      const glm::vec3 n = radial * std::cos(v * kTau) + glm::vec3(0, std::sin(v * kTau), 0);
      add_vertex(mesh, radial * ring_radius + n * tube_radius, n, {u, v});
    }
  }
  // Positions would not do here: at v = 0.5 the default torus has a point at 0.35 along radial,
  // while its surface faces back along -radial.
  add_grid_cells(mesh, segments, sides, mesh.normals);
  return mesh;
}

MeshData make_plane(const glm::vec2& size, int tiles) {
  tiles = std::max(tiles, 1);
  MeshData mesh;
  const glm::vec3 up(0, 1, 0);
  for (int j = 0; j <= tiles; ++j)
    for (int i = 0; i <= tiles; ++i) {
      const glm::vec2 uv(static_cast<float>(i) / static_cast<float>(tiles),
                         static_cast<float>(j) / static_cast<float>(tiles));
      add_vertex(mesh, {(uv.x - 0.5f) * size.x, 0.0f, (uv.y - 0.5f) * size.y}, up, uv);
    }
  for (int j = 0; j < tiles; ++j)
    for (int i = 0; i < tiles; ++i) {
      const auto a = static_cast<std::uint32_t>(j * (tiles + 1) + i);
      const auto b = a + static_cast<std::uint32_t>(tiles + 1);
      add_cell(mesh, a, a + 1, b + 1, b, up);
    }
  return mesh;
}

MeshData make_wedge(const glm::vec3& size) {
  MeshData mesh;
  const glm::vec3 h = size * 0.5f;
  const glm::vec3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  // Corners: l/r = -x/+x, f/b = -z/+z, g = ground, t = top (only at the back).
  const glm::vec3 lfg(-h.x, 0, -h.z), rfg(h.x, 0, -h.z), lbg(-h.x, 0, h.z), rbg(h.x, 0, h.z);
  const glm::vec3 lbt(-h.x, size.y, h.z), rbt(h.x, size.y, h.z);
  // Adds a face of 3 or 4 corners, given in order around it, as a fan from the first. It needs a
  // uv for each corner, since the iterator advances unchecked.
  auto face = [&](std::initializer_list<glm::vec3> corners, const glm::vec3& n,
                  std::initializer_list<glm::vec2> uvs) {
    std::vector<std::uint32_t> ids;
    auto uv = uvs.begin();
    for (const glm::vec3& c : corners) ids.push_back(add_vertex(mesh, c, n, *uv++));
    add_triangle(mesh, ids[0], ids[1], ids[2], n);
    if (ids.size() == 4) add_triangle(mesh, ids[0], ids[2], ids[3], n);
  };
  // Perpendicular to the slope's direction (0, size.y, size.z). Height 3 and length 4 give (0,
  // 0.8, -0.6).
  const glm::vec3 slope = glm::normalize(glm::vec3(0, size.z, -size.y));
  face({lfg, rfg, rbt, lbt}, slope, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  face({lbg, rbg, rbt, lbt}, z, {{1, 0}, {0, 0}, {0, 1}, {1, 1}});
  face({lfg, rfg, rbg, lbg}, -y, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  face({lfg, lbg, lbt}, -x, {{0, 0}, {1, 0}, {1, 1}});
  face({rfg, rbg, rbt}, x, {{1, 0}, {0, 0}, {0, 1}});
  return mesh;
}

MeshData make_road_strip(std::span<const glm::vec3> centre_line, float width, float v_per_metre) {
  MeshData mesh;
  if (centre_line.size() < 2) return mesh;
  const glm::vec3 up(0, 1, 0);
  float along = 0.0f;
  for (std::size_t i = 0; i < centre_line.size(); ++i) {
    const glm::vec3& p = centre_line[i];
    const glm::vec3 next = centre_line[std::min(i + 1, centre_line.size() - 1)];
    const glm::vec3 prev = centre_line[i == 0 ? 0 : i - 1];
    // Uses the neighbours on both sides, or one side at the ends. For (0, 0, 0), (0, 0, 10), (10,
    // 0, 10) the middle point gets the diagonal (10, 0, 10), so both segments meet in one shared
    // pair of vertices.
    glm::vec3 forward = next - prev;
    forward.y = 0.0f;
    // Coincident or vertically stacked neighbours leave no direction to normalise.
    if (glm::dot(forward, forward) < 1e-12f) forward = {0, 0, 1};
    // Left of the driving direction in a left-handed frame: forward x up.
    const glm::vec3 left = glm::normalize(glm::cross(glm::normalize(forward), up));
    if (i > 0) along += glm::length(p - centre_line[i - 1]);
    add_vertex(mesh, p + left * (width * 0.5f), up, {0.0f, along * v_per_metre});
    add_vertex(mesh, p - left * (width * 0.5f), up, {1.0f, along * v_per_metre});
  }
  for (std::size_t i = 0; i + 1 < centre_line.size(); ++i) {
    // Point i owns vertex 2i on the left edge and 2i + 1 on the right.
    const auto a = static_cast<std::uint32_t>(i * 2);
    add_cell(mesh, a, a + 2, a + 3, a + 1, up);
  }
  return mesh;
}

}  // namespace rr::render
