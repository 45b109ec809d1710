// The test-drive scene, headless, driven through the input axes as a player would: pulling away
// through the gears, braking to a stop, turning, and a jump off the ramp with slow motion.
// Prints the figures the bus's tuning is judged by (0 to 50, top speed, stopping distance).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "vehicle_fixture.h"

namespace rr {
namespace {

using testing_vehicle::kStep;
using testing_vehicle::TestDrive;

// Puts the bus at rest at a start point, heading along +z, and lets it settle.
void place(TestDrive& drive, Vec3 position, float heading = 0.0f) {
  // Both velocities are zeroed after the move, or the bus would carry its old motion to the new
  // spot. The input axes are left alone, so any throttle still held acts during the 60 settling
  // frames (1.2 s).
  drive.bus().transform().set_position_and_rotation(position, math::euler(0, heading, 0));
  drive.body().set_velocity(Vec3(0.0f));
  drive.body().set_angular_velocity(Vec3(0.0f));
  for (int i = 0; i < 60; ++i) drive.frame();
}

// Yaw in degrees, which wraps at a full turn. Compare two readings through delta_angle, not by
// subtraction: from 359 to 1 is +2, not -358.
float heading_of(TestDrive& drive) { return drive.bus().transform().euler_angles().y; }

TEST(TestDrive, PullsAwayThroughTheGearsAndStops) {
  TestDrive drive;
  ASSERT_TRUE(drive.loaded());
  BikeControl& bus = drive.bus();
  place(drive, {0, 0.6f, -900});
  const Vec3 start = bus.transform().position();

  drive.input().set_axis("Vertical", 1.0f);
  // -1 means 50 was not reached yet. The check for a time above zero further down fails if it
  // stays so.
  float time_to_50 = -1;
  int highest_gear = 0;
  for (int step = 1; step <= 500; ++step) {  // 10 s
    drive.frame();
    highest_gear = std::max(highest_gear, bus.currentGear);
    // Only the first crossing counts, as the value is no longer negative afterwards. Reaching 50
    // at step 200 gives 200 * 0.02 = 4 s.
    if (time_to_50 < 0 && bus.speed >= 50) time_to_50 = step * kStep;
  }
  const float speed_after_10s = bus.speed;
  std::printf("after 10 s of full throttle: speed %.1f, gear %d, 0 to 50 in %.2f s\n", speed_after_10s,
              bus.currentGear, time_to_50);
  EXPECT_GE(highest_gear, 3) << "shifts up through several gears";
  EXPECT_GT(speed_after_10s, 55.0f);
  EXPECT_LT(speed_after_10s, 220.0f);
  EXPECT_GT(time_to_50, 0.0f);
  // The bus was placed heading along +z, so any change in x is sideways drift.
  EXPECT_LT(std::fabs(bus.transform().position().x - start.x), 3.0f) << "drives straight";

  // Brake from here to a stop.
  drive.input().set_axis("Vertical", -1.0f);
  int steps = 0;
  // The cap of 1500 steps (30 s) ends the loop if the brake never stops the bus, and the test then
  // fails on its checks instead of hanging.
  while (bus.speed > 0.5f && steps < 1500) {
    drive.frame();
    ++steps;
  }
  EXPECT_LT(bus.speed, 0.5f) << "braking stops the bus";
  EXPECT_LT(steps * kStep, 15.0f);
  drive.input().set_axis("Vertical", 0.0f);
  // delta_angle folds the roll around zero, so a lean read as 359.5 counts as half a degree.
  EXPECT_LT(std::fabs(math::delta_angle(bus.transform().euler_angles().z, 0.0f)), 2.0f) << "upright";
}

TEST(TestDrive, FiguresFromAHeadlessRun) {
  TestDrive drive;
  ASSERT_TRUE(drive.loaded());
  BikeControl& bus = drive.bus();
  place(drive, {0, 0.6f, -1950});
  drive.input().set_axis("Vertical", 1.0f);
  float top = 0;
  float time_to_50 = -1;
  for (int step = 1; step <= 60 * 50; ++step) {  // 60 s of full throttle
    drive.frame();
    top = std::max(top, bus.speed);
    if (time_to_50 < 0 && bus.speed >= 50) time_to_50 = step * kStep;
  }
  // Stopping distance from 50: slow to 50 on the brake's edge, then full brake.
  place(drive, {0, 0.6f, -1950});
  drive.input().set_axis("Vertical", 1.0f);
  while (bus.speed < 50) drive.frame();
  // The loop above leaves at the first frame with a speed of 50 or more, so braking starts at 50
  // or slightly over.
  drive.input().set_axis("Vertical", -1.0f);
  const Vec3 from = bus.transform().position();
  float brake_time = 0;
  while (bus.speed > 0.5f && brake_time < 20) {
    drive.frame();
    brake_time += kStep;
  }
  // Straight-line distance between the two points, which stands for the path driven because
  // nothing steers here.
  const float stopping = glm::length(bus.transform().position() - from);
  std::printf("figures: 0 to 50 in %.2f s; top speed %.1f (%.1f m/s); stopping from 50 in %.1f m (%.2f s)\n",
              time_to_50, top, top / 2.7f, stopping, brake_time);
  EXPECT_GT(top, 100.0f) << "reaches highway speed";
  EXPECT_LT(stopping, 60.0f);
}

TEST(TestDrive, SteeringTurnsIt) {
  TestDrive drive;
  ASSERT_TRUE(drive.loaded());
  BikeControl& bus = drive.bus();
  place(drive, {-100, 0.6f, -600});
  drive.input().set_axis("Vertical", 1.0f);
  for (int i = 0; i < 100; ++i) drive.frame();
  drive.input().set_axis("Horizontal", 1.0f);
  drive.input().set_axis("Vertical", 0.5f);
  // The turn is summed frame by frame. Comparing only the first and last heading would fold a
  // large turn: 200 degrees right would read as 160 left.
  float turned = 0, last = heading_of(drive);
  for (int i = 0; i < 250; ++i) {
    drive.frame();
    float now = heading_of(drive);
    turned += math::delta_angle(last, now);
    last = now;
  }
  std::printf("turned %.0f degrees right in 5 s at speed %.0f\n", turned, bus.speed);
  EXPECT_GT(turned, 60.0f) << "positive steering turns right";
  EXPECT_LT(std::fabs(math::delta_angle(bus.transform().euler_angles().z, 0.0f)), 2.0f) << "the roll lock holds";
}

TEST(TestDrive, HandBrakeSlidesAndLeavesSkidMarks) {
  TestDrive drive;
  ASSERT_TRUE(drive.loaded());
  BikeControl& bus = drive.bus();
  place(drive, {-100, 0.6f, -600});
  drive.input().set_axis("Vertical", 1.0f);
  for (int i = 0; i < 250; ++i) drive.frame();
  drive.input().set_axis("Horizontal", 1.0f);
  drive.input().set_key(Key::Space, true);
  // Both keep the extreme over the whole slide: the slip its most negative value, the drift its
  // largest angle to either side.
  float locked_slide = 0, worst_drift = 0;
  for (int i = 0; i < 150; ++i) {
    drive.frame();
    WheelHit hit;
    // The hit is read only when the wheel reports ground contact, so airborne frames leave the
    // minimum as it was.
    if (bus.wheels[1].collider->GetGroundHit(hit)) locked_slide = std::min(locked_slide, hit.forwardSlip);
    Vec3 v = drive.body().velocity();
    // Angle between where the bus points and where it travels. Moving 10 forward and 2 to the
    // right gives about 11 degrees.
    float drift = math::degrees(std::atan2(glm::dot(v, bus.transform().right()), glm::dot(v, bus.transform().forward())));
    // Near standstill the direction of travel means little, so slow frames are left out.
    if (bus.speed > 5) worst_drift = std::max(worst_drift, std::fabs(drift));
  }
  Skidmarks* marks = drive.engine().find_object_of_type<Skidmarks>();
  ASSERT_NE(marks, nullptr);
  std::printf("hand brake: rear forward slip %.2f, slip factor %.2f, drift %.1f degrees, %d skid sections, %d quads\n",
              locked_slide, bus.slip, worst_drift, marks->numMarks, marks->quad_count());
  EXPECT_GT(bus.slip, 2.0f) << "the rear tyre softens toward slipBrake";
  EXPECT_LT(locked_slide, -0.9f) << "the rear wheel locks and slides";
  EXPECT_GT(worst_drift, 8.0f) << "the bus drifts";
  EXPECT_GT(marks->quad_count(), 3) << "skid marks on the street";
}

TEST(TestDrive, BoostLiftsTheNose) {
  TestDrive drive;
  ASSERT_TRUE(drive.loaded());
  BikeControl& bus = drive.bus();
  place(drive, {100, 0.6f, -900});
  drive.input().set_axis("Vertical", 1.0f);
  while (bus.speed < 60 || bus.currentGear < 2) drive.frame();
  // Pressed only once the loop above has seen both speed 60 and second gear.
  drive.input().set_key(Key::LeftShift, true);
  float highest = 0;
  for (int i = 0; i < 100; ++i) {
    drive.frame();
    // The peak is kept, so the nose may already be coming down when the 100 frames end.
    highest = std::max(highest, bus.Wheelie);
  }
  EXPECT_TRUE(bus.shifting);
  EXPECT_GT(highest, 5.0f);
  EXPECT_LT(bus.powerShift, 100.0f);
}

TEST(TestDrive, RampJumpBringsSlowMotionAndALanding) {
  TestDrive drive;
  ASSERT_TRUE(drive.loaded());
  BikeControl& bus = drive.bus();
  place(drive, {-40, 0.6f, 40});
  drive.input().set_axis("Vertical", 1.0f);
  bool slow = false, landed = false;
  float air_time = 0;
  // Ends at the landing or after 1200 frames, so a missed jump fails the checks below.
  for (int i = 0; i < 1200 && !landed; ++i) {
    drive.frame();
    float scale = drive.engine().clock().time_scale();
    // The run starts at z = 40. Half time counts as the jump only beyond z = 140.
    if (scale == 0.5f && bus.transform().position().z > 140) {
      slow = true;
      // Adds the clock's own delta rather than kStep, so the printed figure is in game time.
      air_time += drive.engine().clock().delta_time();
    }
    // Full time also holds during the run-up, so it means a landing only after slow motion was
    // seen.
    if (slow && scale == 1.0f) landed = true;
  }
  std::printf("jump: %.2f s of game time in the air\n", air_time);
  EXPECT_TRUE(slow) << "both wheels off the ground: half time";
  EXPECT_TRUE(landed) << "and back to full time on landing";
  for (int i = 0; i < 100; ++i) drive.frame();
  EXPECT_LT(std::fabs(math::delta_angle(bus.transform().euler_angles().z, 0.0f)), 2.0f);
  EXPECT_TRUE(bus.wheels[1].collider->isGrounded());
}

}  // namespace
}  // namespace rr
