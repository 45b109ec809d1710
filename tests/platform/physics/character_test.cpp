// The character controller: walking, falling, walls, steps and slopes.

#include <gtest/gtest.h>

#include <cmath>

#include "physics_fixture.h"

namespace rr::physics {
namespace {

using namespace testing;

// Takes half extents, so a box with half height 2 centred at y = 2 stands on the ground and is 4 m
// tall. The default rotation is the identity, written w first.
ColliderId add_box(PhysicsWorld& world, glm::vec3 center, glm::vec3 half, glm::quat rotation = {1, 0, 0, 0}) {
  ColliderDesc d;
  d.shape = ShapeDesc::box(half);
  d.pose = {center, rotation};
  return world.create_collider(d);
}

// The character's position is the capsule centre (center offset 0); 2 m tall, so 1 m above ground.
CharacterId add_walker(PhysicsWorld& world, glm::vec3 position) {
  // Settings stay at their defaults, so the radius, step offset and slope limit that the tests
  // below count on are those defaults.
  CharacterSettings s;
  return world.create_character(s, position);
}

// The speed is a velocity in metres per second, handed to the controller anew before every world
// step. The step count is rounded, so a quotient slightly under a whole number does not lose a
// step.
void walk(PhysicsWorld& world, CharacterId c, glm::vec3 speed, float seconds) {
  int steps = int(std::lround(seconds / kStep));
  for (int i = 0; i < steps; ++i) {
    world.simple_move(c, speed, kStep);
    world.step(kStep);
  }
}

TEST(CharacterController, WalksOnFlatGround) {
  PhysicsWorld world;
  add_ground(world);
  // Starts 5 cm above its resting height; the short first walk gives it time to land before
  // grounding is checked.
  CharacterId c = add_walker(world, {0, 1.05f, 0});
  walk(world, c, {0, 0, 2}, 0.2f);
  EXPECT_TRUE(world.is_grounded(c));
  walk(world, c, {0, 0, 2}, 1.0f);
  glm::vec3 p = world.position(c);
  // Both walks count: 2 m/s over 0.2 + 1.0 s is 2.4 m.
  EXPECT_NEAR(p.z, 2.4f, 0.05f);
  EXPECT_NEAR(p.y, 1.0f, 0.05f);
  EXPECT_NEAR(world.character_velocity(c).z, 2.0f, 0.05f);
}

// A new character takes the freed slot; the old handle stays dead and moves nothing.
TEST(CharacterController, DestroyedHandleStaysDeadWhenItsSlotIsTaken) {
  PhysicsWorld world;
  add_ground(world);
  CharacterId gone = add_walker(world, {0, 1.05f, 0});
  world.destroy_character(gone);
  CharacterId taker = add_walker(world, {5, 1.05f, 0});
  // The rest of the test means something only if the slot really was reused, so it stops here
  // otherwise.
  ASSERT_EQ(taker.slot, gone.slot);
  EXPECT_FALSE(world.alive(gone));
  EXPECT_TRUE(world.alive(taker));
  // Writing through the dead handle must do nothing, and reading through it gives zero. Had the
  // write reached the new owner of the slot, its x would be 9 and not 5 below.
  world.set_position(gone, {9, 9, 9});
  EXPECT_EQ(world.position(gone), glm::vec3(0.0f));
  walk(world, taker, {0, 0, 2}, 0.5f);
  EXPECT_NEAR(world.position(taker).x, 5.0f, 0.05f);
  EXPECT_GT(world.position(taker).z, 0.5f);
}

TEST(CharacterController, FallsWithGravityAndLands) {
  PhysicsWorld world;
  add_ground(world);
  CharacterId c = add_walker(world, {0, 6, 0});
  walk(world, c, {0, 0, 0}, 0.5f);
  EXPECT_FALSE(world.is_grounded(c));
  // Half a second of free fall covers 0.5 × 9.81 × 0.25 = 1.23 m, leaving the centre near 4.77.
  // The slack covers the difference between stepped and exact motion.
  EXPECT_NEAR(world.position(c).y, 6.0f - 0.5f * 9.81f * 0.25f, 0.15f);
  walk(world, c, {0, 0, 0}, 1.5f);
  EXPECT_TRUE(world.is_grounded(c));
  EXPECT_NEAR(world.position(c).y, 1.0f, 0.05f);
}

TEST(CharacterController, IsStoppedByAWallAndSlidesAlongIt) {
  PhysicsWorld world;
  add_ground(world);
  add_box(world, {0, 2, 3}, {10, 2, 0.5f});  // wall face at z = 2.5
  CharacterId c = add_walker(world, {0, 1.05f, 0});
  // Unhindered, this would carry it 6 m, well past the wall.
  walk(world, c, {0, 0, 3}, 2.0f);
  EXPECT_NEAR(world.position(c).z, 2.0f, 0.05f) << "capsule radius 0.5 before the face";
  // Pushes into the wall and along it at once: the z part is blocked and the full 2 m of the x
  // part must remain.
  walk(world, c, {2, 0, 2}, 1.0f);
  EXPECT_NEAR(world.position(c).x, 2.0f, 0.1f) << "slides sideways along the wall";
  EXPECT_LT(world.position(c).z, 2.01f);
  EXPECT_NEAR(world.position(c).y, 1.0f, 0.05f) << "never climbs it";
}

TEST(CharacterController, ClimbsSmallStepsOnly) {
  struct StepCase {
    float height;
    bool climbs;
    const char* why;
  };
  const StepCase cases[] = {
      {0.2f, true, "below the 0.3 m step offset"},
      {0.6f, false, "twice the step offset: a wall"},
  };
  for (const StepCase& s : cases) {
    SCOPED_TRACE(s.why);
    PhysicsWorld world;
    add_ground(world);
    // Centred at half its height, the box stands on the ground. It reaches from z = 2 to z = 8, so
    // a walker that climbs it is still on top after 6 m.
    add_box(world, {0, s.height / 2, 5}, {5, s.height / 2, 3});  // front face at z = 2
    CharacterId c = add_walker(world, {0, 1.05f, 0});
    walk(world, c, {0, 0, 2}, 3.0f);
    if (s.climbs) {
      EXPECT_GT(world.position(c).z, 4.0f);
      EXPECT_NEAR(world.position(c).y, 1.0f + s.height, 0.05f);
      EXPECT_TRUE(world.is_grounded(c));
    } else {
      // Held one capsule radius, 0.5 m, before the face at z = 2.
      EXPECT_NEAR(world.position(c).z, 1.5f, 0.05f);
    }
  }
}

TEST(CharacterController, WalksUpGentleSlopesButNotSteepOnes) {
  struct SlopeCase {
    float degrees;
    bool climbs;
    const char* why;
  };
  const SlopeCase cases[] = {
      {20.0f, true, "well under the 45 degree limit"},
      {60.0f, false, "over the limit"},
  };
  for (const SlopeCase& s : cases) {
    SCOPED_TRACE(s.why);
    PhysicsWorld world;
    add_ground(world);
    // A positive angle about +x would dip the +z end, hence the minus sign.
    glm::quat tilt = glm::angleAxis(glm::radians(-s.degrees), glm::vec3(1, 0, 0));
    // A ramp 8 m long rising toward +z, its low end on the ground at z = 6 − 4 cos(slope).
    add_box(world, {0, 4.0f * std::sin(glm::radians(s.degrees)), 6}, {5, 0.01f, 4}, tilt);
    CharacterId c = add_walker(world, {0, 1.05f, 0});
    walk(world, c, {0, 0, 2}, 3.0f);
    // The centre is at about 1 m on flat ground, so 1.5 separates climbing from staying at the
    // foot. The steep ramp starts at z = 6 − 4 × 0.5 = 4, within the 6 m walk, so the walker does
    // get to it.
    EXPECT_EQ(world.position(c).y > 1.5f, s.climbs) << "height " << world.position(c).y;
  }
}

TEST(CharacterController, EntersTriggersAndIsHitByCasts) {
  PhysicsWorld world;
  add_ground(world);
  ColliderDesc zone;
  zone.shape = ShapeDesc::box({1, 1, 1});
  zone.pose.position = {0, 1, 3};
  // A trigger reports who enters but does not block; this one spans z = 2 to 4 on the walker's
  // path.
  zone.trigger = true;
  world.create_collider(zone);
  CharacterId c = add_walker(world, {0, 1.05f, 0});
  int entries = 0;
  for (int i = 0; i < 150; ++i) {
    world.simple_move(c, {0, 0, 2}, kStep);
    world.step(kStep);
    // The comparison adds 1 for an enter event and 0 for others. Events are handed out after each
    // step, so a repeated enter during the stay would be counted.
    world.deliver_events([&](const ContactEvent& e) { entries += e.kind == EventKind::TriggerEnter; });
  }
  EXPECT_EQ(entries, 1);
  EXPECT_GT(world.position(c).z, 5.0f) << "walked through it";
  // Starts 3 m to the side of the walker and looks back at it; the capsule's surface is 2.5 m
  // away, within the 5 m reach.
  auto hit = world.raycast(world.position(c) + glm::vec3(-3, 0, 0), {1, 0, 0}, 5.0f, kAllLayers, TriggerQuery::Ignore);
  ASSERT_TRUE(hit);
  EXPECT_TRUE(hit->collider == world.collider_of(c));
}

}  // namespace
}  // namespace rr::physics
