#pragma once
// GizmoObject: a marker for scene authors (a viewpoint, a spawn point). A scene editor draws, in
// `GColor`, a ray of half length along the object's forward axis and a cube of size `GSize` at the
// object. The game itself does nothing with it.

#include "platform/core/component.h"

namespace rr {

class GizmoObject : public Component {
 public:
  Color GColor{1, 1, 1, 1};
  float GSize = 1.0f;

  void fields(FieldVisitor& v) override;
};

}  // namespace rr
