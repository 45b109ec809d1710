// Resting bodies: a braked car allowed to rest sleeps on still ground and wakes for everything that
// could move it, but not for changes it cannot meet.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "physics_fixture.h"

namespace rr::physics {
namespace {

using namespace testing;

// Puts a braked car to sleep, changes one thing and watches whether it wakes. Parked builds the
// scene: ground, a car with leave to rest, and drive and brake already applied. A test first calls
// sleep_within or runs long enough, and keeps the sleeping pose where it must compare later. Poses
// are compared bit by bit, because a sleeping body must not creep at all and two equal runs must
// end alike.
constexpr float kMotor = 1000.0f;  // N·m on every wheel, as traffic keeps its drive on while braked
// Three times the drive, since a brake that merely equals it must not let the car rest.
constexpr float kBrake = 3000.0f;

// Compares bytes, with no tolerance: even 0.0 and -0.0 count as different here, though == calls
// them equal.
bool same_bits(const Pose& a, const Pose& b) {
  return std::memcmp(&a.position, &b.position, sizeof a.position) == 0 &&
         std::memcmp(&a.rotation, &b.rotation, sizeof a.rotation) == 0;
}

// The ground's handle is kept so that a case can switch it off or lower it under the sleeping car.
struct Parked {
  PhysicsWorld world;
  ColliderId ground;
  Car car;
  Parked() {
    ground = add_ground(world);
    car = make_car(world, {0, 0.46f, 0});
    world.set_may_rest(car.body, true);
    set_all(world, car, kMotor, kBrake);
  }
  // Steps until the car sleeps; false when it has not after `seconds`.
  bool sleep_within(float seconds) {
    // 3 s is about 150 steps of 0.02 s; the loop ends at the first step that finds the car
    // resting.
    for (int i = 0; i < int(seconds / kStep); ++i) {
      world.step(kStep);
      if (world.resting(car.body)) return true;
    }
    return false;
  }
};

TEST(Rest, BrakedCarSleepsWhereItStoodAndAnUnbrakedOneNever) {
  Parked parked;
  ASSERT_TRUE(parked.sleep_within(3.0f));
  const Pose asleep = parked.world.pose(parked.car.body);
  run(parked.world, 2.0f);
  EXPECT_TRUE(parked.world.resting(parked.car.body));
  EXPECT_TRUE(same_bits(parked.world.pose(parked.car.body), asleep)) << "not a bit of creep while asleep";
  EXPECT_EQ(parked.world.velocity(parked.car.body), glm::vec3(0.0f));
  EXPECT_TRUE(parked.world.report(parked.car.wheels[0]).isGrounded) << "reports stay as they were";

  struct Case {
    float motor, brake;
    bool may_rest;
    const char* why;
  };
  const Case never[] = {
      {kMotor, kBrake, false, "a body not allowed to rest (the player's bus)"},
      {kMotor, 0.0f, true, "no brake"},
      {kMotor, kMotor, true, "a brake no stronger than the drive does not hold the car for sure"},
  };
  for (const Case& c : never) {
    SCOPED_TRACE(c.why);
    Parked other;
    // Overrides what the constructor set before any step has run, so the car has had no chance to
    // sleep under the old values.
    other.world.set_may_rest(other.car.body, c.may_rest);
    set_all(other.world, other.car, c.motor, c.brake);
    EXPECT_FALSE(other.sleep_within(3.0f));
  }
}

TEST(Rest, WakesForWhatCouldMoveItAndNotForWhatItCannotMeet) {
  struct Case {
    std::function<void(Parked&)> change;
    bool wakes;
    std::function<void(Parked&, const Pose& asleep)> check;  // one second after the change
    const char* why;
  };
  auto moved_forward = [](Parked& p, const Pose& asleep) {
    // Even with the brake on, 3 m/s carries the car about 0.9 m at a sliding grip of 0.5 g, well
    // past this bound.
    EXPECT_GT(p.world.pose(p.car.body).position.z - asleep.position.z, 0.3f);
  };
  auto sank = [](Parked& p, const Pose& asleep) {
    EXPECT_LT(p.world.pose(p.car.body).position.y, asleep.position.y - 0.2f);
  };
  auto unmoved = [](Parked& p, const Pose& asleep) { EXPECT_TRUE(same_bits(p.world.pose(p.car.body), asleep)); };
  const Case cases[] = {
      {[](Parked& p) { set_all(p.world, p.car, kMotor, 0.0f); }, true, moved_forward, "the brake lets go: it drives off"},
      {[](Parked& p) { set_all(p.world, p.car, kMotor, kMotor); }, true, nullptr,
       "the brake falls to the drive: the wheels may turn"},
      {[](Parked& p) { p.world.set_velocity(p.car.body, {0, 0, 3}); }, true, moved_forward, "game code sets its velocity"},
      {[](Parked& p) { p.world.add_force(p.car.body, {0, 0, 6000}, ForceMode::Impulse); }, true, moved_forward,
       "game code pushes it"},
      {[](Parked& p) {
         Car other = make_car(p.world, {0, 0.46f, -4.8f});  // 0.4 m behind
         set_all(p.world, other, 2500.0f, 0.0f);
       },
       true, moved_forward, "a car drives into it from behind"},
      {[](Parked& p) { p.world.set_enabled(p.ground, false); }, true, sank, "its ground is switched off: it falls"},
      {[](Parked& p) { p.world.set_collider_pose(p.ground, Pose{{0, -0.5f, 0}, glm::quat(1, 0, 0, 0)}); }, true, sank,
       "its ground is lowered: it follows"},
      {[](Parked& p) {
         ColliderDesc box;
         box.shape = ShapeDesc::box({1, 1, 1});
         box.pose.position = {60, 1, 0};
         p.world.create_collider(box);
       },
       false, unmoved, "a static collider appears far away"},
      {[](Parked& p) {
         // A barrier's layer meets nothing: switched on right under the car, its wheels never see it.
         p.world.collision_matrix().set(9, kDefaultLayer, false);
         // The barrier stands across the line of the front wheels at z = 1.4, so only the layer
         // matrix keeps their rays from meeting it.
         ColliderDesc barrier;
         barrier.shape = ShapeDesc::box({2, 0.5f, 0.2f});
         barrier.pose.position = {0, 0.3f, 1.4f};
         barrier.layer = 9;
         p.world.create_collider(barrier);
       },
       false, unmoved, "a collider its wheels ignore appears beside the wheels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Parked parked;
    ASSERT_TRUE(parked.sleep_within(3.0f));
    const Pose asleep = parked.world.pose(parked.car.body);
    c.change(parked);
    bool woke = false;
    for (int i = 0; i < int(1.0f / kStep); ++i) {
      parked.world.step(kStep);
      // Remembers waking at any step, because a car that woke may be asleep again by the end of
      // the second.
      woke = woke || !parked.world.resting(parked.car.body);
    }
    EXPECT_EQ(woke, c.wakes);
    // A case with no check, such as the brake equal to the drive, tests only whether the car
    // wakes.
    if (c.check) c.check(parked, asleep);
  }
}

TEST(Rest, TwoRunsWithSleepAndWakeAreIdentical) {
  // Builds a new world per call, so the two runs share no state and any difference comes from the
  // simulation itself.
  auto run_once = [] {
    Parked parked;
    run(parked.world, 2.0f);  // asleep
    set_all(parked.world, parked.car, kMotor, 0.0f);
    run(parked.world, 1.0f);
    set_all(parked.world, parked.car, kMotor, kBrake);
    run(parked.world, 2.0f);  // stopped and asleep again
    EXPECT_TRUE(parked.world.resting(parked.car.body));
    return parked.world.pose(parked.car.body);
  };
  EXPECT_TRUE(same_bits(run_once(), run_once()));
}

}  // namespace
}  // namespace rr::physics
