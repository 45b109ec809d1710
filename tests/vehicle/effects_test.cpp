// The effects around the bus: the police light bar and siren, the driver figure's animation and
// impact probe, the ragdoll switch and the vehicle switch.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/anim/animator.h"
#include "vehicle/bike_animation.h"
#include "vehicle/bike_switch.h"
#include "vehicle/police_lights.h"
#include "vehicle_fixture.h"

namespace rr {
namespace {

using testing_vehicle::BusWorld;
using testing_vehicle::bus_scene;

// ---- police lights ---------------------------------------------------------------------------

// A clip of one second of silence.
std::shared_ptr<AudioClipAsset> clip_named(const char* name) {
  // The asset and the sample data inside it get the same name, and the tests later tell clips
  // apart by the asset's name alone.
  auto samples = std::make_shared<AudioClip>();
  samples->name = name;
  samples->samples.assign(static_cast<size_t>(samples->sample_rate), 0.0f);
  auto clip = std::make_shared<AudioClipAsset>();
  clip->name = name;
  clip->clip = samples;
  return clip;
}

// A light bar of two red and two blue lamps and a looping siren that holds clip "authored".
struct LightBar {
  // By default the bar is switched on and has no clips of its own; the siren tests pass a list, or
  // `false` to start dark. The raw lamp and siren pointers kept here refer to components of
  // objects made through `engine`, so they are valid only as long as the engine lives.
  explicit LightBar(std::vector<std::shared_ptr<AudioClipAsset>> clips = {}, bool active = true) {
    register_vehicle_components();
    SceneObject& bar = engine.create_object("Bar");
    bar.set_active(false);  // components are created when it turns on, with their fields set
    for (const char* name : {"Red1", "Red2", "Blue1", "Blue2"}) {
      Light& lamp = engine.create_object(name, &bar).add_component<Light>();
      // The lamps start disabled, so a lamp found lit later was lit by the light bar and not by
      // its own default.
      lamp.set_enabled(false);
      (name[0] == 'R' ? reds : blues).push_back(&lamp);
    }
    siren = &engine.create_object("Siren", &bar).add_component<AudioSource>();
    siren->loop = true;
    // The siren gets a clip that is never in the bar's list, so a check on the name shows whether
    // the bar has replaced it.
    siren->clip = authored;
    lights = &bar.add_component<PoliceLights>();
    lights->activeLight = active;
    lights->policeAudioSource = siren;
    for (auto& clip : clips) lights->policeAudioClips.emplace_back(clip);
    for (Light* lamp : reds) lights->RedLights.emplace_back(lamp);
    for (Light* lamp : blues) lights->BlueLights.emplace_back(lamp);
    bar.set_active(true);
  }
  // Returns whether the whole group is lit, and fails the test if it is only partly lit: with one
  // of two lamps on, `all` is false and `any` is true. An empty group would fail as well, because
  // `all` starts true and `any` starts false.
  bool group_on(const std::vector<Light*>& group) const {
    bool all = true, any = false;
    for (const Light* lamp : group) {
      all = all && lamp->enabled();
      any = any || lamp->enabled();
    }
    EXPECT_EQ(all, any) << "a colour group switches as one";
    return all;
  }
  bool red() const { return group_on(reds); }
  bool blue() const { return group_on(blues); }

  // Declared before the other members, so it exists before anything is created in it and is
  // destroyed after them.
  Engine engine;
  std::shared_ptr<AudioClipAsset> authored = clip_named("authored");
  std::vector<Light*> reds, blues;
  AudioSource* siren = nullptr;
  PoliceLights* lights = nullptr;
};

TEST(PoliceLights, TwelveStepCycleAtTwentyStepsPerSecond) {
  LightBar bar;
  // What the bar should show after one more frame. The rows are consecutive frames of a single
  // bar, so their order matters and a row can't be moved or dropped alone.
  struct Step {
    int lightNum;
    bool red, blue;
    const char* why;
  };
  const Step steps[] = {
      {1, true, false, "first frame: step 1, red"},
      {2, false, false, "gap"},
      {3, true, false, "second red flash"},
      {4, false, false, "gap"},
      {5, false, true, "first blue flash"},
      {6, false, false, "gap"},
      {7, false, true, "second blue flash"},
      {8, false, false, "dark from here"},
      {9, false, false, "9 to 12 change nothing: still dark"},
      {10, false, false, ""},
      {11, false, false, ""},
      {12, false, false, "last dark step"},
      {1, true, false, "wraps from 12 to 1: red again"},
      {2, false, false, ""},
  };
  // 0.05 s frames: one step per frame at 20 steps per second.
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << "step " << s.lightNum << ": " << s.why);
    bar.lights->step(0.05f);
    EXPECT_EQ(bar.lights->lightNum, s.lightNum);
    // At 20 steps per second a 0.05 s frame uses up one whole step (0.05 x 20 = 1), so the
    // countdown is back at its full value after every frame and no part of a step is carried into
    // the next row.
    EXPECT_FLOAT_EQ(bar.lights->timer, 1.0f);
    EXPECT_EQ(bar.red(), s.red);
    EXPECT_EQ(bar.blue(), s.blue);
    EXPECT_FALSE(bar.siren->mute);
  }
}

// Checks the cycle with frames shorter than a step, where the remaining time must carry over from
// frame to frame. Each frame spends 20 / 80 = 0.25 of a step, so step n begins at frame 4 x (n -
// 1) + 1: step 3 at frame 9, and step 1 of the next cycle at frame 49.
TEST(PoliceLights, RedComesBackEveryPointSixSeconds) {
  // Frames of 1/80 s: each step lasts four frames, so timing is exact in binary fractions.
  LightBar bar;
  std::vector<int> red_on_frames;
  int dark_frames = 0;
  bool was_red = false;
  for (int frame = 1; frame <= 120; ++frame) {
    bar.lights->step(1.0f / 80.0f);
    // Only the change from dark to red is recorded, so a flash that lasts four frames gives one
    // entry.
    if (bar.red() && !was_red) red_on_frames.push_back(frame);
    // The limit of 48 keeps the count to the first cycle, and the step number leaves out the short
    // gaps at steps 2, 4 and 6. Step 8 begins at frame 29 and step 12 ends at frame 48, which
    // makes 20 frames.
    if (frame <= 48 && !bar.red() && !bar.blue() && bar.lights->lightNum >= 8) ++dark_frames;
    was_red = bar.red();
  }
  // Steps 1 and 3 start at frames 1 and 9; a cycle is 48 frames (0.6 s).
  EXPECT_EQ(red_on_frames, (std::vector<int>{1, 9, 49, 57, 97, 105}));
  EXPECT_EQ(dark_frames, 20) << "steps 8 to 12 keep the bar dark for 0.25 s";
}

// Covers the frame in which a lit bar is switched off. The siren's clip is replaced only on the
// change from sounding to mute, and only if the list has a clip to offer; the lamps go dark in
// every case.
TEST(PoliceLights, SwitchedOffDarkMutedWithAFreshClip) {
  struct Case {
    std::vector<const char*> clips;
    bool muted_before;
    const char* clip_after;
    const char* why;
  };
  const Case cases[] = {
      {{"wail"}, false, "wail", "going mute puts a clip of the list on the siren"},
      {{}, false, "authored", "no clips: the siren keeps its own instead of failing"},
      {{"wail"}, true, "authored", "already mute: the clip stays"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::shared_ptr<AudioClipAsset>> clips;
    for (const char* name : c.clips) clips.push_back(clip_named(name));
    // Each case builds a new bar, so the step counter, mute flag and clip of one case can't reach
    // the next.
    LightBar bar(clips);
    bar.lights->step(0.05f);  // step 1: red on, siren playing
    ASSERT_TRUE(bar.red());
    // The bar may already have put a clip of its list on the siren. Setting the authored one again
    // means that any other name found below comes from the switching-off step.
    bar.siren->clip = bar.authored;
    bar.siren->mute = c.muted_before;
    bar.lights->activeLight = false;
    bar.lights->step(0.05f);
    EXPECT_FALSE(bar.red()) << "dark at once";
    EXPECT_FALSE(bar.blue());
    EXPECT_TRUE(bar.siren->mute);
    // Stops the test here if the siren lost its clip, since the next line reads the name through
    // it.
    ASSERT_TRUE(bar.siren->clip);
    EXPECT_EQ(bar.siren->clip->name, c.clip_after);
    EXPECT_EQ(bar.lights->lightNum, 1) << "the cycle holds while off";
  }
}

TEST(PoliceLights, SirenStartsAtCreationAndAgainWhenSwitchedOn) {
  LightBar bar({clip_named("wail"), clip_named("yelp")}, false);
  // This test runs whole engine frames instead of calling `step`, so the component's creation is
  // exercised together with its first update.
  bar.engine.run_frame(0.02f);  // a clip of the list was put on and started at creation; off mutes it
  ASSERT_TRUE(bar.siren->clip);
  // The list has two clips and either may be chosen, so the test only rules out the authored one.
  EXPECT_NE(bar.siren->clip->name, "authored");
  EXPECT_TRUE(bar.siren->mute);
  EXPECT_FALSE(bar.red());

  bar.lights->activeLight = true;
  bar.engine.run_frame(0.02f);
  EXPECT_FALSE(bar.siren->mute);
  EXPECT_TRUE(bar.siren->isPlaying());
  EXPECT_TRUE(bar.red()) << "step 1 on the first frame after switching on";
}

TEST(PoliceLights, CameraSwitchTurnsAnAuthoredOffBarOnFirst) {
  // The camera's light state starts at 0 and its first switch makes it 1, "on": with the bar
  // authored off the first press lights it (authored on, the first press would change nothing).
  BusWorld world(bus_scene(), 1);
  SceneObject& bus = world.object("Bus");
  AudioSource& siren = world.engine().create_object("Siren", &bus).add_component<AudioSource>();
  PoliceLights& lights = bus.add_component<PoliceLights>();
  lights.activeLight = false;
  lights.policeAudioSource = siren;
  BikeCamera& camera = world.engine().create_object("Camera").add_component<BikeCamera>();
  // The target is the camera's only link to the bus here, so it has to be set before the first
  // press for the switch to find the light bar.
  camera.target = bus;

  const bool expected[] = {true, false, true};
  for (bool on : expected) {
    camera.PoliceLightSwitch();
    EXPECT_EQ(lights.activeLight, on);
  }
}

// ---- the driver figure -----------------------------------------------------------------------

// A figure below `parent`: hips with two arms and two legs of three bones each (0.3 m segments),
// an animator with those limbs, and optionally a ragdoll body and collider on each thigh.
SceneObject& make_figure(Engine& engine, SceneObject& parent, const Vec3& at, bool ragdoll = false) {
  SceneObject& figure = engine.create_object("Figure", &parent);
  figure.set_active(false);  // the animator resolves its bones when the figure turns on
  figure.transform().set_local_position(at);
  SceneObject& hips = engine.create_object("Hips", &figure);
  struct LimbLayout {
    const char* name;
    Vec3 root;
    Vec3 hint;
  };
  // The roots are relative to the hips. The hints point backward for the arms and forward for the
  // legs, which sets the side to which elbows and knees bend.
  const LimbLayout layouts[] = {{"LeftArm", {-0.2f, 0.5f, 0}, {0, 0, -1}},
                              {"RightArm", {0.2f, 0.5f, 0}, {0, 0, -1}},
                              {"LeftLeg", {-0.1f, 0, 0}, {0, 0, 1}},
                              {"RightLeg", {0.1f, 0, 0}, {0, 0, 1}}};
  Animator& animator = figure.add_component<Animator>();
  // Must keep the same order as `layouts`, because one index runs through both. The ragdoll test
  // `i >= 2` below also relies on the two legs coming last.
  IkLimb* limbs[] = {&animator.limbs.leftHand, &animator.limbs.rightHand, &animator.limbs.leftFoot,
                     &animator.limbs.rightFoot};
  for (int i = 0; i < 4; ++i) {
    const LimbLayout& s = layouts[i];
    SceneObject& upper = engine.create_object(std::string(s.name) + "Upper", &hips);
    upper.transform().set_local_position(s.root);
    SceneObject& lower = engine.create_object("Lower", &upper);
    lower.transform().set_local_position({0, -0.3f, 0});
    SceneObject& end = engine.create_object("End", &lower);
    end.transform().set_local_position({0, -0.3f, 0});
    // Bone paths are relative to the figure, for example "Hips/LeftArmUpper/Lower/End".
    // `DriverWorld::end_of` builds the same path, so a renamed bone must be changed in both
    // places.
    const std::string upper_path = "Hips/" + std::string(s.name) + "Upper";
    *limbs[i] = IkLimb{upper_path, upper_path + "/Lower", upper_path + "/Lower/End", s.hint};
    if (ragdoll && i >= 2) {
      RigidBody& body = upper.add_component<RigidBody>();
      // The thighs start in the held state, kinematic and with the collider off, so the ragdoll
      // test can see that the effect set them loose at creation.
      body.isKinematic = true;
      upper.add_component<CapsuleCollider>().set_enabled(false);
    }
  }
  figure.set_active(true);
  return figure;
}

// The fixture bus with a figure at the wheel, targets for its hands and feet, a probe at the
// front bumper and a BikeAnimation on the bus's body. Obstacles come in through `extra_objects`.
struct DriverWorld {
  explicit DriverWorld(const std::string& extra_objects = "", bool ragdoll = false)
      : world(bus_scene("", "", extra_objects)) {
    Engine& engine = world.engine();
    SceneObject& body = world.object("Bus/MainBody");
    figure = &make_figure(engine, body, {-0.7f, 0.9f, 3.0f}, ragdoll);
    // Each target has to lie within the 0.6 m reach of its limb, or the pinned limbs in the IK
    // test could not arrive. The left leg starts at (-0.8, 0.9, 3.0) in the body's frame and its
    // pedal is at (-0.8, 0.5, 3.4), about 0.57 m away; the hands need about 0.37 m.
    const std::pair<const char*, Vec3> targets[] = {{"LeftGrip", {-0.95f, 1.5f, 3.35f}},
                                                    {"RightGrip", {-0.45f, 1.5f, 3.35f}},
                                                    {"LeftPedal", {-0.8f, 0.5f, 3.4f}},
                                                    {"RightPedal", {-0.6f, 0.5f, 3.4f}}};
    for (const auto& [name, position] : targets) {
      SceneObject& target = engine.create_object(name, &body);
      // The table holds heights in the body's frame while `set_position` takes world coordinates.
      // The 0.56 m is the height of the body above the street, the same amount that lifts the
      // probe from 1.0 to about 1.56.
      target.transform().set_position(position + Vec3(0, 0.56f, 0));
    }
    SceneObject& probe = engine.create_object("EventPoint", &body);
    probe.transform().set_local_position({0, 1.0f, 4.9f});
    SceneObject& holder = engine.create_object("Effects", &body);
    holder.set_active(false);
    anim = &holder.add_component<BikeAnimation>();
    anim->myBike = world.object("Bus");
    anim->player = *figure;
    anim->eventPoint = probe;
    // An impact loads this value into the effect's timer, which is why the probe test looks for
    // exactly 2.
    anim->RestTime = 2.0f;
    anim->IKPoints.leftHand = world.object("Bus/MainBody/LeftGrip");
    anim->IKPoints.rightHand = world.object("Bus/MainBody/RightGrip");
    anim->IKPoints.leftFoot = world.object("Bus/MainBody/LeftPedal");
    anim->IKPoints.rightFoot = world.object("Bus/MainBody/RightPedal");
    holder.set_active(true);
    world.settle();  // figure, animator and effect created; the bus rests on its wheels
  }
  Animator& animator() { return *figure->get_component<Animator>(); }
  Vec3 end_of(const char* limb) { return figure->find_child(std::string("Hips/") + limb + "Upper/Lower/End")->transform().position(); }
  Vec3 target(const char* name) { return world.object((std::string("Bus/MainBody/") + name).c_str()).transform().position(); }

  BusWorld world;
  SceneObject* figure = nullptr;
  BikeAnimation* anim = nullptr;
};

// Two speeds decide the pinning: the figure's signed speed tells whether the driver is reversing,
// and the vehicle's speed decides about the left foot. The first rows give them different values,
// which shows that reversing releases the left foot even at 40.
TEST(BikeAnimation, IkGoalsBySignedSpeed) {
  struct Case {
    bool ikActive;
    float signed_speed;  // the figure's `speed`
    float bike_speed;    // the vehicle's
    bool left_hand, right_hand, right_foot, left_foot;  // pinned
    const char* why;
  };
  const Case cases[] = {
      {true, -1.0f, 40.0f, true, false, false, false, "reversing at -1: only the left hand"},
      {true, -0.9f, 40.0f, true, true, true, true, "-0.9 is not reversing: all four above 30"},
      {true, 25.0f, 25.0f, true, true, true, false, "below 30 the left foot follows the pose"},
      {true, 30.0f, 30.0f, true, true, true, false, "at exactly 30 still the pose"},
      {true, 30.1f, 30.1f, true, true, true, true, "above 30 the left foot is pinned"},
      {false, 40.0f, 40.0f, false, false, false, false, "ikActive off: nothing pinned"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    DriverWorld driver;
    driver.anim->ikActive = c.ikActive;
    driver.anim->speed = c.signed_speed;
    driver.world.bus().speed = c.bike_speed;
    // Evaluates the animator directly, without `step`, which would overwrite the figure's `speed`
    // with a value taken from the vehicle. A time of zero leaves the pose where it is.
    driver.animator().Evaluate(0.0f);
    const struct {
      const char* limb;
      const char* target;
      bool pinned;
    } limbs[] = {{"LeftArm", "LeftGrip", c.left_hand},
                 {"RightArm", "RightGrip", c.right_hand},
                 {"RightLeg", "RightPedal", c.right_foot},
                 {"LeftLeg", "LeftPedal", c.left_foot}};
    for (const auto& l : limbs) {
      const float gap = glm::distance(driver.end_of(l.limb), driver.target(l.target));
      if (l.pinned) {
        EXPECT_LT(gap, 1e-3f) << l.limb << " on its target";
      } else {
        // An unpinned limb hangs straight down as built, so its end is far from the target: about
        // 0.45 m for a foot and 0.78 m for a hand.
        EXPECT_GT(gap, 0.05f) << l.limb << " follows the pose";
      }
    }
    if (!c.ikActive) {
      EXPECT_EQ(driver.animator().GetIKPositionWeight(AvatarIKGoal::RightHand), 0.0f);
    }
  }
}

// The sign of the speed turns negative only when gear 0 and `Backward` come together; the second
// and third rows each take one of the two away.
TEST(BikeAnimation, AnimatorParametersFromTheVehicle) {
  struct Case {
    float speed;
    int gear;
    bool backward;
    float steer;
    float expected_speed, expected_right;
    const char* why;
  };
  const Case cases[] = {
      {20, 0, true, 0.5f, -20, 0, "reverse gear and backward: negative; steer decays below 50"},
      {20, 1, true, 0.5f, 20, 0, "a forward gear keeps the sign"},
      {20, 0, false, 0.5f, 20, 0, "not backward keeps the sign"},
      {60, 2, false, 0.5f, 60, 0.5f, "above 50 on the ground the lean follows the steering"},
      {50, 2, false, 0.5f, 50, 0, "at exactly 50 it does not"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    DriverWorld driver;
    BikeControl& bus = driver.world.bus();
    bus.speed = c.speed;
    bus.currentGear = c.gear;
    bus.Backward = c.backward;
    bus.steer = c.steer;
    bus.grounded = true;
    // Both sides start on the ground, so the delay after take-off plays no part. The lean starts
    // at 0, so a value of 0.5 can only have come from the vehicle's steering.
    driver.anim->grounded = true;
    driver.anim->steer = 0.0f;
    driver.anim->step(0.02f);
    EXPECT_FLOAT_EQ(driver.anim->speed, c.expected_speed);
    EXPECT_FLOAT_EQ(driver.animator().GetFloat("speed"), c.expected_speed);
    EXPECT_FLOAT_EQ(driver.animator().GetFloat("right"), c.expected_right);
    EXPECT_TRUE(driver.animator().GetBool("grounded"));
  }
}

// The first step takes 10 x 0.02 = 0.2 off the lean, from 0.5 to 0.3. The second would take off
// 0.5, more than is left, and must end at exactly 0 instead of swinging over to -0.2.
TEST(BikeAnimation, LeanDecaysTowardZero) {
  DriverWorld driver;
  driver.world.bus().speed = 20.0f;
  driver.anim->steer = 0.5f;
  driver.anim->step(0.02f);
  EXPECT_NEAR(driver.anim->steer, 0.3f, 1e-5f) << "10 per second";
  driver.anim->step(0.05f);
  EXPECT_EQ(driver.anim->steer, 0.0f) << "and stops at 0";
}

TEST(BikeAnimation, AirborneTwoTenthsOfASecondAfterTheVehicle) {
  DriverWorld driver;
  BikeControl& bus = driver.world.bus();
  bus.grounded = true;
  driver.anim->step(0.02f);
  ASSERT_TRUE(driver.anim->grounded);
  bus.grounded = false;
  // The checks fall at 0.18 s and 0.22 s and leave out 0.20 s itself, where rounding in the summed
  // frame times could tip the result either way.
  for (int i = 0; i < 9; ++i) driver.anim->step(0.02f);
  EXPECT_TRUE(driver.anim->grounded) << "0.18 s after take-off";
  EXPECT_TRUE(driver.animator().GetBool("grounded"));
  for (int i = 0; i < 2; ++i) driver.anim->step(0.02f);
  EXPECT_FALSE(driver.anim->grounded) << "0.22 s after take-off";
  EXPECT_FALSE(driver.animator().GetBool("grounded"));
  bus.grounded = true;
  driver.anim->step(0.02f);
  EXPECT_TRUE(driver.anim->grounded) << "back at once on landing";
}

TEST(BikeAnimation, ImpactProbe) {
  // The probe sits at the front, z 4.9, about 1.56 m above the street.
  auto box = [](const char* name, float y, float z, float height, float depth) {
    return std::string(R"(,{"name": ")") + name + R"(", "position": [0, )" + std::to_string(y) + ", " +
           std::to_string(z) + R"(], "components": [{"type": "BoxCollider", "size": [4, )" + std::to_string(height) +
           ", " + std::to_string(depth) + "]}]}";
  };
  // A box's position is its centre, so the near face is at z 5.6 - 0.2 = 5.4, against the probe's
  // 4.9. In the same way the ledge's top is at 1.2 + 0.2 = 1.4, under the probe's 1.56, and its
  // front edge is 0.6 m ahead.
  const std::string wall_near = box("Wall", 1.5f, 5.6f, 2.0f, 0.4f);  // face 0.5 m ahead
  const std::string wall_far = box("Wall", 1.5f, 7.2f, 2.0f, 0.4f);   // face 2.1 m ahead
  const std::string ledge = box("Ledge", 1.2f, 6.0f, 0.4f, 1.0f);     // top 0.16 m below the probe
  struct Case {
    std::string objects;
    bool own_bumper;  // a collider of the bus itself just ahead of the probe
    float speed;
    bool grounded;
    bool impact;
    const char* why;
  };
  const Case cases[] = {
      {wall_near, false, 50.0f, true, false, "at 50 nothing happens"},
      {wall_near, false, 50.1f, true, true, "at 50.1 with a wall within 1 m the rest starts"},
      {wall_far, false, 80.0f, true, false, "a wall beyond 1 m is not seen"},
      {wall_near, true, 80.0f, true, false, "the own vehicle's bumper in front of the wall is ignored"},
      {ledge, false, 80.0f, true, false, "on the ground the probe looks straight ahead, over the ledge"},
      {ledge, false, 80.0f, false, true, "airborne it tilts down onto the ledge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    DriverWorld driver(c.objects);
    // The bumper's near face is at z 5.1, between the probe and the wall at 5.4. No impact is
    // expected although the wall is in range, so a hit on the own vehicle ends the search and the
    // probe doesn't look on behind it.
    if (c.own_bumper) {
      SceneObject& part = driver.world.engine().create_object("Bumper", &driver.world.object("Bus"));
      part.transform().set_local_position({0, 1.0f, 5.2f});
      part.add_component<BoxCollider>().size = {3, 1, 0.2f};
      // The collider is added after the world has settled, so one more frame runs before the probe
      // is tried.
      driver.world.frames(1);
    }
    BikeControl& bus = driver.world.bus();
    bus.speed = c.speed;
    bus.grounded = c.grounded;
    bus.crash = true;
    driver.anim->timer = 0.0f;
    driver.anim->step(0.02f);
    // The timer holds the full rest time, so the frame that detects the impact doesn't already
    // count down from it.
    EXPECT_EQ(driver.anim->timer, c.impact ? 2.0f : 0.0f);
    EXPECT_FALSE(bus.crash) << "cleared by the impact, or by the push-up when no rest runs";
  }
}

// At speed 10 the probe stays idle, so only the countdown acts: 0.05, 0.03, 0.01, then 0 instead
// of -0.01. The crash flag stays set as long as any rest remains.
TEST(BikeAnimation, RestHoldsBackThePushUp) {
  DriverWorld driver;
  BikeControl& bus = driver.world.bus();
  bus.speed = 10.0f;
  driver.anim->timer = 0.05f;
  bus.crash = true;
  driver.anim->step(0.02f);
  EXPECT_NEAR(driver.anim->timer, 0.03f, 1e-6f);
  EXPECT_TRUE(bus.crash) << "still resting";
  driver.anim->step(0.02f);
  EXPECT_TRUE(bus.crash);
  driver.anim->step(0.02f);  // the rest runs out in this frame and the push-up follows
  EXPECT_EQ(driver.anim->timer, 0.0f);
  EXPECT_FALSE(bus.crash);
}

TEST(BikeAnimation, DisableRagdoll) {
  DriverWorld driver("", /*ragdoll=*/true);
  auto bodies = driver.figure->get_components_in_children<RigidBody>(true);
  auto colliders = driver.figure->get_components_in_children<Collider>(true);
  ASSERT_EQ(bodies.size(), 2u);
  ASSERT_EQ(colliders.size(), 2u);
  RigidBody& bus_body = driver.world.body();
  // The bus's own collider and body are watched as well, since the figure hangs below the bus and
  // a search that started too high would change them too.
  BoxCollider& shell = *driver.world.object("Bus/Shell").get_component<BoxCollider>();
  struct Case {
    bool active;
    const char* why;
  };
  // At creation it was called with true: the figure's bodies are already loose.
  for (RigidBody* body : bodies) EXPECT_FALSE(body->isKinematic) << "set loose at creation";
  // Starts with false because creation has already set the figure loose, so every call in the list
  // has to change something.
  const Case cases[] = {{false, "held: kinematic bodies, colliders off"},
                        {true, "loose: physics-driven bodies, colliders on"},
                        {false, "and held again"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The argument reads opposite to the method's name: true sets the figure loose and false holds
    // it.
    driver.anim->DisableRagdoll(c.active);
    for (RigidBody* body : bodies) EXPECT_EQ(body->isKinematic, !c.active);
    for (Collider* collider : colliders) EXPECT_EQ(collider->enabled(), c.active);
    EXPECT_FALSE(bus_body.isKinematic) << "the vehicle's own body is not the figure's";
    EXPECT_TRUE(shell.enabled());
  }
}

// ---- vehicle switch --------------------------------------------------------------------------

TEST(BikeSwitch, CurrentBikeActive) {
  register_vehicle_components();
  Engine engine;  // inactive objects: the components are plain records here
  // Components added to these switched-off objects keep just the fields the test gives them, so no
  // full bus with wheels and physics is needed.
  auto inactive = [&engine](std::string name, SceneObject* parent = nullptr) -> SceneObject& {
    SceneObject& object = engine.create_object(std::move(name), parent);
    object.set_active(false);
    return object;
  };
  BikeCamera& camera = inactive("Camera").add_component<BikeCamera>();
  std::vector<SceneObject*> buses;
  for (const char* name : {"BusA", "BusB"}) {
    SceneObject& bus = inactive(name);
    BikeControl& control = bus.add_component<BikeControl>();
    control.bikeSetting.bikerMan = engine.create_object(std::string(name) + "Driver", &bus);
    control.bikeSetting.cameraSwitchView = {engine.create_object("View", &bus)};
    buses.push_back(&bus);
  }
  BikeSwitch& swap = engine.create_object("Switch").add_component<BikeSwitch>();
  swap.MyCamera = camera.object();
  swap.Bikes = {buses[0], buses[1]};

  struct Case {
    int current;
    bool a, b;         // activeControl after
    SceneObject* target;  // the camera's after
    const char* why;
  };
  // The rows run in order on the same objects. The two rows with an index out of range expect the
  // camera on the first bus only because the row before them left it there.
  const Case cases[] = {
      {1, false, true, buses[1], "the second bus takes over"},
      {0, true, false, buses[0], "and back"},
      {2, false, false, buses[0], "past the end: nobody drives, the camera stays"},
      {-1, false, false, buses[0], "negative: the same"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Set to a view other than the chase view before each call, so a reset to 0 can be told from a
    // value that was never touched.
    camera.Switch = 2;
    swap.CurrentBikeActive(c.current);
    EXPECT_EQ(buses[0]->get_component<BikeControl>()->activeControl, c.a);
    EXPECT_EQ(buses[1]->get_component<BikeControl>()->activeControl, c.b);
    EXPECT_EQ(camera.target.get(), c.target);
    const BikeControl& followed = *c.target->get_component<BikeControl>();
    EXPECT_EQ(camera.BikerMan.get(), followed.bikeSetting.bikerMan.get());
    // The size is asserted first because the next line reads element 0.
    ASSERT_EQ(camera.cameraSwitchView.size(), 1u);
    EXPECT_EQ(camera.cameraSwitchView[0].get(), followed.bikeSetting.cameraSwitchView[0].get());
    EXPECT_EQ(camera.Switch, c.current == 0 || c.current == 1 ? 0 : 2) << "the chase view for a new vehicle";
  }
}

// The camera object exists but carries no `BikeCamera`. The switch must report that as a scene
// error, and it does so even though no vehicles were given to it.
TEST(BikeSwitch, ACameraWithoutTheChaseCameraIsASceneError) {
  register_vehicle_components();
  Engine engine;
  BikeSwitch& swap = engine.create_object("Switch").add_component<BikeSwitch>();
  swap.MyCamera = engine.create_object("Camera");
  EXPECT_THROW(swap.CurrentBikeActive(0), SceneError);
}

}  // namespace
}  // namespace rr
