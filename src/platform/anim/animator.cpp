/*
 * Poses a figure's bones from parameter-driven layers, then bends its limbs toward goals set by a
 * handler. Creation resolves the authored bone paths into indices into one bone table, which
 * layers and limbs share. Each evaluation updates the layer weights, resets the bones to rest,
 * blends the layers in order, calls the handler and then solves the four limbs. That order
 * matters, because every stage starts from the rotations the previous one left on the bones.
 */
#include "platform/anim/animator.h"

#include <algorithm>

#include "platform/anim/two_bone_ik.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace rr {
namespace {

// The enumerator order is also the order of the limb arrays in on_create and solve_limb, so all of
// them must change together.
size_t goal_slot(AvatarIKGoal goal) { return static_cast<size_t>(goal); }

}  // namespace

void Animator::fields(FieldVisitor& v) {
  v("floatParameters", floatParameters);
  v("boolParameters", boolParameters);
  v("poses", poses);
  v("layers", layers);
  v("limbs", limbs);
}

// Returns the table index for a path, adding the bone on first use, so a bone named by several
// poses and limbs has one entry and one rest rotation. An empty path gives -1 silently, which is
// how a limb is left unused; a path that is not found gives -1 and a log line.
int Animator::bone_index(const std::string& path, std::string_view what) {
  if (path.empty()) return -1;
  for (size_t i = 0; i < bone_paths_.size(); ++i) {
    if (bone_paths_[i] == path) return static_cast<int>(i);
  }
  SceneObject* found = object().find_child(path);
  if (!found) {
    log::error("Animator {}: {} names bone \"{}\", which is not below it; ignored", object().path(), what, path);
    return -1;
  }
  bone_paths_.push_back(path);
  // Pushed together with the path above, since both vectors are read with the same index. The
  // rotation the bone has now becomes its rest.
  bones_.push_back({found->ref(), found->transform().local_rotation()});
  return static_cast<int>(bones_.size() - 1);
}

void Animator::on_create() {
  bone_paths_.clear();
  bones_.clear();
  resolved_layers_.clear();
  first_evaluation_ = true;
  for (const PoseLayer& layer : layers) {
    ResolvedLayer resolved;
    auto pose = std::find_if(poses.begin(), poses.end(), [&](const AnimatorPose& p) { return p.name == layer.pose; });
    if (pose == poses.end()) {
      log::error("Animator {}: layer names pose \"{}\", which is not among its poses; the layer does nothing",
                 object().path(), layer.pose);
    } else {
      for (const BonePose& entry : pose->bones) {
        int index = bone_index(entry.bone, "pose \"" + pose->name + "\"");
        // Angles are converted once here, so later edits to a pose need another on_create, whereas
        // a layer's rule, parameter, scale and speed are read afresh at each evaluation.
        if (index >= 0) resolved.rotations.emplace_back(static_cast<size_t>(index), math::euler(entry.rotation));
      }
    }
    // Pushed even when the pose was not found, because Evaluate pairs resolved_layers_[i] with
    // layers[i].
    resolved_layers_.push_back(std::move(resolved));
  }
  const IkLimb* limb_settings[kAvatarIKGoalCount] = {&limbs.leftFoot, &limbs.rightFoot, &limbs.leftHand,
                                                     &limbs.rightHand};
  for (int goal = 0; goal < kAvatarIKGoalCount; ++goal) {
    const IkLimb& limb = *limb_settings[goal];
    resolved_limbs_[goal] = {bone_index(limb.upper, "a limb"), bone_index(limb.lower, "a limb"),
                             bone_index(limb.end, "a limb")};
  }
}

void Animator::on_after_frame() { Evaluate(engine().clock().delta_time()); }

void Animator::SetFloat(std::string_view name, float value) {
  // The first entry with the name wins, here and in GetFloat, so a later duplicate is never read.
  for (FloatParameter& p : floatParameters) {
    if (p.name == name) {
      p.value = value;
      return;
    }
  }
  floatParameters.push_back({std::string(name), value});
}

float Animator::GetFloat(std::string_view name) const {
  for (const FloatParameter& p : floatParameters)
    if (p.name == name) return p.value;
  return 0.0f;
}

void Animator::SetBool(std::string_view name, bool value) {
  for (BoolParameter& p : boolParameters) {
    if (p.name == name) {
      p.value = value;
      return;
    }
  }
  boolParameters.push_back({std::string(name), value});
}

bool Animator::GetBool(std::string_view name) const {
  for (const BoolParameter& p : boolParameters)
    if (p.name == name) return p.value;
  return false;
}

void Animator::SetIKPosition(AvatarIKGoal goal, const Vec3& position) {
  Goal& g = goals_[goal_slot(goal)];
  g.position = position;
  // Evaluate clears this flag just before calling the handler, so a position set outside the
  // handler is dropped.
  g.position_set = true;
}

void Animator::SetIKRotation(AvatarIKGoal goal, const Quat& rotation) {
  Goal& g = goals_[goal_slot(goal)];
  g.rotation = rotation;
  g.rotation_set = true;
}

void Animator::SetIKPositionWeight(AvatarIKGoal goal, float weight) {
  goals_[goal_slot(goal)].position_weight = math::clamp01(weight);
}

void Animator::SetIKRotationWeight(AvatarIKGoal goal, float weight) {
  goals_[goal_slot(goal)].rotation_weight = math::clamp01(weight);
}

void Animator::SetIKHintPosition(AvatarIKGoal goal, const Vec3& position) {
  Goal& g = goals_[goal_slot(goal)];
  g.hint_position = position;
  g.hint_set = true;
}

float Animator::GetIKPositionWeight(AvatarIKGoal goal) const { return goals_[goal_slot(goal)].position_weight; }
float Animator::GetIKRotationWeight(AvatarIKGoal goal) const { return goals_[goal_slot(goal)].rotation_weight; }

void Animator::set_ik_handler(Component& owner, std::function<void(Animator&)> handler) {
  handler_owner_ = &owner;
  handler_ = std::move(handler);
}

float Animator::layer_weight(size_t layer) const {
  return layer < resolved_layers_.size() ? resolved_layers_[layer].weight : 0.0f;
}

// A path in the table is answered from its stored reference, even if that is null; other paths are
// searched for below the object.
SceneObject* Animator::bone(std::string_view path) const {
  for (size_t i = 0; i < bone_paths_.size(); ++i)
    if (bone_paths_[i] == path) return bones_[i].object.get();
  return object().find_child(path);
}

// With a value of -0.5 and a scale of 2, floatNegative gives 1 and floatPositive clamps -1 to 0.
// An unknown parameter reads as 0 or false, so boolFalse then gives full weight.
float Animator::layer_target(const PoseLayer& layer) const {
  switch (layer.rule) {
    case PoseWeightRule::always:
      return 1.0f;
    case PoseWeightRule::floatPositive:
      return math::clamp01(GetFloat(layer.parameter) * layer.scale);
    case PoseWeightRule::floatNegative:
      return math::clamp01(-GetFloat(layer.parameter) * layer.scale);
    case PoseWeightRule::boolTrue:
      return GetBool(layer.parameter) ? 1.0f : 0.0f;
    case PoseWeightRule::boolFalse:
      return GetBool(layer.parameter) ? 0.0f : 1.0f;
  }
  return 0.0f;
}

void Animator::Evaluate(float delta_time) {
  // Layers settle at once on the first evaluation, so a figure does not blend in from rest.
  for (size_t i = 0; i < resolved_layers_.size() && i < layers.size(); ++i) {
    ResolvedLayer& resolved = resolved_layers_[i];
    const float target = layer_target(layers[i]);
    const float speed = layers[i].blendSpeed;
    // At a blendSpeed of 2 and a step of 0.1 s the weight moves by at most 0.2. A negative step
    // counts as 0.
    resolved.weight = (speed <= 0.0f || first_evaluation_)
                          ? target
                          : math::move_towards(resolved.weight, target, speed * std::max(0.0f, delta_time));
  }
  first_evaluation_ = false;

  // The pose: rest, then each layer over it by its weight.
  for (Bone& b : bones_) {
    // Without this reset the blending below would start from the last frame's result, and layers
    // and IK would pile up.
    if (SceneObject* bone_object = b.object.get()) bone_object->transform().set_local_rotation(b.rest);
  }
  for (const ResolvedLayer& resolved : resolved_layers_) {
    if (resolved.weight <= 0.0f) continue;
    for (const auto& [index, rotation] : resolved.rotations) {
      SceneObject* bone_object = bones_[index].object.get();
      if (!bone_object) continue;
      Transform& t = bone_object->transform();
      // Each layer blends from what earlier ones left: about one axis, rest 0°, then 40° at weight
      // 0.5 gives 20°, then 60° at 0.5 gives 40°. A layer at weight 1 hides earlier ones on its
      // bones.
      t.set_local_rotation(math::slerp(t.local_rotation(), rotation, resolved.weight));
    }
  }

  // The IK pass: this pass's goals come from the handler only.
  for (Goal& g : goals_) g.position_set = g.rotation_set = g.hint_set = false;
  if (handler_ && handler_owner_.get()) handler_(*this);
  for (int goal = 0; goal < kAvatarIKGoalCount; ++goal) solve_limb(goal);
}

void Animator::solve_limb(int goal_index) {
  const Goal& goal = goals_[goal_index];
  const ResolvedLimb& limb = resolved_limbs_[goal_index];
  // One unresolved bone disables the whole limb, including its rotation goal.
  if (limb.upper < 0 || limb.lower < 0 || limb.end < 0) return;
  SceneObject* upper = bones_[limb.upper].object.get();
  SceneObject* lower = bones_[limb.lower].object.get();
  SceneObject* end = bones_[limb.end].object.get();
  if (!upper || !lower || !end) return;

  if (goal.position_set && goal.position_weight > 0.0f) {
    anim::TwoBoneChain chain{upper->transform().position(), lower->transform().position(),
                             end->transform().position()};
    // The weight shortens the reach, not the resulting rotations: at 0.25, a goal 1 m from the
    // posed end gives a target 0.25 m away.
    const Vec3 target = math::lerp(chain.end, goal.position, goal.position_weight);
    const IkLimb* settings[kAvatarIKGoalCount] = {&limbs.leftFoot, &limbs.rightFoot, &limbs.leftHand,
                                                  &limbs.rightHand};
    // The solver wants a world direction, so a hint point is taken relative to the limb's root and
    // the authored hint is turned out of the animator's frame.
    const Vec3 hint = goal.hint_set ? goal.hint_position - chain.root
                                    : transform().transform_direction(settings[goal_index]->hint);
    const anim::TwoBoneSolution solution = anim::solve_two_bone_ik(chain, target, hint);
    // The upper bone turns first: lower_delta is measured after that turn has carried the lower
    // bone along, so the lower rotation must be read afterwards.
    upper->transform().set_rotation(solution.upper_delta * upper->transform().rotation());
    lower->transform().set_rotation(solution.lower_delta * lower->transform().rotation());
  }
  if (goal.rotation_set && goal.rotation_weight > 0.0f) {
    Transform& t = end->transform();
    // Applied last, because bending the limb also turns the end bone; the blend starts from that
    // turned rotation.
    t.set_rotation(math::slerp(t.rotation(), goal.rotation, goal.rotation_weight));
  }
}

void register_anim_components() { registry().add<Animator>("Animator"); }

}  // namespace rr
