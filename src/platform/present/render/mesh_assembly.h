#pragma once
// The two steps every procedural mesh is assembled from, shared by the primitives (mesh_data.cpp)
// and the toolkit's shapes (mesh_builder.cpp): add a vertex, add a triangle facing a given way.
#include <cstdint>
#include <utility>

#include "platform/present/render/mesh_data.h"

namespace rr::render::assembly {

inline std::uint32_t add_vertex(MeshData& mesh, const glm::vec3& p, const glm::vec3& n, const glm::vec2& uv) {
  mesh.positions.push_back(p);
  mesh.normals.push_back(n);
  mesh.uvs.push_back(uv);
  return static_cast<std::uint32_t>(mesh.positions.size() - 1);
}

// Adds triangle a, b, c so that its front faces `outward`; degenerate ones (poles) are dropped.
inline void add_triangle(MeshData& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c, const glm::vec3& outward) {
  const glm::vec3 face = glm::cross(mesh.positions[b] - mesh.positions[a], mesh.positions[c] - mesh.positions[a]);
  if (glm::dot(face, face) < 1e-14f) return;
  if (glm::dot(face, outward) < 0.0f) std::swap(b, c);
  mesh.indices.insert(mesh.indices.end(), {a, b, c});
}

}  // namespace rr::render::assembly
