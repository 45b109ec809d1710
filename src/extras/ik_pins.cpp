/*
 * Gives the animator a handler at creation that turns the set targets into limb goals. Targets and
 * `weight` are read each time the handler runs, so they may move or change during play.
 */
#include "extras/ik_pins.h"

#include "platform/core/object.h"

namespace rr {

void IkPins::fields(FieldVisitor& v) {
  v("animator", animator);
  v("leftHand", leftHand);
  v("rightHand", rightHand);
  v("leftFoot", leftFoot);
  v("rightFoot", rightFoot);
  v("weight", weight);
}

void IkPins::on_create() {
  if (!animator) animator = get_component<Animator>();
  Animator& figure = *animator;  // a missing animator is a scene error
  // The handler captures `this`, so it must not run once this component is gone.
  figure.set_ik_handler(*this, [this](Animator& a) { set_goals(a); });
}

void IkPins::set_goals(Animator& figure) const {
  const std::pair<AvatarIKGoal, const ObjectRef*> pins[] = {{AvatarIKGoal::LeftHand, &leftHand},
                                                            {AvatarIKGoal::RightHand, &rightHand},
                                                            {AvatarIKGoal::LeftFoot, &leftFoot},
                                                            {AvatarIKGoal::RightFoot, &rightFoot}};
  for (const auto& [goal, target] : pins) {
    SceneObject* at = target->get();
    // Skipped before the weights are written, so an unset target touches nothing of its limb.
    if (!at) continue;
    figure.SetIKPositionWeight(goal, weight);
    figure.SetIKRotationWeight(goal, weight);
    figure.SetIKPosition(goal, at->transform().position());
    figure.SetIKRotation(goal, at->transform().rotation());
  }
}

}  // namespace rr
