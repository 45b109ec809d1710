// The mesh-building toolkit's shapes, checked by their geometry: each is closed (every edge of
// the welded surface met once in each direction), faces outward (a positive enclosed volume
// close to the shape's own), has normals on the side of its faces, fits its size, and parts
// merge per material.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/present/render/mesh_builder.h"
#include "platform/present/render/render_assets.h"

namespace rr::render {
namespace {

// The float form is spelled out because the profiles, volumes and vectors here are floats; the
// double constant would widen the arithmetic around it.
constexpr float kPi = std::numbers::pi_v<float>;

using Key = std::tuple<long, long, long>;

// Rounds to a grid of 0.0001 units, so vertices split for their normals or left apart by float
// error get one key. Two points that straddle a rounding limit stay apart however near they are:
// 0.30004 gives 3000, 0.30006 gives 3001.
Key weld_key(const glm::vec3& p) {
  return {std::lround(p.x * 1e4f), std::lround(p.y * 1e4f), std::lround(p.z * 1e4f)};
}

// Directed edges of the welded surface that are not matched by exactly one opposite edge.
int open_edges(const MeshData& mesh) {
  // The map's size before the insert is the next free id. Where the key is already there, emplace
  // leaves it alone and returns the old entry, so welded vertices share the first one's id.
  std::map<Key, int> ids;
  std::vector<int> id(mesh.positions.size());
  for (std::size_t i = 0; i < mesh.positions.size(); ++i)
    id[i] = ids.emplace(weld_key(mesh.positions[i]), static_cast<int>(ids.size())).first->second;
  std::map<std::pair<int, int>, int> directed;
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
    for (int k = 0; k < 3; ++k) {
      const int a = id[mesh.indices[t + k]], b = id[mesh.indices[t + (k + 1) % 3]];
      // A side whose two ends weld together has no length and is left out. The triangle's other
      // two sides still count, as a pair running in opposite directions.
      if (a != b) ++directed[{a, b}];
    }
  int open = 0;
  for (const auto& [edge, count] : directed) {
    const auto back = directed.find({edge.second, edge.first});
    // Counts directed edges, not holes: taking one triangle out of a closed mesh gives 3. Adding a
    // triangle twice gives 6, three edges with a count of 2 and the three opposite ones that find
    // that 2.
    if (count != 1 || back == directed.end() || back->second != 1) ++open;
  }
  return open;
}

// Sums the signed tetrahedra between the origin and the triangles, six times over. Parts outside
// the shape cancel only if the surface is closed, so the result means a volume only together with
// open_edges being 0. It is positive when cross(b - a, c - a) points outward. The sum is a double
// to keep the many small terms from losing digits.
float enclosed_volume(const MeshData& mesh) {
  double six_volume = 0.0;
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const glm::vec3& a = mesh.positions[mesh.indices[t]];
    const glm::vec3& b = mesh.positions[mesh.indices[t + 1]];
    const glm::vec3& c = mesh.positions[mesh.indices[t + 2]];
    six_volume += glm::dot(a, glm::cross(b, c));
  }
  return static_cast<float>(six_volume / 6.0);
}

// Triangles whose vertex normals point away from the side the face shows.
int normals_against_faces(const MeshData& mesh) {
  // The count goes up per corner, so one triangle can add three. A triangle without area has a
  // zero face vector and adds all three, because the comparison includes 0.
  int against = 0;
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const std::uint32_t a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
    const glm::vec3 face = glm::cross(mesh.positions[b] - mesh.positions[a], mesh.positions[c] - mesh.positions[a]);
    for (std::uint32_t v : {a, b, c})
      if (glm::dot(face, mesh.normals[v]) <= 0.0f) ++against;
  }
  return against;
}

// The shoelace sum, with its sign kept: positive for counter-clockwise outlines, negative for
// clockwise ones. The bus profile gives -23.36, a body of 24.92 less two arches of 0.78, which is
// why a volume made from it needs the absolute value.
float polygon_area(const std::vector<glm::vec2>& p) {
  float twice = 0.0f;
  for (std::size_t i = 0; i < p.size(); ++i) twice += p[i].x * p[(i + 1) % p.size()].y - p[(i + 1) % p.size()].x * p[i].y;
  return 0.5f * twice;
}

// A bus-like side profile (z forward, y up) with two wheel arches cut into its underside:
// concave, listed clockwise.
const std::vector<glm::vec2> kBusProfile = {
    {-5.0f, 0.4f}, {-5.0f, 2.8f}, {4.6f, 3.0f}, {5.0f, 2.4f}, {5.0f, 0.4f}, {3.9f, 0.4f},
    {3.6f, 1.0f},  {2.6f, 1.0f},  {2.3f, 0.4f}, {-2.3f, 0.4f}, {-2.6f, 1.0f}, {-3.6f, 1.0f},
    {-3.9f, 0.4f}};

// The inner box, six slabs of thickness r, the twelve quarter-cylinder edges (three whole
// cylinders) and the eight corners (one sphere). For {2, 1, 3} and 0.2 the inner box is {1.6, 0.6,
// 2.6} and the sum about 5.80. r must not exceed half the smallest side, or an inner side turns
// negative.
float rounded_box_volume(glm::vec3 s, float r) {
  const glm::vec3 i = s - 2.0f * r;
  return i.x * i.y * i.z + 2.0f * r * (i.x * i.y + i.y * i.z + i.x * i.z) +
         kPi * r * r * (i.x + i.y + i.z) + 4.0f / 3.0f * kPi * r * r * r;
}

float chamfered_box_volume(glm::vec3 s, float r) {
  const glm::vec3 i = s - 2.0f * r;
  return i.x * i.y * i.z + 2.0f * r * (i.x * i.y + i.y * i.z + i.x * i.z) +
         2.0f * r * r * (i.x + i.y + i.z) + 4.0f / 3.0f * r * r * r;
}

// A volume of 0 means that no exact figure is given: the test then asks just for a positive one
// and leaves the tolerance unused.
struct ShapeCase {
  const char* name;
  MeshData mesh;
  float volume;     // what the shape encloses
  float tolerance;  // relative: curved shapes are polygons
  glm::vec3 size;   // of its bounds
};

std::vector<ShapeCase> shape_cases() {
  const float tube = 0.5f, height = 2.0f;
  // Profile points are {radius, height}. Starting and ending at radius 0 closes the turned shape
  // at both ends.
  const std::vector<glm::vec2> cylinder_profile = {{0, 0}, {tube, 0}, {tube, height}, {0, height}};
  const std::vector<glm::vec2> lamp_profile = {{0, 0}, {0.1f, 0}, {0.1f, 3.0f}, {0.3f, 3.1f}, {0.25f, 3.3f}, {0, 3.35f}};
  // The area of a regular 24-gon over that of its circle, about 0.9886. The shortfall of 1.1% is
  // more than the cylinder's tolerance of 0.1%, so the plain circle formula would fail.
  const float polygon_factor_24 = 24.0f / (2.0f * kPi) * std::sin(2.0f * kPi / 24.0f);
  std::vector<ShapeCase> cases;
  cases.push_back({"rounded box", make_rounded_box({2, 1, 3}, 0.2f, 6), rounded_box_volume({2, 1, 3}, 0.2f), 0.01f, {2, 1, 3}});
  // The radius asked for is 0.5, but the height of 0.3 leaves room for 0.15, so the expected
  // volume uses 0.15: the builder has to limit the radius to half the smallest side.
  cases.push_back({"rounded box, radius past half the height", make_rounded_box({2, 0.3f, 3}, 0.5f, 4),
                   rounded_box_volume({2, 0.3f, 3}, 0.15f), 0.02f, {2, 0.3f, 3}});
  cases.push_back({"rounded box, radius 0 is a box", make_rounded_box({1, 2, 3}, 0.0f), 6.0f, 1e-4f, {1, 2, 3}});
  cases.push_back({"chamfered box", make_chamfered_box({2, 1, 3}, 0.1f), chamfered_box_volume({2, 1, 3}, 0.1f), 1e-3f, {2, 1, 3}});
  // The profile's first coordinate runs along z and its second along y, while the width goes along
  // x: hence 2.5 wide, 3.0 - 0.4 = 2.6 high and 10 long.
  cases.push_back({"extruded concave bus profile", make_extrusion(kBusProfile, 2.5f),
                   std::abs(polygon_area(kBusProfile)) * 2.5f, 1e-3f, {2.5f, 2.6f, 10.0f}});
  cases.push_back({"lathed cylinder", make_lathe(cylinder_profile, 24), kPi * tube * tube * height * polygon_factor_24, 1e-3f,
                   {1.0f, height, 1.0f}});
  cases.push_back({"lathed lamp head on a pole", make_lathe(lamp_profile, 16), 0.0f, 0.0f, {0.6f, 3.35f, 0.6f}});
  const WheelMeshes wheel = make_wheel(0.5f, 0.3f, 0.3f, 20);
  cases.push_back({"wheel tyre", wheel.tyre, 0.0f, 0.0f, {0.3f, 1.0f, 1.0f}});
  // The rim is 0.03 narrower than the tyre, just beyond the 0.02 allowed on sizes, so a rim as
  // wide as the tyre would fail.
  cases.push_back({"wheel rim", wheel.rim, 0.0f, 0.0f, {0.27f, 0.6f, 0.6f}});
  return cases;
}

TEST(MeshBuilder, ShapesAreClosedFaceOutwardAndFitTheirSize) {
  for (const ShapeCase& c : shape_cases()) {
    SCOPED_TRACE(c.name);
    // A failed ASSERT leaves the whole test, so the shapes after this one go unchecked; the
    // EXPECTs below let the loop go on.
    ASSERT_EQ(c.mesh.problem(), nullptr);
    ASSERT_GT(c.mesh.triangle_count(), 0u);
    EXPECT_EQ(open_edges(c.mesh), 0);
    EXPECT_EQ(normals_against_faces(c.mesh), 0);
    const float volume = enclosed_volume(c.mesh);
    EXPECT_GT(volume, 0.0f) << "faces point inward";
    if (c.volume > 0.0f) {
      EXPECT_NEAR(volume, c.volume, c.volume * c.tolerance);
    }
    const Bounds b = c.mesh.bounds();
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(b.max[axis] - b.min[axis], c.size[axis], 0.02f) << "axis " << axis;
  }
}

TEST(MeshBuilder, CountsFollowTheOutlineAndSegments) {
  // An extrusion has two wall triangles per outline edge and n - 2 per cap.
  const MeshData body = make_extrusion(kBusProfile, 2.5f);
  // 13 outline points: 26 wall triangles and 11 for either cap, 48 in all.
  EXPECT_EQ(body.triangle_count(), 2 * kBusProfile.size() + 2 * (kBusProfile.size() - 2));
  // A lathe has two triangles per segment and profile edge, less one for each edge that ends
  // on the axis (its fan point).
  const std::vector<glm::vec2> cylinder = {{0, 0}, {1, 0}, {1, 2}, {0, 2}};
  // The profile has three edges, two of which touch the axis: 12 * (6 - 2) = 48.
  EXPECT_EQ(make_lathe(cylinder, 12).triangle_count(), 12u * (2 * 3 - 2));
  // More rounding segments give more triangles and a volume nearer the true one.
  const float exact = rounded_box_volume({1, 1, 1}, 0.3f);
  const MeshData coarse = make_rounded_box({1, 1, 1}, 0.3f, 2), fine = make_rounded_box({1, 1, 1}, 0.3f, 8);
  EXPECT_LT(coarse.triangle_count(), fine.triangle_count());
  EXPECT_LT(std::abs(enclosed_volume(fine) - exact), std::abs(enclosed_volume(coarse) - exact));
}

TEST(MeshBuilder, ExtrusionSmoothsGentleCornersAndKeepsSharpOnes) {
  // A rounded front (many small turns) next to a square back corner.
  std::vector<glm::vec2> outline = {{0, 0}, {0, 2}};
  // Nine points on a quarter circle around (2, 1), from (2, 2) to (3, 1), turning 11.25 degrees at
  // a time. The ends run on in line with the top and the front, so the arc adds no sharp corner.
  for (int i = 0; i <= 8; ++i) {
    const float a = 0.5f * kPi * static_cast<float>(i) / 8.0f;
    outline.push_back({2.0f + std::sin(a), 1.0f + std::cos(a)});
  }
  outline.push_back({3, 0});
  const MeshData mesh = make_extrusion(outline, 1.0f);
  // Where two wall quads meet on the rounding their shared positions carry one normal; at the
  // back's square corner the two walls keep their own.
  std::map<Key, std::vector<glm::vec3>> normals_at;
  // Keeps the walls' normals, which have no x part; the caps face along x and would make any rim
  // point look sharp.
  for (std::size_t i = 0; i < mesh.positions.size(); ++i)
    if (std::abs(mesh.normals[i].x) < 0.5f) normals_at[weld_key(mesh.positions[i])].push_back(mesh.normals[i]);
  // The smallest cosine between any two normals at a point: 1 if they agree, 0 at a right angle. A
  // point without a wall vertex makes at() throw, which fails the test.
  auto spread_at = [&](glm::vec3 p) {
    const auto& ns = normals_at.at(weld_key(p));
    float worst = 1.0f;
    for (const glm::vec3& a : ns) for (const glm::vec3& b : ns) worst = std::min(worst, glm::dot(a, b));
    return worst;
  };
  // The angle of the arc's point i = 4, computed the same way as in the outline so that its weld
  // key is found.
  const float a = 0.5f * kPi * 4.0f / 8.0f;
  // Neighbouring facets differ by 11.25 degrees, a cosine of 0.981, so unsmoothed normals would
  // fail this limit.
  EXPECT_GT(spread_at({0.5f, 1.0f + std::cos(a), 2.0f + std::sin(a)}), 0.999f) << "smooth on the rounding";
  EXPECT_LT(spread_at({0.5f, 2.0f, 0.0f}), 0.1f) << "sharp at the square corner";
}

TEST(MeshBuilder, TriangulationCoversConcavePolygonsInEitherWinding) {
  const std::vector<glm::vec2> reversed(kBusProfile.rbegin(), kBusProfile.rend());
  for (const std::vector<glm::vec2>* polygon : {&kBusProfile, &reversed}) {
    const std::vector<std::uint32_t> tris = triangulate_polygon(*polygon);
    ASSERT_EQ(tris.size(), 3 * (polygon->size() - 2));
    float covered = 0.0f;
    for (std::size_t t = 0; t < tris.size(); t += 3) {
      const float area = polygon_area(std::vector<glm::vec2>{(*polygon)[tris[t]], (*polygon)[tris[t + 1]], (*polygon)[tris[t + 2]]});
      EXPECT_GT(area * polygon_area(*polygon), 0.0f) << "every triangle wound like the polygon";
      covered += area;
    }
    // The areas are signed and share the polygon's sign, so nothing cancels: a triangle laid
    // across a wheel arch on top of a full cover would show up as extra area.
    EXPECT_NEAR(covered, polygon_area(*polygon), 1e-4f);
  }
  EXPECT_TRUE(triangulate_polygon(std::vector<glm::vec2>{{0, 0}, {1, 1}, {2, 2}}).empty()) << "no area";
}

TEST(MeshBuilder, ModelMergesPartsPerMaterialAndMirroringKeepsFacesOut) {
  ModelBuilder model;
  const MeshData box = make_rounded_box({1, 1, 1}, 0.1f);
  const WheelMeshes wheel = make_wheel(0.5f, 0.3f, 0.3f, 12);
  model.add("paint", box);
  // Moved by 2, more than the box's height of 1, so the copies share no welded vertex and their
  // edges are not counted twice.
  model.add("paint", box, glm::translate(glm::mat4(1.0f), {0, 2, 0}));
  // The move applies before the mirroring, so the wheels land at x = -1.2 and 1.2. A side of -1
  // reverses the winding of the triangles, which the builder has to turn back. Otherwise that
  // wheel's volume would be negative and cancel the other's.
  for (const float side : {-1.0f, 1.0f}) {
    // The far-side wheel is the near one mirrored across the body's middle.
    const glm::mat4 at = glm::scale(glm::mat4(1.0f), {side, 1, 1}) * glm::translate(glm::mat4(1.0f), {1.2f, 0, 0});
    model.add("rubber", wheel.tyre, at);
    model.add("metal", wheel.rim, at);
  }
  ASSERT_EQ(model.meshes().size(), 3u);
  EXPECT_EQ(model.triangle_count(), 2 * box.triangle_count() + 2 * wheel.tyre.triangle_count() + 2 * wheel.rim.triangle_count());
  for (const auto& [material, mesh] : model.meshes()) {
    SCOPED_TRACE(material);
    EXPECT_EQ(mesh.problem(), nullptr);
    EXPECT_EQ(open_edges(mesh), 0);
    EXPECT_EQ(normals_against_faces(mesh), 0);
    EXPECT_GT(enclosed_volume(mesh), 0.0f);
  }
  EXPECT_NEAR(enclosed_volume(model.meshes().at("rubber")), 2.0f * enclosed_volume(wheel.tyre), 1e-4f);
}

TEST(MeshBuilder, FlatShadingGivesEachFaceItsNormal) {
  MeshData mesh = make_rounded_box({1, 1, 1}, 0.2f, 4);
  // Taken first, because the flat shading changes the mesh in place.
  const float volume = enclosed_volume(mesh);
  make_flat_shaded(mesh);
  EXPECT_EQ(mesh.vertex_count(), mesh.indices.size());
  EXPECT_NEAR(enclosed_volume(mesh), volume, 1e-5f);
  // Positions are read by t itself, not through the indices, so this also relies on the corners
  // being stored in index order.
  for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
    const glm::vec3 face = glm::normalize(glm::cross(mesh.positions[t + 1] - mesh.positions[t], mesh.positions[t + 2] - mesh.positions[t]));
    EXPECT_GT(glm::dot(face, mesh.normals[t]), 0.9999f);
  }
}

}  // namespace
}  // namespace rr::render

namespace rr {
namespace {

TEST(MeshBuilderInSceneFiles, ShapesAreDescribedByTheirOwnKeys) {
  struct Case {
    const char* description;
    bool loads;
    const char* why;
  };
  const Case kCases[] = {
      {R"({"shape": "roundedBox", "size": [2, 1, 4], "radius": 0.2})", true, "a rounded body"},
      {R"({"shape": "chamferedBox", "size": [0.3, 0.15, 2], "radius": 0.03})", true, "a kerb stone"},
      {R"({"shape": "extrusion", "outline": [[0, 0], [4, 0], [4, 2], [0, 3]], "width": 2.5})", true, "a side profile"},
      {R"({"shape": "lathe", "profile": [[0, 0], [0.1, 0], [0.1, 4], [0, 4]], "segments": 12})", true, "a pole"},
      {R"({"shape": "tyre", "radius": 0.5, "width": 0.3})", true, "a tyre"},
      {R"({"shape": "rim", "radius": 0.5, "width": 0.3, "rimRadius": 0.32})", true, "its rim"},
      {R"({"shape": "extrusion", "outline": [[0, 0], [1, 1]]})", false, "too few outline points"},
      {R"({"shape": "extrusion", "outline": [[0, 0], [1, 1], [2, 2]]})", false, "an outline with no area"},
      {R"({"shape": "lathe", "profile": [[0, 0], [1]]})", false, "a point with one number"},
      {R"({"shape": "lathe", "profile": [[0, 0], [1, 1]], "closed": 1})", false, "closed must be true or false"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    if (c.loads) {
      const auto asset = make_mesh_asset("part", nlohmann::json::parse(c.description));
      EXPECT_GT(asset->data.triangle_count(), 0u);
      EXPECT_EQ(asset->data.problem(), nullptr);
    } else {
      // Just a SceneError passes. A syntax error in the text would throw the JSON library's own
      // type and fail the case, so the bad descriptions must still be valid JSON.
      EXPECT_THROW(make_mesh_asset("part", nlohmann::json::parse(c.description)), SceneError);
    }
  }
}

}  // namespace
}  // namespace rr
