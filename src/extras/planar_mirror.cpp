#include "extras/planar_mirror.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/present/render/render_components.h"

namespace rr {
namespace {

constexpr float kClosestEye = 0.05f;    // m from the plane: closer than this, no reflection
constexpr float kPlaneSlack = 0.005f;   // m past the plane, so the mirror's own surface is clipped
// Texture sizes the widened view may span: with textures of at most 1024 pixels this keeps the
// viewport within what GL drivers accept (8192); a grazing view beyond it is not drawn.
constexpr float kMaxViewportSpan = 8.0f;
constexpr int kMaxResolution = 1024;

// The mirror surface: a quad in the local x-y plane facing +z, the texture's left edge on -x.
render::MeshData mirror_quad(const Vec2& size) {
  render::MeshData mesh;
  const float hw = size.x * 0.5f, hh = size.y * 0.5f;
  mesh.positions = {{-hw, -hh, 0}, {hw, -hh, 0}, {hw, hh, 0}, {-hw, hh, 0}};
  mesh.normals.assign(4, glm::vec3(0, 0, 1));
  // The renderer stores a render texture bottom row first, so v runs up the surface.
  mesh.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  mesh.indices = {0, 1, 2, 0, 2, 3};
  return mesh;
}

}  // namespace

MirrorView mirror_view(const Mat4& mirror_to_world, const Vec2& size, const Vec3& eye) {
  MirrorView view;
  const Vec3 centre = Vec3(mirror_to_world[3]);
  const Vec3 right = glm::normalize(Vec3(mirror_to_world[0]));
  const Vec3 up = glm::normalize(Vec3(mirror_to_world[1]));
  const Vec3 normal = glm::normalize(Vec3(mirror_to_world[2]));
  const float eye_distance = glm::dot(eye - centre, normal);
  if (eye_distance < kClosestEye || size.x <= 0.0f || size.y <= 0.0f) return view;

  view.position = eye - 2.0f * eye_distance * normal;
  view.rotation = glm::quat_cast(glm::mat3(right, up, normal));
  // The mirror rectangle in the reflected camera's view, at unit distance.
  const Vec3 to_centre = centre - view.position;
  const float depth = eye_distance;  // along the normal, the same from either side
  const float cx = glm::dot(to_centre, right) / depth, cy = glm::dot(to_centre, up) / depth;
  const float half_w = size.x * 0.5f / depth, half_h = size.y * 0.5f / depth;
  const float tan_x = std::max(std::fabs(cx - half_w), std::fabs(cx + half_w));
  const float tan_y = std::max(std::fabs(cy - half_h), std::fabs(cy + half_h));
  // The whole view spans ±tan_x, ±tan_y; the texture shows the mirror's part of it.
  const float span_x = tan_x / half_w, span_y = tan_y / half_h;  // view widths per texture width
  if (span_x > kMaxViewportSpan || span_y > kMaxViewportSpan) return view;
  view.visible = true;
  view.vertical_fov = math::degrees(2.0f * std::atan(tan_y));
  view.near_plane = depth + kPlaneSlack;
  const float left = (cx - half_w) / tan_x;  // the mirror's left edge in the view, -1..1
  const float top = (cy + half_h) / tan_y;   // its top edge, -1..1 (up)
  view.viewport = {-span_x * (left + 1.0f) * 0.5f, -span_y * (1.0f - top) * 0.5f, span_x, span_y};
  return view;
}

void PlanarMirror::fields(FieldVisitor& v) {
  v("size", size);
  v("resolution", resolution);
  v("tint", tint);
  v("viewer", viewer);
  v("farClipPlane", farClipPlane);
}

void PlanarMirror::on_create() {
  // Asset names are one namespace across kinds: each part gets its own.
  const std::string name = "Mirror " + object().path();
  auto target = std::make_shared<RenderTextureAsset>();
  target->name = name + " (texture)";
  target->width = std::clamp(resolution, 16, kMaxResolution);
  target->height = std::clamp(static_cast<int>(std::lround(target->width * size.y / std::max(size.x, 0.01f))), 16, kMaxResolution);
  engine().assets().add(target);

  auto mesh = std::make_shared<MeshAsset>();
  mesh->name = name + " (surface)";
  mesh->data = mirror_quad(size);
  engine().assets().add(mesh);

  auto material = std::make_shared<MaterialAsset>();
  material->name = name + " (material)";
  material->texture_name = target->name;
  material->material.unlit = true;
  material->material.color = {tint.r, tint.g, tint.b, tint.a};
  engine().assets().add(material);

  auto* surface = get_component<MeshRenderer>();
  if (!surface) surface = &object().add_component<MeshRenderer>();
  surface->mesh = AssetRef<MeshAsset>(mesh);
  surface->material = AssetRef<MaterialAsset>(material);
  surface->castShadows = false;

  // The reflected camera lives on its own object, a root, so the mirror's transform does not move it.
  SceneObject& eye = engine().create_object(object().name + " reflection");
  Camera& camera = eye.add_component<Camera>();
  camera.targetTexture = AssetRef<RenderTextureAsset>(target);
  camera.shadows = false;
  camera.depth = -10;
  camera.set_enabled(false);
  camera_ = &camera;
}

void PlanarMirror::on_after_frame() {
  Camera* camera = camera_.get();
  if (!camera) return;
  const Transform* eye = nullptr;
  if (SceneObject* chosen = viewer.get()) {
    eye = &chosen->transform();
  } else if (Camera* main = Camera::main(engine())) {
    eye = &main->transform();
  }
  const MirrorView view = eye ? mirror_view(transform().local_to_world(), size, eye->position()) : MirrorView{};
  camera->set_enabled(view.visible);
  if (!view.visible) return;
  camera->transform().set_position_and_rotation(view.position, view.rotation);
  camera->fieldOfView = view.vertical_fov;
  camera->nearClipPlane = view.near_plane;
  camera->farClipPlane = farClipPlane;
  camera->rect = view.viewport;
}

}  // namespace rr
