/*
 * Flies and turns an object by mouse and keys while the right button is held. The yaw and pitch
 * fields are the source of the rotation: they are read from the transform once at creation, then
 * changed by mouse motion and written back, so a turn made elsewhere is overwritten at the next
 * held frame.
 */
#include "extras/mouse_look.h"

#include "platform/core/engine.h"
#include "platform/present/render/render_components.h"

namespace rr {

void MouseLook::fields(FieldVisitor& v) {
  v("sensitivity", sensitivity);
  v("minPitch", minPitch);
  v("maxPitch", maxPitch);
  v("moveSpeed", moveSpeed);
}

void MouseLook::operations(OperationTable<MouseLook>& ops) { ops.add("Toggle", &MouseLook::Toggle); }

void MouseLook::Toggle() {
  const bool on = !enabled();
  set_enabled(on);
  if (auto* camera = get_component<Camera>()) camera->set_enabled(on);
}

void MouseLook::on_create() {
  const Vec3 angles = transform().euler_angles();
  yaw = angles.y;
  // Makes the angle signed before clamping, so that 350 degrees counts as -10 and not as far
  // beyond maxPitch.
  pitch = math::clamp(math::delta_angle(0.0f, angles.x), minPitch, maxPitch);
}

void MouseLook::on_frame() {
  const InputState& input = engine().input();
  if (!input.mouse_button_held(1)) return;
  // Mouse positions grow upward, so moving the mouse up looks up (a smaller pitch).
  const Vec2 motion = input.mouse_delta();
  // Yaw wraps where pitch stops: 350 degrees plus 100 pixels at 0.2 is 370, stored as 10.
  yaw = math::repeat(yaw + motion.x * sensitivity, 360.0f);
  pitch = math::clamp(pitch - motion.y * sensitivity, minPitch, maxPitch);
  transform().set_rotation(math::euler(pitch, yaw, 0.0f));

  if (moveSpeed <= 0.0f) return;
  Vec3 move{0};
  if (input.key_held(Key::W)) move.z += 1;
  if (input.key_held(Key::S)) move.z -= 1;
  if (input.key_held(Key::D)) move.x += 1;
  if (input.key_held(Key::A)) move.x -= 1;
  if (input.key_held(Key::E)) move.y += 1;
  if (input.key_held(Key::Q)) move.y -= 1;
  // Opposite keys cancel to zero, and a zero vector cannot be normalized below.
  if (move == Vec3(0)) return;
  const float pace = input.key_held(Key::LeftShift) ? 2.0f * moveSpeed : moveSpeed;
  transform().translate(glm::normalize(move) * pace * engine().clock().unscaled_delta_time());
}

}  // namespace rr
