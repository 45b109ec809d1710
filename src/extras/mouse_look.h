#pragma once
// MouseLook: a free camera for the desktop. While the right mouse button is held, mouse motion
// turns it (yaw about the world vertical, pitch about its own right axis, clamped to
// [minPitch, maxPitch] degrees so it never flips over) and W/A/S/D with Q/E fly it along its own
// axes at `moveSpeed` m/s (Left Shift doubles it). Released, it keeps still, so the same mouse can
// work the UI. Unscaled time: it flies on while the game is paused.
//
// "Toggle" switches the free camera on and off: this component and a Camera on its object
// together (a showroom button that leaves the walker's view for a free look around).

#include "platform/core/component.h"

namespace rr {

class MouseLook : public Component {
 public:
  float sensitivity = 0.2f;  // degrees per pixel of mouse motion
  float minPitch = -85.0f;
  float maxPitch = 85.0f;
  float moveSpeed = 10.0f;  // 0: look only

  float yaw = 0.0f;    // run time, degrees
  float pitch = 0.0f;  // run time, degrees, positive looks down

  void fields(FieldVisitor& v) override;
  static void operations(OperationTable<MouseLook>& ops);
  void on_create() override;
  void on_frame() override;
  void Toggle();
};

}  // namespace rr
