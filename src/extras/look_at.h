#pragma once
// LookAt: turns its object so its forward axis (+z) points at `target` each frame, after every
// frame hook (so it sees where the target went this frame). With `verticalOnly` it turns about
// the world's vertical only (a sign that swivels, a turret), keeping upright. A target on the
// object itself (or straight above or below it, when vertical only) leaves the rotation as it is.

#include "platform/core/component.h"

namespace rr {

class LookAt : public Component {
 public:
  ObjectRef target;
  bool verticalOnly = false;

  void fields(FieldVisitor& v) override;
  void on_after_frame() override;
};

}  // namespace rr
