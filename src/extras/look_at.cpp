/*
 * Turns the object to face its target once a frame, leaving the rotation alone when there is no
 * usable direction.
 */
#include "extras/look_at.h"

#include "platform/core/object.h"

namespace rr {

void LookAt::fields(FieldVisitor& v) {
  v("target", target);
  v("verticalOnly", verticalOnly);
}

void LookAt::on_after_frame() {
  SceneObject* aim = target.get();
  if (!aim) return;  // no target (yet): nothing to face
  Vec3 direction = aim->transform().position() - transform().position();
  if (verticalOnly) direction.y = 0.0f;
  // Normalizing a near-zero vector would divide by almost zero.
  if (glm::length(direction) < 1e-5f) return;
  transform().set_rotation(math::look_rotation(glm::normalize(direction), Vec3(0, 1, 0)));
}

}  // namespace rr
