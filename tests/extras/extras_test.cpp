// The small decoration components and their math: look-at, billboard, mouse-look, inside-out
// flip, the mirror matrix and material animation.

#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "extras/billboard.h"
#include "extras/inside_out_flip.h"
#include "extras/look_at.h"
#include "extras/material_animation.h"
#include "extras/mirror_math.h"
#include "extras/mouse_look.h"
#include "extras/planar_mirror.h"
#include "extras/register_extras_components.h"
#include "platform/core/engine.h"
#include "platform/present/render/render_components.h"

namespace rr {
namespace {

// Runs the decoration components in a small engine, one fixed step at a time, and checks their
// transforms, meshes and materials after the step. The usual order is to build the objects, set
// positions or input, run a frame and then compare, since the components act during the frame. The
// mirror matrix, the mirror view, the mesh flip and the animation phase are also called directly,
// without an engine, against values worked out by hand. The step is 0.02 s, so 25 frames make half
// a second.
constexpr float kFrame = 0.02f;

// Compares where the object points with the direction from it to the point; 0 means the point lies
// straight along its forward axis.
float facing_error_degrees(const Transform& t, const Vec3& point) {
  return math::angle(t.forward(), point - t.position());
}

TEST(LookAt, TurnsTowardItsTargetEveryFrame) {
  struct Case {
    Vec3 target;
    bool vertical_only;
    Vec3 forward;  // expected
    const char* why;
  };
  // The third and fourth rows share a target and differ only in the flag, which shows what it
  // changes. In the last row, dropping the height turns (-3, -4, 0) into (-3, 0, 0), whose
  // direction is (-1, 0, 0).
  const Case cases[] = {
      {{0, 0, 5}, false, {0, 0, 1}, "straight ahead"},
      {{5, 0, 0}, false, {1, 0, 0}, "to the right"},
      {{0, 5, 5}, false, glm::normalize(Vec3(0, 1, 1)), "up and ahead: it tilts"},
      {{0, 5, 5}, true, {0, 0, 1}, "vertical only: it swivels but stays upright"},
      {{-3, -4, 0}, true, {-1, 0, 0}, "vertical only, target below and left"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // A new engine for each row, so that no rotation or object carries over from the row before.
    Engine engine;
    register_extras_components();
    SceneObject& target = engine.create_object("Target");
    SceneObject& sign = engine.create_object("Sign");
    sign.add_component<LookAt>().target = target;
    sign.get_component<LookAt>()->verticalOnly = c.vertical_only;
    target.transform().set_position(c.target);
    engine.run_frame(kFrame);
    EXPECT_LT(math::angle(sign.transform().forward(), c.forward), 0.05f);
    // The forward direction alone would also match an object rolled onto its head, so the up axis
    // is checked separately.
    EXPECT_GT(sign.transform().up().y, 0.0f) << "never upside down";
  }
}

// With both objects at the same place the offset is zero and has no direction. Normalising it
// would give NaN, so the component has to leave the rotation alone; the tilted start of 10 and 70
// degrees makes a reset to identity visible too.
TEST(LookAt, ATargetOnTheObjectKeepsItsRotation) {
  Engine engine;
  SceneObject& sign = engine.create_object("Sign");
  sign.transform().set_position({1, 2, 3});
  sign.transform().set_rotation(math::euler(10, 70, 0));
  SceneObject& target = engine.create_object("Target");
  target.transform().set_position({1, 2, 3});
  sign.add_component<LookAt>().target = target;
  engine.run_frame(kFrame);
  EXPECT_LT(math::angle(sign.transform().rotation(), math::euler(10, 70, 0)), 1e-3f);
  // Vertical only with the target straight overhead: no horizontal direction, no turn.
  target.transform().set_position({1, 9, 3});
  // The offset is now (0, 7, 0), which becomes zero once the height is dropped.
  sign.get_component<LookAt>()->verticalOnly = true;
  engine.run_frame(kFrame);
  EXPECT_LT(math::angle(sign.transform().rotation(), math::euler(10, 70, 0)), 1e-3f);
}

TEST(Billboard, FacesTheMainCameraOrTheGivenOne) {
  Engine engine;
  register_render_components();
  SceneObject& camera = engine.create_object("Main Camera");
  // The billboard's own camera field is left unset at first, so this tag and the Camera component
  // are what identify the viewer to face.
  camera.tag = "MainCamera";
  camera.add_component<Camera>();
  camera.transform().set_position({4, 6, -8});
  camera.transform().look_at({0, 0, 0});
  SceneObject& sprite = engine.create_object("Smoke");
  sprite.transform().set_position({0, 1, 0});
  auto& billboard = sprite.add_component<Billboard>();
  engine.run_frame(kFrame);
  EXPECT_LT(facing_error_degrees(sprite.transform(), camera.transform().position()), 0.05f);

  // The sprite has to follow within the same frame; a direction kept from the frame before would
  // miss the new position by far.
  camera.transform().set_position({-10, 1, 3});  // the camera moved during the frame
  engine.run_frame(kFrame);
  EXPECT_LT(facing_error_degrees(sprite.transform(), camera.transform().position()), 0.05f);

  billboard.lockVertical = true;
  // Seen from the sprite at (0, 1, 0) the camera is at (0, 19, -5). Without the height that leaves
  // (0, 0, -5), hence the expected forward of (0, 0, -1), although the camera is almost overhead.
  camera.transform().set_position({0, 20, -5});
  engine.run_frame(kFrame);
  EXPECT_LT(math::angle(sprite.transform().forward(), Vec3(0, 0, -1)), 0.05f) << "turns about the vertical only";
  EXPECT_NEAR(sprite.transform().up().y, 1.0f, 1e-4f);

  SceneObject& other = engine.create_object("Other");
  other.transform().set_position({7, 1, 0});
  // An explicit camera takes precedence over the main one, which still stands at (0, 20, -5). The
  // object has no Camera component: its transform is enough.
  billboard.camera = other;
  billboard.lockVertical = false;
  engine.run_frame(kFrame);
  EXPECT_LT(facing_error_degrees(sprite.transform(), other.transform().position()), 0.05f);
}

TEST(MouseLook, TurnsOnlyWhileTheRightButtonIsHeldAndClampsThePitch) {
  Engine engine;
  SceneObject& camera = engine.create_object("FreeCamera");
  auto& look = camera.add_component<MouseLook>();
  // At 0.5 degrees a pixel, the moves below turn into round angles.
  look.sensitivity = 0.5f;
  look.moveSpeed = 0.0f;
  InputState& input = engine.input();
  input.set_mouse_position({500, 300});
  engine.run_frame(kFrame);
  input.set_mouse_position({600, 300});  // 100 px right, no button
  engine.run_frame(kFrame);
  EXPECT_LT(math::angle(camera.transform().rotation(), Quat(1, 0, 0, 0)), 1e-3f);

  input.set_mouse_button(1, true);
  // A frame with the button down and the mouse still. The 100 pixels moved before the press must
  // not count: otherwise the yaw below would be 100 instead of 50.
  engine.run_frame(kFrame);
  input.set_mouse_position({700, 300});  // 100 px right: 50 degrees of yaw
  engine.run_frame(kFrame);
  EXPECT_NEAR(look.yaw, 50.0f, 1e-3f);
  input.set_mouse_position({700, 340});  // up 40 px: looks up 20 degrees
  engine.run_frame(kFrame);
  // Mouse y grows upwards here and a negative pitch looks up: 40 pixels at 0.5 give -20.
  EXPECT_NEAR(look.pitch, -20.0f, 1e-3f);
  EXPECT_GT(camera.transform().forward().y, 0.0f);
  // 660 pixels more would take the pitch to -20 - 330 = -350, far past the limit of -85.
  input.set_mouse_position({700, 1000});  // far up: clamped
  engine.run_frame(kFrame);
  EXPECT_NEAR(look.pitch, -85.0f, 1e-3f);
  EXPECT_GT(camera.transform().up().y, 0.0f) << "never over the top";
}

TEST(InsideOutFlip, ReversesWindingAndNormalsAndTwiceRestores) {
  const render::MeshData box = render::make_box();
  render::MeshData flipped = box;
  flip_inside_out(flipped);
  ASSERT_EQ(flipped.indices.size(), box.indices.size());
  // Walks the index list a triangle at a time. The cross product of two edges gives the side the
  // winding faces, which must agree with the stored normal for lighting and culling to match.
  for (size_t i = 0; i < box.indices.size(); i += 3) {
    const auto& p = flipped.positions;
    const Vec3 face = glm::cross(p[flipped.indices[i + 1]] - p[flipped.indices[i]],
                                 p[flipped.indices[i + 2]] - p[flipped.indices[i]]);
    // Front faces now point into the box, along the flipped normal.
    EXPECT_GT(glm::dot(face, flipped.normals[flipped.indices[i]]), 0.0f);
    // The same face against the untouched normals: the opposite sign proves that the winding was
    // reversed and not just the normals.
    EXPECT_LT(glm::dot(face, box.normals[box.indices[i]]), 0.0f);
  }
  flip_inside_out(flipped);
  // The comparisons are exact, without a tolerance, as swapping indices and negating floats twice
  // lose nothing.
  EXPECT_EQ(flipped.indices, box.indices);
  EXPECT_EQ(flipped.normals, box.normals);
  EXPECT_EQ(flipped.positions, box.positions);
}

TEST(InsideOutFlip, GivesItsObjectAFlippedCopyAndLeavesTheSharedMesh) {
  Engine engine;
  register_render_components();
  add_builtin_render_assets(engine);
  SceneObject& dome = engine.create_object("SkyDome");
  auto& renderer = dome.add_component<MeshRenderer>();
  renderer.mesh = AssetRef<MeshAsset>(engine.assets().find_as<MeshAsset>("Sphere"));
  renderer.material = AssetRef<MaterialAsset>(engine.assets().find_as<MaterialAsset>("Default"));
  // A full copy of the mesh data, taken before the flip. A reference would follow any change to
  // the shared mesh and hide it from the checks below.
  const render::MeshData original = renderer.mesh->data;
  dome.add_component<InsideOutFlip>();
  engine.run_frame(kFrame);
  EXPECT_EQ(renderer.mesh->name, "Sphere (inside out)");
  EXPECT_EQ(renderer.mesh->data.normals[0], -original.normals[0]);
  // Looks the sphere up by name again: other objects that use it must still get the original
  // winding, while this renderer now holds a renamed copy.
  EXPECT_EQ(engine.assets().find_as<MeshAsset>("Sphere")->data.indices, original.indices);
}

TEST(MirrorMatrix, ReflectsPointsAboutThePlane) {
  struct Case {
    Vec3 plane_point;
    Vec3 normal;
    Vec3 point;
    Vec3 reflected;
    const char* why;
  };
  // A point moves by twice its distance to the plane, along the unit normal. In the first row z =
  // 3 lies 2 m before the plane at z = 5 and lands at 7. In the slanted row the distance is the
  // square root of 2, so (1, 1, 0) shifts by (-2, -2, 0). A zero normal has no direction and must
  // not cause a division by zero.
  const Case cases[] = {
      {{0, 0, 5}, {0, 0, -1}, {1, 2, 3}, {1, 2, 7}, "a wall 5 m ahead: 2 m in front, 2 m behind"},
      {{0, 0, 5}, {0, 0, -3}, {1, 2, 3}, {1, 2, 7}, "the normal's length does not matter"},
      {{0, 0, 0}, {0, 1, 0}, {3, -2, 1}, {3, 2, 1}, "the floor: below goes above"},
      {{2, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 0, 0}, "a point on the plane stays"},
      {{0, 0, 0}, {1, 1, 0}, {1, 1, 0}, {-1, -1, 0}, "along a slanted normal"},
      {{0, 0, 0}, {0, 0, 0}, {1, 2, 3}, {1, 2, 3}, "no normal: identity"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const Mat4 m = mirror_matrix(c.plane_point, c.normal);
    // The w of 1 makes the translation part of the matrix count; without it, planes away from the
    // origin would reflect wrongly.
    const Vec3 r = Vec3(m * Vec4(c.point, 1.0f));
    EXPECT_LT(glm::length(r - c.reflected), 1e-5f);
    const Vec3 back = Vec3(m * Vec4(r, 1.0f));
    EXPECT_LT(glm::length(back - c.point), 1e-5f) << "reflecting twice gives the point back";
  }
  // Left and right swap: the mirror turns a right-handed frame into a left-handed one.
  EXPECT_NEAR(glm::determinant(glm::mat3(mirror_matrix({0, 0, 5}, {0, 0, -1}))), -1.0f, 1e-5f);
}

// Where the mirror camera puts a world point in its texture: u from the left, v from the top.
Vec2 texture_point(const MirrorView& view, const Vec2& mirror_size, const Vec3& point) {
  // The inverse rotation brings the point into the camera's own axes, where z is the depth along
  // its view.
  const Vec3 q = glm::inverse(view.rotation) * (point - view.position);
  // Half the height the camera sees at a depth of 1, so dividing by it puts the top and bottom
  // edges at 1 and -1.
  const float tan_y = std::tan(math::radians(view.vertical_fov) * 0.5f);
  // The viewport's z and w are its width and height as fractions of the texture; multiplied by the
  // mirror's size in metres they give the true width to height ratio of the view.
  const float aspect = (view.viewport.z * mirror_size.x) / (view.viewport.w * mirror_size.y);
  const float ndc_x = q.x / (q.z * tan_y * aspect), ndc_y = q.y / (q.z * tan_y);
  // Maps -1..1 to 0..1 and then into the viewport, which need not start at the texture's corner or
  // fill it. The y term is subtracted because v counts down from the top.
  return {view.viewport.x + view.viewport.z * (ndc_x + 1) * 0.5f, view.viewport.y + view.viewport.w * (1 - ndc_y) * 0.5f};
}

TEST(PlanarMirror, ShowsWhatTheViewerSeesInTheMirrorAndNothingBehindIt) {
  // A 4 x 2 m wall mirror 6 m ahead, facing back toward the room (-z), its centre 1.5 m up.
  const Vec2 size{4, 2};
  // The half turn about the vertical makes the mirror's forward axis point to -z, into the room,
  // which agrees with the normal given to mirror_matrix on the next line.
  const Mat4 mirror = glm::translate(Mat4(1.0f), Vec3(0, 1.5f, 6)) * glm::mat4_cast(math::euler(0, 180, 0));
  const Mat4 reflect = mirror_matrix({0, 1.5f, 6}, {0, 0, -1});
  struct Case {
    Vec3 eye;
    const char* why;
  };
  const Case cases[] = {
      {{0, 1.5f, 2}, "square in front"},
      {{1.5f, 1.7f, 3}, "off to one side: a skewed view"},
      {{-3, 0.5f, 5}, "close and oblique"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const MirrorView view = mirror_view(mirror, size, c.eye);
    ASSERT_TRUE(view.visible);
    EXPECT_LT(glm::length(view.position - Vec3(reflect * Vec4(c.eye, 1))), 1e-4f) << "the eye reflected";
    // For the eye at z = 2 the reflected eye is at z = 10, 4 m behind the glass, and the expected
    // near plane is 4.005. Whatever lies between that eye and the mirror is cut away; otherwise it
    // would cover the reflection.
    EXPECT_NEAR(view.near_plane, 6.0f - c.eye.z + 0.005f, 1e-3f) << "the near plane lies on the mirror";
    // Any point of the room lands in the texture where the viewer sees its mirror image cross
    // the mirror, i.e. where the line from the eye to the reflected point meets the plane.
    for (const Vec3 point : {Vec3(0.5f, 1, 1), Vec3(-1, 2, 3), Vec3(1.2f, 0.8f, 4.5f)}) {
      const Vec3 image = Vec3(reflect * Vec4(point, 1));
      // The fraction of the way from the eye to the image at which the line meets the plane z = 6.
      // With the eye at z = 2 and the point at z = 1, the image is at z = 11 and t = 4 / 9.
      const float t = (6.0f - c.eye.z) / (image.z - c.eye.z);
      const Vec3 crossing = c.eye + (image - c.eye) * t;
      const Vec3 local = Vec3(glm::inverse(mirror) * Vec4(crossing, 1));
      // The mirror's local origin is its centre, so half is added to count from an edge, and y is
      // turned round to count from the top. The first eye and point cross at local (-0.222,
      // -0.222), which gives about (0.444, 0.611).
      const Vec2 expected{local.x / size.x + 0.5f, 0.5f - local.y / size.y};
      EXPECT_LT(glm::length(texture_point(view, size, point) - expected), 1e-3f);
    }
  }
  // From behind the mirror, or in its plane, there is nothing to draw.
  EXPECT_FALSE(mirror_view(mirror, size, {0, 1.5f, 8}).visible);
  // Two metres behind the glass, then exactly in its plane, where the distance to it is zero and
  // no view can be built.
  EXPECT_FALSE(mirror_view(mirror, size, {0, 1.5f, 6}).visible);
}

TEST(MaterialAnimation, PhaseByWrapMode) {
  struct Case {
    AnimationWrap wrap;
    float seconds;
    float phase;
    const char* why;
  };
  // With a duration of 2 s, 2.5 s is 1.25 lengths: looping keeps 0.25 of it. For ping-pong, 3 s is
  // 1.5 lengths, half of the way back, and 4 s completes the return. Playing once stops at 1
  // however long it runs.
  const Case cases[] = {
      {AnimationWrap::once, 0.5f, 0.25f, "a quarter of the way"},
      {AnimationWrap::once, 3.0f, 1.0f, "once: holds the end"},
      {AnimationWrap::loop, 2.5f, 0.25f, "loop: starts over"},
      {AnimationWrap::pingPong, 3.0f, 0.5f, "ping-pong: on the way back"},
      {AnimationWrap::pingPong, 4.0f, 0.0f, "ping-pong: back at the start"},
  };
  MaterialAnimation a;
  a.duration = 2.0f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    a.wrap = c.wrap;
    EXPECT_NEAR(a.phase_at(c.seconds), c.phase, 1e-5f);
  }
}

TEST(MaterialAnimation, AnimatesAnOwnCopyInScaledTime) {
  Engine engine;
  register_render_components();
  add_builtin_render_assets(engine);
  auto shared = engine.assets().find_as<MaterialAsset>("Default");
  // Copies the values, so the later comparison does not read the shared material against itself.
  const render::Material before = shared->material;
  SceneObject& beacon = engine.create_object("Beacon");
  auto& renderer = beacon.add_component<MeshRenderer>();
  renderer.mesh = AssetRef<MeshAsset>(engine.assets().find_as<MeshAsset>("Cube"));
  renderer.material = AssetRef<MaterialAsset>(shared);
  auto& anim = beacon.add_component<MaterialAnimation>();
  anim.duration = 1.0f;
  // Playing once for 1 s makes the frames below stop half way: alpha at 0.5 and emission at (1,
  // 0.5, 0).
  anim.wrap = AnimationWrap::once;
  anim.animateAlpha = true;
  anim.animateEmission = true;
  anim.emissionFrom = {0, 0, 0};
  anim.emissionTo = {2, 1, 0};
  for (int i = 0; i < 25; ++i) engine.run_frame(kFrame);  // 0.5 s
  EXPECT_NEAR(renderer.material->material.color.a, 0.5f, 1e-3f);
  EXPECT_NEAR(renderer.material->material.emissive.x, 1.0f, 1e-3f);
  EXPECT_EQ(shared->material.color.a, before.color.a) << "the shared material is untouched";
  // Another 25 frames would complete the animation if the clock still ran. That alpha stays at 0.5
  // shows that the component counts scaled time and not frames.
  engine.clock().pause_for_page();
  for (int i = 0; i < 25; ++i) engine.run_frame(kFrame);
  EXPECT_NEAR(renderer.material->material.color.a, 0.5f, 1e-3f) << "a pause holds it";
}

TEST(MaterialAnimation, OwnCopiesAreRecycledWhenTheirObjectsGo) {
  Engine engine;
  register_render_components();
  add_builtin_render_assets(engine);
  auto shared = engine.assets().find_as<MaterialAsset>("Default");
  auto make = [&](const char* name) -> SceneObject& {
    SceneObject& puff = engine.create_object(name);
    // The object is put together while inactive, so the animation finds the renderer with its
    // material already set when it is switched on. The copy is there as soon as make returns: the
    // checks read it without running a frame.
    puff.set_active(false);
    auto& renderer = puff.add_component<MeshRenderer>();
    renderer.mesh = AssetRef<MeshAsset>(engine.assets().find_as<MeshAsset>("Cube"));
    renderer.material = AssetRef<MaterialAsset>(shared);
    puff.add_component<MaterialAnimation>().animateAlpha = true;
    puff.set_active(true);
    return puff;
  };
  SceneObject& first = make("First");
  // This address is kept only to compare identity. It is never dereferenced, so it does no harm
  // that the first object goes away.
  const MaterialAsset* first_copy = first.get_component<MeshRenderer>()->material.get();
  ASSERT_NE(first_copy, shared.get());
  engine.destroy(first);
  // The frame lets the destruction go through before the second object asks for a material;
  // without it, the first copy could still be in use.
  engine.run_frame(kFrame);
  SceneObject& second = make("Second");
  EXPECT_EQ(second.get_component<MeshRenderer>()->material.get(), first_copy)
      << "an effect copy that went leaves its material to the next: no renderer material per copy";

  // Only the animation goes: the object draws with the shared material again.
  engine.destroy(*second.get_component<MaterialAnimation>());
  engine.run_frame(kFrame);
  EXPECT_EQ(second.get_component<MeshRenderer>()->material.get(), shared.get());
}

}  // namespace
}  // namespace rr
