#pragma once
// Mesh data on the CPU and the procedural meshes the game is built from.
//
// A mesh is a triangle list in game space (left-handed, metres) with clockwise front faces seen
// from outside, so cross(b - a, c - a) of a triangle points out of the surface. Per vertex:
// position, normal, texture coordinate and an optional colour with alpha (empty = white).
// Generators centre their shapes on the origin unless they say otherwise; the renderer uploads
// the data (see renderer.h) and dynamic meshes are replaced whole when they change.
#include <cstdint>
#include <span>
#include <vector>

#include <glm/glm.hpp>

namespace rr::render {

struct Bounds {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};
  glm::vec3 centre() const { return (min + max) * 0.5f; }
  glm::vec3 extents() const { return (max - min) * 0.5f; }
};

struct MeshData {
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;
  std::vector<glm::vec2> uvs;
  std::vector<glm::vec4> colors;  // empty, or one per vertex (rgba 0..1)
  std::vector<std::uint32_t> indices;

  void clear();
  std::size_t vertex_count() const { return positions.size(); }
  std::size_t triangle_count() const { return indices.size() / 3; }
  Bounds bounds() const;
  // Empty when the arrays agree (sizes, indices in range); otherwise what is wrong.
  const char* problem() const;
};

// A box of the given size, centred; uv 0..1 on every face.
MeshData make_box(const glm::vec3& size = glm::vec3(1.0f));
// Upright cylinder (axis y) with caps, centred; `segments` around (at least 3).
MeshData make_cylinder(float radius = 0.5f, float height = 1.0f, int segments = 24);
// UV sphere, centred; `segments` around (>= 3) and `rings` from pole to pole (>= 2).
MeshData make_sphere(float radius = 0.5f, int segments = 24, int rings = 16);
// Torus lying in the xz plane (a ring you drive through stands it up with a rotation).
MeshData make_torus(float ring_radius = 0.5f, float tube_radius = 0.15f, int segments = 32,
                    int sides = 12);
// Flat plane in xz facing +y, centred; `tiles` squares per side; uv spans 0..1 per plane.
MeshData make_plane(const glm::vec2& size = glm::vec2(10.0f), int tiles = 1);
// A ramp: width x, height y, length z. It starts at ground level at -z/2 and rises to full
// height at +z/2, where a vertical back wall closes it. Origin at the centre of its footprint.
MeshData make_wedge(const glm::vec3& size = glm::vec3(1.0f));
// A flat road ribbon along a centre line (points in driving order, at least 2), facing up.
// u runs 0..1 from the left edge to the right one, v counts metres along x `v_per_metre`.
MeshData make_road_strip(std::span<const glm::vec3> centre_line, float width,
                         float v_per_metre = 0.1f);

}  // namespace rr::render
