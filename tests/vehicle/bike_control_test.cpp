// BikeControl on a small street: set-up, input selection, gearbox, engine model, drive limits,
// braking and slip, airborne behaviour, the roll lock, surface effects and scene errors.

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
  ASSERT_TRUE(bus.wheels[0].collider && bus.wheels[1].collider);
  EXPECT_EQ(bus.wheels[0].collider->object().name, "WheelFrontWheelCollider");
  EXPECT_EQ(bus.wheels[1].collider->object().name, "WheelBackWheelCollider");
  EXPECT_EQ(bus.wheels[0].collider->object().parent(), &bus.object());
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

  world.seconds(3.0f);
  EXPECT_NEAR(bus.transform().position().y, 0.55f, 0.02f) << "on its springs at the rest point";
  EXPECT_NEAR(bus.transform().euler_angles().x, 0.0f, 1.0f);
  EXPECT_TRUE(bus.wheels[0].collider->isGrounded());
  EXPECT_TRUE(bus.grounded);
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
  const Case cases[] = {
      {1, 120, "transport level"},
      {19, 120, "below ring mode"},
      {20, 150, "ring mode"},
      {30, 150, "island mode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BusWorld world(bus_scene(), c.stage);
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
    bus.shift = true;
    bus.steer = 0.5f;
    bus.read_input();
    EXPECT_FLOAT_EQ(bus.accel, c.accel);
    EXPECT_EQ(bus.brake, c.brake);
    if (!c.active) {
      EXPECT_FALSE(bus.shift);
      EXPECT_FLOAT_EQ(bus.steer, 0.0f);
      EXPECT_FLOAT_EQ(bus.accelFwd, c.fwd) << "the relay fields keep their values";
    }
  }
}

TEST(BikeControlInput, TouchSteeringReachesFullLockInFifteenSteps) {
  BusWorld world;
  BikeControl& bus = world.bus();
  world.engine().input().set_control(touch_controls::kSteer, 1.0f);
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
  const Step steps[] = {{true, 1, false}, {false, 0, true}, {false, 0, false}, {false, 0, false}, {true, 0, true},
                        {true, 1, false}, {true, 2, false}};
  for (const Step& s : steps) {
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
    bus.handle_reverse();
    EXPECT_FLOAT_EQ(bus.accel, c.expected_accel);
    EXPECT_EQ(bus.Backward, c.expected_backward);
  }
}

// ---- engine model and drive --------------------------------------------------------------------

TEST(BikeControlEngine, RevLimiterAndEfficiencyTable) {
  struct Case {
    float rpm;  // previous and sampled engine speed, so the smoothed value is this too
    float stored;
    float efficiency;
    const char* why;
  };
  const Case cases[] = {
      {5600, 5200, 0.1f, "over the cut: back to 5200, index 20"},
      {5500, 5500, 0.05f, "at the cut: kept, last index"},
      {250, 250, 0.65f, "index 1"},
      {249, 249, 0.6f, "still index 0"},
      {0, 0, 0.6f, "index 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BusWorld world;
    BikeControl& bus = world.bus();
    bus.currentGear = 1;  // ratio 9
    bus.curTorque = 120;
    bus.motorRPM = c.rpm;
    BikeControlProbe::set_engine_speed_sum(bus, c.rpm / 9.0f, 1);
    bus.compute_engine_torque();
    EXPECT_NEAR(bus.motorRPM, c.stored, 0.05f);
    EXPECT_NEAR(BikeControlProbe::drive_torque(bus), 120.0f * 9.0f * c.efficiency, 0.05f);
  }
}

TEST(BikeControlEngine, EngineSpeedSample) {
  struct Case {
    bool manual_neutral;
    bool brake;
    int gear;
    float accel;
    float sample;
    const char* why;
  };
  const Case cases[] = {
      {true, false, 0, 1, 1400, "neutral, full throttle: twice idle"},
      {false, true, 1, 1, 700, "hand brake in first: throttle x idle"},
      {false, true, 0, -1, -700, "hand brake in reverse"},
      {false, false, 2, 1, 0, "driving: the wheel's own speed (at rest 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BusWorld world;
    BikeControl& bus = world.bus();
    bus.NeutralGear = c.manual_neutral;
    bus.brake = c.brake;
    bus.currentGear = c.gear;
    bus.accel = c.accel;
    bus.motorRPM = 0;
    BikeControlProbe::set_engine_speed_sum(bus, 0, 0);
    bus.sample_engine_speed(bus.wheels[0]);  // the front wheel is not driven: no sample
    bus.sample_engine_speed(bus.wheels[1]);
    bus.compute_engine_torque();
    float ratio = std::fabs(bus.bikeSetting.gears[static_cast<size_t>(c.gear)]);
    EXPECT_NEAR(bus.motorRPM, 0.05f * std::fabs(c.sample) * ratio, 0.5f);
  }
}

TEST(BikeControlDrive, MotorTorqueRulesAndSpeedLimits) {
  struct Case {
    int gear;
    float speed;
    bool neutral, brake;
    float accel, wanted_rpm;
    float motor, brake_torque;  // brake_torque < 0: left as it was (123)
    const char* why;
  };
  const Case cases[] = {
      {0, 59.9f, false, false, 1, 3000, 500 + 0.9f * 100, -1, "reverse just under its limit: torque builds"},
      {0, 60, false, false, 1, 3000, 0, 2000, "reverse at its limit: no torque, brake 2000"},
      {1, 219.9f, false, false, 1, 3000, 500 + 0.9f * 100, -1, "forward just under its limit"},
      {1, 220, false, false, 1, 3000, 0, 2000, "forward at its limit"},
      {0, 10, true, false, 1, 3000, 0, -1, "neutral: no torque"},
      {1, 10, false, true, 1, 3000, 0, -1, "hand brake: no torque"},
      {1, 10, false, false, 0, 3000, 0, -1, "no throttle: no torque"},
      {1, 10, false, false, 0.2f, 3000, 500 + 0.9f * 100, -1, "any throttle gives the full torque"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BusWorld world;
    BikeControl& bus = world.bus();
    WheelCollider& rear = *bus.wheels[1].collider;
    rear.motorTorque = 100;
    rear.brakeTorque = 123;
    bus.currentGear = c.gear;
    bus.speed = c.speed;
    bus.NeutralGear = c.neutral;
    bus.brake = c.brake;
    bus.accel = c.accel;
    bus.wantedRPM = c.wanted_rpm;
    BikeControlProbe::set_drive_torque(bus, 500);
    bus.drive_and_steer();
    EXPECT_FLOAT_EQ(rear.motorTorque, c.motor);
    EXPECT_FLOAT_EQ(rear.brakeTorque, c.brake_torque < 0 ? 123.0f : c.brake_torque);
    EXPECT_FLOAT_EQ(bus.wheels[0].collider->motorTorque, 0.0f) << "the front wheel is never driven";
  }
}

TEST(BikeControlDrive, SteeringAngleFallsWithSpeed) {
  struct Case {
    float speed, angle;
    const char* why;
  };
  const Case cases[] = {
      {0, 30, "standing: full lock"},
      {30, 30, "up to speed 30: full lock"},
      {60, 15, "speed 60: half"},
      {2000, 1, "never below a thirtieth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BusWorld world;
    BikeControl& bus = world.bus();
    bus.steer = 1;
    bus.speed = c.speed;
    bus.drive_and_steer();
    EXPECT_FLOAT_EQ(bus.wheels[0].collider->steerAngle, c.angle);
    EXPECT_FLOAT_EQ(bus.wheels[1].collider->steerAngle, 0.0f);
  }
}

TEST(BikeControlBoost, Conditions) {
  struct Case {
    int gear;
    float speed, charge;
    bool armed;
    bool shifting;
    float torque;
    const char* why;
  };
  const Case cases[] = {
      {2, 51, 100, true, true, 150, "second gear above 50, armed: boost power"},
      {1, 80, 100, true, false, 120, "first gear: no boost"},
      {2, 50, 100, true, false, 120, "speed 50 is not above 50"},
      {2, 80, 100, false, false, 120, "disarmed: no boost"},
      {2, 80, 0, true, true, 120, "empty charge: boosting but at engine power"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BusWorld world;
    BikeControl& bus = world.bus();
    bus.shift = true;
    bus.currentGear = c.gear;
    bus.speed = c.speed;
    bus.powerShift = c.charge;
    bus.shifmotor = c.armed;
    bus.keep_boost_books();
    EXPECT_EQ(bus.shifting, c.shifting);
    EXPECT_FLOAT_EQ(bus.curTorque, c.torque);
    if (c.shifting && c.charge == 0) {
      EXPECT_FALSE(bus.shifmotor) << "an empty boost disarms";
    }
  }
}

TEST(BikeControlBoost, DrainsAndRechargesTwicePerStep) {
  BusWorld world;
  BikeControl& bus = world.bus();
  bus.shifmotor = true;
  bus.shift = true;
  bus.currentGear = 2;
  bus.speed = 80;
  bus.keep_boost_books();
  bus.keep_boost_books();  // one step runs it once per wheel
  EXPECT_NEAR(bus.powerShift, 100 - 2 * 0.2f, 1e-4f);
  EXPECT_NEAR(world.engine().find("Bus/Nitro")->get_component<AudioSource>()->volume, 0.36f, 1e-4f)
      << "the boost sound swells";
  bus.shift = false;
  bus.powerShift = 20;
  bus.shifmotor = false;
  bus.keep_boost_books();
  EXPECT_FALSE(bus.shifmotor) << "charge 20 does not re-arm";
  EXPECT_NEAR(bus.powerShift, 20.1f, 1e-4f);
  bus.keep_boost_books();
  EXPECT_TRUE(bus.shifmotor) << "past 20 it does";
}

TEST(BikeControlEngine, EngineSoundsFollowTheEngineSpeed) {
  struct Case {
    int gear;
    float rpm, accel, shift_time, pitch_delay;
    float idle, low, high;  // volumes after one step, each from 0.5
    float pitch;            // of the low and high loops (< 0: left at 1)
    const char* why;
  };
  const Case cases[] = {
      {1, 0, 0, 0, 0, 0.55f, 0.5f, 0.45f, -1, "engine at rest: pitch exactly 1, idle loop"},
      {0, 2350, 1, 0, 0, 0.55f, 0.5f, 0.45f, -1, "reverse gear: idle loop whatever the engine speed"},
      {2, 2350, 1, 0, 0, 0.46f, 0.4f, 0.6f, 1.7f, "pulling: the high loop"},
      {2, 2350, 0, 0, 2.0f, 0.46f, 0.6f, 0.4f, 1.7f, "falling engine speed off the throttle: the low loop"},
      {2, 2350, 1, 0.5f, 0, 0.46f, 0.6f, 0.4f, 1.7f, "just after a gear change: the low loop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BusWorld world;
    BikeControl& bus = world.bus();
    AudioSource* loops[] = {&*bus.bikeSounds.IdleEngine, &*bus.bikeSounds.LowEngine, &*bus.bikeSounds.HighEngine};
    for (AudioSource* loop : loops) loop->volume = 0.5f;
    bus.currentGear = c.gear;
    bus.motorRPM = c.rpm;
    bus.accel = c.accel;
    bus.shiftTime = c.shift_time;
    bus.PitchDelay = c.pitch_delay;
    bus.update_engine_sounds();
    EXPECT_NEAR(loops[0]->volume, c.idle, 1e-5f);
    EXPECT_NEAR(loops[1]->volume, c.low, 1e-5f);
    EXPECT_NEAR(loops[2]->volume, c.high, 1e-5f);
    EXPECT_NEAR(loops[2]->pitch, c.pitch < 0 ? 1.0f : c.pitch, 1e-5f);
    EXPECT_NEAR(bus.shiftTime, std::max(0.0f, c.shift_time - 0.1f), 1e-6f) << "0.1 per step";
  }
}

// ---- braking and slip --------------------------------------------------------------------------

TEST(BikeControlBrakes, BrakingAndSlip) {
  struct Case {
    int wheel;
    bool hand_brake;
    float accel, speed, slip_before;
    float slip_after;
    float brake_torque;  // < 0: left as it was (123)
    const char* why;
  };
  const Case cases[] = {
      {1, false, 0, 0, 0, 0.02f, 3000, "first step coasting: slip 0.02, coasting brake 3000"},
      {0, false, 0, 0, 0, 0, 3000, "the front wheel coasts with 3000 too; slip is the rear's"},
      {0, false, -1, 0.8f, 0, 0, 8000, "the front wheel brakes; slip is the rear's"},
      {1, false, 0.1f, 10, 0.5f, 0.51f, 0, "any throttle lifts the brake"},
      {1, false, -1, 0.8f, 0, 0.02f, 8000, "braking slowly: 2 % of the gap"},
      {1, false, -1, 1.2f, 0, 0.002f, 8000, "braking above speed 1: 0.2 %"},
      {1, true, 1, 20, 1, 1.02f, 8000, "hand brake with throttle: toward slipBrake 3"},
      {1, true, 0, 20, 0, 0.002f, 8000, "hand brake without throttle brakes"},
      {0, true, 1, 20, 0.5f, 0.5f, -1, "hand brake leaves the front wheel alone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BusWorld world;
    BikeControl& bus = world.bus();
    auto& wheel = bus.wheels[static_cast<size_t>(c.wheel)];
    wheel.collider->brakeTorque = 123;
    bus.brake = c.hand_brake;
    bus.accel = c.accel;
    bus.speed = c.speed;
    bus.slip = c.slip_before;
    bus.wantedRPM = 1000;
    bus.brake_and_slip(wheel, c.wheel);
    EXPECT_NEAR(bus.slip, c.slip_after, 1e-5f);
    EXPECT_FLOAT_EQ(wheel.collider->brakeTorque, c.brake_torque < 0 ? 123.0f : c.brake_torque);
    if (c.accel < 0 || (c.hand_brake && c.wheel == 1)) {
      EXPECT_FLOAT_EQ(bus.wantedRPM, 0.0f);
    }
  }
}

TEST(BikeControlBrakes, RearGripFollowsSlip) {
  BusWorld world;
  BikeControl& bus = world.bus();
  world.frames(1);
  EXPECT_NEAR(bus.slip, 0.02f, 1e-6f) << "one coasting step from 0";
  EXPECT_NEAR(bus.wheels[1].collider->settings().forwardFriction.stiffness, 50.0f, 1e-3f);
  EXPECT_NEAR(bus.wheels[1].collider->settings().sidewaysFriction.stiffness, 50.0f, 1e-3f);
  EXPECT_FLOAT_EQ(bus.wheels[0].collider->settings().forwardFriction.stiffness, 1.0f) << "the front tyre keeps its grip";
  world.frames(2);  // the second step: the first one left half time
  world.frames(8);
  EXPECT_NEAR(bus.slip, 1.0f - std::pow(0.98f, 10.0f), 1e-4f);
}

TEST(BikeControlBrakes, BrakeLightsBurnWhenBrakingOrStanding) {
  struct Case {
    float accel, speed, intensity;
    const char* why;
  };
  const Case cases[] = {
      {-1, 20, 0.8f, "braking"},
      {0, 0.5f, 0.8f, "standing"},
      {1, 20, 0.0f, "driving"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BusWorld world;
    BikeControl& bus = world.bus();
    bus.accel = c.accel;
    bus.speed = c.speed;
    bus.update_brake_lights();
    EXPECT_NEAR(bus.bikeLights.brakeLights[0]->intensity, c.intensity, 1e-5f);
  }
}

TEST(BikeControlBrakes, BrakeLightsFadeAllTheWayOffAndOn) {
  BusWorld world;
  BikeControl& bus = world.bus();
  float& intensity = bus.bikeLights.brakeLights[0]->intensity;
  bus.accel = -1;
  bus.speed = 20;
  for (int step = 0; step < 100; ++step) bus.update_brake_lights();
  EXPECT_EQ(intensity, 8.0f) << "fully on, not just close to it";
  bus.accel = 1;
  float before = intensity;
  for (int step = 0; step < 100 && intensity > 0.0f; ++step) {
    bus.update_brake_lights();
    EXPECT_LT(intensity, before) << "fades step by step";
    before = intensity;
  }
  EXPECT_EQ(intensity, 0.0f) << "an off light reaches 0, which the renderer skips";
}

// ---- ground contact and the air ---------------------------------------------------------------

TEST(BikeControlAir, BothWheelsAirborneSlowTimeAndPushDownTwice) {
  BusWorld world;
  BikeControl& bus = world.bus();
  world.settle();
  bus.transform().set_position({0, 30, 0});
  world.frames(2);  // the teleport, then a free-falling step
  EXPECT_FLOAT_EQ(world.engine().clock().time_scale(), 0.5f);
  EXPECT_FALSE(bus.grounded);
  EXPECT_EQ(world.body().centerOfMass, Vec3(0.0f, 0.2f, 0.0f));
  EXPECT_FLOAT_EQ(bus.wheels[1].axle->transform().local_position().y, -0.2f) << "hangs fully out";
  float before = world.body().velocity().y;
  bus.on_physics_step();  // adds 2 x 10000 N for the next world step
  PhysicsSystem::of(world.engine()).on_physics_step(world.engine(), kStep);
  float gained = world.body().velocity().y - before;
  EXPECT_NEAR(gained, -(9.81f + 2 * 10000.0f / 2500.0f) * kStep, 0.01f);

  bus.transform().set_position({0, 0.56f, 0});
  world.body().set_velocity(Vec3(0.0f));
  world.frames(6);
  EXPECT_FLOAT_EQ(world.engine().clock().time_scale(), 1.0f) << "back on the ground";
  EXPECT_TRUE(bus.grounded);
}

TEST(BikeControlAir, FrontWheelDuringBoostPitchCountsAsAirborne) {
  BusWorld world;
  BikeControl& bus = world.bus();
  world.seconds(1.0f);
  bus.Wheelie = 10;
  bus.touch_ground(bus.wheels[0], 0);
  EXPECT_FLOAT_EQ(bus.wheels[0].axle->transform().local_position().y, -0.2f);
  EXPECT_FLOAT_EQ(world.engine().clock().time_scale(), 1.0f) << "its collider still reports ground";
  bus.touch_ground(bus.wheels[1], 1);
  EXPECT_TRUE(bus.grounded) << "the rear wheel counts";
}

// Two vehicles share one clock: a parked one, grounded or in the air, leaves the driven one's time
// scale alone.
TEST(BikeControlAir, OnlyTheDrivenVehicleWritesTheTimeScale) {
  struct Case {
    bool driven, airborne;
    float before, after;
    const char* why;
  };
  const Case cases[] = {
      {true, true, 1.0f, 0.5f, "the driven bus in the air slows time"},
      {true, false, 0.5f, 1.0f, "and back on the ground restores it"},
      {false, true, 1.0f, 1.0f, "a parked bus in the air does not slow the driven one"},
      {false, false, 0.5f, 0.5f, "a parked bus on the ground does not end the driven one's slow motion"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BusWorld world;
    BikeControl& bus = world.bus();
    world.settle();
    bus.activeControl = c.driven;
    if (c.airborne) bus.transform().set_position({0, 30, 0});
    world.engine().clock().set_time_scale_for_tests(c.before);
    world.frames(4);  // at least two physics steps, even at half time
    EXPECT_EQ(bus.grounded, !c.airborne);
    EXPECT_FLOAT_EQ(world.engine().clock().time_scale(), c.after);
  }
}

TEST(BikeControlAttitude, RollLockUprightOrUpsideDown) {
  struct Case {
    float roll;
    float flip;
    float roll_after;
    const char* why;
  };
  const Case cases[] = {
      {89, 0, 0, "89: turned back upright"},
      {271, 0, 0, "271: upright"},
      {91, 180, 180, "91: held upside down"},
      {180, 180, 180, "upside down stays"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BusWorld world;
    BikeControl& bus = world.bus();
    bus.transform().set_position({0, 40, 0});
    bus.transform().set_rotation(math::euler(0, 30, c.roll));
    world.frames(1);  // the physics step takes the pose, the frame asks for the correction
    EXPECT_FLOAT_EQ(bus.flipRotate, c.flip);
    world.frames(2);  // airborne, half time: the next step carries the correction out
    float roll = bus.transform().euler_angles().z;
    EXPECT_NEAR(std::fabs(math::delta_angle(roll, c.roll_after)), 0.0f, 0.5f) << roll;
    EXPECT_NEAR(bus.transform().euler_angles().y, 30.0f, 0.5f) << "the heading is kept";
  }
}

TEST(BikeControlAttitude, BoostPitchRisesAndFalls) {
  BusWorld world;
  BikeControl& bus = world.bus();
  world.frames(1);
  bus.shifting = true;
  bus.speed = 100;
  bus.update_body_attitude();
  float dt = world.engine().clock().delta_time();
  EXPECT_NEAR(bus.Wheelie, 30 * dt / 2, 1e-4f);
  bus.Wheelie = 45;
  bus.update_body_attitude();
  EXPECT_NEAR(bus.Wheelie, 40 + 30 * dt / 2, 1e-4f) << "clamped to 40 first, then raised";
  bus.shifting = false;
  bus.update_body_attitude();
  EXPECT_NEAR(bus.Wheelie, 40 - 2 * 30 * dt * 1.3f, 1e-3f);
  EXPECT_NEAR(bus.bikeSetting.MainBody->transform().local_euler_angles().x, 360 - bus.Wheelie, 0.01f)
      << "the visible body pitches up";
  bus.crash = true;
  bus.update_body_attitude();
  EXPECT_EQ(bus.Wheelie, 0.0f);
  EXPECT_EQ(bus.bikeSetting.MainBody->transform().local_rotation(), Quat(1, 0, 0, 0));
}

TEST(BikeControlCrash, SwapsWheelCollidersForTheWheelShapes) {
  BusWorld world;
  BikeControl& bus = world.bus();
  auto* front_shape = world.engine().find("Bus/AxleFront/WheelFront", true)->get_component<SphereCollider>();
  world.settle();
  EXPECT_TRUE(bus.wheels[0].collider->enabled());
  EXPECT_FALSE(front_shape->enabled());
  bus.crash = true;
  world.frames(1);
  EXPECT_FALSE(bus.wheels[0].collider->enabled());
  EXPECT_TRUE(front_shape->enabled());
  EXPECT_EQ(world.body().constraints, RigidbodyConstraints::None);
  EXPECT_EQ(world.body().centerOfMass, Vec3(0.0f));
  bus.crash = false;
  world.frames(1);
  EXPECT_TRUE(bus.wheels[0].collider->enabled());
  EXPECT_EQ(world.body().constraints, RigidbodyConstraints::FreezeRotationZ);
}

// ---- surfaces --------------------------------------------------------------------------------

std::string surface_scene(const std::string& hit_ground) {
  return bus_scene(R"(, "brakeParticlePrefab": "models/Dust")", R"(, "hitGround": )" + hit_ground);
}

TEST(BikeControlSurface, TagRules) {
  const Color kStreetGrey{0.5f, 0.5f, 0.5f, 1};
  const Color kDustBrown{0.4f, 0.3f, 0.1f, 1};
  const Color kUntouched{1, 1, 1, 1};
  const std::string two_kinds =
      R"([{"tag": "street", "grounded": false, "brakeColor": [0.5, 0.5, 0.5, 1]},
          {"tag": "grass", "grounded": true, "brakeColor": [0.4, 0.3, 0.1, 1]}])";
  const std::string twice =
      R"([{"tag": "grass", "grounded": false, "brakeColor": [0.5, 0.5, 0.5, 1]},
          {"tag": "grass", "grounded": true, "brakeColor": [0.4, 0.3, 0.1, 1]}])";
  struct Case {
    std::string hit_ground;
    const char* ground;  // object the wheel stands on
    float speed;
    bool brake;
    bool emitting;
    Color colour;
    float volume;  // < 0: not checked
    const char* why;
  };
  const Case cases[] = {
      {two_kinds, "Grass", 10, false, true, kDustBrown, 0.5f, "dust surface above speed 5"},
      {two_kinds, "Grass", 4, false, false, kDustBrown, -1, "dust surface too slow"},
      {two_kinds, "Street", 10, false, false, kStreetGrey, -1, "street rolling: nothing"},
      {two_kinds, "Street", 10, true, true, kStreetGrey, 10.0f / 60, "street sliding on the rear wheel"},
      {R"([{"tag": "sand", "grounded": true}])", "Grass", 10, false, false, kUntouched, -1, "no matching tag"},
      {R"([{"tag": "sand", "grounded": true}])", "Grass", 10, true, true, kUntouched, 10.0f / 60, "no tag, still skids"},
      {twice, "Grass", 10, false, true, kDustBrown, 0.5f, "the later entry wins"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BusWorld world(surface_scene(c.hit_ground));
    BikeControl& bus = world.bus();
    bus.speed = c.speed;
    bus.brake = c.brake;
    WheelHit hit;
    hit.collider = world.engine().find(c.ground)->get_component<BoxCollider>();
    bus.show_surface_effect(1, hit, bus.wheels[1]);
    ASSERT_TRUE(bus.Particle[1]);
    EXPECT_EQ(bus.Particle[1]->name, "WheelParticle");
    EXPECT_EQ(bus.Particle[1]->parent(), &bus.object());
    auto* emitter = bus.Particle[1]->get_component<ParticleEmitter>();
    auto* audio = bus.Particle[1]->get_component<AudioSource>();
    ASSERT_TRUE(emitter && audio);
    EXPECT_EQ(emitter->emitting, c.emitting);
    EXPECT_EQ(emitter->startColor, c.colour);
    if (c.volume >= 0) {
      EXPECT_NEAR(audio->volume, c.volume, 1e-5f);
    }
  }
}

TEST(BikeControlSurface, EffectObjectMadeOnceOnFirstContact) {
  BusWorld world(surface_scene(R"([{"tag": "street"}])"));
  BikeControl& bus = world.bus();
  world.seconds(1.0f);
  ASSERT_TRUE(bus.Particle[0]);
  ASSERT_TRUE(bus.Particle[1]);
  SceneObject* first = bus.Particle[1].get();
  world.seconds(1.0f);
  EXPECT_EQ(bus.Particle[1].get(), first);
  EXPECT_EQ(bus.object().get_components_in_children<ParticleEmitter>().size(), 4u) << "two boosts, two effects";
}

// ---- scene errors ------------------------------------------------------------------------------

TEST(BikeControlErrors, MissingReferenceEndsTheStepAndTheGameGoesOn) {
  LogMute quiet;
  LogCapture log;
  std::string scene = bus_scene();
  std::string without_nitro = scene;
  without_nitro.replace(without_nitro.find(R"("nitro": "Bus/Nitro")"), 20, R"("nitro": null)");
  BusWorld world(without_nitro);
  BikeControl& bus = world.bus();
  world.settle();
  EXPECT_THROW(bus.keep_boost_books(), SceneError);
  world.engine().input().set_control(touch_controls::kAccelForward, 1.0f);
  world.frames(25);
  EXPECT_GE(log.count(LogLevel::error), 25) << "every step that uses it stops there";
  EXPECT_FLOAT_EQ(bus.wheels[1].collider->motorTorque, 0.0f) << "the drive pass after it never ran";
  EXPECT_NEAR(world.body().velocity().z, 0.0f, 0.05f);
  EXPECT_EQ(bus.currentGear, 1) << "the steps before it did run";
}

}  // namespace
}  // namespace rr
