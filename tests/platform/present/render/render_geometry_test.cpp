// Where things land: the game-to-GL conversion, the procedural meshes' winding and normals, and
// frustum culling.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/math.h"
#include "platform/present/render/coordinates.h"
#include "platform/present/render/frustum.h"
#include "platform/present/render/mesh_data.h"
#include "platform/present/render/renderer.h"

namespace rr::render {
namespace {

// Projects points, checks generated meshes and culls boxes, against tables of results worked out
// by hand. The projection and culling tests get their matrix from one helper, which places a
// camera and fixes the aspect at 16:9; the frustum is built from that same matrix, so both rest on
// one conversion from game axes to clip space. The mesh tests need no camera: they read positions,
// indices and normals straight from the generators.
glm::mat4 clip_for(const glm::vec3& position, const glm::quat& rotation) {
  CameraView camera;
  camera.position = position;
  camera.rotation = rotation;
  return Renderer::clip_matrix(camera, 16.0f / 9.0f);
}

struct ProjectionCase {
  glm::vec3 camera_position;
  glm::vec3 camera_angles;  // Euler degrees, as scene files give them
  glm::vec3 point;
  int screen_x;  // -1 left of centre, 0 centre, 1 right
  int screen_y;  // -1 below, 0 centre, 1 above
  bool in_front;
  const char* why;
};

const ProjectionCase kProjections[] = {
    {{0, 0, 0}, {0, 0, 0}, {1, 1, 5}, 1, 1, true, "+x +y +z: right, up, in front"},
    {{0, 0, 0}, {0, 0, 0}, {-1, -1, 5}, -1, -1, true, "-x -y: left and down"},
    {{0, 0, 0}, {0, 0, 0}, {0, 0, -5}, 0, 0, false, "-z is behind the camera"},
    {{0, 0, 0}, {0, 90, 0}, {5, 0, 0}, 0, 0, true, "yaw 90 turns the camera to look along +x"},
    {{0, 0, 0}, {0, 90, 0}, {5, 0, -1}, 1, 0, true, "facing +x, -z is on the right"},
    {{0, 10, 0}, {90, 0, 0}, {0, 0, 0}, 0, 0, true, "pitch 90 looks straight down"},
    {{0, 10, 0}, {90, 0, 0}, {0, 0, 2}, 0, 1, true, "looking down, +z is the top of the screen"},
    {{3, 0, -10}, {0, 0, 0}, {4, 0, 0}, 1, 0, true, "a moved camera sees relative positions"},
};

TEST(Coordinates, GamePointsLandWhereAPlayerExpects) {
  for (const ProjectionCase& c : kProjections) {
    SCOPED_TRACE(c.why);
    const glm::vec4 p = project_point(clip_for(c.camera_position, math::euler(c.camera_angles)), c.point);
    EXPECT_EQ(p.w > 0.0f, c.in_front);
    // Behind the camera w is negative, and dividing by it mirrors x and y, so the screen sides
    // mean nothing there. The 0, 0 in that row is not checked.
    if (!c.in_front) continue;
    EXPECT_GT(p.z, -1.0f);
    EXPECT_LT(p.z, 1.0f);
    // The dead band takes up rounding: a 90 degree turn leaves tiny remainders where the exact
    // result is 0.
    auto side = [](float v) { return std::abs(v) < 1e-3f ? 0 : (v > 0 ? 1 : -1); };
    EXPECT_EQ(side(p.x), c.screen_x);
    EXPECT_EQ(side(p.y), c.screen_y);
  }
}

TEST(Coordinates, NearerPointsGetSmallerDepth) {
  const glm::mat4 clip = clip_for({0, 0, 0}, glm::quat(1, 0, 0, 0));
  EXPECT_LT(project_point(clip, {0, 0, 2}).z, project_point(clip, {0, 0, 20}).z);
}

struct MeshCase {
  const char* name;
  MeshData mesh;
  glm::vec3 min, max;
  bool closed;  // every triangle faces away from the centre
};

std::vector<MeshCase> mesh_cases() {
  const std::vector<glm::vec3> road = {{0, 0, 0}, {0, 0, 10}, {5, 0, 20}};
  return {
      {"box", make_box({2, 4, 6}), {-1, -2, -3}, {1, 2, 3}, true},
      {"cylinder", make_cylinder(1.0f, 2.0f, 16), {-1, -1, -1}, {1, 1, 1}, true},
      {"sphere", make_sphere(1.5f, 16, 12), glm::vec3(-1.5f), glm::vec3(1.5f), true},
      {"torus", make_torus(2.0f, 0.5f, 24, 8), {-2.5f, -0.5f, -2.5f}, {2.5f, 0.5f, 2.5f}, false},
      {"plane", make_plane({4, 8}, 3), {-2, 0, -4}, {2, 0, 4}, false},
      {"wedge", make_wedge({2, 1, 4}), {-1, 0, -2}, {1, 1, 2}, true},
      {"road", make_road_strip(road, 6.0f), {-3, 0, 0}, {8, 0, 20}, false},
  };
}

TEST(ProceduralMeshes, AreWellFormedAndFaceOutward) {
  for (const MeshCase& c : mesh_cases()) {
    SCOPED_TRACE(c.name);
    const MeshData& m = c.mesh;
    EXPECT_EQ(m.problem(), nullptr);
    ASSERT_GT(m.triangle_count(), 0u);
    const Bounds b = m.bounds();
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(b.min[axis], c.min[axis], c.name == std::string("road") ? 3.5f : 1e-4f);
      EXPECT_NEAR(b.max[axis], c.max[axis], c.name == std::string("road") ? 3.5f : 1e-4f);
    }
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
      const glm::vec3 a = m.positions[m.indices[t]], p1 = m.positions[m.indices[t + 1]],
                      p2 = m.positions[m.indices[t + 2]];
      // Clockwise seen from outside: cross(b - a, c - a) points out, along the vertex normals.
      const glm::vec3 face = glm::cross(p1 - a, p2 - a);
      ASSERT_GT(glm::length(face), 0.0f) << "degenerate triangle " << t / 3;
      const glm::vec3 n = m.normals[m.indices[t]] + m.normals[m.indices[t + 1]] + m.normals[m.indices[t + 2]];
      EXPECT_GT(glm::dot(face, n), 0.0f) << "triangle " << t / 3 << " is wound against its normals";
      if (c.closed) {
        // A wedge's slope, running from a bottom edge to the opposite top edge, passes through the
        // middle of its box, so its product is 0 up to rounding. The limit just below zero lets
        // that through.
        EXPECT_GT(glm::dot(face, (a + p1 + p2) / 3.0f - b.centre()), -1e-4f) << "triangle " << t / 3;
      }
    }
    for (const glm::vec3& n : m.normals) EXPECT_NEAR(glm::length(n), 1.0f, 1e-4f);
  }
}

TEST(ProceduralMeshes, RoadStripKeepsItsWidthAndFacesUp) {
  const std::vector<glm::vec3> line = {{0, 0, 0}, {0, 0, 10}};
  const MeshData road = make_road_strip(line, 7.0f, 0.1f);
  // Two line points give two rows of a left and a right vertex, so uvs[2] below is the left edge
  // of the second row.
  ASSERT_EQ(road.vertex_count(), 4u);
  EXPECT_NEAR(glm::distance(road.positions[0], road.positions[1]), 7.0f, 1e-4f);
  EXPECT_LT(road.positions[0].x, road.positions[1].x) << "u = 0 is the left edge (-x when driving +z)";
  EXPECT_NEAR(road.uvs[2].y, 1.0f, 1e-5f) << "10 m at 0.1 per metre";
  EXPECT_TRUE(make_road_strip(std::span<const glm::vec3>(line.data(), 1), 7.0f).positions.empty());
}

TEST(ProceduralMeshes, ProblemNamesBrokenData) {
  MeshData m = make_box();
  // Three indices are added, not one, so that the count still makes whole triangles and the range
  // is the one thing wrong.
  m.indices.push_back(999);
  m.indices.push_back(0);
  m.indices.push_back(1);
  EXPECT_STREQ(m.problem(), "index out of range");
  m = make_box();
  m.colors.resize(3);
  EXPECT_STREQ(m.problem(), "colour count differs from position count");
}

struct CullCase {
  glm::vec3 centre;
  glm::vec3 extents;
  bool visible;
  const char* why;
};

// Extents are half sizes. The box at x 30 spans 5 to 55 and so reaches into the view; the one at z
// 1000.5 starts at 999.5, while the one at 1500 starts at 1499, past the far plane.
const CullCase kCulling[] = {
    {{0, 0, 10}, {1, 1, 1}, true, "straight ahead"},
    {{0, 0, -10}, {1, 1, 1}, false, "behind"},
    {{0, 0, 1500}, {1, 1, 1}, false, "beyond the far plane"},
    {{60, 0, 10}, {1, 1, 1}, false, "far off to the side"},
    {{0, 0, -0.5f}, {1, 1, 1}, true, "around the camera: straddles the near plane"},
    {{30, 0, 10}, {25, 1, 1}, true, "mostly outside but reaching in"},
    {{0, 0, 1000.5f}, {1, 1, 1}, true, "touching the far plane"},
};

TEST(Frustum, CullsBoxesOutsideTheView) {
  const Frustum frustum(clip_for({0, 0, 0}, glm::quat(1, 0, 0, 0)));
  for (const CullCase& c : kCulling) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(frustum.intersects(c.centre, c.extents), c.visible);
  }
}

TEST(Frustum, TransformedBoundsCoverTheRotatedBox) {
  const Bounds unit{glm::vec3(-0.5f), glm::vec3(0.5f)};
  // Read right to left: scale, turn, then move. Scaling makes the half size 1 in x and z, and the
  // 45 degree turn sends a corner out to cos 45 + sin 45 = 1.414. The height is untouched at 0.5.
  const glm::mat4 world = glm::translate(glm::mat4(1), glm::vec3(10, 0, 0)) *
                          glm::rotate(glm::mat4(1), glm::radians(45.0f), glm::vec3(0, 1, 0)) *
                          glm::scale(glm::mat4(1), glm::vec3(2, 1, 2));
  const Bounds b = transform_bounds(unit, world);
  EXPECT_NEAR(b.extents().x, std::sqrt(2.0f), 1e-4f);
  EXPECT_NEAR(b.extents().y, 0.5f, 1e-4f);
  EXPECT_NEAR(b.centre().x, 10.0f, 1e-4f);
}

}  // namespace
}  // namespace rr::render
