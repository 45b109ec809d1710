#pragma once
// MobileControl: the twin-pad walker. A full-screen UI panel takes pointer events: the left half
// is the move pad, the right half the look pad. Each pad jumps under the finger that presses it,
// and its knob follows the finger up to a third of the pad's size off centre; the deflection
// (x across, z up the pad, length at most 1) walks the character controller of `player` at
// `speed` m/s (twice that with Left Shift) and turns the view: up to 180 degrees of yaw of
// `player` and 60 degrees of pitch of its child "Camera" either way from where the look gesture
// began. The move pad springs back on release; the look pad keeps its deflection, so the view
// holds where it was left and the next look gesture starts from there.
//
// A pad belongs to the pointer that pressed it: another finger on a touched side, and any drag
// or release of a pointer that owns no pad, are ignored. The pitch is bounded to ±`pitchLimit`
// degrees across gestures, so repeated upward swipes cannot tip the view over.
//
// The panel needs children "AnalogLeft" and "LookDirection", each a UiImage whose first child is
// the knob's UiImage; `player` needs a CharacterController and a child "Camera". Screen tests are
// in screen pixels (top left origin); the panel's points are turned into screen pixels with the
// UI's scale, so both agree at any window size.

#include <optional>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/physics/character_controller.h"
#include "platform/present/ui/widgets.h"

namespace rr {

class UiSystem;

class MobileControl : public Component, public PointerHandler {
 public:
  // Scene settings.
  ObjectRef player;
  float speed = 10.0f;
  float pitchLimit = 80.0f;  // degrees either side of level

  // Run-time state.
  bool toqueAnalogic = false;
  bool toqueLook = false;
  ObjectRef analogLeft;
  ObjectRef lookDirection;
  ObjectRef camLook;
  Ref<UiImage> imgAnalog;
  Ref<UiImage> imgLook;
  Ref<UiImage> joystickImgAnalog;
  Ref<UiImage> joystickImgLook;
  Vec3 inputVectorAnalogic{0};
  Vec3 inputVectorLook{0};
  Ref<UiWidget> rectTransform;
  Vec2 xyBase{0};  // pitch of camLook, yaw of player at the start of the look gesture
  Ref<CharacterController> charController;

  void fields(FieldVisitor& v) override;
  void on_create() override;
  void on_frame() override;
  void on_pointer_down(const PointerEvent& event) override;
  void on_drag(const PointerEvent& event) override;
  void on_pointer_up(const PointerEvent& event) override;

 private:
  enum Side { kMove = 0, kLook = 1 };
  struct Pad {
    std::optional<int> pointer;  // the pointer that holds it
    Vec2 pivot_screen{0};        // where the pad's pivot was put at its press, screen pixels
  };
  UiSystem& ui() const;
  float half_screen_width() const;
  void drag(Side side, Vec2 screen_point);
  Pad pads_[2];
};

}  // namespace rr
