#pragma once
// PlanarMirror: a flat mirror of `size` metres in its object's local x-y plane, reflecting side
// toward its forward axis (+z). Each frame, after the other after-frame hooks (the viewer has
// moved by then), a camera of its own renders the scene into the mirror's render texture from
// the viewer's eye reflected about the mirror plane, and the mirror's surface shows that
// texture: left and right come out swapped, as in a real mirror.
//
// The reflected camera looks straight through the mirror (along its normal), so its near plane
// lies on the mirror plane and clips away everything behind the mirror, the mirror itself
// included: it never reflects itself. Its frustum is made to pass exactly through the mirror's
// edges by widening the view and shifting its viewport off the texture, which gives the skewed
// projection an off-centre viewer needs with the renderer's ordinary cameras. A viewer behind
// the mirror, or almost in its plane, sees no reflection drawn (the camera rests).
//
// The viewer is `viewer` when set, else the main camera. The texture has `resolution` pixels
// across and the mirror's aspect ratio, so the image is not stretched.

#include "platform/core/component.h"
#include "platform/present/render/render_components.h"
#include "platform/present/render/render_types.h"

namespace rr {

// The reflected camera for a viewer's eye, or none when the eye cannot see the mirror.
struct MirrorView {
  bool visible = false;
  Vec3 position{0};           // the eye reflected about the mirror plane
  Quat rotation{1, 0, 0, 0};  // the mirror's own: looking along its normal
  float vertical_fov = 60.0f; // degrees
  float near_plane = 0.3f;    // m: on the mirror plane
  Vec4 viewport{0, 0, 1, 1};  // x, y from the top, width, height as parts of the texture
};

// `mirror_to_world` places the mirror (its x-y plane, normal +z); `size` in metres.
MirrorView mirror_view(const Mat4& mirror_to_world, const Vec2& size, const Vec3& eye);

class PlanarMirror : public Component {
 public:
  Vec2 size{4.0f, 2.5f};  // m
  int resolution = 512;   // texture pixels across, at most 1024
  Color tint{0.92f, 0.95f, 1.0f, 1.0f};
  ObjectRef viewer;
  float farClipPlane = 300.0f;

  void fields(FieldVisitor& v) override;
  void on_create() override;
  void on_after_frame() override;

 private:
  Ref<Camera> camera_;
};

}  // namespace rr
