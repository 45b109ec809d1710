/*
 * The followers move after the frame step, so they copy the place their target has reached in that
 * frame instead of trailing it. The overlay has no link to them in code; it draws its assigned
 * texture in the UI pass.
 */
#include "play/mini_map.h"

#include "platform/core/engine.h"
#include "platform/present/ui/ui_system.h"

namespace rr {

void follow_from_above(Transform& follower, const Transform& target) {
  const Vec3 at = target.position();
  follower.set_position(Vec3(at.x, follower.position().y, at.z));
  const Vec3 own = follower.euler_angles();
  follower.set_euler_angles(Vec3(own.x, target.euler_angles().y, own.z));
}

void miniCameraScript::on_start() {
  // If no object with the tag is found, the target set in the scene stays.
  if (SceneObject* bus = engine().find_with_tag("Player")) MiniMapTarget = bus;
}

void miniCameraScript::on_after_frame() { follow_from_above(transform(), MiniMapTarget->transform()); }

void FollowCharacter::on_after_frame() { follow_from_above(transform(), MainTarget->transform()); }

void GUIManager1::fields(FieldVisitor& v) {
  v("MiniMapTexture", MiniMapTexture);
  v("MiniMapMaterial", MiniMapMaterial);
}

Vec4 GUIManager1::mini_map_rect(Vec2 screen) {
  // On 1920 by 1080 pixels this gives x 57.6, y 54, width 345.6 and height 302.4.
  return Vec4(0.03f * screen.x, 0.05f * screen.y, 0.18f * screen.x, 0.28f * screen.y);
}

void GUIManager1::on_ui() {
  UiSystem* ui = engine().system<UiSystem>();
  if (!ui) return;
  ui->draw_texture(MiniMapTexture.get(), MiniMapMaterial.get(), mini_map_rect(ui->screen_size()));
}

}  // namespace rr
