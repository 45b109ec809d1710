#pragma once
// Animator: a figure's pose from a few authored poses blended by named parameters, then an
// inverse-kinematics pass that pins hands and feet to goals its owner gives.
//
// Parameters are floats and bools by name ("speed", "right", "grounded"); setting one that the
// scene did not author creates it. Poses are sets of local bone rotations (Euler degrees) on the
// bone objects below the animator's object, named by child path ("Hips/Spine/Head"). Layers blend
// them in list order over the rest pose (the bones' rotations at creation): each layer's weight
// follows its rule on one parameter (always, a float's positive or negative part times `scale`,
// a bool true or false) and moves toward it at `blendSpeed` per second (0: at once).
//
// Once per frame, after every frame hook (so it sees this frame's parameters), the animator
// poses the bones and then runs the IK pass: goal positions and rotations of the last pass are
// forgotten, its handler is called to set this pass's goals, and each limb whose position goal was
// set with a weight above 0 is solved by two-bone IK, bending toward its hint; the end bone turns
// to its rotation goal by the rotation weight. A limb whose goal was not set in the pass keeps the
// pose. Weights stay as last set. A disabled animator does nothing at all.
//
// Units: metres, degrees, seconds. Runs headless (no SDL, no GL).

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"

namespace rr {

enum class AvatarIKGoal { LeftFoot, RightFoot, LeftHand, RightHand };
inline constexpr int kAvatarIKGoalCount = 4;

struct BonePose {
  std::string bone;   // child path below the animator's object
  Vec3 rotation{0};   // local Euler angles, degrees
  void fields(FieldVisitor& v) {
    v("bone", bone);
    v("rotation", rotation);
  }
};

struct AnimatorPose {
  std::string name;
  std::vector<BonePose> bones;
  void fields(FieldVisitor& v) {
    v("name", name);
    v("bones", bones);
  }
};

enum class PoseWeightRule { always, floatPositive, floatNegative, boolTrue, boolFalse };
template <>
struct EnumNames<PoseWeightRule> {
  static constexpr const char* names[] = {"always", "floatPositive", "floatNegative", "boolTrue", "boolFalse"};
};

struct PoseLayer {
  std::string pose;       // an entry of `poses` by name
  std::string parameter;  // unused by "always"
  PoseWeightRule rule = PoseWeightRule::always;
  float scale = 1.0f;       // float rules: weight = clamp01(±value × scale)
  float blendSpeed = 0.0f;  // weight units per second toward the rule's value; 0 is at once
  void fields(FieldVisitor& v) {
    v("pose", pose);
    v("parameter", parameter);
    v("rule", rule);
    v("scale", scale);
    v("blendSpeed", blendSpeed);
  }
};

// One arm or leg: three bones by child path and the direction its middle joint bends toward,
// in the animator object's frame (knees forward +z, elbows back and out).
struct IkLimb {
  std::string upper;
  std::string lower;
  std::string end;
  Vec3 hint{0, 0, 1};
  void fields(FieldVisitor& v) {
    v("upper", upper);
    v("lower", lower);
    v("end", end);
    v("hint", hint);
  }
};

struct IkLimbs {
  IkLimb leftFoot, rightFoot, leftHand, rightHand;
  void fields(FieldVisitor& v) {
    v("leftFoot", leftFoot);
    v("rightFoot", rightFoot);
    v("leftHand", leftHand);
    v("rightHand", rightHand);
  }
};

struct FloatParameter {
  std::string name;
  float value = 0.0f;
  void fields(FieldVisitor& v) {
    v("name", name);
    v("value", value);
  }
};

struct BoolParameter {
  std::string name;
  bool value = false;
  void fields(FieldVisitor& v) {
    v("name", name);
    v("value", value);
  }
};

class Animator : public Component {
 public:
  std::vector<FloatParameter> floatParameters;
  std::vector<BoolParameter> boolParameters;
  std::vector<AnimatorPose> poses;
  std::vector<PoseLayer> layers;
  IkLimbs limbs;

  void fields(FieldVisitor& v) override;
  void on_create() override;
  void on_after_frame() override;

  // --- parameters (unknown names read as 0 / false) ---
  void SetFloat(std::string_view name, float value);
  float GetFloat(std::string_view name) const;
  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name) const;

  // --- the IK pass: call from the handler ---
  void SetIKPosition(AvatarIKGoal goal, const Vec3& position);
  void SetIKRotation(AvatarIKGoal goal, const Quat& rotation);
  void SetIKPositionWeight(AvatarIKGoal goal, float weight);
  void SetIKRotationWeight(AvatarIKGoal goal, float weight);
  // A point the middle joint bends toward, this pass only (else the limb's authored hint).
  void SetIKHintPosition(AvatarIKGoal goal, const Vec3& position);
  float GetIKPositionWeight(AvatarIKGoal goal) const;
  float GetIKRotationWeight(AvatarIKGoal goal) const;

  // Who sets the goals: called once per IK pass while `owner` exists (one handler; a new one
  // replaces it). The owner is typically the component that drives the figure.
  void set_ik_handler(Component& owner, std::function<void(Animator&)> handler);

  // Poses the bones and runs the IK pass for `delta_time` seconds of blending; the frame does
  // this after every frame hook. Usable directly by tests and tools.
  void Evaluate(float delta_time);

  // The weight a layer had in the last evaluation (0 for a bad index).
  float layer_weight(size_t layer) const;
  // The bone object at a child path, or null.
  SceneObject* bone(std::string_view path) const;

 private:
  struct Bone {
    ObjectRef object;
    Quat rest{1, 0, 0, 0};
  };
  struct ResolvedLayer {
    std::vector<std::pair<size_t, Quat>> rotations;  // bone index, local rotation
    float weight = 0.0f;
  };
  struct Goal {
    Vec3 position{0};
    Quat rotation{1, 0, 0, 0};
    Vec3 hint_position{0};
    float position_weight = 0.0f;
    float rotation_weight = 0.0f;
    bool position_set = false;
    bool rotation_set = false;
    bool hint_set = false;
  };
  struct ResolvedLimb {
    int upper = -1, lower = -1, end = -1;
  };

  int bone_index(const std::string& path, std::string_view what);
  float layer_target(const PoseLayer& layer) const;
  void solve_limb(int goal_index);

  std::vector<std::string> bone_paths_;
  std::vector<Bone> bones_;
  std::vector<ResolvedLayer> resolved_layers_;
  std::array<ResolvedLimb, kAvatarIKGoalCount> resolved_limbs_;
  std::array<Goal, kAvatarIKGoalCount> goals_;
  Ref<Component> handler_owner_;
  std::function<void(Animator&)> handler_;
  bool first_evaluation_ = true;
};

// Registers the animator with the component registry.
void register_anim_components();

}  // namespace rr
