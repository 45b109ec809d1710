// BikeControl's engine and drive: the engine model and its sounds, motor torque and speed
// limits, steering, boost, braking and slip, and the brake lights.

#include <gtest/gtest.h>

#include <cmath>

#include "vehicle_fixture.h"

namespace rr {
namespace {

using testing_vehicle::BusWorld;
using testing_vehicle::bus_scene;
using testing_vehicle::kStep;

// ---- engine model and drive --------------------------------------------------------------------

TEST(BikeControlEngine, RevLimiterAndEfficiencyTable) {
  struct Case {
    float rpm;  // previous and sampled engine speed, so the smoothed value is this too
    float stored;
    float efficiency;
    const char* why;
  };
  // The table has one entry per 250 of engine speed, and the limiter acts before the lookup. 5600
  // is cut to 5200, and 5200 / 250 is 20.8, so index 20 applies; 5500 / 250 is exactly 22, the
  // last index. 249 still falls into index 0.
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
    // The sample is divided by the gear ratio of 9 because the engine model multiplies it back. It
    // then equals the previous speed, so smoothing leaves it unchanged and only the limiter can
    // alter it.
    BikeControlProbe::set_engine_speed_sum(bus, c.rpm / 9.0f, 1);
    bus.compute_engine_torque();
    EXPECT_NEAR(bus.motorRPM, c.stored, 0.05f);
    // Torque is engine torque times gear ratio times efficiency. For 250 that is 120 x 9 x 0.65 =
    // 702.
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
    // Both the engine speed and the running sum start at 0, so the result contains only the sample
    // taken below.
    bus.motorRPM = 0;
    BikeControlProbe::set_engine_speed_sum(bus, 0, 0);
    bus.sample_engine_speed(bus.wheels[0]);  // the front wheel is not driven: no sample
    bus.sample_engine_speed(bus.wheels[1]);
    bus.compute_engine_torque();
    float ratio = std::fabs(bus.bikeSetting.gears[static_cast<size_t>(c.gear)]);
    // One step moves the engine speed 5 % of the way to the sample times the gear ratio. The hand
    // brake in first gives 0.05 x 700 x 9 = 315. The absolute values matter in reverse, where the
    // sample is negative but the engine speed must stay positive.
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
  // The torque keeps nine tenths of its last value and adds the drive torque: 500 + 90 = 590. With
  // a steady 500 it would build up to ten times that, 5000. At the speed limit, 60 in reverse and
  // 220 forward, the torque drops to 0 at once and the wheel is braked instead.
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
    // 123 is a marker no rule produces. Finding it afterwards proves that the drive pass left the
    // brake torque alone.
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
  // Above speed 30 the angle is full lock times 30 / speed, so 60 halves it to 15. At 2000 that
  // would be 0.45, and the floor of 30 / 30 = 1 applies instead.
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
  // Boosting needs the button, a gear above first, a speed above 50 and the armed flag. The last
  // row separates two outcomes: with no charge left the bus still counts as boosting for this
  // call, but gets the engine power of 120 and is disarmed.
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
  // Each call drains 0.2, so one physics step costs 0.4 of the 100. Moving the call out of the
  // per-wheel pass would halve both the drain and the recharge.
  bus.keep_boost_books();  // one step runs it once per wheel
  EXPECT_NEAR(bus.powerShift, 100 - 2 * 0.2f, 1e-4f);
  // The volume fits two moves of a fifth of the way toward 1: 0.2 after the first call and 0.36
  // after the second.
  EXPECT_NEAR(world.engine().find("Bus/Nitro")->get_component<AudioSource>()->volume, 0.36f, 1e-4f)
      << "the boost sound swells";
  bus.shift = false;
  // Arming is tested before the charge is raised, and needs more than 20. The first call sees
  // exactly 20, stays disarmed and recharges to 20.1; the second sees 20.1 and arms. Recharging is
  // half as fast as draining.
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
  // Engine speed 2350 is shared by four rows, so gear, throttle, shift time and pitch delay decide
  // which loop swells. Reverse plays the idle loop even at that speed.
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
    // Starting halfway lets a loop that swells and one that fades both show a change after a
    // single step.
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
    // The timer counts down by 0.1 and stops at 0, so 0.5 becomes 0.4 and the rows that start at 0
    // stay there.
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
  // Slip closes part of the gap to its target per step. The target is normally 1 at 2 %, so 0.5
  // becomes 0.51. Braking above speed 1 slows this to 0.2 %. With hand brake and throttle the
  // target is 3, and 1.02 is 1 % of the gap of 2. Only the rear wheel changes slip, so the front
  // rows keep their starting value.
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
    // 123 marks an untouched brake torque, as in the row where the hand brake is on and the front
    // wheel must be left alone.
    wheel.collider->brakeTorque = 123;
    bus.brake = c.hand_brake;
    bus.accel = c.accel;
    bus.speed = c.speed;
    bus.slip = c.slip_before;
    bus.wantedRPM = 1000;
    bus.brake_and_slip(wheel, c.wheel);
    EXPECT_NEAR(bus.slip, c.slip_after, 1e-5f);
    EXPECT_FLOAT_EQ(wheel.collider->brakeTorque, c.brake_torque < 0 ? 123.0f : c.brake_torque);
    // Braking also cancels the wanted engine speed, set to 1000 above. The hand brake does so only
    // on the rear wheel.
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
  // Rear stiffness is the inverse of slip: 1 / 0.02 = 50. Growing slip therefore lowers the grip,
  // while the front wheel keeps a fixed stiffness of 1.
  EXPECT_NEAR(bus.wheels[1].collider->settings().forwardFriction.stiffness, 50.0f, 1e-3f);
  EXPECT_NEAR(bus.wheels[1].collider->settings().sidewaysFriction.stiffness, 50.0f, 1e-3f);
  EXPECT_FLOAT_EQ(bus.wheels[0].collider->settings().forwardFriction.stiffness, 1.0f) << "the front tyre keeps its grip";
  world.frames(2);  // the second step: the first one left half time
  world.frames(8);
  // Ten coasting steps have run by now: one, one more in the two half-time frames, and eight. Each
  // leaves 98 % of the gap to 1, so slip is 1 - 0.98^10, about 0.183.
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
    // A single step covers a tenth of the way to the full intensity of 8, hence 0.8 from an unlit
    // lamp. A speed of 0.5 without throttle counts as standing.
    EXPECT_NEAR(bus.bikeLights.brakeLights[0]->intensity, c.intensity, 1e-5f);
  }
}

TEST(BikeControlBrakes, BrakeLightsFadeAllTheWayOffAndOn) {
  BusWorld world;
  BikeControl& bus = world.bus();
  float& intensity = bus.bikeLights.brakeLights[0]->intensity;
  bus.accel = -1;
  bus.speed = 20;
  // Moves of a tenth of the gap alone would still be about 0.0002 short of 8 after 100 steps. The
  // exact comparison therefore requires the fade to finish on its target once it is close.
  for (int step = 0; step < 100; ++step) bus.update_brake_lights();
  EXPECT_EQ(intensity, 8.0f) << "fully on, not just close to it";
  bus.accel = 1;
  float before = intensity;
  // The loop ends as soon as the lamp is off, because another step at 0 could not get any darker
  // and the strict comparison inside would fail. The limit of 100 keeps a fade that stalls from
  // looping forever.
  for (int step = 0; step < 100 && intensity > 0.0f; ++step) {
    bus.update_brake_lights();
    EXPECT_LT(intensity, before) << "fades step by step";
    before = intensity;
  }
  EXPECT_EQ(intensity, 0.0f) << "an off light reaches 0, which the renderer skips";
}

}  // namespace
}  // namespace rr
