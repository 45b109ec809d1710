/*
 * Turns pointer events on a UI panel into two deflection vectors and, once a frame, applies them
 * to a walking character and its camera. on_create resolves the pads, knobs, camera and controller
 * that the later methods rely on. A press claims a pad for its pointer, moves the pad there and
 * stores its pivot; drags are measured from that pivot, and a release frees the pad. The pointer
 * handlers only record state, and on_frame does the moving and turning.
 */
#include "extras/mobile_control.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/present/ui/ui_system.h"

namespace rr {
namespace {

// A widget's size in reference pixels: its size delta for point anchors (valid before the first
// layout), the laid-out size otherwise.
Vec2 widget_size(const UiWidget& widget) {
  if (widget.anchorMin == widget.anchorMax) return widget.sizeDelta;
  return widget.rect_size();
}

Vec2 scale_xy(const SceneObject& object) {
  Vec3 s = object.transform().local_scale();
  return {s.x, s.y};
}

Ref<UiImage> image_of(SceneObject& object, const char* what) {
  auto* image = object.get_component<UiImage>();
  if (!image) throw SceneError(object.path() + " has no UiImage (" + what + ")");
  return image;
}

Ref<UiImage> knob_of(SceneObject& pad) {
  SceneObject* knob = pad.child(0);
  if (!knob) throw SceneError(pad.path() + " has no child knob image");
  return image_of(*knob, "the knob");
}

}  // namespace

void MobileControl::fields(FieldVisitor& v) {
  v("player", player);
  v("speed", speed);
  v("pitchLimit", pitchLimit);
}

UiSystem& MobileControl::ui() const {
  UiSystem* system = engine().system<UiSystem>();
  if (!system) throw SceneError("MobileControl " + object().path() + ": no UI system");
  return *system;
}

// Rounded down, so a 1281 pixel wide screen splits at 640; x = 640 itself still counts as the move
// side.
float MobileControl::half_screen_width() const { return std::floor(ui().screen_size().x / 2.0f); }

void MobileControl::on_create() {
  // This sets the clock of the whole engine, not just of this component.
  engine().clock().target_frame_rate = 60;
  SceneObject* move_pad = object().find_child("AnalogLeft");
  SceneObject* look_pad = object().find_child("LookDirection");
  if (!move_pad || !look_pad)
    throw SceneError("MobileControl " + object().path() + ": needs children \"AnalogLeft\" and \"LookDirection\"");
  SceneObject& walker = player.checked();
  SceneObject* camera = walker.find_child("Camera");
  if (!camera) throw SceneError("MobileControl " + object().path() + ": player " + walker.path() + " has no child \"Camera\"");
  analogLeft = move_pad;
  lookDirection = look_pad;
  camLook = camera;
  auto* panel = get_component<UiWidget>();
  if (!panel) throw SceneError("MobileControl " + object().path() + ": not on a UI panel");
  rectTransform = panel;
  imgAnalog = image_of(*move_pad, "the move pad");
  imgLook = image_of(*look_pad, "the look pad");
  joystickImgAnalog = knob_of(*move_pad);
  joystickImgLook = knob_of(*look_pad);
  auto* controller = walker.get_component<CharacterController>();
  if (!controller) throw SceneError("MobileControl " + object().path() + ": player " + walker.path() + " has no CharacterController");
  charController = controller;
  // With the look vector still zero, this base makes the first frames keep the authored yaw, and
  // the authored pitch if it is within the limit.
  xyBase = {camera->transform().local_euler_angles().x, walker.transform().local_euler_angles().y};
}

void MobileControl::on_pointer_down(const PointerEvent& event) {
  const float half = half_screen_width();
  const Side side = event.position.x > half ? kLook : kMove;
  if (side == kLook ? toqueLook : toqueAnalogic) return;  // that pad already has its finger

  UiWidget& panel = *rectTransform;
  Vec2 local;
  // Returning before any flag is set leaves the pad free for the next press.
  if (!panel.screen_to_local(event.position, local)) return;
  // The point in screen pixels from the panel's top left corner (y down).
  const Vec2 panel_size = widget_size(panel);
  // Adding pivot times size moves the origin from the panel's pivot to its top left corner; the
  // scales then turn reference pixels into screen pixels.
  const Vec2 p = (local + panel.pivot * panel_size) * scale_xy(panel.object()) * ui().scale();

  // The side is decided again from the panel's own point, which can differ from the raw screen
  // position, so the ownership test is repeated for the final side.
  const Side owner = p.x > half ? kLook : kMove;
  UiImage& pad = owner == kLook ? *imgLook : *imgAnalog;
  if (owner == kLook) {
    if (toqueLook) return;
    toqueLook = true;
    // The base is taken from the view as it stands now, so the new gesture continues from where
    // the last one left it.
    xyBase = {camLook->transform().local_euler_angles().x, player->transform().local_euler_angles().y};
  } else {
    if (toqueAnalogic) return;
    toqueAnalogic = true;
  }
  // The pad jumps under the finger: its pivot goes to p, relative to its anchor in the panel.
  const Vec2 reference_point = p / (scale_xy(panel.object()) * ui().scale());
  // With both anchors at one point, anchoredPosition is a plain offset from that point.
  pad.anchorMax = pad.anchorMin;
  pad.anchoredPosition = reference_point - panel_size * pad.anchorMin;
  pads_[owner].pointer = event.pointer_id;
  pads_[owner].pivot_screen = panel.screen_quad().rect.min + p;
  // Must come after pivot_screen is stored. The finger sits on the pivot, so this resets the
  // deflection to zero; a look deflection held over from the last gesture would otherwise be added
  // again on top of the new xyBase.
  drag(owner, event.position);
}

void MobileControl::on_drag(const PointerEvent& event) {
  for (Side side : {kMove, kLook}) {
    // A free pad holds an empty optional, which equals no pointer id, so it ignores the drag.
    if (pads_[side].pointer == event.pointer_id) drag(side, event.position);
  }
}

// Converts a screen point into a deflection and places the knob. The halves added and subtracted
// below cancel out, leaving v = 2 * l / size: on a pad 200 wide, a finger 50 right of the pivot
// gives x = -0.25 and v.x = 0.5, and the knob moves 0.5 * 200 / 3, about 33.
void MobileControl::drag(Side side, Vec2 screen_point) {
  UiImage& pad = side == kLook ? *imgLook : *imgAnalog;
  UiImage& knob = side == kLook ? *joystickImgLook : *joystickImgAnalog;
  const Vec2 size = widget_size(pad);
  if (size.x <= 0.0f || size.y <= 0.0f) return;
  // The point from the pad's pivot in its own reference pixels, y up.
  const Vec2 pad_scale = scale_xy(pad.object()) * ui().scale();
  if (pad_scale.x == 0.0f || pad_scale.y == 0.0f) return;
  const Vec2 from_pivot = (screen_point - pads_[side].pivot_screen) / pad_scale;
  const Vec2 l{from_pivot.x, -from_pivot.y};
  const float x = (l.x - 0.5f * size.x) / size.x;
  const float y = (l.y + 0.5f * size.y) / size.y;
  Vec3 v{2.0f * x + 1.0f, 0.0f, 2.0f * y - 1.0f};
  // Limits the deflection to a circle: a corner at (1, 1) becomes about (0.71, 0.71), so diagonals
  // are no faster.
  if (glm::length(v) > 1.0f) v = glm::normalize(v);
  (side == kLook ? inputVectorLook : inputVectorAnalogic) = v;
  knob.anchoredPosition = {v.x * size.x / 3.0f, -v.z * size.y / 3.0f};  // y down on screen
}

void MobileControl::on_pointer_up(const PointerEvent& event) {
  if (pads_[kLook].pointer == event.pointer_id) {
    pads_[kLook].pointer.reset();
    toqueLook = false;  // the look vector and knob stay: the view holds
  }
  if (pads_[kMove].pointer == event.pointer_id) {
    pads_[kMove].pointer.reset();
    // on_frame reads this vector every frame, so the character would keep walking if it were not
    // cleared.
    inputVectorAnalogic = Vec3(0);
    toqueAnalogic = false;
    joystickImgAnalog->anchoredPosition = {0, 0};
  }
}

void MobileControl::on_frame() {
  SceneObject& walker = player.checked();
  Transform& camera = camLook->transform();
  // An angle of 350 counts as -10 here; unsigned, it would be clamped to the wrong limit.
  const float start_pitch = math::delta_angle(0.0f, xyBase.x);  // signed, from level
  // Pushing up lowers the pitch: from -10, a full push gives -70, and another full gesture from
  // there stops at -80 with the default limit.
  const float pitch = math::clamp(start_pitch - 60.0f * inputVectorLook.z, -pitchLimit, pitchLimit);
  camera.set_local_rotation(math::euler(pitch, 0, 0));
  // The turn comes before the motion is computed, so forward and right already follow this frame's
  // yaw.
  walker.transform().set_rotation(math::euler(0, xyBase.y + 180.0f * inputVectorLook.x, 0));

  Vec3 motion = walker.transform().forward() * inputVectorAnalogic.z + walker.transform().right() * inputVectorAnalogic.x;
  if (glm::length(motion) > 1.0f) motion = glm::normalize(motion);
  const float pace = engine().input().key_held(Key::LeftShift) ? 2.0f * speed : speed;
  charController->SimpleMove(motion * pace);
}

}  // namespace rr
