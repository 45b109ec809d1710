#pragma once
// Mesh-building toolkit: the shapes models are built from beyond the primitives of mesh_data.h,
// and the means to put parts together.
//
// - Rounded and chamfered boxes: bodies, cabins, kerbs, benches.
// - Extrusions of a 2D outline: a vehicle body from its side profile, a wheel arch, a sign.
// - Lathed shapes: a profile turned about an axis, for tyres, rims, lamp heads and poles.
// - A model of several parts, merged per material, so a bus is a few draws and not fifty.
//
// Same conventions as mesh_data.h: game space (left-handed, y up, +z forward, metres), clockwise
// front faces seen from outside (cross(b - a, c - a) points out). Every shape here is closed
// (each edge is shared by two triangles, once the positions are welded) and its normals point
// outward; flat shading gives each face its own vertices, smooth shading shares them across
// edges whose faces meet at less than the crease angle. UVs are in metres along the surface
// unless a shape says otherwise, so a tiled texture keeps its scale on parts of any size.
#include <map>
#include <span>
#include <string>

#include <glm/glm.hpp>

#include "platform/present/render/mesh_data.h"

namespace rr::render {

// A box of `size` (centred) whose twelve edges are rounded to `radius` in `segments` steps per
// quarter turn (at least 2; odd counts are raised by one). The radius is kept below half the
// smallest side. Normals are smooth over the rounding and flat on the faces.
MeshData make_rounded_box(const glm::vec3& size, float radius, int segments = 4);

// A box of `size` (centred) whose edges are cut at 45 degrees, `chamfer` metres back from each
// edge along both faces; the corners become small triangles. Flat shaded.
MeshData make_chamfered_box(const glm::vec3& size, float chamfer);

// Extrudes a closed outline across x, from -width/2 to +width/2. The outline lies in the side
// plane: each point is (z, y), forward and up, in order around the outline (either winding; no
// crossing edges; the last point joins the first). Side walls are smooth across outline
// corners that turn less than `crease_degrees` and sharp at the others; the two end caps are
// triangulated by ear clipping, so concave outlines (wheel arches, a stepped roof) work.
MeshData make_extrusion(std::span<const glm::vec2> outline, float width,
                        float crease_degrees = 30.0f);

// Turns a profile about the y axis. Each profile point is (radius, height); the solid lies to
// the left of the direction the profile is walked in that plane (walked upward at a positive
// radius, the outside faces +radius). An open profile should start and end on the axis
// (radius 0) to be closed; a `closed` profile joins its last point to its first (a tyre's
// cross-section). Smooth around the axis; along the profile smooth across joints that turn
// less than `crease_degrees`.
MeshData make_lathe(std::span<const glm::vec2> profile, int segments, bool closed = false,
                    float crease_degrees = 30.0f);

// A road wheel with its axle along x, centred: a tyre with rounded shoulders and a rim set into
// it with a hub. Two parts so that each takes its own material.
struct WheelMeshes {
  MeshData tyre;
  MeshData rim;
};
WheelMeshes make_wheel(float radius, float width, float rim_radius, int segments = 20);

// Appends `part` to `into`, placed by `transform`; normals follow by the inverse transpose, and
// a mirroring transform keeps the faces' front side outward.
void append_mesh(MeshData& into, const MeshData& part, const glm::mat4& transform = glm::mat4(1.0f));

// Gives every triangle its own three vertices with the face's normal (a hard-edged look).
void make_flat_shaded(MeshData& mesh);

// A model of parts merged per material name: each material ends up as one mesh.
class ModelBuilder {
 public:
  void add(const std::string& material, const MeshData& part,
           const glm::mat4& transform = glm::mat4(1.0f));
  const std::map<std::string, MeshData>& meshes() const { return by_material_; }
  std::size_t triangle_count() const;

 private:
  std::map<std::string, MeshData> by_material_;
};

// Triangulates a simple polygon (no crossing edges, either winding) by ear clipping; returns
// index triples into `polygon`, each wound like the polygon itself. Empty for fewer than three
// points or a polygon with no area.
std::vector<std::uint32_t> triangulate_polygon(std::span<const glm::vec2> polygon);

}  // namespace rr::render
