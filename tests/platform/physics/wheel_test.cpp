// The wheel model on small scenes: a plane and a 1500 kg box car.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "physics_fixture.h"

namespace rr::physics {
namespace {

using namespace testing;

// Drives small cars through fresh worlds and checks the wheel model against hand-worked figures.
// The usual path is to add ground, place a car just above its rest height, run a second or more so
// the springs settle, write motor, brake or steer inputs, step, and read the wheel reports and
// body pose. Inputs stay in force until they are written again, so a test sets them once and runs
// on. Later tests cover repeatable runs, the friction curve on its own, and ground that moves or
// changes under the wheels.
constexpr float kTwoPi = 6.28318530718f;

// Speed over circumference gives turns per second, times 60 per minute: 20 m/s on a 0.35 m wheel
// is about 546 rpm.
float ground_speed_rpm(float speed, float radius) { return speed / (kTwoPi * radius) * 60.0f; }

struct SettleCase {
  int wheels;
  float drop_height;  // m above the rest height
  const char* why;
};

TEST(WheelCollider, SettlesAtItsRestPointAndStopsBouncing) {
  const SettleCase cases[] = {
      {4, 0.0f, "four wheels placed at rest"},
      {4, 0.3f, "four wheels dropped from 30 cm: lands, bounces, settles"},
      {2, 0.0f, "two wheels in line, roll frozen"},
      {2, 0.3f, "two wheels dropped"},
      {4, 2.0f, "dropped from 2 m: the bump stops catch it"},
  };
  for (const SettleCase& c : cases) {
    SCOPED_TRACE(c.why);
    PhysicsWorld world;
    add_ground(world);
    // 0.46 m is one centimetre above the rest height of 0.45 m, so even the case without a drop
    // settles a little.
    Car car = make_car(world, {0, 0.46f + c.drop_height, 0}, 0.0f, c.wheels);
    run(world, 4.0f);
    // The worst of 50 steps is taken because a single sample could fall at the top of a bounce,
    // where the speed is zero.
    float worst_vertical_speed = 0.0f;
    for (int i = 0; i < 50; ++i) {
      world.step(kStep);
      worst_vertical_speed = std::max(worst_vertical_speed, std::fabs(world.velocity(car.body).y));
    }
    EXPECT_LT(worst_vertical_speed, 0.01f);
    for (WheelId w : car.wheels) {
      const WheelReport& r = world.report(w);
      EXPECT_TRUE(r.isGrounded);
      // targetPosition 0.5 of 0.2 m travel
      EXPECT_NEAR(r.compression, 0.1f, 0.01f);
      // The wheels share the weight evenly: 14715 N is about 3679 N on each of four or 7358 N on
      // each of two, within 2 %.
      EXPECT_NEAR(r.hit.force, 1500.0f * 9.81f / float(c.wheels), 0.02f * 1500.0f * 9.81f / float(c.wheels));
    }
    // The wheel radius of 0.35 m plus the 0.1 m of travel left uncompressed.
    EXPECT_NEAR(world.pose(car.body).position.y, 0.45f, 0.01f);
  }
}

TEST(WheelCollider, SprungMassesBalanceAboutTheCentreOfMass) {
  PhysicsWorld world;
  BodyDesc desc;
  desc.mass = 1000.0f;
  desc.center_of_mass = {0, 0, 0.5f};  // nearer the front wheel
  BodyId body = world.create_body(desc);
  WheelId front = world.create_wheel(body, Pose{{0, 0, 1.5f}, glm::quat(1, 0, 0, 0)});
  WheelId back = world.create_wheel(body, Pose{{0, 0, -1.5f}, glm::quat(1, 0, 0, 0)});
  // The centre of mass is 1 m behind the front wheel and 2 m ahead of the back one. Load goes by
  // the opposite lever over the 3 m wheelbase: 1000 × 2 / 3 in front, 1000 × 1 / 3 behind.
  EXPECT_NEAR(world.sprung_mass(front), 666.7f, 0.5f);
  EXPECT_NEAR(world.sprung_mass(back), 333.3f, 0.5f);
}

TEST(WheelCollider, MotorTorqueAcceleratesAndCoastingWheelsMatchGroundSpeed) {
  PhysicsWorld world;
  add_ground(world);
  Car car = make_car(world, {0, 0.46f, 0});
  run(world, 1.0f);
  world.input(car.wheels[2]).motorTorque = 600.0f;
  world.input(car.wheels[3]).motorTorque = 600.0f;
  run(world, 4.0f);
  float speed = forward_speed(world, car.body);
  // 1200 N·m at 0.35 m is about 3400 N: roughly 2.3 m/s² on 1500 kg.
  EXPECT_GT(speed, 6.0f);
  // 2.3 m/s² for 4 s gives about 9 m/s, the middle of the two bounds.
  EXPECT_LT(speed, 12.0f);
  EXPECT_LT(std::fabs(world.pose(car.body).position.x), 0.05f) << "drove straight";
  // The drive must be off before rpm is compared with ground speed, because a driven tyre slips to
  // make its force.
  set_all(world, car, 0.0f, 0.0f);
  run(world, 1.0f);
  speed = forward_speed(world, car.body);
  for (WheelId w : car.wheels) {
    const WheelReport& r = world.report(w);
    EXPECT_NEAR(r.rpm, ground_speed_rpm(speed, 0.35f), 0.03f * ground_speed_rpm(speed, 0.35f));
    EXPECT_LT(std::fabs(r.hit.forwardSlip), 0.02f);
  }
}

TEST(WheelCollider, BrakesStopTheCarFromTwentyMetresPerSecond) {
  struct BrakeCase {
    float torque;
    float min_distance, max_distance;
    bool locks;
    const char* why;
  };
  const BrakeCase cases[] = {
      // 4 × 3000 / 0.35 is far over the grip of 1500 kg: wheels lock, sliding grip 0.5 g → about 41 m
      {3000.0f, 30.0f, 55.0f, true, "hard braking locks the wheels"},
      // 4 × 500 / 0.35 = 5700 N, 3.8 m/s²: about 53 m without locking
      {500.0f, 45.0f, 65.0f, false, "gentle braking keeps the wheels turning"},
  };
  for (const BrakeCase& c : cases) {
    SCOPED_TRACE(c.why);
    PhysicsWorld world;
    add_ground(world);
    Car car = make_car(world, {0, 0.46f, 0});
    run(world, 1.0f);
    world.set_velocity(car.body, {0, 0, 20.0f});
    // Setting the body's velocity leaves the wheels standing. Spinning them up takes a little
    // speed from the car, hence 19 and not 20 below.
    run(world, 0.5f);  // the wheels spin up to the ground
    ASSERT_GT(forward_speed(world, car.body), 19.0f);
    float start = world.pose(car.body).position.z;
    set_all(world, car, 0.0f, c.torque);
    bool locked = false;
    int steps = 0;
    // The cap of 1000 steps, 20 s, ends the loop if the car never stops; the distance bounds then
    // judge the result.
    while (forward_speed(world, car.body) > 0.05f && steps < 1000) {
      world.step(kStep);
      ++steps;
      // Read 0.2 s into braking, while the car is still fast. At the end of the stop the wheels
      // stand still in both cases, which would say nothing about locking.
      if (steps == 10) locked = world.report(car.wheels[0]).rpm == 0.0f;
    }
    float distance = world.pose(car.body).position.z - start;
    EXPECT_GT(distance, c.min_distance);
    EXPECT_LT(distance, c.max_distance);
    EXPECT_EQ(locked, c.locks);
    // The brakes stay on for another second, which shows that they hold the car and do not push it
    // backwards or let it creep.
    run(world, 1.0f);
    EXPECT_LT(glm::length(world.velocity(car.body)), 0.05f) << "stays stopped";
  }
}

TEST(WheelCollider, FarTooMuchTorqueSpinsTheDrivenWheel) {
  struct TorqueCase {
    float torque;
    bool spins;
    const char* why;
  };
  const TorqueCase cases[] = {
      {400.0f, false, "1.1 kN at the tyre on 7.4 kN of load: grips"},
      {6000.0f, true, "17 kN at the tyre: far past the grip"},
  };
  for (const TorqueCase& c : cases) {
    SCOPED_TRACE(c.why);
    PhysicsWorld world;
    add_ground(world);
    // Two wheels in line: wheel 0 is the front one and rolls free, wheel 1 at the rear takes all
    // the drive.
    Car car = make_car(world, {0, 0.46f, 0}, 0.0f, 2);
    run(world, 1.0f);
    world.input(car.wheels[1]).motorTorque = c.torque;
    float first_slip = 0.0f;
    for (int i = 0; i < 5; ++i) {
      world.step(kStep);
      // Slip after the first step is the baseline; a wheel past its grip must have gained on it
      // four steps later.
      if (i == 0) first_slip = world.report(car.wheels[1]).hit.forwardSlip;
    }
    float slip = world.report(car.wheels[1]).hit.forwardSlip;
    float speed = forward_speed(world, car.body);
    EXPECT_GT(speed, 0.0f);
    if (c.spins) {
      EXPECT_GT(slip, first_slip) << "slip grows";
      EXPECT_GT(slip, 1.0f);
      // A rolling wheel would match the ground speed, so twice that rpm can only come from
      // spinning.
      EXPECT_GT(world.report(car.wheels[1]).rpm, 2.0f * ground_speed_rpm(speed, 0.35f));
    } else {
      EXPECT_LT(slip, 0.3f);
    }
    EXPECT_NEAR(world.report(car.wheels[0]).hit.forwardSlip, 0.0f, 0.05f) << "the free front wheel rolls";
  }
}

TEST(WheelCollider, HardTurnAtSpeedSlidesSideways) {
  struct TurnCase {
    float steer;
    bool skids;
    const char* why;
  };
  const TurnCase cases[] = {
      {2.0f, false, "a gentle curve holds"},
      {30.0f, true, "full lock at 20 m/s skids"},
  };
  for (const TurnCase& c : cases) {
    SCOPED_TRACE(c.why);
    PhysicsWorld world;
    add_ground(world);
    Car car = make_car(world, {0, 0.46f, 0});
    run(world, 1.0f);
    world.set_velocity(car.body, {0, 0, 20.0f});
    run(world, 0.5f);
    set_all(world, car, 0.0f, 0.0f, c.steer);
    float worst = 0.0f;
    for (int i = 0; i < 50; ++i) {
      world.step(kStep);
      // Keeps the largest slip of the four wheels over one second, since a skid can peak and fade
      // before the end.
      for (WheelId w : car.wheels) worst = std::max(worst, std::fabs(world.report(w).hit.sidewaysSlip));
    }
    // Tests both ways: the hard turn must pass 0.4, and the gentle one must stay at or below it.
    EXPECT_EQ(worst > 0.4f, c.skids) << "worst sideways slip " << worst;
    EXPECT_GT(world.pose(car.body).position.x, 0.5f) << "positive steer turns right";
    EXPECT_LT(std::fabs(world.pose(car.body).rotation.x), 0.2f) << "did not roll over";
  }
}

TEST(WheelCollider, WheelInTheAirIsNotGroundedAndKeepsItsSpin) {
  PhysicsWorld world;
  add_ground(world);
  // At 20 m up and with gravity off, the wheels stay out of reach of the ground for the whole
  // test.
  Car car = make_car(world, {0, 20.0f, 0});
  world.set_use_gravity(car.body, false);
  world.input(car.wheels[2]).motorTorque = 50.0f;
  run(world, 0.5f);
  world.input(car.wheels[2]).motorTorque = 0.0f;
  // One step with the torque gone refreshes the report, so the rpm taken next is the one the wheel
  // has to keep.
  world.step(kStep);
  float spinning = world.report(car.wheels[2]).rpm;
  EXPECT_GT(spinning, 100.0f);
  run(world, 1.0f);
  EXPECT_FALSE(world.report(car.wheels[2]).isGrounded);
  EXPECT_FLOAT_EQ(world.report(car.wheels[2]).rpm, spinning);
  EXPECT_FLOAT_EQ(world.report(car.wheels[0]).rpm, 0.0f);
  world.input(car.wheels[2]).brakeTorque = 1e5f;
  world.step(kStep);
  EXPECT_FLOAT_EQ(world.report(car.wheels[2]).rpm, 0.0f) << "a brake stops a free wheel";
}

TEST(WheelCollider, BrakedCarHoldsOnASlope) {
  struct SlopeCase {
    float brake;
    float max_drift;  // m over 10 s
    const char* why;
  };
  const SlopeCase cases[] = {
      {1000.0f, 0.02f, "braked: holds"},
      {0.0f, 1e9f, "free wheels: rolls away"},
  };
  for (const SlopeCase& c : cases) {
    SCOPED_TRACE(c.why);
    PhysicsWorld world;
    ColliderDesc ground;
    // A normal of (0, 1, -0.1) makes the surface y = 0.1 z, so it is 1 m higher at z = 10.
    ground.shape = ShapeDesc::plane(glm::normalize(glm::vec3(0, 1, -0.1f)));  // rises 10 % toward +z
    world.create_collider(ground);
    float pitch = std::atan(0.1f);
    // 0.46 m is meant square to the slope; straight up from the origin that becomes 0.46 /
    // cos(pitch), about 0.462 m.
    Car car = make_car(world, {0, 0.46f / std::cos(pitch), 0});
    // A negative turn about +x lifts the car's +z end, which sets it parallel to the rising
    // ground.
    world.set_pose(car.body, Pose{{0, 0.46f / std::cos(pitch), 0}, glm::angleAxis(-pitch, glm::vec3(1, 0, 0))});
    set_all(world, car, 0.0f, c.brake);
    // Landing and settling come first, so that the drift counts only movement on the slope.
    run(world, 2.0f);
    glm::vec3 start = world.pose(car.body).position;
    run(world, 10.0f);
    float drift = glm::length(world.pose(car.body).position - start);
    if (c.brake > 0) {
      EXPECT_LT(drift, c.max_drift);
    } else {
      // From a standstill, 0.98 m/s² for 10 s would already cover about 49 m, so the bound leaves
      // much room for losses.
      EXPECT_GT(drift, 10.0f) << "about 0.1 g for 10 s";
    }
  }
}

TEST(WheelCollider, RestingOnATriggerFallsThroughIt) {
  PhysicsWorld world;
  add_ground(world, -5.0f);
  ColliderDesc trigger;
  trigger.shape = ShapeDesc::box({5, 0.5f, 5});
  // The trigger's top is at y = 0, exactly where solid ground would hold the car.
  trigger.pose.position = {0, -0.5f, 0};
  trigger.trigger = true;
  world.create_collider(trigger);
  Car car = make_car(world, {0, 0.46f, 0});
  run(world, 2.0f);
  // The 5 m fall takes about 1 s, which leaves the other second to settle on the real ground.
  EXPECT_NEAR(world.pose(car.body).position.y, -5.0f + 0.45f, 0.02f);
  EXPECT_TRUE(world.report(car.wheels[0]).isGrounded);
}

TEST(WheelCollider, CastsSkipTheOwnBodyAndReportTheGroundCollider) {
  PhysicsWorld world;
  ColliderId ground = add_ground(world);
  Car car = make_car(world, {0, 0.46f, 0});
  // A collider of the car's own body right under the wheels: the wheels must see through it.
  ColliderDesc skid;
  skid.shape = ShapeDesc::box({1.0f, 0.02f, 2.0f});
  skid.body = car.body;
  skid.pose.position = {0, -0.2f, 0};
  world.create_collider(skid);
  run(world, 1.0f);
  for (WheelId w : car.wheels) {
    EXPECT_TRUE(world.report(w).hit.collider_id == ground);
    EXPECT_NEAR(world.report(w).compression, 0.1f, 0.01f);
  }
}

// Moving objects sit in the broadphase with loose boxes that reach ahead of them; the wheels must
// still find a fast platform under them every step, and never take a passer-by's loose box for it.
struct MovingPlatformCase {
  glm::vec3 velocity;  // m/s of the kinematic platform
  const char* why;
};

TEST(WheelCollider, WheelsRideAFastPlatformEveryStep) {
  const MovingPlatformCase cases[] = {
      {{0, 0, 20}, "along the car, 0.4 m a step: the platform's box is re-fitted ahead of it"},
      {{15, 0, 0}, "across the car: dragged sideways by the tyres' side grip"},
      {{-9, 0, -9}, "diagonally backwards: the box reaches ahead on two axes"},
  };
  for (const MovingPlatformCase& c : cases) {
    SCOPED_TRACE(c.why);
    PhysicsWorld world;
    add_ground(world, -5.0f);  // out of the wheels' reach
    BodyDesc deck;
    deck.kinematic = true;
    deck.pose.position = {0, -0.25f, 0};
    BodyId platform = world.create_body(deck);
    ColliderDesc slab;
    slab.shape = ShapeDesc::box({60, 0.25f, 60});
    slab.body = platform;
    ColliderId slab_id = world.create_collider(slab);
    // A box passing close beside the car (0.2 m clear of the wheels' rays, nearer than its loose
    // broadphase box reaches): the wheels must not see it.
    BodyDesc passer_desc;
    passer_desc.kinematic = true;
    passer_desc.pose.position = {-1.5f, 0.3f, -6.0f};
    BodyId passer = world.create_body(passer_desc);
    ColliderDesc passer_box;
    passer_box.shape = ShapeDesc::box({0.5f, 0.3f, 2.0f});
    passer_box.body = passer;
    world.create_collider(passer_box);

    Car car = make_car(world, {0, 0.46f, 0});
    set_all(world, car, 0.0f, 5000.0f);
    glm::vec3 at = deck.pose.position, passer_at = passer_desc.pose.position;
    int ungrounded = 0, wrong_collider = 0;
    for (int i = 0; i < 100; ++i) {
      at += c.velocity * kStep;
      world.move_position(platform, at);
      passer_at = world.pose(car.body).position + glm::vec3(-1.5f, -0.16f, -6.0f + 0.12f * float(i));
      world.move_position(passer, passer_at);
      world.step(kStep);
      for (WheelId w : car.wheels) {
        const WheelReport& r = world.report(w);
        ungrounded += !r.isGrounded;
        wrong_collider += r.isGrounded && !(r.hit.collider_id == slab_id);
      }
    }
    EXPECT_EQ(ungrounded, 0);
    EXPECT_EQ(wrong_collider, 0);
    EXPECT_GT(glm::dot(world.velocity(car.body), c.velocity), 0.25f * glm::dot(c.velocity, c.velocity))
        << "the deck drags the braked car along";
    EXPECT_NEAR(world.pose(car.body).position.y - at.y, 0.25f + 0.45f, 0.03f) << "it rests on the deck";
  }
}

TEST(WheelCollider, WorldPoseFollowsSuspensionSteerAndSpin) {
  PhysicsWorld world;
  add_ground(world);
  Car car = make_car(world, {0, 0.46f, 0}, 90.0f);
  run(world, 2.0f);
  world.input(car.wheels[0]).steerAngle = 20.0f;
  world.step(kStep);
  Pose pose = world.wheel_world_pose(car.wheels[0]);
  EXPECT_NEAR(pose.position.y, 0.35f, 0.01f) << "wheel centre one radius above the ground";
  // Heading 90 points the car along +x; its front right wheel sits at local (0.8, 0, 1.4).
  EXPECT_NEAR(pose.position.x, 1.4f, 0.02f);
  // The quarter turn takes local (x, z) to world (z, -x), so the wheel's 0.8 to the right becomes
  // -0.8 along z.
  EXPECT_NEAR(pose.position.z, -0.8f, 0.02f);
  glm::vec3 rolling = pose.rotation * glm::vec3(0, 0, 1);
  // Yaw is zero along +z and grows toward +x, like the heading: 90 for the car plus 20 of steer
  // makes 110.
  float yaw = glm::degrees(std::atan2(rolling.x, rolling.z));
  EXPECT_NEAR(yaw, 110.0f, 0.5f);
}

TEST(WheelCollider, FrozenRollStaysFrozenAtAnyHeading) {
  // At heading 90 the car's roll axis lies along world x, so a lock tied to the world's z axis
  // would fail there.
  for (float heading_degrees : {0.0f, 90.0f}) {
    SCOPED_TRACE(heading_degrees);
    PhysicsWorld world;
    add_ground(world);
    Car car = make_car(world, {0, 0.46f, 0}, heading_degrees, 2);
    run(world, 1.0f);
    glm::quat start = world.pose(car.body).rotation;
    glm::vec3 right = start * glm::vec3(1, 0, 0);
    // A strong shove high on the side, then a turn at speed: both try to roll the body.
    for (int i = 0; i < 25; ++i) {
      // 20 kN applied 1.5 m above the body's position is a rolling moment of 30 kN·m, repeated for
      // half a second.
      world.add_force_at_position(car.body, right * 20000.0f, world.pose(car.body).position + glm::vec3(0, 1.5f, 0));
      world.add_torque(car.body, glm::vec3(0, 3000.0f, 0));
      world.step(kStep);
    }
    world.input(car.wheels[1]).motorTorque = 1500.0f;
    world.input(car.wheels[0]).steerAngle = 25.0f;
    run(world, 2.0f);
    glm::quat now = world.pose(car.body).rotation;
    glm::vec3 right_now = now * glm::vec3(1, 0, 0);
    glm::vec3 forward_now = now * glm::vec3(0, 0, 1);
    EXPECT_LT(std::fabs(right_now.y), 1e-3f) << "no roll";
    EXPECT_LT(std::fabs(forward_now.y), 0.05f) << "level";
    // A dot product more than 0.01 away from 1 means a turn of over 8 degrees, so the roll lock
    // has not frozen the steering too.
    EXPECT_GT(std::fabs(glm::dot(forward_now, start * glm::vec3(0, 0, 1)) - 1.0f), 0.01f) << "it did turn";
  }
}

// The bus of the game: two wheels in line with 1000 kg wheels, the centre of mass 0.6 m low, the
// roll frozen, and a rear tyre made 50 times stiffer while the vehicle pulls away.
TEST(WheelCollider, HeavyWheelsAndVeryStiffTyresStayStable) {
  PhysicsWorld world;
  add_ground(world);
  Car bus = make_car(world, {0, 0.46f, 0}, 0.0f, 2, 2000.0f);
  world.set_center_of_mass(bus.body, {0, -0.6f, 0});
  for (WheelId w : bus.wheels) {
    // This is a copy; the changes reach the wheel only through set_settings.
    WheelSettings s = world.settings(w);
    s.mass = 1000.0f;
    s.radius = 0.35f;
    s.suspensionSpring = {35000.0f, 4000.0f, 0.5f};
    s.forwardFriction = {0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
    s.sidewaysFriction = {0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
    world.set_settings(w, s);
  }
  // Read after the loop, so the rear wheel keeps the bus values and only its stiffness differs.
  WheelSettings rear = world.settings(bus.wheels[1]);
  rear.forwardFriction.stiffness = rear.sidewaysFriction.stiffness = 50.0f;
  world.set_settings(bus.wheels[1], rear);
  run(world, 3.0f);
  // Heavier wheels and other springs leave the height alone, because the springs still aim at the
  // middle of the same travel.
  EXPECT_NEAR(world.pose(bus.body).position.y, 0.45f, 0.01f);
  world.input(bus.wheels[1]).motorTorque = 3000.0f;
  world.input(bus.wheels[0]).steerAngle = 10.0f;
  run(world, 5.0f);
  float speed = glm::length(world.velocity(bus.body));
  EXPECT_GT(speed, 4.0f);
  EXPECT_LT(speed, 20.0f);
  // A tyre this stiff should hardly slip even under drive, so its rpm must stay within 10 % of
  // rolling speed.
  EXPECT_NEAR(world.report(bus.wheels[1]).rpm, speed / (kTwoPi * 0.35f) * 60.0f, 0.1f * speed / (kTwoPi * 0.35f) * 60.0f);
  world.input(bus.wheels[1]).motorTorque = 0.0f;
  for (WheelId w : bus.wheels) world.input(w).brakeTorque = 8000.0f;
  run(world, 4.0f);
  EXPECT_LT(glm::length(world.velocity(bus.body)), 0.05f);
  glm::vec3 up = world.pose(bus.body).rotation * glm::vec3(0, 1, 0);
  // An up vector with y above 0.999 leans less than about 2.6 degrees in any direction.
  EXPECT_GT(up.y, 0.999f) << "upright and level";
}

// A traffic car: 4000 kg on short, stiff suspension and 1500 kg wheels, front-wheel drive that
// tapers to nothing at its 25 km/h limit, and brakes that must overcome the drive still applied.
TEST(WheelCollider, TrafficCarCruisesAtItsLimitAndStandsWithDriveStillOn) {
  PhysicsWorld world;
  add_ground(world);
  // With 5 cm of travel the rest height is 0.35 + 0.025 = 0.375 m, so the car starts 5 mm above
  // it.
  Car car = make_car(world, {0, 0.38f, 0}, 0.0f, 4, 4000.0f);
  for (WheelId w : car.wheels) {
    WheelSettings s = world.settings(w);
    s.mass = 1500.0f;
    s.suspensionDistance = 0.05f;
    s.suspensionSpring = {30000.0f, 3000.0f, 0.5f};
    world.set_settings(w, s);
  }
  const float limit = 25.0f / 3.6f;
  // Sets the inputs from the current speed and then takes one step, so the torque follows the
  // speed from step to step.
  auto drive = [&](float brake) {
    float speed = glm::length(world.velocity(car.body));
    // 3000 N·m at a standstill, 1500 at half the limit, none at the limit; the clamp keeps it from
    // turning negative above that.
    float torque = 100.0f * 30.0f * (1.0f - std::clamp(speed / limit, 0.0f, 1.0f));
    for (int i = 0; i < 4; ++i) {
      world.input(car.wheels[i]).motorTorque = i < 2 ? torque : 0.0f;
      world.input(car.wheels[i]).brakeTorque = brake;
    }
    world.step(kStep);
  };
  run(world, 2.0f);
  EXPECT_NEAR(world.report(car.wheels[0]).compression, 0.025f, 0.003f) << "rests at the target on 5 cm of travel";
  for (int i = 0; i < 1000; ++i) drive(0.0f);
  EXPECT_NEAR(glm::length(world.velocity(car.body)), limit, 0.1f * limit);
  // As the car slows, the drive climbs back to 3000 N·m on each front wheel, and the brake must
  // hold against it after the stop.
  for (int i = 0; i < 250; ++i) drive(10000.0f);
  EXPECT_LT(glm::length(world.velocity(car.body)), 0.05f);
  EXPECT_FLOAT_EQ(world.report(car.wheels[0]).rpm, 0.0f) << "the brake holds the driven wheel";
}

// The vehicle's roll lock turns the body back upright with a move-rotation every frame; the frozen
// roll is whatever the body was last placed at.
TEST(WheelCollider, FrozenRollKeepsTheRollItWasLastPlacedAt) {
  PhysicsWorld world;
  add_ground(world);
  Car bike = make_car(world, {0, 0.46f, 0}, 0.0f, 2);
  // The tilt applies first, about the body's own forward axis, and then the heading. Turning about
  // y leaves heights alone, so right.y is the sine of 20 degrees.
  glm::quat tilted = heading(90) * glm::angleAxis(glm::radians(20.0f), glm::vec3(0, 0, 1));
  world.set_pose(bike.body, Pose{{0, 0.6f, 0}, tilted});
  run(world, 1.0f);
  glm::vec3 right = world.pose(bike.body).rotation * glm::vec3(1, 0, 0);
  EXPECT_NEAR(std::asin(right.y), glm::radians(20.0f), 1e-3f) << "held at 20 degrees";
  // The move-rotation must replace the stored roll as well; otherwise the lock would pull the body
  // back to 20 degrees during the next second.
  world.move_rotation(bike.body, heading(90));
  run(world, 1.0f);
  right = world.pose(bike.body).rotation * glm::vec3(1, 0, 0);
  EXPECT_NEAR(right.y, 0.0f, 1e-4f) << "upright after the move-rotation, and held there";
}

// Same inputs, same build: the same trajectory, bit for bit, over 60 s of driving.
TEST(WheelCollider, TwoRunsWithTheSameInputsAreIdentical) {
  auto drive = [](std::vector<float>& trace) {
    PhysicsWorld world;
    add_ground(world);
    ColliderDesc bump;
    // Stands 15 cm out of the ground across the first car's way, which brings uneven wheel
    // contacts into the comparison.
    bump.shape = ShapeDesc::box({3, 0.1f, 0.3f});
    bump.pose.position = {0, 0.05f, 15};
    world.create_collider(bump);
    Car car = make_car(world, {0, 0.46f, 0});
    Car other = make_car(world, {6, 0.46f, 8}, -30.0f);
    for (int i = 0; i < 3000; ++i) {
      float t = float(i) * kStep;
      // Drives for 20 s, coasts for 20 s and brakes for the last 20 s, steering from side to side
      // throughout.
      set_all(world, car, t < 20 ? 400.0f : 0.0f, t > 40 ? 800.0f : 0.0f, 25.0f * std::sin(t * 0.3f));
      set_all(world, other, 300.0f, 0.0f, 10.0f);
      world.step(kStep);
      // One sample a second: 60 samples of two bodies with seven floats each make 840 values.
      if (i % 50 == 0) {
        for (BodyId b : {car.body, other.body}) {
          Pose p = world.pose(b);
          trace.insert(trace.end(), {p.position.x, p.position.y, p.position.z, p.rotation.x, p.rotation.y,
                                     p.rotation.z, p.rotation.w});
        }
      }
    }
  };
  std::vector<float> first, second;
  drive(first);
  drive(second);
  ASSERT_EQ(first.size(), second.size());
  // Exact equality, stopping at the first difference, because the values after it would differ as
  // a consequence.
  for (std::size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "value " << i;
}

TEST(FrictionCurve, RisesToTheExtremumAndSettlesOnTheAsymptote) {
  // The peak is 1.0 at slip 0.2 and the asymptote 0.75 from slip 0.5; a stiffness of 2 doubles
  // both, to 2.0 and 1.5.
  FrictionCurve curve{0.2f, 1.0f, 0.5f, 0.75f, 2.0f};
  struct Point {
    float slip, value;
    const char* why;
  };
  const Point points[] = {
      {0.0f, 0.0f, "no slip, no force"},
      {0.2f, 2.0f, "the peak, times stiffness"},
      {-0.2f, 2.0f, "either sign"},
      {0.5f, 1.5f, "the asymptote"},
      {5.0f, 1.5f, "and beyond"},
  };
  for (const Point& p : points) {
    SCOPED_TRACE(p.why);
    EXPECT_NEAR(curve.evaluate(p.slip), p.value, 1e-5f);
  }
  EXPECT_GT(curve.evaluate(0.1f), curve.evaluate(0.05f));
  // Slip 0.35 lies halfway between peak and asymptote, so the curve must be on its way down there,
  // strictly between their values.
  EXPECT_LT(curve.evaluate(0.35f), 2.0f);
  EXPECT_GT(curve.evaluate(0.35f), 1.5f);
}

}  // namespace
}  // namespace rr::physics

namespace rr::physics {
namespace {

using namespace testing;

// Wheels keep a list of the static colliders near them between steps: every change of a static
// collider must reach them at once, and what moves (a parked kinematic platform, another body) must
// be seen however long it has stood still.
TEST(WheelCandidates, ChangesOfWhatTheWheelsStandOnReachThemAtOnce) {
  PhysicsWorld world;
  ColliderDesc slab;
  slab.shape = ShapeDesc::box({20, 0.5f, 20});
  slab.pose.position = {0, -0.5f, 0};
  ColliderId ground = world.create_collider(slab);
  Car car = make_car(world, {0, 0.46f, 0});
  run(world, 1.0f);
  const float resting = world.pose(car.body).position.y;
  auto grounded = [&] {
    for (WheelId w : car.wheels)
      if (!world.report(w).isGrounded) return false;
    return true;
  };
  ASSERT_TRUE(grounded());

  world.set_enabled(ground, false);
  world.step(kStep);
  EXPECT_FALSE(grounded()) << "switched off: nothing under the wheels from the next step";
  world.set_enabled(ground, true);
  world.set_collider_pose(ground, Pose{{0, -0.3f, 0}, {1, 0, 0, 0}});
  world.step(kStep);
  EXPECT_TRUE(grounded()) << "back on, 0.2 m higher";
  run(world, 1.0f);
  EXPECT_NEAR(world.pose(car.body).position.y, resting + 0.2f, 0.01f);

  // A kinematic platform that stands for seconds under a second car, away from the slab.
  add_box_body(world, kinematic_at({40, -0.5f, 0}, false), {5, 0.5f, 5});
  Car parked = make_car(world, {40, 0.46f, 0});
  run(world, 5.0f);
  for (WheelId w : parked.wheels) EXPECT_TRUE(world.report(w).isGrounded);
  EXPECT_NEAR(world.pose(parked.body).position.y, resting, 0.01f) << "held by the platform after 5 s standing";
}

// A car straddling two kinematic decks: its wheel rays meet two moving bodies in one step, each
// wheel its own deck, whether the decks stand or carry the car along together.
TEST(WheelCandidates, ACarAcrossTwoDecksStandsOnBoth) {
  const glm::vec3 speeds[] = {{0, 0, 0}, {0, 0, 6}};
  for (const glm::vec3& speed : speeds) {
    SCOPED_TRACE(speed.z == 0 ? "decks standing" : "decks moving along the car");
    PhysicsWorld world;
    add_ground(world, -5.0f);  // out of the wheels' reach
    BodyId decks[2];
    ColliderId tops[2];
    glm::vec3 at[2] = {{-2.0f, -0.25f, 0.0f}, {2.0f, -0.25f, 0.0f}};  // the wheels sit at x = ±0.8
    for (int i = 0; i < 2; ++i) {
      BodyDesc desc;
      desc.kinematic = true;
      desc.use_gravity = false;
      desc.pose.position = at[i];
      decks[i] = world.create_body(desc);
      ColliderDesc top;
      top.shape = ShapeDesc::box({1.5f, 0.25f, 20.0f});
      top.body = decks[i];
      tops[i] = world.create_collider(top);
    }
    Car car = make_car(world, {0, 0.46f, 0});
    set_all(world, car, 0.0f, 5000.0f);
    int ungrounded = 0, wrong_deck = 0;
    for (int step = 0; step < 100; ++step) {
      for (int i = 0; i < 2; ++i) {
        at[i] += speed * kStep;
        world.move_position(decks[i], at[i]);
      }
      world.step(kStep);
      for (WheelId w : car.wheels) {
        const WheelReport& r = world.report(w);
        ungrounded += !r.isGrounded;
        const ColliderId below = world.wheel_mount(w).position.x > 0 ? tops[1] : tops[0];
        wrong_deck += r.isGrounded && !(r.hit.collider_id == below);
      }
    }
    EXPECT_EQ(ungrounded, 0);
    EXPECT_EQ(wrong_deck, 0);
    EXPECT_NEAR(world.pose(car.body).position.y - at[0].y, 0.25f + 0.45f, 0.03f) << "it rests on the decks";
    EXPECT_NEAR(world.velocity(car.body).z, speed.z, 0.3f) << "the braked car goes with the decks";
  }
}

// A car at the far end of a long deck, in a street of parked cars one behind the other: the deck
// starts far behind the car's wheels and the parked cars crowd its strip of the world, and the
// wheels still find the deck every step (and nothing else), the deck standing or moving.
TEST(WheelCandidates, ALongDeckIsFoundAmongTheCarsOfAStreet) {
  for (float speed : {0.0f, 4.0f}) {
    SCOPED_TRACE(speed == 0 ? "deck standing" : "deck moving");
    PhysicsWorld world;
    add_ground(world, -0.25f);
    for (int i = 1; i <= 12; ++i) {
      make_car(world, {0, 0.21f, 6.0f * float(i) + 4.0f});   // ahead, off the deck
      make_car(world, {0.3f, 0.71f, -6.0f * float(i)});       // behind, on the deck
    }
    BodyDesc desc;
    desc.kinematic = true;
    desc.use_gravity = false;
    // A broad yard ahead and to the left: what the search meets first on its way to the deck.
    desc.pose.position = {-30.0f, -0.25f, 60.0f};
    ColliderDesc yard;
    yard.shape = ShapeDesc::box({20.0f, 0.25f, 5.0f});
    yard.body = world.create_body(desc);
    world.create_collider(yard);
    glm::vec3 at{0.0f, -0.25f, -38.0f};  // 80 m long: from z = -78 to +2
    desc.pose.position = at;
    const BodyId deck = world.create_body(desc);
    ColliderDesc top;
    top.shape = ShapeDesc::box({2.0f, 0.25f, 40.0f});
    top.body = deck;
    const ColliderId deck_top = world.create_collider(top);
    Car car = make_car(world, {0, 0.46f, 0});
    set_all(world, car, 0.0f, 5000.0f);
    int off_deck = 0;
    for (int step = 0; step < 60; ++step) {
      at.z += speed * kStep;
      world.move_position(deck, at);
      world.step(kStep);
      for (WheelId w : car.wheels) off_deck += !world.report(w).isGrounded || !(world.report(w).hit.collider_id == deck_top);
    }
    EXPECT_EQ(off_deck, 0);
    EXPECT_NEAR(world.pose(car.body).position.y - at.y, 0.25f + 0.45f, 0.03f) << "it rests on the deck";
  }
}

}  // namespace
}  // namespace rr::physics
