#pragma once
// The GL renderer's internal state, shared by its parts: the core (gl_renderer.cpp: init, views,
// objects, sky, UI), programs (gl_programs.cpp), resources (gl_resources.cpp: meshes, textures,
// targets, the stream ring), shadows (gl_shadows.cpp: maps and their cache) and billboards with
// the particle layer (gl_billboards.cpp). Only those files include it.
#include <algorithm>
#include <array>
#include <cmath>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <epoxy/gl.h>
#include <glm/glm.hpp>

#include "platform/present/render/gl_shaders.h"
#include "platform/present/render/renderer.h"
#include "platform/present/render/window.h"

namespace rr::render::gl {

struct Vertex {
  glm::vec3 position;
  glm::vec3 normal;
  glm::vec2 uv;
  std::uint8_t color[4];
};
static_assert(sizeof(Vertex) == 36);

struct Instance {
  glm::vec4 rows[3];  // affine model matrix, row by row
  glm::vec4 color;    // material colour x object tint
  glm::vec4 emissive;
};
constexpr GLuint kInstanceAttributes = 5;

struct BillboardInstance {
  glm::vec4 position_size;
  glm::vec4 color;
};

// Billboards go to GL as plain quads, their corners placed on the CPU: a software rasteriser's
// vertex stage runs every instance of an instanced draw on its own, and ten thousand instances
// of six vertices cost it more than writing four corners apiece costs here.
struct BillboardVertex {
  glm::vec3 position;
  glm::vec2 corner;  // -1..1 across the sprite
  glm::vec4 color;
};
static_assert(sizeof(BillboardVertex) == 36);

GLuint compile(GLenum kind, const std::string& source, std::string& log);
GLuint link_program(const std::string& vertex, const std::string& fragment, std::string& log);

// A framebuffer's parts. With `color`, a colour texture (RGBA8, filtered, clamped at its
// edges); the depth is a renderbuffer of `depth_format`, or with `depth_texture` a texture of it
// that shadow lookups compare against (and no colour is drawn).
struct Framebuffer {
  GLuint framebuffer = 0, color = 0, depth = 0;
};
struct FramebufferFormat {
  int width = 1, height = 1;
  bool color = true;
  GLenum depth_format = GL_DEPTH_COMPONENT24;
  bool depth_texture = false;
};
// Builds one and leaves GL_FRAMEBUFFER bound to 0; returns none (all zero, nothing left behind)
// when this GL cannot draw into it.
Framebuffer make_framebuffer(const FramebufferFormat& format);
void delete_framebuffer(const Framebuffer& parts, bool depth_texture = false);
// Sets the depth texture bound to `target` up for shadow lookups: filtered by `filter`, clamped
// at its edges, each tap compared (less or equal) against the depth looked up.
void set_depth_compare_sampling(GLenum target, GLint filter);

// --- programs ----------------------------------------------------------------------------------

struct SurfaceProgram {
  GLuint id = 0;
  unsigned features = 0;
  std::uint64_t view_serial = 0;  // the view whose shared uniforms are set
  std::uint64_t light_serial = 0;  // the view whose lights `light_mask` picked
  unsigned light_mask = 0;         // the view's chosen lights in the program's light uniforms
  GLint clip_from_world, shadow_from_world, uv_transform, texture, shadow_map;
  GLint to_sun, sun_color, sky_ambient, ground_ambient, camera_position, camera_forward;
  GLint fog_color, fog_range, shadow_fade, point_position_range, point_color, point_cone;
  GLint shadow_far_scale, shadow_far_offset, shadow_cascade;

  void locate() {
    auto at = [&](const char* name) { return glGetUniformLocation(id, name); };
    clip_from_world = at("u_clip_from_world");
    shadow_from_world = at("u_shadow_from_world");
    uv_transform = at("u_uv_transform");
    texture = at("u_texture");
    shadow_map = at("u_shadow_map");
    to_sun = at("u_to_sun");
    sun_color = at("u_sun_color");
    sky_ambient = at("u_sky_ambient");
    ground_ambient = at("u_ground_ambient");
    camera_position = at("u_camera_position");
    camera_forward = at("u_camera_forward");
    fog_color = at("u_fog_color");
    fog_range = at("u_fog_range");
    shadow_fade = at("u_shadow_fade");
    point_position_range = at("u_point_position_range[0]");
    point_color = at("u_point_color[0]");
    shadow_far_scale = at("u_shadow_far_scale");
    shadow_far_offset = at("u_shadow_far_offset");
    shadow_cascade = at("u_shadow_cascade");
    point_cone = at("u_point_cone[0]");
  }
};

struct GlMesh {
  GLuint vao = 0, vertex_buffer = 0, index_buffer = 0;
  GLsizei index_count = 0;
  std::size_t vertex_capacity = 0, index_capacity = 0;
  bool dynamic = false;
  // Every triangle's corners share one normal (boxes, ramps, road strips): its faces can be
  // drawn by the side the sun is on (see shaders::kSunFacing).
  bool flat_faces = false;
};

struct GlTexture {
  GLuint name = 0;
  bool owned = true;
  // How it is sampled (wrap, mip levels, filter): a software rasteriser builds a shader's code
  // for each sampling it reads a texture with, so the warm-up draws once with each.
  std::uint8_t sampling = 0;
  int width = 1, height = 1, levels = 1;  // the driver's code also differs by size and mip levels
};
constexpr std::uint8_t sampling_key(const TextureSampling& s) {
  return static_cast<std::uint8_t>((s.repeat ? 1 : 0) | (s.mipmaps ? 2 : 0) | (s.smooth ? 4 : 0));
}
constexpr std::uint8_t kRenderTextureSampling = 8;  // clamped and bilinear, one level
// What else of a texture its sampling code depends on: whether each side is a power of two, and
// whether it has one mip level or more. Textures that differ here need a program's code each.
constexpr int texture_shape(const GlTexture& t) {
  auto power_of_two = [](int n) { return n > 0 && (n & (n - 1)) == 0; };
  return (power_of_two(t.width) ? 1 : 0) | (power_of_two(t.height) ? 2 : 0) | (t.levels > 1 ? 4 : 0);
}

struct GlTarget {
  GLuint framebuffer = 0, depth = 0;
  TextureId color;
  int width = 0, height = 0;
};

// One program the warm-up draws nothing with: its features, with the blend, the texture (one of
// its sampling stands for all of them) and the pass (opaque or blended) it is drawn in.
struct WarmVariant {
  unsigned features;
  BlendMode blend;
  GLuint texture;
  int sampling;  // -1 untextured (the white texture)
  bool blended_pass;
  int width = 1, height = 1, levels = 1;  // the texture's
  bool operator==(const WarmVariant& o) const {
    return features == o.features && blend == o.blend && sampling == o.sampling && blended_pass == o.blended_pass &&
           shape() == o.shape();
  }
  int shape() const {
    auto power_of_two = [](int n) { return n > 0 && (n & (n - 1)) == 0; };
    return (power_of_two(width) ? 1 : 0) | (power_of_two(height) ? 2 : 0) | (levels > 1 ? 4 : 0);
  }
};
// The warm-up's draws, shared by the renderer and its helper thread so both build the driver's
// code for the same state: the pass's blend and depth writes, then one variant or the sprites.
void begin_warm_pass(bool blended_pass);
void draw_warm_variant(const WarmVariant& v, GLuint program, GLuint texture, bool instanced_mesh);
void draw_warm_sprites(GLuint billboard_program, GLuint point_program);

// Builds the warm-up's programs on a thread of its own, in a context of its own, and draws
// nothing with each under the same state as the renderer will: the driver keeps what it builds
// in its shader cache on disk, so the renderer's own warm-up draws then find it there instead of
// building for a frame's time each. Without the cache (or the context) the renderer builds them
// itself, a few a frame, as before.
class ProgramWarmer {
 public:
  struct Job {
    std::vector<WarmVariant> variants;
    bool sprites = false;
    bool scene_target = false;  // drawn into an RGBA8 target (else the window's own buffer)
    int shadow_lookup_size = 0;  // 0: no shadow maps
    bool soft_shadows = false;
  };
  using ContextSource = std::function<std::unique_ptr<HelperContext>()>;
  explicit ProgramWarmer(ContextSource source) : source_(std::move(source)) {}
  ~ProgramWarmer() { wait(); }
  ProgramWarmer(const ProgramWarmer&) = delete;
  ProgramWarmer& operator=(const ProgramWarmer&) = delete;
  // Takes a context (on this thread) and starts the job; false when none could be had.
  bool start(Job job);
  // Waits for the job and lets its context go (on this thread).
  void wait();
  // Variants whose code is built (in job order), and whether the whole job (sprites too) is.
  std::size_t done() const { return done_.load(std::memory_order_acquire); }
  bool finished() const { return finished_.load(std::memory_order_acquire); }
  bool broken() const { return broken_.load(std::memory_order_acquire); }

 private:
  void run();
  ContextSource source_;
  std::unique_ptr<HelperContext> context_;
  std::thread thread_;
  Job job_;
  std::atomic<std::size_t> done_{0};
  std::atomic<bool> finished_{true}, broken_{false};
};

// A draw key: whether the object lies wholly beyond the shadows' reach, whether it lies flat under
// the rest, the batch class, the view's chosen point lights that reach it (a bit each), then
// whether it reaches into the fog, whether it reaches into the shadows' fade, then the mesh. The
// flags pick a cheaper program for objects wholly beyond the shadows' reach or wholly before the
// fog or the fade. Runs of one key are batches, each sorted front to back, which order_batches
// then puts in the order that hides the most pixels before they are shaded.
constexpr std::uint64_t kBeyondShadows = 1ull << 63;
constexpr std::uint64_t kUnderlay = 1ull << 62;
constexpr int kClassShift = 40;
constexpr int kLightMaskShift = 32;
static_assert(shaders::kMaxPointLights <= kClassShift - kLightMaskShift);
constexpr std::uint64_t kIntoFog = 1ull << 30;
constexpr std::uint64_t kIntoShadowFade = 1ull << 29;

// Shadows fade out over the last fifth of their distance.
constexpr float kShadowFadeStart = 0.8f;

struct DrawItem {
  std::uint64_t key;
  float depth;
  float top;  // of the object's bounds, m
  const void* object;
  MeshId mesh;  // the object's mesh, or its coarse stand-in in this view
};

inline Instance instance_of(const glm::mat4& world, const glm::vec4& tint, const Material& m) {
  Instance inst;
  for (int r = 0; r < 3; ++r) inst.rows[r] = glm::vec4(world[0][r], world[1][r], world[2][r], world[3][r]);
  inst.color = m.color * tint;
  inst.emissive = glm::vec4(m.emissive, 0.0f);
  return inst;
}

// How many pixels of the view a metre spans one metre in front of the camera (anywhere, when
// orthographic): sizes on screen follow from it and the depth.
inline float pixels_per_metre_at_unit_depth(const CameraView& camera, const glm::ivec4& viewport) {
  return camera.orthographic
             ? static_cast<float>(viewport.w) / (2.0f * camera.orthographic_half_height)
             : static_cast<float>(viewport.w) / (2.0f * std::tan(glm::radians(camera.vertical_fov) * 0.5f));
}

// A light this faint adds less than one step of an 8-bit colour anywhere: it is left out.
constexpr float kNegligibleIntensity = 1.0f / 256.0f;

class GlRenderer final : public Renderer {
 public:
  bool init(std::string& error);
  ~GlRenderer() override;

  bool is_null() const override { return false; }
  MeshId create_mesh(const MeshData& data, bool dynamic) override;
  void update_mesh(MeshId mesh, const MeshData& data) override;
  void destroy_mesh(MeshId mesh) override;
  TextureId create_texture(const Image& image, const TextureSampling& sampling) override;
  RenderTextureId create_render_texture(int width, int height) override;
  TextureId render_texture_color(RenderTextureId id) const override {
    const GlTarget* t = targets_.get(id);
    return t ? t->color : TextureId{};
  }
  void* imgui_texture(TextureId texture) const override {
    const GlTexture* t = textures_.get(texture);
    return t ? reinterpret_cast<void*>(static_cast<std::uintptr_t>(t->name)) : nullptr;
  }

  void begin_frame(int width, int height) override;
  void render_view(const CameraView& camera) override;
  void begin_ui_frame() override;
  void render_ui(ImDrawData* draw_data) override;
  void shutdown_ui() override;
  void end_frame() override { queued_rects_.clear(); }
  bool read_screen(std::vector<std::uint8_t>& rgba, int& width, int& height) override;
  float prepare_programs(double budget_seconds) override;
  bool programs_wanted() const override;
  void use_helper_contexts(std::function<std::unique_ptr<HelperContext>()> source) override;

 private:
  void upload(GlMesh& mesh, const MeshData& data);
  SurfaceProgram* surface_program(unsigned features);
  bool render_shadow_map(const CameraView& camera, float aspect, glm::mat4& shadow_from_world);
  void draw_objects(std::vector<DrawItem>& items, const CameraView& camera,
                    const glm::mat4& clip, const glm::mat4& shadow_from_world, bool shadows,
                    bool blended);
  void set_view_uniforms(SurfaceProgram& program, const CameraView& camera,
                         const glm::mat4& clip, const glm::mat4& shadow_from_world);
  void set_lights(SurfaceProgram& program, unsigned mask);
  // The chosen lights (bits of `mask`) that reach a box, and the pixels of the view that they
  // can light (x0, y0, x1, y1 in the target; empty when x1 <= x0).
  unsigned lights_reaching(const Bounds& box) const;
  glm::ivec4 light_rect(unsigned mask) const;
  void place_light_rects(const glm::mat4& clip, const glm::ivec4& viewport, const CameraView& camera);
  std::array<glm::ivec4, shaders::kMaxPointLights> light_rects_{};
  glm::ivec4 view_rect_{0};  // the view's viewport as x0, y0, x1, y1
  void draw_sky(const glm::mat4& clip, const glm::vec3& camera_position);
  void build_sky_dome();
  GLuint sky_vao_ = 0, sky_buffers_[2] = {0, 0};
  GLsizei sky_index_count_ = 0;
  struct SkyUniforms {
    GLint clip_from_world, camera_position, zenith, horizon, ground, to_sun, sun_color;
  } sky_uniforms_{};
  void draw_billboards(const CameraView& camera, const glm::mat4& clip, bool with_sun, GLuint framebuffer,
                       const glm::ivec4& viewport);
  // Particles that would cover much of the view are drawn into a layer of half its resolution
  // (depth-tested against a copy of the view's depth) and laid over it: a quarter of the fill.
  // Also finds the pixels the particles may touch (`particle_rect_`: x, y, width, height in the
  // view's target), to which the layer's copy is held, and marks the cells of a coarse grid
  // over the view that their squares reach: only those are cleared in the layer and laid over
  // the view (smoke seldom fills its whole bounding rectangle, and the overlay is a blended,
  // filtered pass at full resolution).
  float particle_fill(const CameraView& camera, const glm::mat4& clip, const glm::ivec4& viewport,
                      std::size_t count);
  glm::ivec4 particle_rect_{0};
  static constexpr int kLayerCell = 32;  // pixels of the view; even, so cells meet layer texels
  std::vector<std::uint8_t> particle_cells_;  // row by row from the view's bottom
  int cell_columns_ = 0, cell_rows_ = 0;
  // The marked cells within the rectangle as a few rectangles (runs of a row, joined with the
  // same run of the rows above), in the view's clip space: the overlay's, then the clear's
  // (grown by a texel, which the overlay's filtering reads).
  std::vector<glm::vec2> layer_rects_;
  std::size_t overlay_vertices_ = 0;
  struct LayerRect {
    int x0, x1, y0, y1;  // view pixels from the viewport's corner
  };
  std::vector<LayerRect> layer_pixel_rects_;
  std::vector<std::size_t> rects_below_, rects_here_;
  void build_layer_rects(const glm::ivec4& viewport);
  GLuint layer_clear_program_ = 0, layer_vao_ = 0;
  bool begin_particle_layer(GLuint framebuffer, const glm::ivec4& viewport);
  void end_particle_layer(GLuint framebuffer, const glm::ivec4& viewport);
  struct ParticleLayer : Framebuffer {
    int width = 0, height = 0;
    GLenum depth_format = GL_NONE;
    bool broken = false;  // this GL cannot have it: full resolution from now on
  } particle_layer_;
  GLuint composite_program_ = 0;
  void choose_point_lights(const glm::vec3& camera_position);
  // Builds every surface program the scene's objects can be drawn with (shadowed or not, fogged
  // or not, lit by point lights or not, by sun side) and draws nothing with each once, so that
  // the driver prepares its code too: a new scene pays for them while it loads, not when a
  // brake light first comes on. Runs again when many objects or materials have come since.
  void warm_up_programs(bool blended_pass);
  // Many objects or materials have come since the last warm-up: a view warms up again.
  bool many_new_objects() const {
    return objects_.size() > warmed_objects_ + warmed_objects_ / 4 ||
           materials_.size() > warmed_materials_ + warmed_materials_ / 4;
  }
  // The variants of one pass the scene's objects need, and a mesh to draw them with.
  void collect_warm_variants(bool blended_pass, std::vector<WarmVariant>& variants, MeshId& model) const;
  void point_warm_draws(const GlMesh* model);
  void warm_variant(const WarmVariant& v, const GlMesh* model);
  // Binds the view's target as render_view will (the scene target at a reduced scale).
  void bind_view_target();
  // A shadow map like the one the screen's view will look up, for the warm-up; its texture, or 0.
  GLuint prepare_warm_shadow_map();
  std::vector<WarmVariant> warmed_, pending_;
  std::size_t next_pending_ = 0;
  bool preparing_ = false, sprites_warmed_ = false, sprites_pending_ = false;
  MeshId pending_model_;
  std::unique_ptr<ProgramWarmer> warmer_;
  std::size_t warmed_objects_ = 0, warmed_materials_ = 0;
  // Per-frame data goes into a ring: each upload is written behind the last one without waiting
  // for the GPU, and the store is replaced (orphaned) only when the ring is full. Returns the
  // byte offset of the upload.
  struct StreamBuffer {
    GLuint name = 0;
    std::size_t capacity = 0, offset = 0;
  };
  std::size_t stream(StreamBuffer& buffer, const void* data, std::size_t bytes);
  void point_instances(const GlMesh& mesh, std::size_t first_instance);
  std::size_t instance_base_ = 0;  // offset of the instances last streamed
  void classify_materials(bool shadows);
  unsigned features_of(const Material& material, bool shadows) const;

  // Materials that differ only in colour and emissive draw in one batch: those two travel
  // with each instance. A class is everything else a draw call needs.
  struct BatchClass {
    unsigned features;
    std::uint32_t texture;
    glm::vec2 uv_scale;
    glm::vec2 uv_offset;
    BlendMode blend;
  };
  std::vector<BatchClass> classes_;
  std::vector<std::uint32_t> class_of_material_;  // by material slot

  SlotMap<MeshId, GlMesh> meshes_;
  SlotMap<TextureId, GlTexture> textures_;
  SlotMap<RenderTextureId, GlTarget> targets_;
  std::vector<SurfaceProgram> surface_programs_;
  std::vector<unsigned> failed_features_;
  GLuint shadow_program_ = 0, sky_program_ = 0, billboard_program_ = 0, rect_program_ = 0;
  GLint shadow_clip_ = -1;
  StreamBuffer instance_stream_, billboard_stream_;
  GLuint& instance_buffer_ = instance_stream_.name;
  GLuint& billboard_buffer_ = billboard_stream_.name;
  GLuint empty_vao_ = 0, quad_vao_ = 0, quad_buffer_ = 0;
  // The sun's maps of one view: a depth texture of two layers (the near map, then the one of the
  // whole shadow distance; see shaders::kShadowLookup), a framebuffer drawing into each.
  static constexpr int kCascades = 2;
  struct DepthMap {
    std::array<GLuint, kCascades> framebuffer{};
    GLuint texture = 0;
    int size = 0;
  };
  // What one layer covers: the part of the view it serves on the sun's texel grid.
  struct CascadeView {
    float texel = 0.0f;                        // m
    float along = 0.0f, back = 0.0f, radius = 0.0f;  // m along the sun's travel
    glm::vec3 centre{0.0f};
    glm::ivec2 need_low{0}, need_high{0};      // sun-grid texels looked up, the high end exclusive
  };
  CascadeView plan_cascade(const CameraView& camera, float aspect, float distance, int size,
                           const glm::mat4& light_rotation, const glm::vec3& travel) const;
  bool prepare_depth_map(DepthMap& map, int size);
  void release_depth_map(DepthMap& map);
  // Draws `casters` into the texels `low` .. `high` of layer `layer` of `map` (whose corner is
  // texel `origin` of the sun's grid), clearing them first when `clear`.
  void draw_casters(const DepthMap& map, int layer, glm::ivec2 origin, glm::ivec2 low, glm::ivec2 high,
                    const glm::mat4& light_clip, const std::vector<Object*>& casters, bool clear);
  DepthMap shadow_map_;  // views that keep no map draw here
  DepthMap warm_shadow_map_;
  // A view's kept maps of its settled casters (by the view's place in the frame: the screen
  // camera and the mini-map keep one each), and the working copy that adds what moves.
  struct CascadeCache {
    bool valid = false;
    float texel = 0.0f;
    glm::vec3 travel{0.0f};
    glm::ivec2 origin{0};  // the sun-grid texel at the map's corner
    glm::ivec2 drawn_low{0}, drawn_high{0};  // sun-grid texels drawn, the high end exclusive
    float depth_low = 0.0f, depth_high = 0.0f;
    glm::mat4 light_clip{1.0f};
    std::uint64_t signature = 0;  // of its casters (collect_shadow_casters)
  };
  struct ShadowCache {
    DepthMap settled, working;
    std::array<CascadeCache, kCascades> layers;
  };
  std::array<ShadowCache, 2> shadow_caches_;
  int shadow_views_ = 0;       // views that have drawn shadows this frame
  GLuint shadow_lookup_ = 0;   // the maps this view's lookups read
  // How the far layer's coordinates follow from the near layer's, where the near layer ends (view
  // depth) and one texel in map units: for the surface programs' shadow lookup.
  glm::vec3 shadow_far_scale_{1.0f}, shadow_far_offset_{0.0f};
  glm::vec2 shadow_cascade_{0.0f};
  // Binds the view's maps on texture unit 1, filtered for soft shadows or not.
  void bind_shadow_lookup();
  std::vector<Object*> casters_;
  std::array<std::vector<Object*>, kCascades> movers_;
  bool shadow_bound_ = false;  // the map is on texture unit 1 in this view
  TextureId white_;
  // Screen views at a reduced render scale draw here; render_ui upscales it onto the screen.
  struct SceneTarget : Framebuffer {
    int width = 0, height = 0;
    bool drawn = false;  // this frame
  } scene_target_;
  bool prepare_scene_target(int width, int height);
  void release_scene_target();
  // The anti-aliasing pass: the scene target smoothed onto the screen (see shaders::smoothing_*).
  GLuint smoothing_program_ = 0;
  GLint smoothing_texel_ = -1;
  std::uint64_t view_serial_ = 0;
  bool imgui_ready_ = false;

  // Reused every frame so that steady frames allocate nothing.
  std::vector<Object*> visible_;
  std::vector<DrawItem> opaque_, blended_;
  // Puts the opaque batches (runs of one key, sorted) in drawing order: those nearest the camera
  // first, each front to back, then those beyond the shadows' reach, then what lies flat under
  // the rest, the highest first (paint before the street it is painted on, the street before
  // the ground). The software rasteriser skips shading wherever the depth test fails, so this
  // shades far fewer pixels twice than drawing the batches in the order of their keys.
  void order_batches(std::vector<DrawItem>& items);
  struct BatchOrder {
    int tier;     // 0 near, 1 beyond the shadows, 2 lying under the rest
    float order;  // within the tier: the nearest item's squared distance, or minus its top
    std::size_t start, end;
  };
  std::vector<BatchOrder> batch_order_;
  std::vector<DrawItem> reordered_;
  std::vector<Instance> instances_;
  std::vector<BillboardInstance> billboards_;
  std::vector<BillboardVertex> billboard_vertices_;
  GLuint billboard_vao_ = 0, billboard_indices_ = 0;
  std::size_t billboard_quads_ = 0;  // quads the index buffer holds
  std::vector<Vertex> vertex_scratch_;
  struct BillboardUniforms {
    GLint clip_from_world;
  } billboard_uniforms_{};
  // Sprites drawn as points (see draw_billboards), from their own vertex array.
  GLuint point_program_ = 0, point_vao_ = 0;
  struct PointUniforms {
    GLint clip_from_world, pixels_per_metre;
  } point_uniforms_{};
  float largest_point_ = 1.0f;  // pixels
  std::vector<BillboardInstance> point_sprites_;
  void prepare_billboard_indices(std::size_t quads);
  // The sprites placed this view, into the stream ring and pointed at by their vertex arrays.
  void stream_sprites();
  struct RectUniforms {
    GLint rect, color, screen, texture;
  } rect_uniforms_{};
  std::array<glm::vec4, shaders::kMaxPointLights> point_position_range_{};
  std::array<glm::vec4, shaders::kMaxPointLights> point_color_{};  // colour x intensity / (1 + wrap), wrap
  // Spots: the direction scaled by 1 / (cos inner - cos outer) and, in w, -cos outer times the
  // same, so the cone is one dot product and a clamp in the shader; (0, 0, 0, 1) all round.
  std::array<glm::vec4, shaders::kMaxPointLights> point_cone_{};
  // The sphere around what each chosen light can reach (a spot's cone only): which objects it
  // lights and where on screen.
  std::array<glm::vec4, shaders::kMaxPointLights> point_reach_{};
  int point_count_ = 0;
  std::vector<std::pair<float, const PointLight*>> light_candidates_;
  std::vector<ObjectId> chosen_stand_ins_;  // left out of the current view for their lights
};

}  // namespace rr::render::gl
