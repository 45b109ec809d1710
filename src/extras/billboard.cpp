/*
 * Turns an object towards a camera that is looked up afresh on each call, so a change of camera
 * needs no notice.
 */
#include "extras/billboard.h"

#include "platform/core/engine.h"
#include "platform/present/render/render_components.h"

namespace rr {

void Billboard::fields(FieldVisitor& v) {
  v("camera", camera);
  v("lockVertical", lockVertical);
}

void Billboard::on_after_frame() {
  const Transform* viewer = nullptr;
  if (SceneObject* chosen = camera.get()) {
    viewer = &chosen->transform();
  } else if (Camera* main = Camera::main(engine())) {
    viewer = &main->transform();
  }
  if (!viewer) return;
  Vec3 to_camera = viewer->position() - transform().position();
  Vec3 up = viewer->up();
  if (lockVertical) {
    to_camera.y = 0.0f;
    up = Vec3(0, 1, 0);
  }
  // A camera at the object's position, or straight above it with the vertical locked, leaves no
  // direction to normalize, so the last rotation stays.
  if (glm::length(to_camera) < 1e-5f) return;
  transform().set_rotation(math::look_rotation(glm::normalize(to_camera), up));
}

}  // namespace rr
