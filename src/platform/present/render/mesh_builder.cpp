#include "platform/present/render/mesh_builder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/present/render/mesh_assembly.h"

namespace rr::render {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTau = 2.0f * kPi;

using assembly::add_triangle;
using assembly::add_vertex;

float signed_area(std::span<const glm::vec2> polygon) {
  float twice = 0.0f;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const glm::vec2& a = polygon[i];
    const glm::vec2& b = polygon[(i + 1) % polygon.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return twice * 0.5f;
}

float cross2(const glm::vec2& a, const glm::vec2& b) { return a.x * b.y - a.y * b.x; }

// The sample positions along one axis of a box face, from -half to +half. The rounding's
// quarter turn is shared by the two faces that meet at an edge, each taking its half of it.
// Sampling at inner + radius * tan(angle) puts the samples at even angles once a point on the
// face is pushed out onto the rounding.
std::vector<float> box_axis_samples(float half, float radius, int half_steps) {
  const float inner = half - radius;
  std::vector<float> out;
  for (int i = half_steps; i >= 1; --i)
    out.push_back(-inner - radius * std::tan(0.25f * kPi * static_cast<float>(i) / static_cast<float>(half_steps)));
  out.push_back(-inner);
  if (inner > 0.0f) out.push_back(inner);
  for (int i = 1; i <= half_steps; ++i)
    out.push_back(inner + radius * std::tan(0.25f * kPi * static_cast<float>(i) / static_cast<float>(half_steps)));
  out.front() = -half;  // exact, so that neighbouring faces share their seam bit for bit
  out.back() = half;
  return out;
}

enum class Corner { Round, Chamfer };

// A box whose faces are grids on the box's surface, each grid point pushed onto the inner box
// grown by `radius`: round in the Euclidean sense gives rounded edges, in the city-block sense
// (|dx| + |dy| + |dz| = radius) flat 45 degree cuts.
MeshData make_cornered_box(const glm::vec3& size, float radius, int half_steps, Corner corner) {
  const glm::vec3 half = glm::abs(size) * 0.5f;
  radius = std::clamp(radius, 0.0f, std::min({half.x, half.y, half.z}) * 0.999f);
  const glm::vec3 inner = half - radius;
  const std::vector<float> samples[3] = {box_axis_samples(half.x, radius, half_steps),
                                         box_axis_samples(half.y, radius, half_steps),
                                         box_axis_samples(half.z, radius, half_steps)};
  MeshData mesh;
  for (int axis = 0; axis < 3; ++axis) {
    const int u_axis = (axis + 1) % 3, v_axis = (axis + 2) % 3;
    const std::vector<float>& us = samples[u_axis];
    const std::vector<float>& vs = samples[v_axis];
    for (const float side : {-1.0f, 1.0f}) {
      glm::vec3 outward(0.0f);
      outward[axis] = side;
      const auto first = static_cast<std::uint32_t>(mesh.positions.size());
      for (float v : vs)
        for (float u : us) {
          glm::vec3 on_box(0.0f);
          on_box[axis] = half[axis] * side;
          on_box[u_axis] = u;
          on_box[v_axis] = v;
          const glm::vec3 core = glm::clamp(on_box, -inner, inner);
          const glm::vec3 away = on_box - core;
          glm::vec3 position = on_box, normal = outward;
          if (glm::dot(away, away) < 1e-18f) {
            // No rounding at all: the plain box face.
          } else if (corner == Corner::Round) {
            normal = glm::normalize(away);
            position = core + normal * radius;
          } else {
            const float city_block = std::abs(away.x) + std::abs(away.y) + std::abs(away.z);
            position = core + away * (radius / city_block);
          }
          const glm::vec2 uv((u + half[u_axis]), (v + half[v_axis]));
          add_vertex(mesh, position, normal, uv);
        }
      const auto columns = static_cast<std::uint32_t>(us.size());
      for (std::uint32_t j = 0; j + 1 < vs.size(); ++j)
        for (std::uint32_t i = 0; i + 1 < columns; ++i) {
          const std::uint32_t a = first + j * columns + i, b = a + 1, c = a + columns + 1, d = a + columns;
          // Every surface point lies `radius` out from the inner box, so the way from the inner
          // box to the cell is the cell's outside (the face's own normal where there is none).
          glm::vec3 facing = outward * 1e-3f;
          for (std::uint32_t k : {a, b, c, d})
            facing += mesh.positions[k] - glm::clamp(mesh.positions[k], -inner, inner);
          add_triangle(mesh, a, b, c, facing);
          add_triangle(mesh, a, c, d, facing);
        }
    }
  }
  if (corner == Corner::Chamfer) make_flat_shaded(mesh);
  return mesh;
}

// Unit normal of a 2D edge that points to its right when walked from a to b.
glm::vec2 right_normal(const glm::vec2& a, const glm::vec2& b) {
  const glm::vec2 d = glm::normalize(b - a);
  return {d.y, -d.x};
}

// Per corner of a polyline: does the surface stay smooth across it (turn below the crease)?
bool smooth_across(const glm::vec2& in_normal, const glm::vec2& out_normal, float crease_degrees) {
  const float turn = std::acos(std::clamp(glm::dot(in_normal, out_normal), -1.0f, 1.0f));
  return turn < glm::radians(crease_degrees);
}

}  // namespace

MeshData make_rounded_box(const glm::vec3& size, float radius, int segments) {
  const int half_steps = radius > 1e-6f ? std::max(1, (std::max(segments, 2) + 1) / 2) : 0;
  return make_cornered_box(size, radius, half_steps, Corner::Round);
}

MeshData make_chamfered_box(const glm::vec3& size, float chamfer) {
  return make_cornered_box(size, chamfer, chamfer > 1e-6f ? 1 : 0, Corner::Chamfer);
}

std::vector<std::uint32_t> triangulate_polygon(std::span<const glm::vec2> polygon) {
  std::vector<std::uint32_t> out;
  const std::size_t n = polygon.size();
  const float area = n >= 3 ? signed_area(polygon) : 0.0f;
  if (std::abs(area) < 1e-9f) return out;
  const float winding = area > 0.0f ? 1.0f : -1.0f;
  std::vector<std::uint32_t> left(n);
  for (std::size_t i = 0; i < n; ++i) left[i] = static_cast<std::uint32_t>(i);

  auto is_ear = [&](std::size_t k) {
    const std::size_t m = left.size();
    const glm::vec2& a = polygon[left[(k + m - 1) % m]];
    const glm::vec2& b = polygon[left[k]];
    const glm::vec2& c = polygon[left[(k + 1) % m]];
    if (cross2(b - a, c - b) * winding <= 0.0f) return false;  // reflex or straight
    for (std::size_t j = 0; j < m; ++j) {
      if (j == k || j == (k + m - 1) % m || j == (k + 1) % m) continue;
      const glm::vec2& p = polygon[left[j]];
      if (p == a || p == b || p == c) continue;
      const float s1 = cross2(b - a, p - a) * winding, s2 = cross2(c - b, p - b) * winding,
                  s3 = cross2(a - c, p - c) * winding;
      if (s1 >= 0.0f && s2 >= 0.0f && s3 >= 0.0f) return false;  // a vertex inside the ear
    }
    return true;
  };

  while (left.size() > 3) {
    bool clipped = false;
    for (std::size_t k = 0; k < left.size(); ++k) {
      if (!is_ear(k)) continue;
      const std::size_t m = left.size();
      out.insert(out.end(), {left[(k + m - 1) % m], left[k], left[(k + 1) % m]});
      left.erase(left.begin() + static_cast<std::ptrdiff_t>(k));
      clipped = true;
      break;
    }
    if (!clipped) {
      // Only straight runs are left (or the outline crossed itself): drop a straight vertex.
      bool dropped = false;
      for (std::size_t k = 0; k < left.size() && !dropped; ++k) {
        const std::size_t m = left.size();
        const glm::vec2& a = polygon[left[(k + m - 1) % m]];
        const glm::vec2& b = polygon[left[k]];
        const glm::vec2& c = polygon[left[(k + 1) % m]];
        if (std::abs(cross2(b - a, c - b)) < 1e-9f) {
          left.erase(left.begin() + static_cast<std::ptrdiff_t>(k));
          dropped = true;
        }
      }
      if (!dropped) return {};
    }
  }
  out.insert(out.end(), {left[0], left[1], left[2]});
  return out;
}

MeshData make_extrusion(std::span<const glm::vec2> outline, float width, float crease_degrees) {
  MeshData mesh;
  const std::size_t n = outline.size();
  if (n < 3 || std::abs(signed_area(outline)) < 1e-9f) return mesh;
  // Walk the outline counter-clockwise in the (z, y) plane, so that each edge's right-hand
  // normal points out of the shape.
  std::vector<glm::vec2> ring(outline.begin(), outline.end());
  if (signed_area(ring) < 0.0f) std::reverse(ring.begin(), ring.end());
  std::vector<glm::vec2> edge_normal(n);
  for (std::size_t i = 0; i < n; ++i) edge_normal[i] = right_normal(ring[i], ring[(i + 1) % n]);
  const float hx = width * 0.5f;
  auto to3 = [](const glm::vec2& p, float x) { return glm::vec3(x, p.y, p.x); };
  auto normal3 = [](const glm::vec2& n2) { return glm::normalize(glm::vec3(0.0f, n2.y, n2.x)); };

  float along = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t next = (i + 1) % n;
    const glm::vec2 before = edge_normal[(i + n - 1) % n], here = edge_normal[i],
                    after = edge_normal[(next) % n];
    const glm::vec2 start_normal =
        smooth_across(before, here, crease_degrees) ? glm::normalize(before + here) : here;
    const glm::vec2 end_normal =
        smooth_across(here, after, crease_degrees) ? glm::normalize(here + after) : here;
    const float length = glm::length(ring[next] - ring[i]);
    const std::uint32_t a = add_vertex(mesh, to3(ring[i], -hx), normal3(start_normal), {along, 0});
    const std::uint32_t b = add_vertex(mesh, to3(ring[i], hx), normal3(start_normal), {along, width});
    const std::uint32_t c = add_vertex(mesh, to3(ring[next], hx), normal3(end_normal), {along + length, width});
    const std::uint32_t d = add_vertex(mesh, to3(ring[next], -hx), normal3(end_normal), {along + length, 0});
    const glm::vec3 outward = normal3(here);
    add_triangle(mesh, a, b, c, outward);
    add_triangle(mesh, a, c, d, outward);
    along += length;
  }
  const std::vector<std::uint32_t> cap = triangulate_polygon(ring);
  for (const float side : {-1.0f, 1.0f}) {
    const glm::vec3 normal(side, 0.0f, 0.0f);
    const auto first = static_cast<std::uint32_t>(mesh.positions.size());
    for (const glm::vec2& p : ring) add_vertex(mesh, to3(p, hx * side), normal, {p.x, p.y});
    for (std::size_t t = 0; t + 2 < cap.size(); t += 3)
      add_triangle(mesh, first + cap[t], first + cap[t + 1], first + cap[t + 2], normal);
  }
  return mesh;
}

MeshData make_lathe(std::span<const glm::vec2> profile, int segments, bool closed, float crease_degrees) {
  MeshData mesh;
  const std::size_t n = profile.size();
  if (n < 2) return mesh;
  segments = std::max(segments, 3);
  const std::size_t edges = closed ? n : n - 1;
  std::vector<glm::vec2> edge_normal(edges);  // (radial, up), pointing away from the solid
  for (std::size_t i = 0; i < edges; ++i) {
    const glm::vec2 a = profile[i], b = profile[(i + 1) % n];
    edge_normal[i] = glm::length(b - a) > 0.0f ? right_normal(a, b) : glm::vec2(1, 0);
  }
  float along = 0.0f;
  for (std::size_t e = 0; e < edges; ++e) {
    const glm::vec2 a = profile[e], b = profile[(e + 1) % n];
    const glm::vec2 here = edge_normal[e];
    const bool has_before = closed || e > 0, has_after = closed || e + 1 < edges;
    const glm::vec2 before = has_before ? edge_normal[(e + edges - 1) % edges] : here;
    const glm::vec2 after = has_after ? edge_normal[(e + 1) % edges] : here;
    const glm::vec2 na = smooth_across(before, here, crease_degrees) ? glm::normalize(before + here) : here;
    const glm::vec2 nb = smooth_across(here, after, crease_degrees) ? glm::normalize(here + after) : here;
    const float length = glm::length(b - a);
    const auto first = static_cast<std::uint32_t>(mesh.positions.size());
    for (int s = 0; s <= segments; ++s) {
      const float u = static_cast<float>(s) / static_cast<float>(segments);
      const glm::vec3 radial(std::sin(u * kTau), 0.0f, std::cos(u * kTau));
      const float around = u * kTau * std::max(a.x, b.x);
      add_vertex(mesh, radial * a.x + glm::vec3(0, a.y, 0), glm::normalize(radial * na.x + glm::vec3(0, na.y, 0)),
                 {around, along});
      add_vertex(mesh, radial * b.x + glm::vec3(0, b.y, 0), glm::normalize(radial * nb.x + glm::vec3(0, nb.y, 0)),
                 {around, along + length});
    }
    for (int s = 0; s < segments; ++s) {
      const std::uint32_t p = first + static_cast<std::uint32_t>(s) * 2;
      const float mid = (static_cast<float>(s) + 0.5f) / static_cast<float>(segments) * kTau;
      const glm::vec3 outward = glm::vec3(std::sin(mid), 0.0f, std::cos(mid)) * here.x + glm::vec3(0, here.y, 0);
      add_triangle(mesh, p, p + 1, p + 3, outward);
      add_triangle(mesh, p, p + 3, p + 2, outward);
    }
    along += length;
  }
  return mesh;
}

WheelMeshes make_wheel(float radius, float width, float rim_radius, int segments) {
  rim_radius = std::clamp(rim_radius, radius * 0.2f, radius * 0.9f);
  const float hw = width * 0.5f;
  const float shoulder = std::min(width * 0.25f, (radius - rim_radius) * 0.5f);
  // The tyre's cross-section as a closed loop, walked so that the rubber lies to its left:
  // out along the -y sidewall, over the rounded tread, in along the +y sidewall.
  std::vector<glm::vec2> tyre;
  tyre.push_back({rim_radius, -hw * 0.9f});
  for (int i = 0; i <= 3; ++i) {
    const float a = -0.5f * kPi + 0.5f * kPi * static_cast<float>(i) / 3.0f;
    tyre.push_back({radius - shoulder + shoulder * std::cos(a), -hw + shoulder + shoulder * std::sin(a)});
  }
  for (int i = 0; i <= 3; ++i) {
    const float a = 0.5f * kPi * static_cast<float>(i) / 3.0f;
    tyre.push_back({radius - shoulder + shoulder * std::cos(a), hw - shoulder + shoulder * std::sin(a)});
  }
  tyre.push_back({rim_radius, hw * 0.9f});  // and back along the rim seat to the start

  // The rim: a dished disc inside the tyre with a raised hub, walked from the axis out along
  // the -y face, across the band the tyre sits on and back in along the +y face.
  const float dish = hw * 0.55f;
  const std::vector<glm::vec2> rim = {
      {0.0f, -dish * 0.4f},         {rim_radius * 0.25f, -dish * 0.4f}, {rim_radius * 0.3f, -dish * 0.2f},
      {rim_radius * 0.95f, -dish},  {rim_radius, -hw * 0.9f},           {rim_radius, hw * 0.9f},
      {rim_radius * 0.95f, dish},   {rim_radius * 0.3f, dish * 0.2f},   {rim_radius * 0.25f, dish * 0.4f},
      {0.0f, dish * 0.4f}};

  const glm::mat4 axle_along_x = glm::rotate(glm::mat4(1.0f), 0.5f * kPi, glm::vec3(0, 0, 1));
  WheelMeshes out;
  append_mesh(out.tyre, make_lathe(tyre, segments, true, 35.0f), axle_along_x);
  append_mesh(out.rim, make_lathe(rim, segments, false, 35.0f), axle_along_x);
  return out;
}

void append_mesh(MeshData& into, const MeshData& part, const glm::mat4& transform) {
  const auto base = static_cast<std::uint32_t>(into.positions.size());
  const glm::mat3 normal_matrix = glm::transpose(glm::inverse(glm::mat3(transform)));
  const bool mirrored = glm::determinant(glm::mat3(transform)) < 0.0f;
  const bool with_colors = !into.colors.empty() || !part.colors.empty();
  if (with_colors && into.colors.size() < into.positions.size())
    into.colors.resize(into.positions.size(), glm::vec4(1.0f));
  for (std::size_t i = 0; i < part.positions.size(); ++i) {
    into.positions.push_back(glm::vec3(transform * glm::vec4(part.positions[i], 1.0f)));
    into.normals.push_back(glm::normalize(normal_matrix * part.normals[i]));
    into.uvs.push_back(part.uvs[i]);
    if (with_colors) into.colors.push_back(part.colors.empty() ? glm::vec4(1.0f) : part.colors[i]);
  }
  for (std::size_t t = 0; t + 2 < part.indices.size(); t += 3) {
    const std::uint32_t a = part.indices[t], b = part.indices[t + 1], c = part.indices[t + 2];
    if (mirrored)
      into.indices.insert(into.indices.end(), {base + a, base + c, base + b});
    else
      into.indices.insert(into.indices.end(), {base + a, base + b, base + c});
  }
}

void make_flat_shaded(MeshData& mesh) {
  MeshData flat;
  flat.positions.reserve(mesh.indices.size());
  flat.normals.reserve(mesh.indices.size());
  flat.uvs.reserve(mesh.indices.size());
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const std::uint32_t v[3] = {mesh.indices[t], mesh.indices[t + 1], mesh.indices[t + 2]};
    const glm::vec3 face = glm::cross(mesh.positions[v[1]] - mesh.positions[v[0]],
                                      mesh.positions[v[2]] - mesh.positions[v[0]]);
    const glm::vec3 normal = glm::length(face) > 0.0f ? glm::normalize(face) : mesh.normals[v[0]];
    for (std::uint32_t k : v) {
      flat.indices.push_back(add_vertex(flat, mesh.positions[k], normal, mesh.uvs[k]));
      if (!mesh.colors.empty()) flat.colors.push_back(mesh.colors[k]);
    }
  }
  mesh = std::move(flat);
}

void ModelBuilder::add(const std::string& material, const MeshData& part, const glm::mat4& transform) {
  append_mesh(by_material_[material], part, transform);
}

std::size_t ModelBuilder::triangle_count() const {
  std::size_t count = 0;
  for (const auto& [material, mesh] : by_material_) count += mesh.triangle_count();
  return count;
}

}  // namespace rr::render
