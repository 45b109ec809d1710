#pragma once
// The renderer: a retained world of meshes, textures, materials, objects, point lights and
// particle systems, drawn once per frame from one or more cameras, then the UI pass.
//
// Two backends share this interface: the OpenGL 3.3 core forward renderer (gl_renderer.cpp) and
// the null one for headless runs (null_renderer.cpp), which keeps the same bookkeeping, culls and
// counts but touches no GL. Scene components own their handles and push changes (transform,
// material, intensity) as they happen; the renderer never reads the scene.
//
// One frame: begin_frame(size), render_view() per camera (render-texture cameras first, so the
// screen camera's UI can show them), draw_texture_rect() calls from the UI pass are queued,
// render_ui() draws those and Dear ImGui's draw data on top, end_frame(). read_screen() or
// capture_png() before the swap returns what a player sees.
//
// Index: handles and assets · objects · lights, particles, environment · frame · culling.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/core/slot_map.h"
#include "platform/present/render/mesh_data.h"
#include "platform/present/render/particle_system.h"
#include "platform/present/render/procedural_textures.h"
#include "platform/present/render/render_types.h"

struct ImDrawData;

namespace rr::render {

class HelperContext;

struct TextureSampling {
  bool repeat = true;
  bool mipmaps = true;
  bool smooth = true;  // bilinear/trilinear, or nearest
};

class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual bool is_null() const = 0;

  // --- assets: created once, referenced by objects and materials ---------------------------
  // A dynamic mesh is replaced often (skid marks); a static one rarely or never.
  virtual MeshId create_mesh(const MeshData& data, bool dynamic = false) = 0;
  // Replaces the whole mesh; objects drawing it see the change on the next frame.
  virtual void update_mesh(MeshId mesh, const MeshData& data) = 0;
  virtual void destroy_mesh(MeshId mesh) = 0;
  virtual TextureId create_texture(const Image& image, const TextureSampling& sampling = {}) = 0;
  // A colour target for a camera plus its depth; its picture is `render_texture_color(id)`.
  virtual RenderTextureId create_render_texture(int width, int height) = 0;
  virtual TextureId render_texture_color(RenderTextureId id) const = 0;
  // The value Dear ImGui takes as ImTextureID for a texture (0 when none or headless).
  virtual void* imgui_texture(TextureId texture) const = 0;

  MaterialId create_material(const Material& material) { return materials_.insert(material); }
  // Null for an unknown handle; edits take effect on the next frame.
  Material* material(MaterialId id) { return materials_.get(id); }
  bool mesh_exists(MeshId id) const;
  Bounds mesh_bounds(MeshId id) const;
  // Objects drawing `mesh` draw `coarse` instead in views where they span fewer than
  // `below_pixels` pixels (their bounds' diameter); a null `coarse` removes the stand-in. A
  // stand-in may have its own (with a smaller `below_pixels`), which smaller objects draw.
  void set_mesh_lod(MeshId mesh, MeshId coarse, float below_pixels = 40.0f);
  // Objects drawing `mesh` are left out in views where they span fewer than `pixels` pixels.
  void set_mesh_hidden_below(MeshId mesh, float pixels);

  // --- objects: a mesh drawn with a material at a world transform --------------------------
  ObjectId add_object(MeshId mesh, MaterialId material, const glm::mat4& world);
  void remove_object(ObjectId id);
  void set_transform(ObjectId id, const glm::mat4& world);
  void set_mesh(ObjectId id, MeshId mesh);
  void set_material(ObjectId id, MaterialId material);
  void set_visible(ObjectId id, bool visible);
  void set_tint(ObjectId id, const glm::vec4& tint);  // multiplies the material colour
  void set_casts_shadows(ObjectId id, bool casts);
  bool object_exists(ObjectId id) const { return objects_.get(id) != nullptr; }
  // The world transform an object is drawn at; null for an unknown handle.
  const glm::mat4* object_transform(ObjectId id) const {
    const Object* o = objects_.get(id);
    return o ? &o->world : nullptr;
  }
  std::size_t object_count() const { return objects_.size(); }

  // --- lights, particles, environment ------------------------------------------------------
  PointLightId add_point_light(const PointLight& light) { return lights_.insert(light); }
  PointLight* point_light(PointLightId id) { return lights_.get(id); }
  void remove_point_light(PointLightId id) { lights_.remove(id); }
  ParticlesId add_particles(const ParticleSettings& settings, std::uint32_t seed = 1);
  ParticleSystem* particles(ParticlesId id) { return particles_.get(id); }
  void remove_particles(ParticlesId id) { particles_.remove(id); }
  Environment& environment() { return environment_; }
  RenderSettings& settings() { return settings_; }

  // --- frame --------------------------------------------------------------------------------
  virtual void begin_frame(int width, int height) = 0;
  virtual void render_view(const CameraView& camera) = 0;
  // Queues `texture` drawn with `material` (colour multiplies it) into a pixel rectangle
  // (x, y from the top left, width, height) of the screen for this frame's UI pass.
  void draw_texture_rect(TextureId texture, MaterialId material, const glm::vec4& rect_pixels);
  // Prepares Dear ImGui's renderer backend for a new ImGui frame (fonts on first use); call
  // before ImGui::NewFrame. Does nothing headless or without an ImGui context.
  virtual void begin_ui_frame() {}
  // Draws the queued rectangles, then `draw_data` (may be null) over everything.
  virtual void render_ui(ImDrawData* draw_data) = 0;
  // Releases the ImGui backend; call before the ImGui context is destroyed.
  virtual void shutdown_ui() {}
  virtual void end_frame() = 0;
  // Between begin_frame and render_ui, in place of the frame's views while a new scene waits to
  // be seen: builds the programs its objects will be drawn with (and has the driver build their
  // code), about `budget_seconds` of work a call, so that its first frames build none. Returns
  // how far it has come, 1 once nothing is left (at once headless, or when all were built).
  virtual float prepare_programs(double /*budget_seconds*/) { return 1.0f; }
  // Whether the objects now in the world need programs that prepare_programs has not built (a
  // view would build them as it draws). Walks every object: for a scene's first frame.
  virtual bool programs_wanted() const { return false; }
  // Where contexts come from for a helper thread that builds programs ahead of prepare_programs
  // (one a preparation, let go after it: an idle one keeps much of the driver's memory).
  virtual void use_helper_contexts(std::function<std::unique_ptr<HelperContext>()>) {}
  // The screen as drawn so far this frame, RGBA8 with the top row first. False headless.
  virtual bool read_screen(std::vector<std::uint8_t>& rgba, int& width, int& height) = 0;
  bool capture_png(const std::string& path, std::string* error = nullptr);
  const FrameStats& stats() const { return stats_; }
  glm::ivec2 screen_size() const { return screen_size_; }

  // --- culling, shared by both backends ------------------------------------------------------
  // The clip matrix of a camera for a target of the given aspect ratio.
  static glm::mat4 clip_matrix(const CameraView& camera, float aspect);

 protected:
  struct Object {
    MeshId mesh;
    MaterialId material;
    glm::mat4 world{1.0f};
    glm::vec4 tint{1.0f};
    Bounds world_bounds;
    std::uint32_t bounds_mesh_version = 0;  // mesh version the bounds were computed from
    bool visible = true;
    bool casts_shadows = true;
    // A light's stand-in (PointLight::stand_in) in a view where the light itself is chosen:
    // left out of that view. Set by the backend as it chooses the view's lights.
    bool light_chosen = false;
    // Bumped by every change to what it leaves in a shadow map (transform, mesh, visibility,
    // casting), with the frame it happened in: an object unchanged for `kSettleFrames` counts as
    // settled, and settled casters are kept in a view's shadow map between frames.
    std::uint32_t revision = 0;
    std::int64_t changed_frame = kLongAgo;
  };
  struct QueuedRect {
    TextureId texture;
    MaterialId material;
    glm::vec4 rect;
  };
  struct MeshInfo {
    Bounds bounds;
    std::uint32_t version = 1;
    std::size_t triangles = 0;
    MeshId coarse;
    float coarse_below_pixels = 0.0f;
    float hidden_below_pixels = 0.0f;
    std::int64_t changed_frame = kLongAgo;  // last replaced by update_mesh
  };
  static constexpr std::int64_t kLongAgo = -(std::int64_t{1} << 40);
  // Frames without a change after which a caster counts as settled (two seconds at 60 Hz): a
  // car waiting at a light does not go in and out of the kept map with every start and stop.
  static constexpr std::int64_t kSettleFrames = 120;

  // Backends record their meshes' bounds here so culling can use them.
  SlotMap<MeshId, MeshInfo>& mesh_infos() { return mesh_infos_; }
  // Fills `out` with the objects inside `clip_from_world` (all drawable ones with culling off,
  // or when `cull` is false). Refreshes bounds whose mesh changed. No allocation once warm.
  void collect_visible(const glm::mat4& clip_from_world, bool cull, bool shadow_casters_only,
                       std::vector<Object*>& out);
  Object* object(ObjectId id) { return objects_.get(id); }
  // Fills `out` with the shadow casters inside `clip_from_world` that have settled (`settled`
  // true) or that have not (false). For the settled ones, `signature` (when given) gets a hash of
  // everything about them a shadow map shows: which objects, their revisions, meshes and the
  // material flags that decide how they cast; equal signatures mean an unchanged map.
  void collect_shadow_casters(const glm::mat4& clip_from_world, bool settled, std::vector<Object*>& out,
                              std::uint64_t* signature = nullptr);
  bool is_settled(const Object& object) const;
  // Counts frames for `changed_frame`; backends call it from begin_frame.
  void next_frame() { ++frame_; }
  std::int64_t frame_number() const { return frame_; }

  SlotMap<MaterialId, Material> materials_;
  SlotMap<ObjectId, Object> objects_;
  SlotMap<PointLightId, PointLight> lights_;
  SlotMap<ParticlesId, ParticleSystem> particles_;
  std::vector<QueuedRect> queued_rects_;
  Environment environment_;
  RenderSettings settings_;
  FrameStats stats_;
  glm::ivec2 screen_size_{0, 0};

 private:
  void refresh_bounds(Object& object);
  void changed(Object& object);
  SlotMap<MeshId, MeshInfo> mesh_infos_;
  std::int64_t frame_ = 0;
};

// The headless renderer: same bookkeeping and culling, no GL.
std::unique_ptr<Renderer> make_null_renderer();
// The OpenGL renderer on the GL context current on this thread (the window's). Null, with
// `error` set, when the context lacks what it needs (GL 3.3, shaders that compile).
std::unique_ptr<Renderer> make_gl_renderer(std::string* error = nullptr);

}  // namespace rr::render
