// BikeControl off the ground and on it: airborne behaviour and the time scale, the roll lock and
// boost pitch, the crash, surface effects and scene errors.

#include <gtest/gtest.h>

#include <cmath>

#include "vehicle/touch_controls.h"
#include "vehicle_fixture.h"

namespace rr {
namespace {

using testing_vehicle::BusWorld;
using testing_vehicle::bus_scene;
using testing_vehicle::kStep;

// ---- ground contact and the air ---------------------------------------------------------------

TEST(BikeControlAir, BothWheelsAirborneSlowTimeAndPushDownTwice) {
  BusWorld world;
  BikeControl& bus = world.bus();
  world.settle();
  // Height 30 keeps both wheels clear of the street while the airborne state is checked, whatever
  // the bus falls in two frames.
  bus.transform().set_position({0, 30, 0});
  world.frames(2);  // the teleport, then a free-falling step
  EXPECT_FLOAT_EQ(world.engine().clock().time_scale(), 0.5f);
  EXPECT_FALSE(bus.grounded);
  // Being airborne also moves the centre of mass up to 0.2. The axle check after it expects the
  // wheel carrier lowered by the full suspension distance of 0.2, because no contact point holds
  // it up.
  EXPECT_EQ(world.body().centerOfMass, Vec3(0.0f, 0.2f, 0.0f));
  EXPECT_FLOAT_EQ(bus.wheels[1].axle->transform().local_position().y, -0.2f) << "hangs fully out";
  float before = world.body().velocity().y;
  // Calling the control's step by hand and then one physics step isolates the gain of a single
  // step. The two pushes give 20000 N on a mass of 2500, or 8 m/s² on top of gravity, so the body
  // should gain 17.81 x kStep downward.
  bus.on_physics_step();  // adds 2 x 10000 N for the next world step
  PhysicsSystem::of(world.engine()).on_physics_step(world.engine(), kStep);
  float gained = world.body().velocity().y - before;
  EXPECT_NEAR(gained, -(9.81f + 2 * 10000.0f / 2500.0f) * kStep, 0.01f);

  // The bus rests at a height of about 0.55, so 0.56 puts it just above its springs. The fall
  // speed is cleared as well, or the bus would hit the street with it and could bounce.
  bus.transform().set_position({0, 0.56f, 0});
  world.body().set_velocity(Vec3(0.0f));
  // The clock still runs at half time when these frames begin, so they hold fewer physics steps
  // than frames. One or two frames might not be enough for the wheels to report contact and
  // restore the scale.
  world.frames(6);
  EXPECT_FLOAT_EQ(world.engine().clock().time_scale(), 1.0f) << "back on the ground";
  EXPECT_TRUE(bus.grounded);
}

TEST(BikeControlAir, FrontWheelDuringBoostPitchCountsAsAirborne) {
  BusWorld world;
  BikeControl& bus = world.bus();
  world.seconds(1.0f);
  // A raised front wheel is simulated by setting the boost pitch directly. The collider of that
  // wheel still touches the street, so touch_ground has two contradicting sources: the pitch
  // decides where the axle hangs, while the collider's contact keeps the time scale at 1.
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
    // For the driven bus, before and after differ, so the case passes only if the scale is
    // written. For the parked bus they are equal, and before is the value that a wrong write would
    // change: 1 would drop to 0.5 in the air, and 0.5 would rise to 1 on the ground.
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
    // The scale is set after settling and after the move, so whatever settling left on the clock
    // cannot decide the result.
    world.engine().clock().set_time_scale_for_tests(c.before);
    world.frames(4);  // at least two physics steps, even at half time
    // Contact is still tracked with control off. This shows that the parked cases really were in
    // the air or on the ground, and that only the write to the clock was held back.
    EXPECT_EQ(bus.grounded, !c.airborne);
    EXPECT_FLOAT_EQ(world.engine().clock().time_scale(), c.after);
  }
}

// The roll is pulled to one of two rests, 0 or 180. The cases sit one degree either side of the
// switch: 89 and 271 go to 0, while 91 goes to 180. The correction takes two stages, since
// flipRotate is chosen first and a later physics step turns the body.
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
    // High enough that no wheel touches the street during the three frames, so ground contact
    // cannot turn the bus. The yaw of 30 is there to show that correcting the roll leaves the
    // heading alone.
    bus.transform().set_position({0, 40, 0});
    bus.transform().set_rotation(math::euler(0, 30, c.roll));
    world.frames(1);  // the physics step takes the pose, the frame asks for the correction
    EXPECT_FLOAT_EQ(bus.flipRotate, c.flip);
    world.frames(2);  // airborne, half time: the next step carries the correction out
    float roll = bus.transform().euler_angles().z;
    // The comparison goes through delta_angle because angles wrap: a roll read back as 359.8 is
    // 0.2 away from 0, not 359.8.
    EXPECT_NEAR(std::fabs(math::delta_angle(roll, c.roll_after)), 0.0f, 0.5f) << roll;
    EXPECT_NEAR(bus.transform().euler_angles().y, 30.0f, 0.5f) << "the heading is kept";
  }
}

TEST(BikeControlAttitude, BoostPitchRisesAndFalls) {
  BusWorld world;
  BikeControl& bus = world.bus();
  // One frame gives the clock a delta time. The expected values below are all built from it, and
  // the direct calls reuse it because no further frame runs.
  world.frames(1);
  bus.shifting = true;
  bus.speed = 100;
  bus.update_body_attitude();
  float dt = world.engine().clock().delta_time();
  EXPECT_NEAR(bus.Wheelie, 30 * dt / 2, 1e-4f);
  // The clamp comes before the change, so the stored pitch may end slightly above 40. With a dt of
  // 0.02 the rise is 0.3 and the result 40.3.
  bus.Wheelie = 45;
  bus.update_body_attitude();
  EXPECT_NEAR(bus.Wheelie, 40 + 30 * dt / 2, 1e-4f) << "clamped to 40 first, then raised";
  // The next update clamps that overshoot back to 40 before lowering it, which is why the expected
  // value starts from 40. With a dt of 0.02 the fall is 1.56, about five times the rise.
  bus.shifting = false;
  bus.update_body_attitude();
  EXPECT_NEAR(bus.Wheelie, 40 - 2 * 30 * dt * 1.3f, 1e-3f);
  // Nose up is a negative turn about x, and the angle is read back in the range 0 to 360, hence
  // 360 minus the pitch.
  EXPECT_NEAR(bus.bikeSetting.MainBody->transform().local_euler_angles().x, 360 - bus.Wheelie, 0.01f)
      << "the visible body pitches up";
  // A crash drops the pitch to 0 in a single update instead of lowering it gradually, so both
  // checks can be exact. Quat(1, 0, 0, 0) has w first and is the identity rotation.
  bus.crash = true;
  bus.update_body_attitude();
  EXPECT_EQ(bus.Wheelie, 0.0f);
  EXPECT_EQ(bus.bikeSetting.MainBody->transform().local_rotation(), Quat(1, 0, 0, 0));
}

// The two kinds of collider are exclusive: the wheel collider carries the bus while driving, and
// the sphere on the visible wheel takes over in a crash. The roll constraint is lifted with the
// swap so that the body can tumble, and clearing crash brings both back.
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
  // Both arguments are raw JSON text pasted into the scene behind existing members, hence the
  // leading commas. hit_ground must be a complete array.
  return bus_scene(R"(, "brakeParticlePrefab": "models/Dust")", R"(, "hitGround": )" + hit_ground);
}

// An entry with grounded true throws dust from rolling alone once the speed is above 5; with
// grounded false the wheel has to slide. The colour comes from the matching entry even when
// nothing is emitted, and stays white when no tag matches.
TEST(BikeControlSurface, TagRules) {
  const Color kStreetGrey{0.5f, 0.5f, 0.5f, 1};
  const Color kDustBrown{0.4f, 0.3f, 0.1f, 1};
  const Color kUntouched{1, 1, 1, 1};
  const std::string two_kinds =
      R"([{"tag": "street", "grounded": false, "brakeColor": [0.5, 0.5, 0.5, 1]},
          {"tag": "grass", "grounded": true, "brakeColor": [0.4, 0.3, 0.1, 1]}])";
  // The two entries disagree on both colour and grounded. If the first one won, the effect would
  // be grey and silent at speed 10 without the brake.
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
    // Only the collider is filled in, since the ground's tag is found through it. The other hit
    // fields keep their defaults, so the hand brake is what makes the wheel count as sliding here.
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
    // Skid volume grows with speed, 10 / 60 or about 0.17 at speed 10, while rolling dust plays at
    // 0.5.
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
  // The address is kept to prove that later contacts reuse the same object. Making one per contact
  // would also push the emitter count past 4.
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
  // The count 20 is the exact length of the text being replaced. If the fixture's wording changes,
  // find returns npos and replace throws, so the test stops instead of running with the reference
  // intact.
  without_nitro.replace(without_nitro.find(R"("nitro": "Bus/Nitro")"), 20, R"("nitro": null)");
  BusWorld world(without_nitro);
  BikeControl& bus = world.bus();
  world.settle();
  // Called directly, the error reaches the caller. Run by the engine, it ends that step and is
  // logged, which the frames below rely on.
  EXPECT_THROW(bus.keep_boost_books(), SceneError);
  world.engine().input().set_control(touch_controls::kAccelForward, 1.0f);
  world.frames(25);
  EXPECT_GE(log.count(LogLevel::error), 25) << "every step that uses it stops there";
  EXPECT_FLOAT_EQ(bus.wheels[1].collider->motorTorque, 0.0f) << "the drive pass after it never ran";
  EXPECT_NEAR(world.body().velocity().z, 0.0f, 0.05f);
  // The gearbox comes before the boost code in the step, so forward throttle at rest still engages
  // first gear.
  EXPECT_EQ(bus.currentGear, 1) << "the steps before it did run";
}


}  // namespace
}  // namespace rr
