// BikeControl on a small street: set-up, input selection and the gearbox.

#include <gtest/gtest.h>

#include <cmath>

#include "vehicle/touch_controls.h"
#include "vehicle_fixture.h"

namespace rr {
namespace {

using testing_vehicle::BusWorld;
using testing_vehicle::bus_scene;
using testing_vehicle::kStep;

TEST(BikeControlSetUp, BuildsTwoCentredWheelCollidersAndRestsOnThem) {
  BusWorld world;
  BikeControl& bus = world.bus();
  // The colliders are built at run time, so this stops the test before the checks below
  // dereference them.
  ASSERT_TRUE(bus.wheels[0].collider && bus.wheels[1].collider);
  EXPECT_EQ(bus.wheels[0].collider->object().name, "WheelFrontWheelCollider");
  EXPECT_EQ(bus.wheels[1].collider->object().name, "WheelBackWheelCollider");
  // The colliders hang directly under the bus and not under the axles. The axles move up and down
  // to show the suspension, and a collider below one would move with it.
  EXPECT_EQ(bus.wheels[0].collider->object().parent(), &bus.object());
  // Only the rear wheel is driven and only the front one steers. The drive, boost and slip tests
  // depend on this split, with index 0 as the front and 1 as the rear.
  EXPECT_FALSE(bus.wheels[0].drive);
  EXPECT_TRUE(bus.wheels[1].drive);
  EXPECT_FLOAT_EQ(bus.wheels[0].maxSteer, 30.0f);
  EXPECT_FLOAT_EQ(bus.wheels[1].maxSteer, 0.0f);
  EXPECT_FALSE(bus.NeutralGear) << "the automatic gearbox never uses neutral";
  const physics::WheelSettings& rear = bus.wheels[1].collider->settings();
  EXPECT_FLOAT_EQ(rear.radius, 0.45f);
  EXPECT_FLOAT_EQ(rear.mass, 1000.0f);
  EXPECT_FLOAT_EQ(rear.suspensionDistance, 0.2f);
  EXPECT_FLOAT_EQ(rear.suspensionSpring.spring, 35000.0f);
  EXPECT_FLOAT_EQ(rear.suspensionSpring.damper, 4000.0f);
  EXPECT_FLOAT_EQ(rear.forwardFriction.extremumSlip, 0.4f);
  EXPECT_FLOAT_EQ(rear.sidewaysFriction.asymptoteValue, 0.75f);

  // The bus starts off its rest height, so it gets three seconds to sink onto the springs and stop
  // bouncing before its pose is measured.
  world.seconds(3.0f);
  EXPECT_NEAR(bus.transform().position().y, 0.55f, 0.02f) << "on its springs at the rest point";
  EXPECT_NEAR(bus.transform().euler_angles().x, 0.0f, 1.0f);
  EXPECT_TRUE(bus.wheels[0].collider->isGrounded());
  EXPECT_TRUE(bus.grounded);
  // An x of 0 puts the collider on the centre line of the bus, whatever the sideways position of
  // the visible wheel.
  EXPECT_EQ(bus.object().find_child("WheelFrontWheelCollider")->transform().local_position().x, 0.0f);
  // The visible wheel sits on the ground: its carrier went down by the spring's rest compression.
  EXPECT_NEAR(bus.wheels[1].axle->transform().local_position().y, -0.1f, 0.02f);
}

TEST(BikeControlSetUp, StagePowerRuleAtStart) {
  struct Case {
    int stage;
    float power;
    const char* why;
  };
  // The power changes between 19 and 20: the lower stages keep 120 and the higher ones get 150.
  const Case cases[] = {
      {1, 120, "transport level"},
      {19, 120, "below ring mode"},
      {20, 150, "ring mode"},
      {30, 150, "island mode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BusWorld world(bus_scene(), c.stage);
    // The rule is applied when the bus starts, which takes one frame after the scene is loaded.
    world.frames(1);
    EXPECT_FLOAT_EQ(world.bus().bikeSetting.bikePower, c.power);
  }
}

// ---- input -------------------------------------------------------------------------------------

TEST(BikeControlInput, TouchRelaySelection) {
  struct Case {
    ControlMode mode;
    bool active;
    float fwd, back;
    bool relay_brake;
    float accel;
    bool brake;
    const char* why;
  };
  // While forward is held, the backward value is ignored and not added, so 1 and -1 give 1 and not
  // 0. In simple mode the relay's values are not used: no axis or key is set here, so the throttle
  // is 0 and the brake comes off.
  const Case cases[] = {
      {ControlMode::touch, true, 1, -1, false, 1, false, "forward wins while held"},
      {ControlMode::touch, true, 0, -1, false, -1, false, "forward released: brake or reverse"},
      {ControlMode::touch, true, 0, 0, true, 0, true, "hand brake as the relay left it"},
      {ControlMode::simple, true, 1, 0, true, 0, false, "simple mode: keys overwrite the relay's brake"},
      {ControlMode::touch, false, 1, 0, true, 0, false, "control off: everything forced off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BusWorld world;
    BikeControl& bus = world.bus();
    bus.controlMode = c.mode;
    bus.activeControl = c.active;
    InputState& input = world.engine().input();
    input.set_control(touch_controls::kAccelForward, c.fwd);
    input.set_control(touch_controls::kAccelBack, c.back);
    input.set_control(touch_controls::kHandBrake, c.relay_brake ? 1.0f : 0.0f);
    input.set_control(touch_controls::kBoost, 1.0f);
    bus.accelFwd = c.fwd;  // as the last step in touch control left them
    bus.brake = c.relay_brake;
    // Boost and steering start switched on so that the case with control off can show them being
    // cleared. Starting from zero would prove nothing.
    bus.shift = true;
    bus.steer = 0.5f;
    bus.read_input();
    EXPECT_FLOAT_EQ(bus.accel, c.accel);
    EXPECT_EQ(bus.brake, c.brake);
    if (!c.active) {
      EXPECT_FALSE(bus.shift);
      EXPECT_FLOAT_EQ(bus.steer, 0.0f);
      // Turning control off clears the values the bus drives by, but not the relay input they are
      // derived from.
      EXPECT_FLOAT_EQ(bus.accelFwd, c.fwd) << "the relay fields keep their values";
    }
  }
}

TEST(BikeControlInput, TouchSteeringReachesFullLockInFifteenSteps) {
  BusWorld world;
  BikeControl& bus = world.bus();
  world.engine().input().set_control(touch_controls::kSteer, 1.0f);
  // Steering moves 0.07 per call: 14 calls reach 0.98, still short of full lock, and the 15th
  // would reach 1.05 but is held at 1.
  for (int step = 1; step <= 15; ++step) {
    bus.read_input();
    if (step == 1) {
      EXPECT_FLOAT_EQ(bus.steer, 0.07f);
    }
    if (step == 14) {
      EXPECT_LT(bus.steer, 1.0f);
    }
  }
  EXPECT_FLOAT_EQ(bus.steer, 1.0f);
}

TEST(BikeControlInput, UnknownModeChangesNothing) {
  BusWorld world;
  BikeControl& bus = world.bus();
  // The value 7 matches no control mode. The three fields get values other than their resting
  // ones, so a fallback that reset them or read the axes would show up.
  bus.controlMode = static_cast<ControlMode>(7);
  bus.accel = 0.3f;
  bus.steer = -0.2f;
  bus.brake = true;
  bus.read_input();
  EXPECT_FLOAT_EQ(bus.accel, 0.3f);
  EXPECT_FLOAT_EQ(bus.steer, -0.2f);
  EXPECT_TRUE(bus.brake);
}

TEST(BikeControlInput, SimpleModeReadsAxesAndKeys) {
  BusWorld world;
  BikeControl& bus = world.bus();
  bus.controlMode = ControlMode::simple;
  world.settle();
  world.engine().input().set_axis("Vertical", 0.75f);
  world.engine().input().set_key(Key::Space, true);
  world.engine().input().set_key(Key::RightShift, true);
  world.frames(1);
  EXPECT_FLOAT_EQ(bus.accel, 0.75f);
  EXPECT_TRUE(bus.brake);
  EXPECT_TRUE(bus.shift);
  // Space is still held and both axes are still set, so the zeros below can only come from the
  // crash. Brake and throttle are forced off even though their input is present.
  bus.crash = true;
  world.engine().input().set_axis("Horizontal", 1.0f);
  world.frames(1);
  EXPECT_FLOAT_EQ(bus.accel, 0.0f) << "crash: all input off in simple mode";
  EXPECT_FLOAT_EQ(bus.steer, 0.0f);
  EXPECT_FALSE(bus.brake);
}

// ---- gearbox -----------------------------------------------------------------------------------

TEST(BikeControlGearbox, AutomaticRules) {
  struct Case {
    int gear;
    float accel, speed, rpm;
    bool brake;
    int expected;
    const char* why;
  };
  // Gear 0 is reverse and 5 is the top gear. Many rows come in pairs that differ in one value, so
  // each condition is tested by itself: 4100 shifts up at speed 20 but not at 10, and not with the
  // hand brake on or without throttle.
  const Case cases[] = {
      {0, 1, 0, 0, false, 1, "at rest in gear 0 with forward throttle: into first"},
      {0, 1, 5, 0, false, 0, "rolling backward at speed 5: no shift, the throttle brakes"},
      {1, -1, 0.5f, 0, false, 0, "nearly stopped in first, throttle back: into reverse"},
      {1, -1, 1, 0, false, 1, "at speed 1 first stays and the throttle brakes"},
      {2, 1, 20, 4100, false, 3, "over the up-shift speed"},
      {2, 1, 20, 4100, true, 2, "hand brake held: no up-shift"},
      {2, 1, 10, 4100, false, 2, "speed 10 is not above 10"},
      {2, 0, 20, 4100, false, 2, "no throttle: no up-shift"},
      {3, 0, 20, 1400, false, 2, "below the down-shift speed"},
      {1, 0, 20, 1400, false, 1, "first never shifts down on its own"},
      {5, 1, 200, 5000, false, 5, "top gear stays"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A fresh world per case matters because a gear change starts a delay, and a shift made in one
    // case could block the next.
    BusWorld world;
    BikeControl& bus = world.bus();
    bus.currentGear = c.gear;
    bus.accel = c.accel;
    bus.speed = c.speed;
    bus.motorRPM = c.rpm;
    bus.brake = c.brake;
    bus.run_automatic_gearbox();
    EXPECT_EQ(bus.currentGear, c.expected);
  }
}

TEST(BikeControlGearbox, ShiftDelaysAfterUpAndDown) {
  BusWorld world;
  BikeControl& bus = world.bus();
  bus.bikeSetting.shiftDownRPM = 0;  // the standing bus would shift down on its own
  world.settle();
  // An up-shift blocks shifting in both directions for 1 s, a down-shift only for 0.1 s. The waits
  // of 1.02 and 0.12 s are just past those limits, and the calls made without a wait fall inside
  // them.
  bus.ShiftUp();
  EXPECT_EQ(bus.currentGear, 1);
  EXPECT_FLOAT_EQ(bus.shiftTime, 1.0f);
  bus.ShiftUp();
  EXPECT_EQ(bus.currentGear, 1) << "a second up-shift inside 1 s does nothing";
  bus.ShiftDown();
  EXPECT_EQ(bus.currentGear, 1) << "nor a down-shift";
  world.seconds(1.02f);
  bus.ShiftUp();
  EXPECT_EQ(bus.currentGear, 2);
  world.seconds(1.02f);
  bus.ShiftDown();
  EXPECT_EQ(bus.currentGear, 1);
  EXPECT_FLOAT_EQ(bus.shiftTime, 2.0f);
  bus.ShiftDown();
  EXPECT_EQ(bus.currentGear, 1) << "0.1 s after a down-shift";
  world.seconds(0.12f);
  bus.ShiftDown();
  EXPECT_EQ(bus.currentGear, 0);
  world.seconds(0.12f);
  // The delay is stored because a call in gear 0 must change nothing: if it set a new delay,
  // pressing down in reverse would hold up the next real shift.
  float delay = bus.shiftDelay;
  bus.ShiftDown();
  EXPECT_EQ(bus.currentGear, 0) << "reverse is the bottom";
  EXPECT_FLOAT_EQ(bus.shiftDelay, delay) << "and sets no delay";
}

TEST(BikeControlGearbox, ManualGearboxPassesThroughNeutral) {
  BusWorld world(bus_scene("", R"(, "automaticGear": false)"));
  BikeControl& bus = world.bus();
  bus.activeControl = true;
  EXPECT_TRUE(bus.NeutralGear) << "the manual gearbox starts in neutral";
  struct Step {
    bool up;
    int gear;
    bool neutral;
  };
  // Neutral lies between reverse and first and shares gear number 0 with reverse; only the flag
  // tells them apart. Down from first gives 0 with the flag set, down again clears the flag for
  // reverse, and a third press has no effect. Going up passes through neutral again before first.
  const Step steps[] = {{true, 1, false}, {false, 0, true}, {false, 0, false}, {false, 0, false}, {true, 0, true},
                        {true, 1, false}, {true, 2, false}};
  for (const Step& s : steps) {
    // The wait is longer than the 1 s delay after an up-shift, so every step in the list is
    // accepted whichever way the last one went.
    world.seconds(1.1f);
    if (s.up) {
      bus.ShiftUp();
    } else {
      bus.ShiftDown();
    }
    EXPECT_EQ(bus.currentGear, s.gear);
    EXPECT_EQ(bus.NeutralGear, s.neutral);
  }
  world.seconds(1.1f);
  world.engine().input().set_key(Key::PageUp, true);
  world.frames(1);
  EXPECT_EQ(bus.currentGear, 3) << "page up shifts up";
}

TEST(BikeControlGearbox, ReverseInversion) {
  struct Case {
    int gear;
    bool backward;
    float speed, accel;
    float expected_accel;
    bool expected_backward;
    const char* why;
  };
  // In reverse the sign of the throttle is swapped so that a positive value means drive and a
  // negative one means brake, as in the forward gears. That is why -1 becomes 1 at speed 99, and 1
  // becomes -1.
  const Case cases[] = {
      {0, true, 99, -1, 1, true, "reverse below 100: backward throttle drives backward"},
      {0, true, 100, -1, -1, true, "at 100 it stays negative and brakes"},
      {0, true, 40, 1, -1, true, "forward throttle in reverse brakes"},
      {0, false, 30, -1, -1, false, "not marked backward: no inversion"},
      {0, false, 0.5f, -1, 1, true, "below speed 1 the bus counts as backward"},
      {1, true, 30, 1, 1, false, "a forward gear clears backward"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BusWorld world;
    BikeControl& bus = world.bus();
    bus.currentGear = c.gear;
    bus.Backward = c.backward;
    bus.speed = c.speed;
    bus.accel = c.accel;
    // The backward mark is updated before the sign is swapped. At speed 0.5 the bus starts
    // unmarked, gets marked, and the same call already turns -1 into 1; the other order would need
    // a second call.
    bus.handle_reverse();
    EXPECT_FLOAT_EQ(bus.accel, c.expected_accel);
    EXPECT_EQ(bus.Backward, c.expected_backward);
  }
}

}  // namespace
}  // namespace rr
