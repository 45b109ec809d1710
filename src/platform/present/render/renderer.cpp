/*
 * Holds the bookkeeping for drawn objects and decides which of them a view or a shadow map gets.
 * Setters look an object up by handle, do nothing for an unknown one, and stamp a revision and
 * frame number when the change alters the object's shadow. The two collect methods walk the
 * objects, bring stale world bounds up to date, test them against a frustum and hand out pointers
 * to the stored objects. The stamps decide through is_settled which casters may stay in a kept
 * shadow map, and they feed the signature that tells whether that map still holds.
 */
#include "platform/present/render/renderer.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/present/render/coordinates.h"
#include "platform/present/render/frustum.h"
#include "platform/present/render/png_writer.h"

namespace rr::render {

bool Renderer::mesh_exists(MeshId id) const { return mesh_infos_.get(id) != nullptr; }

Bounds Renderer::mesh_bounds(MeshId id) const {
  const MeshInfo* info = mesh_infos_.get(id);
  return info ? info->bounds : Bounds{};
}

void Renderer::set_mesh_lod(MeshId mesh, MeshId coarse, float below_pixels) {
  MeshInfo* info = mesh_infos_.get(mesh);
  // A mesh cannot stand in for itself; such a request leaves the earlier setting as it was.
  if (!info || coarse == mesh) return;
  info->coarse = mesh_infos_.get(coarse) ? coarse : MeshId{};
  info->coarse_below_pixels = below_pixels;
}

void Renderer::set_mesh_hidden_below(MeshId mesh, float pixels) {
  if (MeshInfo* info = mesh_infos_.get(mesh)) info->hidden_below_pixels = pixels;
}

ObjectId Renderer::add_object(MeshId mesh, MaterialId material, const glm::mat4& world) {
  Object o;
  o.mesh = mesh;
  o.material = material;
  o.world = world;
  // A new object keeps revision 0 and a changed_frame far in the past, so it counts as settled at
  // once unless its mesh was replaced lately.
  refresh_bounds(o);
  return objects_.insert(o);
}

void Renderer::remove_object(ObjectId id) { objects_.remove(id); }

void Renderer::changed(Object& o) {
  ++o.revision;
  o.changed_frame = frame_;
}

// Setting what an object already has is no change: some callers push every frame.
void Renderer::set_transform(ObjectId id, const glm::mat4& world) {
  Object* o = objects_.get(id);
  if (!o || o->world == world) return;
  o->world = world;
  refresh_bounds(*o);
  changed(*o);
}

void Renderer::set_mesh(ObjectId id, MeshId mesh) {
  Object* o = objects_.get(id);
  if (!o || o->mesh == mesh) return;
  o->mesh = mesh;
  refresh_bounds(*o);
  changed(*o);
}

void Renderer::set_material(ObjectId id, MaterialId material) {
  // No revision bump: the shadow signature reads double_sided from the material itself, and a swap
  // that stops the object casting drops it from the hashed list.
  if (Object* o = objects_.get(id)) o->material = material;
}

void Renderer::set_visible(ObjectId id, bool visible) {
  Object* o = objects_.get(id);
  if (!o || o->visible == visible) return;
  o->visible = visible;
  changed(*o);
}

void Renderer::set_tint(ObjectId id, const glm::vec4& tint) {
  if (Object* o = objects_.get(id)) o->tint = tint;
}

void Renderer::set_casts_shadows(ObjectId id, bool casts) {
  Object* o = objects_.get(id);
  if (!o || o->casts_shadows == casts) return;
  o->casts_shadows = casts;
  changed(*o);
}

ParticlesId Renderer::add_particles(const ParticleSettings& settings, std::uint32_t seed) {
  return particles_.insert(ParticleSystem(settings, seed));
}

void Renderer::draw_texture_rect(TextureId texture, MaterialId material,
                                 const glm::vec4& rect_pixels) {
  queued_rects_.push_back({texture, material, rect_pixels});
}

bool Renderer::capture_png(const std::string& path, std::string* error) {
  std::vector<std::uint8_t> pixels;
  int width = 0, height = 0;
  if (!read_screen(pixels, width, height)) {
    if (error) *error = "screenshot " + path + ": no screen to read (headless run)";
    return false;
  }
  return write_png(path, width, height, pixels, error);
}

glm::mat4 Renderer::clip_matrix(const CameraView& camera, float aspect) {
  const glm::mat4 view = view_matrix(camera.position, camera.rotation);
  if (camera.orthographic) {
    const float h = camera.orthographic_half_height, w = h * aspect;
    // The width follows from the height: a half height of 10 at aspect 1.5 spans -15 to 15 across.
    // Depth maps to -1..1, as OpenGL clips.
    return glm::orthoRH_NO(-w, w, -h, h, camera.near_plane, camera.far_plane) * view;
  }
  return projection_matrix(camera.vertical_fov, aspect, camera.near_plane, camera.far_plane) *
         view;
}

void Renderer::refresh_bounds(Object& o) {
  const MeshInfo* info = mesh_infos_.get(o.mesh);
  if (!info) {
    o.world_bounds = {};
    // Mesh versions start at 1, so 0 marks these bounds as stale once the handle finds a mesh.
    o.bounds_mesh_version = 0;
    return;
  }
  o.world_bounds = transform_bounds(info->bounds, o.world);
  o.bounds_mesh_version = info->version;
}

void Renderer::collect_visible(const glm::mat4& clip_from_world, bool cull,
                               bool shadow_casters_only, std::vector<Object*>& out) {
  out.clear();
  const Frustum frustum(clip_from_world);
  objects_.for_each([&](ObjectId, Object& o) {
    if (!o.visible || o.light_chosen || (shadow_casters_only && !o.casts_shadows)) return;
    const MeshInfo* info = mesh_infos_.get(o.mesh);
    if (!info || info->triangles == 0 || !materials_.get(o.material)) return;
    // Bounds refresh lazily here, so replacing a mesh need not visit the objects that draw it.
    if (o.bounds_mesh_version != info->version) refresh_bounds(o);
    if (cull && !frustum.intersects(o.world_bounds.centre(), o.world_bounds.extents())) return;
    out.push_back(&o);
  });
}

namespace {
// An object changed this many times has been moving (a car that has driven, the bus): it stays
// with the casters drawn each frame when it rests. Were it to join the kept shadow map at every
// stop (a traffic light, a bus stop), the map would be drawn whole again when it stopped and
// again when it drove off, a frame several times the cost of its neighbours each time. What is
// placed once, or shown and hidden a few times, still settles.
constexpr std::uint32_t kMoverRevisions = 8;
}  // namespace

bool Renderer::is_settled(const Object& o) const {
  // With at most 8 changes, an object last changed at frame 100 settles at frame 220; the ninth
  // change keeps it among the moving casters however long it rests.
  if (o.revision > kMoverRevisions || frame_ - o.changed_frame < kSettleFrames) return false;
  const MeshInfo* info = mesh_infos_.get(o.mesh);
  // Replacing a mesh restarts the wait for every object that draws it.
  return !info || frame_ - info->changed_frame >= kSettleFrames;
}

void Renderer::collect_shadow_casters(const glm::mat4& clip_from_world, bool settled,
                                      std::vector<Object*>& out, std::uint64_t* signature) {
  out.clear();
  const Frustum frustum(clip_from_world);
  std::uint64_t hash = 0x9e3779b97f4a7c15ull;
  auto mix = [&hash](std::uint64_t v) {
    hash ^= v + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
    hash *= 0xff51afd7ed558ccdull;
  };
  objects_.for_each([&](ObjectId id, Object& o) {
    // Calls with settled true and false in the same frame split the casters, so none lands in both
    // lists.
    if (!o.visible || !o.casts_shadows || is_settled(o) != settled) return;
    const MeshInfo* info = mesh_infos_.get(o.mesh);
    const Material* m = materials_.get(o.material);
    if (!info || info->triangles == 0 || !m || m->blend != BlendMode::opaque || m->glass) return;
    if (o.bounds_mesh_version != info->version) refresh_bounds(o);
    if (!frustum.intersects(o.world_bounds.centre(), o.world_bounds.extents())) return;
    out.push_back(&o);
    // The clip matrix is not mixed in, so a caller keeping a map must compare that separately.
    if (signature) {
      // The generation tells a new object from an earlier one that used the same slot.
      mix((std::uint64_t{id.index} << 32) | id.generation);
      // The revision stands for the transform, which saves hashing the matrix; the version stands
      // for the mesh's geometry.
      mix((std::uint64_t{o.revision} << 32) | info->version);
      mix((std::uint64_t{o.mesh.index} << 32) | o.mesh.generation);
      mix(m->double_sided ? 1 : 0);
    }
  });
  if (signature) *signature = hash ^ out.size();
}

}  // namespace rr::render
