// Casts that keep their static colliders between calls answer as a full cast does, whatever
// changed in between.

#include <gtest/gtest.h>

#include <functional>

#include "physics_fixture.h"

namespace rr::physics {
namespace {

using namespace testing;

// No body is set, so the box belongs to no moving body. `half` holds half extents: the first wall,
// centred at z = 4 with 0.1, shows its near face at z = 3.9.
ColliderId add_box(PhysicsWorld& world, glm::vec3 at, glm::vec3 half, int layer = kDefaultLayer) {
  ColliderDesc box;
  box.shape = ShapeDesc::box(half);
  box.pose.position = at;
  box.layer = layer;
  return world.create_collider(box);
}

TEST(RayCache, AnswersAsAFullCastAfterEveryKindOfChange) {
  PhysicsWorld world;
  add_ground(world);
  // One cache serves the whole test, so each cast starts with whatever the earlier steps left in
  // it; a fresh cache per step would prove nothing about stale entries.
  RayCache cache;
  glm::vec3 origin{0, 1.0f, 0};  // at the height of a parked car's body
  const glm::vec3 ahead{0, 0, 1};
  ColliderId wall;
  BodyId crate;
  Car parked;
  struct Step {
    std::function<void()> change;
    const char* why;
  };
  // Order matters: the changes add up in one world, and later entries use the wall, crate and car
  // that earlier ones assigned through the captured references.
  const Step steps[] = {
      {[] {}, "nothing ahead"},
      {[&] { wall = add_box(world, {0, 0.5f, 4}, {2, 1, 0.1f}); }, "a wall appears ahead"},
      {[&] { world.set_collider_pose(wall, Pose{{0, 0.5f, 2}, glm::quat(1, 0, 0, 0)}); }, "the wall comes nearer"},
      {[&] { world.set_enabled(wall, false); }, "the wall is switched off"},
      {[&] { world.set_enabled(wall, true); }, "and on again"},
      {[&] { world.set_collider_layer(wall, kCastThroughLayer); }, "the wall goes to the layer casts skip"},
      {[&] { world.destroy_collider(wall); }, "the wall is gone"},
      {[&] {
         BodyDesc body;
         body.pose.position = {0, 1.0f, 3};
         // Without gravity the crate stays at the ray's height of 1 m.
         body.use_gravity = false;
         crate = world.create_body(body);
         ColliderDesc box;
         box.shape = ShapeDesc::box({0.5f, 0.5f, 0.5f});
         box.body = crate;
         world.create_collider(box);
       },
       "a body floats in at 2.5 m"},
      {[&] { world.set_velocity(crate, {5, 0, 0}); }, "the body moves away sideways"},
      {[&] {
         parked = make_car(world, {0, 0.46f, 5});
         world.set_may_rest(parked.body, true);
         // Brakes only, no drive, so the car can come to rest.
         set_all(world, parked, 0.0f, 3000.0f);
       },
       "a parked car stands ahead"},
      {[&] { run(world, 3.0f); }, "and sleeps there (its bounds stay among what moves)"},
      {[&] { origin = {30, 1.0f, 0}; }, "the ray moves far from where its list was gathered"},
      {[&] { add_box(world, {30, 0.5f, 3}, {1, 1, 0.1f}); }, "a wall appears in front of it there"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.why);
    step.change();
    world.step(kStep);
    // The cast without a cache is the reference; the arguments must match the cached cast below.
    const auto full = world.raycast(origin, ahead, 6.0f, kAllLayers, TriggerQuery::Ignore);
    const auto kept = world.raycast(origin, ahead, 6.0f, kAllLayers, TriggerQuery::Ignore, cache);
    ASSERT_EQ(full.has_value(), kept.has_value());
    // Both casts missed, which is a valid agreement with nothing further to compare.
    if (!full) continue;
    EXPECT_EQ(full->collider, kept->collider);
    EXPECT_FLOAT_EQ(full->distance, kept->distance);
  }
  // Confirms the car really fell asleep, or the sleeping case would have passed untested.
  EXPECT_TRUE(world.resting(parked.body));
}

}  // namespace
}  // namespace rr::physics
