#pragma once
// Billboard: keeps its object facing the camera: its forward axis (+z) points at the camera each
// frame, after every frame hook (the camera has moved by then), with the camera's up as its up.
// With `lockVertical` it turns about the world vertical only (a tree sprite, a standing sign).
// The camera is `camera` when set, else the main camera; without one nothing turns.

#include "platform/core/component.h"

namespace rr {

class Billboard : public Component {
 public:
  ObjectRef camera;
  bool lockVertical = false;

  void fields(FieldVisitor& v) override;
  void on_after_frame() override;
};

}  // namespace rr
