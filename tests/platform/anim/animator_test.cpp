// The animator on a small figure: a hip with one leg (thigh, shin, foot of 0.5 m bones) and a
// spine, posed by parameters and pinned by the IK pass.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/anim/animator.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace rr {
namespace {

constexpr float kFrame = 0.02f;

// The engine owns the objects; these pointers are valid only while the engine and the objects
// live.
struct Figure {
  SceneObject* root;
  SceneObject* thigh;
  SceneObject* shin;
  SceneObject* foot;
  SceneObject* spine;
  Animator* animator;
};

// Seated: the thigh forward; leaning right: the spine rolls; bracing: the spine pitches back.
Figure make_figure(Engine& engine) {
  Figure f;
  f.root = &engine.create_object("Driver");
  f.root->set_active(false);  // configured before its creation hook runs
  SceneObject& hips = engine.create_object("Hips", f.root);
  // The hips are 1 m up and the two leg bones add up to 1 m, so an unposed foot is at height 0.
  hips.transform().set_local_position({0, 1, 0});
  f.thigh = &engine.create_object("Thigh", &hips);
  f.shin = &engine.create_object("Shin", f.thigh);
  f.shin->transform().set_local_position({0, -0.5f, 0});
  f.foot = &engine.create_object("Foot", f.shin);
  f.foot->transform().set_local_position({0, -0.5f, 0});
  f.spine = &engine.create_object("Spine", &hips);
  f.spine->transform().set_local_position({0, 0.3f, 0});

  Animator& a = f.root->add_component<Animator>();
  // Each pose maps bone paths below the root to Euler angles in degrees. Seated turns the thigh by
  // -90 to point forward and the shin by +90 to cancel that, so the knee is at (0, 1, 0.5) and the
  // foot at (0, 0.5, 0.5).
  a.poses = {{"seated", {{"Hips/Thigh", {-90, 0, 0}}, {"Hips/Thigh/Shin", {90, 0, 0}}}},
             {"leanRight", {{"Hips/Spine", {0, 0, -20}}}},
             {"leanLeft", {{"Hips/Spine", {0, 0, 20}}}},
             {"brace", {{"Hips/Spine", {-15, 0, 0}}}}};
  // Two layers share "right": its positive part drives one lean, its negative part the other. The
  // brace layer comes last, at index 3, and has a blend speed of 5 per second.
  a.layers = {{"seated", "", PoseWeightRule::always},
              {"leanRight", "right", PoseWeightRule::floatPositive},
              {"leanLeft", "right", PoseWeightRule::floatNegative},
              {"brace", "grounded", PoseWeightRule::boolFalse, 1.0f, 5.0f}};
  // Starts true, so the brace layer has no weight until a test clears it.
  a.boolParameters = {{"grounded", true}};
  // The path of each bone in the leg, then the hint, up and forward, that picks the side to which
  // the knee bends.
  a.limbs.rightFoot = {"Hips/Thigh", "Hips/Thigh/Shin", "Hips/Thigh/Shin/Foot", {0, 1, 1}};
  f.animator = &a;
  f.root->set_active(true);
  engine.run_frame(kFrame);  // created; one evaluation
  return f;
}

// Gives the signed angle, so a roll reported as 340 degrees compares as -20.
float spine_roll(const Figure& f) { return math::delta_angle(0, f.spine->transform().local_euler_angles().z); }
float spine_pitch(const Figure& f) { return math::delta_angle(0, f.spine->transform().local_euler_angles().x); }

TEST(Animator, ParametersBlendThePoses) {
  Engine engine;
  Figure f = make_figure(engine);
  // Seated from the first frame: the thigh points forward, the shin down.
  EXPECT_NEAR(f.shin->transform().position().z, 0.5f, 1e-4f);
  EXPECT_NEAR(f.foot->transform().position().y, 0.5f, 1e-4f);

  struct Case {
    float right;
    float roll;
    const char* why;
  };
  const Case cases[] = {
      {0.0f, 0.0f, "upright"},
      {0.5f, -10.0f, "half a lean right"},
      {1.0f, -20.0f, "full lean right"},
      {3.0f, -20.0f, "beyond 1 the lean stays full"},
      {-1.0f, 20.0f, "negative leans left"},
  };
  // The lean is 20 degrees times the parameter, with the weight held at 1: 0.5 gives -10, and 3
  // gives -20 and not -60. One frame is enough, as these layers follow the parameter at once.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    f.animator->SetFloat("right", c.right);
    engine.run_frame(kFrame);
    EXPECT_NEAR(spine_roll(f), c.roll, 0.05f);
  }
}

TEST(Animator, BracingBlendsInAtItsSpeedWhileNotGrounded) {
  Engine engine;
  Figure f = make_figure(engine);
  EXPECT_NEAR(spine_pitch(f), 0.0f, 1e-3f);
  f.animator->SetBool("grounded", false);
  engine.run_frame(0.1f);  // blend speed 5 per second: half way
  EXPECT_NEAR(f.animator->layer_weight(3), 0.5f, 1e-4f);
  EXPECT_NEAR(spine_pitch(f), -7.5f, 0.05f);
  // The second 0.1 s takes the weight from 0.5 to 1; the third shows that it stays there, with the
  // pitch at the full -15.
  engine.run_frame(0.1f);
  engine.run_frame(0.1f);
  EXPECT_NEAR(spine_pitch(f), -15.0f, 0.05f);
  EXPECT_FALSE(f.animator->GetBool("unknown")) << "unknown parameters read as false and 0";
  EXPECT_EQ(f.animator->GetFloat("unknown"), 0.0f);
}

TEST(Animator, IkPinsTheFootAndALimbWithoutAGoalFollowsThePose) {
  Engine engine;
  Figure f = make_figure(engine);
  // Taken before any handler is set, as the reference for the foot without IK.
  const Vec3 posed_foot = f.foot->transform().position();

  // About 0.966 m from the hip at (0, 1, 0), within the leg's 1 m, so the foot can reach it
  // exactly.
  Vec3 pedal{0.1f, 0.4f, 0.75f};
  bool set_goal = true;
  int passes = 0;
  SceneObject& owner = engine.create_object("Bus");
  auto& owner_component = owner.add_component<Animator>();  // any component owns the handler
  // The handler refers to the locals, so the test changes what the next pass does by setting
  // set_goal between frames.
  f.animator->set_ik_handler(owner_component, [&](Animator& a) {
    ++passes;
    a.SetIKPositionWeight(AvatarIKGoal::RightFoot, 1);
    a.SetIKRotationWeight(AvatarIKGoal::RightFoot, 1);
    if (!set_goal) return;
    a.SetIKPosition(AvatarIKGoal::RightFoot, pedal);
    a.SetIKRotation(AvatarIKGoal::RightFoot, math::euler(30, 0, 0));
  });
  engine.run_frame(kFrame);
  EXPECT_EQ(passes, 1) << "one IK pass per frame";
  EXPECT_LT(glm::length(f.foot->transform().position() - pedal), 1e-3f);
  EXPECT_LT(math::angle(f.foot->transform().rotation(), math::euler(30, 0, 0)), 0.1f);
  EXPECT_GT(f.shin->transform().position().z, 0.3f) << "the knee bends toward its hint, forward and up";

  set_goal = false;  // weights stay 1, but no goal this pass
  engine.run_frame(kFrame);
  EXPECT_LT(glm::length(f.foot->transform().position() - posed_foot), 1e-4f) << "back to the pose";

  set_goal = true;
  engine.run_frame(kFrame);
  f.animator->SetIKPositionWeight(AvatarIKGoal::RightFoot, 0);  // outside a pass: kept until the handler sets it
  engine.destroy(owner);
  engine.run_frame(kFrame);  // the owner goes at the end of this frame; its last pass runs
  engine.run_frame(kFrame);
  // Frames with a pass: the pinned one, the one without a goal, the one pinned again and the one
  // in which the owner is destroyed. The fifth frame adds none.
  EXPECT_EQ(passes, 4) << "no calls once the handler's owner is gone";
  EXPECT_LT(glm::length(f.foot->transform().position() - posed_foot), 1e-4f);
}

TEST(Animator, ADisabledAnimatorLeavesTheBonesAlone) {
  Engine engine;
  Figure f = make_figure(engine);
  f.animator->set_enabled(false);
  f.spine->transform().set_local_rotation(math::euler(0, 45, 0));  // a ragdoll or a script moved it
  // Would roll the spine by -20 degrees if the animator were running, and so overwrite the 45 set
  // by hand.
  f.animator->SetFloat("right", 1);
  engine.run_frame(kFrame);
  EXPECT_NEAR(f.spine->transform().local_euler_angles().y, 45.0f, 1e-3f);
}

TEST(Animator, BonesThatAreNotThereAreReportedAndSkipped) {
  Engine engine;
  LogMute mute;
  LogCapture capture;
  SceneObject& root = engine.create_object("Stick");
  root.set_active(false);
  engine.create_object("Arm", &root);
  Animator& a = root.add_component<Animator>();
  // "Hand" does not exist under the root, while "Arm" does. The bad bone must not cost the good
  // one its rotation.
  a.poses = {{"wave", {{"Arm", {0, 0, 90}}, {"Hand", {0, 0, 10}}}}};
  // A layer with just a name applies its pose in full, so the arm reaches 90 degrees. The second
  // layer names a pose that is not in the list.
  a.layers = {{"wave"}, {"missing"}};
  root.set_active(true);
  engine.run_frame(kFrame);
  EXPECT_TRUE(capture.contains(LogLevel::error, "Animator Stick: pose \"wave\" names bone \"Hand\""));
  EXPECT_TRUE(capture.contains(LogLevel::error, "names pose \"missing\""));
  EXPECT_NEAR(root.find_child("Arm")->transform().local_euler_angles().z, 90.0f, 1e-3f) << "the rest still poses";
}

}  // namespace
}  // namespace rr
