#pragma once
// IkPins: pins a figure's hands and feet to target objects through its animator's IK pass (a
// driver's hands on a wheel, feet on pedals, a visitor's hand on a rail). Each set target gives
// its limb a position and rotation goal with `weight`; a limb without a target follows the pose.

#include "platform/anim/animator.h"
#include "platform/core/component.h"

namespace rr {

class IkPins : public Component {
 public:
  Ref<Animator> animator;  // the figure's; this object's own when not set
  ObjectRef leftHand, rightHand, leftFoot, rightFoot;
  float weight = 1.0f;

  void fields(FieldVisitor& v) override;
  void on_create() override;

 private:
  void set_goals(Animator& figure) const;
};

}  // namespace rr
