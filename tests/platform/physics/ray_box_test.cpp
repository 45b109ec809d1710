// Exact ray casts against boxes: the closed-form segment/box test, and the world's casts and wheel
// rays that use it (long street and ground boxes, compound bodies, casts from inside).

#include <gtest/gtest.h>

#include <optional>

#include "physics_fixture.h"
#include "platform/physics/ray_box.h"

namespace rr::physics {
namespace {

using namespace testing;

TEST(SegmentBox, EntryFractionAndFace) {
  const glm::vec3 half{1.0f, 0.5f, 2.0f};
  struct Case {
    glm::vec3 from, to;
    std::optional<float> fraction;  // nothing: a miss
    glm::vec3 normal;
    bool inside;
    const char* why;
  };
  const Case cases[] = {
      {{0.3f, 5, -1}, {0.3f, -5, -1}, 0.45f, {0, 1, 0}, false, "down onto the top"},
      {{0.3f, -5, 1}, {0.3f, 5, 1}, 0.45f, {0, -1, 0}, false, "up into the bottom"},
      {{-4, 0, 0}, {4, 0, 0}, 0.375f, {-1, 0, 0}, false, "across, through the -x face"},
      {{0.2f, 0.1f, 9}, {0.2f, 0.1f, 1}, 0.875f, {0, 0, 1}, false, "along -z into the +z face"},
      {{0.3f, 5, 0}, {0.3f, 1, 0}, std::nullopt, {}, false, "stops short of the top"},
      {{0.3f, 5, 0}, {0.3f, 0.5f, 0}, 1.0f, {0, 1, 0}, false, "ends exactly on the top: a touch"},
      {{0.3f, 0.5f, 0}, {0.3f, -5, 0}, 0.0f, {0, 1, 0}, false, "starts on the top going in"},
      {{1.5f, 5, 0}, {1.5f, -5, 0}, std::nullopt, {}, false, "beside the box, parallel to its side"},
      {{1.0f, 5, 0}, {1.0f, -5, 0}, 0.45f, {0, 1, 0}, false, "grazing the edge plane of x counts"},
      {{2.5f, 0, 0}, {0, 2.5f, 0}, std::nullopt, {}, false, "cuts past the corner outside"},
      {{0, 0, 0}, {0, -5, 0}, 0.0f, {0, 0, 0}, true, "starts inside"},
      {{0, 5, 0}, {0, 10, 0}, std::nullopt, {}, false, "points away"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto hit = segment_box(c.from, c.to, half);
    ASSERT_EQ(hit.has_value(), c.fraction.has_value());
    if (!hit) continue;
    EXPECT_NEAR(hit->fraction, *c.fraction, 1e-6f);
    EXPECT_EQ(hit->inside, c.inside);
    EXPECT_EQ(hit->normal, c.normal);
  }
}

ColliderId add_box(PhysicsWorld& world, glm::vec3 half, glm::vec3 position, glm::quat rotation = {1, 0, 0, 0}) {
  ColliderDesc d;
  d.shape = ShapeDesc::box(half);
  d.pose = {position, rotation};
  return world.create_collider(d);
}

// A 2 km ground box and a 1 km street box: casts far from their centres meet the top exactly.
TEST(RayBox, LongBoxesAreHitOnTheirTopsEverywhere) {
  PhysicsWorld world;
  ColliderId ground = add_box(world, {1000, 0.5f, 1000}, {0, -0.5f, 0});
  ColliderId street = add_box(world, {500, 0.05f, 4}, {300, 0.05f, 200}, heading(30));
  struct Case {
    glm::vec3 origin;
    ColliderId expected;
    float distance;
    const char* why;
  };
  const Case cases[] = {
      {{0, 3, 0}, ground, 3.0f, "the ground's centre"},
      {{970, 1.0f, -985}, ground, 1.0f, "near the ground's far corner"},
      {{-640, 0.4f, 333}, ground, 0.4f, "a short ray far out"},
      {glm::vec3(300, 2, 200) + heading(30) * glm::vec3(450, 0, 0), street, 1.9f, "450 m along the turned street"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto hit = world.raycast(c.origin, {0, -1, 0}, 10.0f);
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit->collider == c.expected);
    EXPECT_NEAR(hit->distance, c.distance, 1e-3f);
    EXPECT_NEAR(hit->normal.y, 1.0f, 1e-4f);
  }
  EXPECT_FALSE(world.raycast({0, -0.5f, 0}, {0, -1, 0}, 10.0f)) << "a cast from inside does not see that box";
}

// A body of two boxes: the cast names the part it meets, and the other part behind it is not hit.
TEST(RayBox, CompoundBodyReportsThePartHit) {
  PhysicsWorld world;
  BodyDesc desc;
  desc.pose = {{0, 0, 10}, heading(90)};
  desc.kinematic = true;
  desc.use_gravity = false;
  BodyId body = world.create_body(desc);
  ColliderDesc part;
  part.body = body;
  part.shape = ShapeDesc::box({1, 1, 1});
  part.pose.position = {0, 0, 3};  // along the body's +z, which is world +x
  ColliderId front = world.create_collider(part);
  part.pose.position = {0, 0, -3};
  ColliderId back = world.create_collider(part);
  world.step(kStep);
  auto from_left = world.raycast({-20, 0, 10}, {1, 0, 0}, 50.0f);
  ASSERT_TRUE(from_left);
  EXPECT_TRUE(from_left->collider == back);
  EXPECT_NEAR(from_left->distance, 16.0f, 1e-3f);
  auto from_right = world.raycast({20, 0, 10}, {-1, 0, 0}, 50.0f);
  ASSERT_TRUE(from_right);
  EXPECT_TRUE(from_right->collider == front);
  EXPECT_TRUE(from_right->body == body);
  EXPECT_NEAR(from_right->normal.x, 1.0f, 1e-4f);
}

// A car parked 900 m out on a long ground box rests exactly as on a plane.
TEST(RayBox, WheelsRestOnALongGroundBoxAsOnAPlane) {
  PhysicsWorld on_plane, on_box;
  add_ground(on_plane);
  add_box(on_box, {1000, 0.5f, 1000}, {0, -0.5f, 0});
  Car a = make_car(on_plane, {900, 0.46f, -900});
  Car b = make_car(on_box, {900, 0.46f, -900});
  run(on_plane, 2.0f);
  run(on_box, 2.0f);
  for (std::size_t w = 0; w < 4; ++w) {
    SCOPED_TRACE(w);
    EXPECT_TRUE(on_box.report(b.wheels[w]).isGrounded);
    EXPECT_NEAR(on_box.report(b.wheels[w]).compression, on_plane.report(a.wheels[w]).compression, 1e-3f);
  }
  EXPECT_NEAR(on_box.pose(b.body).position.y, on_plane.pose(a.body).position.y, 1e-3f);
}

}  // namespace
}  // namespace rr::physics
