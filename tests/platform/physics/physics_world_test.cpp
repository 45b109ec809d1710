// Bodies, colliders, layers, casts and events of the physics world.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "physics_fixture.h"

namespace rr::physics {
namespace {

using namespace testing;

// Runs small scenes in a PhysicsWorld and checks how bodies, colliders, layers, ray casts and
// events behave. Each test builds its own world, so nothing carries over from one test to the
// next. Events take two calls: step() moves the simulation on, then deliver_events() hands what
// happened to a callback, so the tests that watch events deliver after each step. The helper below
// does this for a span of simulated time and counts one kind; the world it is given has moved on
// when it returns.
int count_events(PhysicsWorld& world, EventKind kind, float seconds) {
  int count = 0;
  int steps = int(std::lround(seconds / kStep));
  for (int i = 0; i < steps; ++i) {
    world.step(kStep);
    world.deliver_events([&](const ContactEvent& e) { count += e.kind == kind ? 1 : 0; });
  }
  return count;
}

TEST(PhysicsWorld, BodiesFallWithGravityAndRestOnTheGround) {
  PhysicsWorld world;
  add_ground(world);
  BodyId box = add_box_body(world, {0, 5, 0});
  world.step(kStep);
  // One step of gravity gives 9.81 * 0.02 = 0.1962 m/s downwards; the box is still far above the
  // ground, so no contact disturbs the figure.
  EXPECT_NEAR(world.velocity(box).y, -9.81f * kStep, 1e-4f);
  // The centre drops 4.5 m, from 5 to its half height of 0.5, in just under a second; the rest of
  // the time lets the box settle.
  run(world, 3.0f);
  EXPECT_NEAR(world.pose(box).position.y, 0.5f, 0.05f);
}

TEST(PhysicsWorld, ForceModesChangeVelocityAsDocumented) {
  struct ModeCase {
    ForceMode mode;
    float expected_speed;  // after one 0.02 s step with 10 units on a 2 kg body
    const char* why;
  };
  // In m/s the rows expect 0.1, 0.2, 5 and 10. All four differ because the mass is 2 kg: with 1
  // kg, Force would equal Acceleration and Impulse would equal VelocityChange, and a mix-up would
  // go unseen.
  const ModeCase cases[] = {
      {ForceMode::Force, 10.0f / 2.0f * kStep, "newtons over one step"},
      {ForceMode::Acceleration, 10.0f * kStep, "m/s² whatever the mass"},
      {ForceMode::Impulse, 10.0f / 2.0f, "newton-seconds at once"},
      {ForceMode::VelocityChange, 10.0f, "m/s at once"},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.why);
    PhysicsWorld world;
    BodyId body = add_box_body(world, {0, 0, 0}, kDefaultLayer, 2.0f);
    world.set_use_gravity(body, false);
    world.add_force(body, {10, 0, 0}, c.mode);
    world.step(kStep);
    EXPECT_NEAR(world.velocity(body).x, c.expected_speed, 1e-4f);
    // No force is added before this second step, so the speed must stay put; a Force that lingered
    // would take 0.1 m/s to 0.2.
    world.step(kStep);
    EXPECT_NEAR(world.velocity(body).x, c.expected_speed, 1e-4f) << "forces do not carry over";
  }
}

TEST(PhysicsWorld, ForceAtAPointAlsoTurnsTheBody) {
  PhysicsWorld world;
  BodyId body = add_box_body(world, {0, 0, 0});
  world.set_use_gravity(body, false);
  // The impulse comes first, then the point it acts on. 10 N·s on the default 10 kg gives 1 m/s
  // along z, and the arm (1,0,0) crossed with (0,0,10) gives (0,-10,0), hence the negative spin
  // about y.
  world.add_force_at_position(body, {0, 0, 10}, {1, 0, 0}, ForceMode::Impulse);
  world.step(kStep);
  EXPECT_NEAR(world.velocity(body).z, 1.0f, 1e-4f);
  EXPECT_LT(world.angular_velocity(body).y, -0.1f) << "pushing +z at +x turns it about -y";
}

TEST(PhysicsWorld, DragSlowsABodyDown) {
  PhysicsWorld world;
  BodyId body = add_box_body(world, {0, 0, 0});
  world.set_use_gravity(body, false);
  world.set_drag(body, 1.0f);
  world.set_velocity(body, {10, 0, 0});
  run(world, 1.0f);
  // Drag scales the speed by 1 - 1.0 * 0.02 = 0.98 in each of 50 steps, leaving about 3.64 m/s.
  // Smooth exponential decay would leave about 3.68, outside the tolerance, so this pins the
  // per-step formula and not just the slowing.
  EXPECT_NEAR(world.velocity(body).x, 10.0f * std::pow(0.98f, 50.0f), 0.01f);
}

TEST(PhysicsWorld, CentreOfMassMovesWithoutMovingTheBody) {
  PhysicsWorld world;
  BodyId body = add_box_body(world, {1, 2, 3});
  world.set_center_of_mass(body, {0, -0.4f, 0});
  // The pose reports the body's origin, which stays at 2 while the centre of mass, given relative
  // to the body, lands at 2 - 0.4 = 1.6.
  EXPECT_NEAR(world.pose(body).position.y, 2.0f, 1e-5f);
  EXPECT_NEAR(world.world_center_of_mass(body).y, 1.6f, 1e-5f);
}

TEST(PhysicsWorld, KinematicBodyReachesItsTargetAndPushesDynamicOnes) {
  PhysicsWorld world;
  add_ground(world);
  BodyId pusher = add_box_body(world, kinematic_at({-3, 0.5f, 0}));
  BodyId crate = add_box_body(world, {0, 0.5f, 0});
  for (int i = 0; i < 100; ++i) {
    // The target is set anew before each step because step() is what carries the move out. At 0.05
    // m per step, 100 steps lead from -3 to 2, and the faces meet once the pusher is at -1, 1 m
    // from the crate's centre.
    world.move_position(pusher, {-3.0f + 0.05f * float(i + 1), 0.5f, 0});
    world.step(kStep);
  }
  EXPECT_NEAR(world.pose(pusher).position.x, 2.0f, 1e-4f);
  // The pusher's front face ends at 2.5, so a crate whose centre is beyond that was moved and not
  // passed through.
  EXPECT_GT(world.pose(crate).position.x, 2.5f) << "the crate was pushed ahead";
  world.move_rotation(pusher, heading(90));
  world.step(kStep);
  // A quaternion and its negative describe the same rotation, so the dot product may be 1 or -1;
  // the absolute value accepts both.
  EXPECT_NEAR(std::fabs(glm::dot(world.pose(pusher).rotation, heading(90))), 1.0f, 1e-5f);
}

TEST(PhysicsWorld, SwitchingBetweenKinematicAndDynamic) {
  PhysicsWorld world;
  BodyId body = add_box_body(world, {0, 10, 0});
  run(world, 0.5f);
  world.set_kinematic(body, true);
  // Read after the switch, so it is the height the body must keep while kinematic.
  float held = world.pose(body).position.y;
  run(world, 0.5f);
  EXPECT_FLOAT_EQ(world.pose(body).position.y, held) << "kinematic: gravity no longer moves it";
  world.move_position(body, {0, held + 1, 0});
  world.step(kStep);
  EXPECT_NEAR(world.pose(body).position.y, held + 1, 1e-4f);
  world.set_kinematic(body, false);
  run(world, 0.5f);
  // Half a second of free fall covers about 1.27 m, more than the 1 m it was raised. This also
  // shows that the jump leaves no speed behind: 1 m in one step is 50 m/s upwards, which would
  // have carried the body far above the held height.
  EXPECT_LT(world.pose(body).position.y, held) << "dynamic again: it falls";
}

TEST(PhysicsWorld, ContactBeginFiresOncePerNewContact) {
  PhysicsWorld world;
  add_ground(world);
  BodyId box = add_box_body(world, {0, 2, 0});
  // The 1.5 m fall takes about 0.55 s; the box then lies on the ground for the remaining steps,
  // and that lasting contact must not count again.
  EXPECT_EQ(count_events(world, EventKind::ContactBegin, 2.0f), 1) << "landing, then resting";
  world.set_velocity(box, {0, 6, 0});
  // At 6 m/s upwards the flight lasts about 1.2 s, so the box leaves the ground, which ends the
  // old contact, and is back well within the 2.5 s.
  EXPECT_EQ(count_events(world, EventKind::ContactBegin, 2.5f), 1) << "thrown up, lands again";
}

TEST(PhysicsWorld, ContactEventNamesBothColliders) {
  PhysicsWorld world;
  ColliderId ground = add_ground(world);
  add_box_body(world, {0, 1, 0});
  bool seen = false;
  for (int i = 0; i < 100 && !seen; ++i) {
    world.step(kStep);
    world.deliver_events([&](const ContactEvent& e) {
      seen = true;
      EXPECT_TRUE(e.a == ground || e.b == ground);
      // Exactly one side has a body: the box does, while the ground was created without one. Which
      // of them is a and which is b is left open, and so is the sign of the normal below.
      EXPECT_TRUE(world.body_of(e.a).valid() != world.body_of(e.b).valid());
      EXPECT_NEAR(std::fabs(e.normal.y), 1.0f, 1e-3f);
    });
  }
  EXPECT_TRUE(seen);
}

TEST(PhysicsWorld, TriggerEnterFiresOncePerEntry) {
  PhysicsWorld world;
  ColliderDesc gate;
  gate.shape = ShapeDesc::box({1, 1, 1});
  gate.trigger = true;
  ColliderId trigger = world.create_collider(gate);
  BodyId ball = add_box_body(world, {-4, 0, 0});
  world.set_use_gravity(ball, false);
  world.set_velocity(ball, {5, 0, 0});
  int entries = 0;
  // Steps and delivers for a while, adding to the shared entry count, so the checks after the
  // second call see the total of both passes.
  auto go = [&](float seconds) {
    int steps = int(std::lround(seconds / kStep));
    for (int i = 0; i < steps; ++i) {
      world.step(kStep);
      world.deliver_events([&](const ContactEvent& e) {
        // ASSERT_EQ returns from this callback only, not from the test: an event of another kind
        // is reported and left out of the count.
        ASSERT_EQ(e.kind, EventKind::TriggerEnter);
        EXPECT_TRUE(e.a == trigger) << "the trigger comes first";
        ++entries;
      });
    }
  };
  // The box overlaps the gate while its centre is between -1.5 and 1.5. Travelling 5 * 1.6 = 8 m
  // takes it from -4 to about 4, fully out on the far side, so the way back is a new entry.
  go(1.6f);
  EXPECT_EQ(entries, 1) << "through it once";
  EXPECT_GT(world.pose(ball).position.x, 2.0f) << "a trigger does not stop anything";
  world.set_velocity(ball, {-5, 0, 0});
  go(1.6f);
  EXPECT_EQ(entries, 2) << "and back";
}

// A trigger riding a body (a sensor on a car) notices static scenery; the body's own solid parts
// never trigger it.
TEST(PhysicsWorld, TriggerOnABodyMeetsStaticCollidersButNotItsOwnBody) {
  for (bool kinematic : {false, true}) {
    SCOPED_TRACE(kinematic ? "kinematic body" : "dynamic body");
    PhysicsWorld world;
    ColliderDesc post;
    post.shape = ShapeDesc::box({0.2f, 1, 0.2f});
    post.pose.position = {0, 0, 3};
    ColliderId solid = world.create_collider(post);
    BodyDesc desc;
    desc.use_gravity = false;
    desc.kinematic = kinematic;
    BodyId car = world.create_body(desc);
    ColliderDesc shell;
    shell.shape = ShapeDesc::box({0.5f, 0.5f, 0.5f});
    shell.body = car;
    // The shell spans x from 1.5 to 2.5 and the post only -0.2 to 0.2, so the sensor alone can
    // meet the post.
    shell.pose.position = {2, 0, 0};  // beside the post's path
    world.create_collider(shell);
    ColliderDesc sensor;
    sensor.shape = ShapeDesc::box({0.5f, 0.5f, 1.0f});
    sensor.body = car;
    sensor.trigger = true;
    ColliderId trigger = world.create_collider(sensor);
    int entries = 0;
    for (int i = 0; i < 50; ++i) {
      // Both branches advance 0.12 m per step (6 m/s * 0.02 s), 6 m in all, so the same checks
      // serve both kinds of body.
      if (kinematic) world.move_position(car, {0, 0, 0.12f * float(i + 1)});
      else world.set_velocity(car, {0, 0, 6});
      world.step(kStep);
      world.deliver_events([&](const ContactEvent& e) {
        ASSERT_EQ(e.kind, EventKind::TriggerEnter);
        EXPECT_TRUE(e.a == trigger);
        EXPECT_TRUE(e.b == solid);
        ++entries;
      });
    }
    // The sensor overlaps the post while the car is between z = 1.8 and 4.2, some twenty steps,
    // yet this makes a single entry.
    EXPECT_EQ(entries, 1);
    EXPECT_GT(world.pose(car).position.z, 5.0f) << "the post did not stop the car: only its sensor touched it";
  }
}

TEST(PhysicsWorld, KinematicBodyEntersAStaticTrigger) {
  PhysicsWorld world;
  ColliderDesc gate;
  gate.shape = ShapeDesc::sphere(1.0f);
  gate.trigger = true;
  world.create_collider(gate);
  // Neither side is dynamic here: the gate has no body and the mover is kinematic. The pair must
  // still be noticed.
  BodyId mover = add_box_body(world, kinematic_at({-3, 0, 0}));
  int entries = 0;
  for (int i = 0; i < 60; ++i) {
    world.move_position(mover, {-3.0f + 0.1f * float(i + 1), 0, 0});
    world.step(kStep);
    world.deliver_events([&](const ContactEvent& e) { entries += e.kind == EventKind::TriggerEnter; });
  }
  EXPECT_EQ(entries, 1);
}

// Two colliders of one body enter a trigger in the same step; the handler of the first event
// switches the trigger off (a collected ring), so the second is not delivered.
TEST(PhysicsWorld, EventOfAColliderSwitchedOffEarlierInTheStepIsNotDelivered) {
  // The second run is the control: with the ring left on, two events arrive, which proves that the
  // single one in the first run is due to the switching off.
  for (bool switch_off : {true, false}) {
    SCOPED_TRACE(switch_off ? "ring switches itself off" : "ring stays on");
    PhysicsWorld world;
    ColliderDesc ring;
    ring.shape = ShapeDesc::box({2, 2, 0.5f});
    ring.trigger = true;
    ColliderId trigger = world.create_collider(ring);
    BodyDesc desc;
    desc.pose.position = {0, 0, -3};
    desc.use_gravity = false;
    BodyId bus = world.create_body(desc);
    // The parts span x from -1 to -0.2 and from 0.2 to 1, both inside the ring's opening of -2 to
    // 2, so each causes an event of its own.
    for (float x : {-0.6f, 0.6f}) {
      ColliderDesc part;
      part.shape = ShapeDesc::box({0.4f, 0.4f, 0.4f});
      part.body = bus;
      part.pose.position = {x, 0, 0};
      world.create_collider(part);
    }
    // One step outside the ring first, so that the teleport is a real entry. It puts both parts
    // inside at once, and their two events wait in the same delivery.
    world.step(kStep);
    world.set_pose(bus, Pose{{0, 0, 0}, glm::quat(1, 0, 0, 0)});
    int delivered = 0;
    for (int i = 0; i < 3; ++i) {
      world.step(kStep);
      world.deliver_events([&](const ContactEvent& e) {
        ++delivered;
        // The trigger is side a of the event. It is disabled while the second event is still
        // waiting, so delivery has to look at the collider's state again before each call.
        if (switch_off) world.set_enabled(e.a, false);
      });
    }
    EXPECT_EQ(delivered, switch_off ? 1 : 2);
    EXPECT_EQ(world.enabled(trigger), !switch_off);
  }
}

TEST(PhysicsWorld, DisabledColliderNeitherCollidesNorIsHit) {
  PhysicsWorld world;
  ColliderId floor = add_ground(world);
  world.set_enabled(floor, false);
  BodyId box = add_box_body(world, {0, 1, 0});
  // With the ground off, a second of free fall takes the box from 1 to about -4.
  run(world, 1.0f);
  EXPECT_LT(world.pose(box).position.y, -1.0f) << "fell through";
  EXPECT_FALSE(world.raycast({0, 5, 0}, {0, -1, 0}, 3.0f, kAllLayers).has_value());
  world.set_enabled(floor, true);
  EXPECT_TRUE(world.raycast({0, 5, 0}, {0, -1, 0}, 10.0f).has_value());
}

TEST(PhysicsWorld, CollisionMatrixLetsLayersPassThroughEachOther) {
  for (bool collide : {true, false}) {
    SCOPED_TRACE(collide ? "layers 8 and 9 collide" : "layers 8 and 9 pass");
    PhysicsWorld world;
    world.collision_matrix().set(8, 9, collide);
    // The floor is a box and not add_ground() because it needs a layer of its own; its top is at
    // -0.5 + 0.5 = 0.
    ColliderDesc floor;
    floor.shape = ShapeDesc::box({5, 0.5f, 5});
    floor.pose.position = {0, -0.5f, 0};
    floor.layer = 9;
    world.create_collider(floor);
    BodyId box = add_box_body(world, {0, 1, 0}, 8);
    run(world, 1.5f);
    // A box that is held rests at 0.5, one that passes is far below 0 after 1.5 s, so the sign of
    // its height tells the cases apart.
    EXPECT_EQ(world.pose(box).position.y > 0.0f, collide);
  }
}

TEST(PhysicsWorld, CollisionMatrixChangedAtRunTimeActsOnRestingPairs) {
  PhysicsWorld world;
  ColliderDesc floor;
  floor.shape = ShapeDesc::box({5, 0.5f, 5});
  floor.pose.position = {0, -0.5f, 0};
  floor.layer = 9;
  world.create_collider(floor);
  ColliderDesc zone;
  zone.shape = ShapeDesc::box({5, 5, 5});
  zone.pose.position = {0, 0, 0};
  zone.layer = 10;
  zone.trigger = true;
  world.collision_matrix().set(8, 10, false);
  world.create_collider(zone);
  // The crate starts resting on the floor and wholly inside the zone, so the later changes act on
  // pairs that already overlap and not on new arrivals.
  BodyId crate = add_box_body(world, {0, 0.5f, 0}, 8);
  EXPECT_EQ(count_events(world, EventKind::TriggerEnter, 0.5f), 0) << "layer 10 ignored: no entry";
  EXPECT_NEAR(world.pose(crate).position.y, 0.5f, 0.02f);
  world.collision_matrix().set(8, 10, true);
  // The edit made before the first step goes without this call; the edits made while the crate
  // lies there are each followed by it, so that existing pairs are judged by the new matrix.
  world.refresh_collision_filter();
  EXPECT_EQ(count_events(world, EventKind::TriggerEnter, 0.1f), 1) << "allowed now: the crate already inside enters";
  world.collision_matrix().set(8, 9, false);
  world.refresh_collision_filter();
  run(world, 1.0f);
  EXPECT_LT(world.pose(crate).position.y, -1.0f) << "the floor no longer holds layer 8";
}

TEST(PhysicsWorld, RayMasksIncludeAndExcludeLayers) {
  PhysicsWorld world;
  // Along +z from the origin: an "cast-through" wall at 2, a trigger at 4, layer 5 at 6,
  // layer 0 at 8, and a box body of layer 0 with a layer 7 part at 10.
  auto wall = [&](float z, int layer, bool trigger) {
    ColliderDesc d;
    // The walls are 0.2 m thick, so a ray from the origin meets the front face 0.1 m before the
    // centre: the wall at 4 is hit at 3.9.
    d.shape = ShapeDesc::box({1, 1, 0.1f});
    d.pose.position = {0, 0, z};
    d.layer = layer;
    d.trigger = trigger;
    return world.create_collider(d);
  };
  wall(2, kCastThroughLayer, false);
  ColliderId trigger = wall(4, 0, true);
  ColliderId five = wall(6, 5, false);
  ColliderId zero = wall(8, 0, false);
  BodyDesc desc;
  desc.pose.position = {0, 0, 10};
  desc.use_gravity = false;
  desc.kinematic = true;
  BodyId body = world.create_body(desc);
  ColliderDesc part;
  part.shape = ShapeDesc::box({1, 1, 0.1f});
  part.body = body;
  // The body keeps the default layer while its part is on 7, so a hit through the layer 7 mask
  // shows that the collider's own layer decides.
  part.layer = 7;
  ColliderId seven = world.create_collider(part);

  struct RayCase {
    LayerMask mask;
    TriggerQuery triggers;
    ColliderId expected;  // invalid: no hit
    float distance;
    const char* why;
  };
  // The ray returns the nearest collider that passes both filters. In the fourth row the wall at 2
  // is skipped, the trigger at 4 ignored and layer 5 at 6 masked out, which leaves the wall at 8,
  // hit at 7.9. No step is run before these casts.
  const RayCase cases[] = {
      {kAllLayers, TriggerQuery::Collide, trigger, 3.9f, "everything: the ignore layer is skipped, the trigger is hit"},
      {kAllLayers, TriggerQuery::Ignore, five, 5.9f, "triggers ignored"},
      {kAllLayers, TriggerQuery::UseWorldDefault, trigger, 3.9f, "the world's default hits triggers"},
      {~layer_bit(5), TriggerQuery::Ignore, zero, 7.9f, "layer 5 masked out"},
      {layer_bit(7), TriggerQuery::Ignore, seven, 9.9f, "only layer 7: a body's part by its own layer"},
      {layer_bit(kCastThroughLayer), TriggerQuery::Collide, ColliderId{}, 0, "the ignore layer is never hit"},
      {0u, TriggerQuery::Collide, ColliderId{}, 0, "empty mask"},
  };
  for (const RayCase& c : cases) {
    SCOPED_TRACE(c.why);
    auto hit = world.raycast({0, 0, 0}, {0, 0, 1}, 50.0f, c.mask, c.triggers);
    // ASSERT ends the test on a mismatch, so past this line a missing hit is an expected one and
    // the loop moves on without reading it.
    ASSERT_EQ(hit.has_value(), c.expected.valid());
    if (!hit) continue;
    EXPECT_TRUE(hit->collider == c.expected);
    EXPECT_NEAR(hit->distance, c.distance, 1e-3f);
    EXPECT_NEAR(hit->point.z, c.distance, 1e-3f);
    EXPECT_NEAR(hit->normal.z, -1.0f, 1e-3f);
  }
  auto hit = world.raycast({0, 0, 0}, {0, 0, 1}, 50.0f, layer_bit(7));
  ASSERT_TRUE(hit);
  EXPECT_TRUE(hit->body == body);
  EXPECT_FALSE(world.raycast({0, 0, 0}, {0, 0, 1}, 3.0f, layer_bit(5)).has_value()) << "out of reach";
}

TEST(PhysicsWorld, RayAgainstAStaticMesh) {
  PhysicsWorld world;
  ColliderDesc tile;
  // Two triangles form a 10 by 10 m tile. They share the diagonal x = z, and the ray at (1, 1)
  // comes down right on it, so a gap at the seam would show as a miss.
  tile.shape = ShapeDesc::mesh({{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}}, {0, 2, 1, 0, 3, 2});
  tile.pose.position = {0, 1, 0};
  ColliderId mesh = world.create_collider(tile);
  auto hit = world.raycast({1, 5, 1}, {0, -1, 0}, 10.0f);
  ASSERT_TRUE(hit);
  EXPECT_TRUE(hit->collider == mesh);
  // The pose lifts the tile to y = 1, so a ray from 5 travels 4 m.
  EXPECT_NEAR(hit->distance, 4.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(hit->normal.y), 1.0f, 1e-4f);
  EXPECT_FALSE(world.raycast({6, 5, 1}, {0, -1, 0}, 10.0f).has_value()) << "beside the tile";
}

// A NaN or infinity from game code must not poison the world: it is dropped.
TEST(PhysicsWorld, BrokenValuesFromGameCodeAreDropped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct BadCall {
    std::function<void(PhysicsWorld&, BodyId)> call;
    const char* why;
  };
  // Each entry passes at least one unusable value. The teleport adds an all-zero quaternion, which
  // has no length and cannot be normalised into a rotation.
  const BadCall calls[] = {
      {[&](PhysicsWorld& w, BodyId b) { w.set_velocity(b, {nan, 0, 0}); }, "velocity"},
      {[&](PhysicsWorld& w, BodyId b) { w.set_angular_velocity(b, {0, inf, 0}); }, "angular velocity"},
      {[&](PhysicsWorld& w, BodyId b) { w.add_force(b, {0, nan, 0}, ForceMode::Impulse); }, "impulse"},
      {[&](PhysicsWorld& w, BodyId b) { w.add_force_at_position(b, {0, 1, 0}, {nan, 0, 0}); }, "force point"},
      {[&](PhysicsWorld& w, BodyId b) { w.add_torque(b, {inf, 0, 0}); }, "torque"},
      {[&](PhysicsWorld& w, BodyId b) { w.set_center_of_mass(b, {0, nan, 0}); }, "centre of mass"},
      {[&](PhysicsWorld& w, BodyId b) { w.set_mass(b, nan); }, "mass"},
      {[&](PhysicsWorld& w, BodyId b) { w.move_position(b, {inf, 0, 0}); }, "move position"},
      {[&](PhysicsWorld& w, BodyId b) { w.move_rotation(b, glm::quat(nan, 0, 0, 0)); }, "move rotation"},
      {[&](PhysicsWorld& w, BodyId b) { w.set_pose(b, Pose{{nan, 0, 0}, glm::quat(0, 0, 0, 0)}); }, "teleport"},
  };
  for (const BadCall& c : calls) {
    SCOPED_TRACE(c.why);
    PhysicsWorld world;
    add_ground(world);
    testing::Car car = make_car(world, {0, 0.46f, 0});
    // Ten steps let the car settle on its springs before the bad call.
    run(world, 0.2f);
    c.call(world, car.body);
    // These inputs stay set for the whole second that follows and hit the two front wheels, so the
    // wheel code is tested along with the body call.
    world.input(car.wheels[0]).motorTorque = nan;
    world.input(car.wheels[1]).steerAngle = inf;
    run(world, 1.0f);
    Pose p = world.pose(car.body);
    // One NaN or infinity makes the whole sum non-finite, even when opposite infinities meet, so a
    // single check covers all the components.
    EXPECT_TRUE(std::isfinite(p.position.x + p.position.y + p.position.z));
    EXPECT_TRUE(std::isfinite(p.rotation.w + p.rotation.x + p.rotation.y + p.rotation.z));
    EXPECT_TRUE(std::isfinite(world.report(car.wheels[0]).rpm));
    EXPECT_TRUE(world.report(car.wheels[2]).isGrounded) << "still standing on the ground";
  }
}

TEST(PhysicsWorld, DestroyedHandlesReadAsDead) {
  PhysicsWorld world;
  BodyId body = add_box_body(world, {0, 0, 0});
  ColliderDesc extra;
  extra.shape = ShapeDesc::sphere(0.3f);
  extra.body = body;
  ColliderId ball = world.create_collider(extra);
  // The body loses one of its two colliders first, so destroying it later must cope with a part
  // that is already gone.
  world.destroy_collider(ball);
  EXPECT_FALSE(world.alive(ball));
  BodyId other = add_box_body(world, {3, 0, 0});
  world.destroy_body(body);
  EXPECT_FALSE(world.alive(body));
  EXPECT_TRUE(world.alive(other));
  // A dead handle can still be asked for its pose and reads x = 0. Written this way the check also
  // fails on NaN, which compares unequal to 0.
  EXPECT_FALSE(world.pose(body).position.x != 0.0f);
  world.step(kStep);  // nothing dangles
}

}  // namespace
}  // namespace rr::physics
