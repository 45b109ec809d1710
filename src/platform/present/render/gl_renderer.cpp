// The OpenGL 3.3 core forward renderer (functions through libepoxy).
//
// Per view: the sun's shadow map (orthographic, on a texel grid fixed in the world so that it
// does not shimmer, covering the first `shadow_distance` metres of the camera's frustum): the
// depth of the settled casters is kept between frames and drawn again only when the view leaves
// the part it covers or one of them changes, and what moves is drawn over a copy of it. Then
// opaque objects front to back, the sky where nothing was drawn, transparent
// objects back to front, and billboards (particles, light halos). Objects are culled on the CPU
// against the view's frustum and drawn instanced: every run of objects sharing a mesh and a
// material is one draw call with per-instance transforms and tints streamed into one buffer.
//
// Index: GL helpers · meshes and textures · programs · shadow · view · billboards · UI.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include "platform/present/render/coordinates.h"
#include "platform/present/render/frustum.h"
#include "platform/present/render/gl_shaders.h"
#include "platform/present/render/renderer.h"

namespace rr::render {

namespace {

// --- GL helpers ------------------------------------------------------------------------------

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

GLuint compile(GLenum kind, const std::string& source, std::string& log) {
  const GLuint shader = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buffer[2048] = {};
    glGetShaderInfoLog(shader, sizeof buffer, nullptr, buffer);
    log += buffer;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

GLuint link_program(const std::string& vertex, const std::string& fragment, std::string& log) {
  const GLuint vs = compile(GL_VERTEX_SHADER, vertex, log);
  const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, log);
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return 0;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char buffer[2048] = {};
    glGetProgramInfoLog(program, sizeof buffer, nullptr, buffer);
    log += buffer;
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

std::uint8_t to_byte(float v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// --- programs ----------------------------------------------------------------------------------

struct SurfaceProgram {
  GLuint id = 0;
  unsigned features = 0;
  std::uint64_t view_serial = 0;  // the view whose shared uniforms are set
  std::uint64_t light_serial = 0;  // the view whose lights `light_mask` picked
  unsigned light_mask = 0;         // the view's chosen lights in the program's light uniforms
  GLint clip_from_world, shadow_from_world, uv_transform, texture, shadow_map;
  GLint to_sun, sun_color, sky_ambient, ground_ambient, camera_position, camera_forward;
  GLint fog_color, fog_range, shadow_fade, point_count, point_position_range, point_color;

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
    point_count = at("u_point_count");
    point_position_range = at("u_point_position_range[0]");
    point_color = at("u_point_color[0]");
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
};

struct GlTarget {
  GLuint framebuffer = 0, depth = 0;
  TextureId color;
  int width = 0, height = 0;
};

// A draw key: whether the object lies wholly beyond the shadows' reach, the batch class, the
// view's chosen point lights that reach it (a bit each), then
// whether it reaches into the fog, whether it reaches into the shadows' fade, then the mesh. The
// flags pick a cheaper program for objects wholly beyond the shadows' reach or wholly before the
// fog or the fade. Sorting by key draws the near batches first, each front to back: a software
// rasteriser then skips the shading of most hidden pixels by their depth, where the city behind
// the street's first buildings would otherwise be shaded and then covered.
constexpr std::uint64_t kBeyondShadows = 1ull << 63;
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
  const void* object;
  MeshId mesh;  // the object's mesh, or its coarse stand-in in this view
};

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
  struct ParticleLayer {
    GLuint framebuffer = 0, color = 0, depth = 0;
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
  struct DepthMap {
    GLuint framebuffer = 0, texture = 0;
    int size = 0;
  };
  bool prepare_depth_map(DepthMap& map, int size);
  void release_depth_map(DepthMap& map);
  // Draws `casters` into the texels `low` .. `high` of `map` (whose corner is texel `origin` of
  // the sun's grid), clearing them first when `clear`.
  void draw_casters(const DepthMap& map, glm::ivec2 origin, glm::ivec2 low, glm::ivec2 high,
                    const glm::mat4& light_clip, const std::vector<Object*>& casters, bool clear);
  DepthMap shadow_map_;  // views that keep no map draw here
  // A view's kept map of its settled casters (by the view's place in the frame: the screen
  // camera and the mini-map keep one each), and the working copy that adds what moves.
  struct ShadowCache {
    DepthMap settled, working;
    bool valid = false;
    float texel = 0.0f;
    glm::vec3 travel{0.0f};
    glm::ivec2 origin{0};  // the sun-grid texel at the map's corner
    glm::ivec2 drawn_low{0}, drawn_high{0};  // sun-grid texels drawn, the high end exclusive
    float depth_low = 0.0f, depth_high = 0.0f;
    glm::mat4 light_clip{1.0f};
    std::uint64_t signature = 0;  // of its casters (collect_shadow_casters)
  };
  std::array<ShadowCache, 2> shadow_caches_;
  int shadow_views_ = 0;       // views that have drawn shadows this frame
  GLuint shadow_lookup_ = 0;   // the map this view's lookups read
  std::vector<Object*> casters_;
  bool shadow_bound_ = false;  // the map is on texture unit 1 in this view
  TextureId white_;
  // Screen views at a reduced render scale draw here; render_ui upscales it onto the screen.
  struct SceneTarget {
    GLuint framebuffer = 0, color = 0, depth = 0;
    int width = 0, height = 0;
    bool drawn = false;  // this frame
  } scene_target_;
  bool prepare_scene_target(int width, int height);
  void release_scene_target();
  std::uint64_t view_serial_ = 0;
  bool imgui_ready_ = false;

  // Reused every frame so that steady frames allocate nothing.
  std::vector<Object*> visible_;
  std::vector<DrawItem> opaque_, blended_;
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
  struct RectUniforms {
    GLint rect, color, screen, texture;
  } rect_uniforms_{};
  std::array<glm::vec4, shaders::kMaxPointLights> point_position_range_{};
  std::array<glm::vec3, shaders::kMaxPointLights> point_color_{};
  int point_count_ = 0;
  std::vector<std::pair<float, const PointLight*>> light_candidates_;
};

bool GlRenderer::init(std::string& error) {
  if (epoxy_gl_version() < 33) {
    error = "OpenGL 3.3 is needed; the context offers " +
            std::to_string(epoxy_gl_version() / 10) + "." + std::to_string(epoxy_gl_version() % 10);
    return false;
  }
  std::string log;
  shadow_program_ = link_program(shaders::shadow_vertex(), shaders::shadow_fragment(), log);
  sky_program_ = link_program(shaders::sky_vertex(), shaders::sky_fragment(), log);
  billboard_program_ =
      link_program(shaders::billboard_vertex(), shaders::billboard_fragment(), log);
  point_program_ = link_program(shaders::point_sprite_vertex(), shaders::point_sprite_fragment(), log);
  rect_program_ = link_program(shaders::screen_rect_vertex(), shaders::screen_rect_fragment(), log);
  composite_program_ = link_program(shaders::composite_vertex(), shaders::composite_fragment(), log);
  layer_clear_program_ = link_program(shaders::composite_vertex(), shaders::layer_clear_fragment(), log);
  if (!shadow_program_ || !sky_program_ || !billboard_program_ || !point_program_ || !rect_program_ ||
      !composite_program_ || !layer_clear_program_ ||
      !surface_program(shaders::kShadows | shaders::kFog)) {
    error = "renderer shaders do not build: " + log;
    return false;
  }
  shadow_clip_ = glGetUniformLocation(shadow_program_, "u_clip_from_world");
  auto sky = [&](const char* name) { return glGetUniformLocation(sky_program_, name); };
  billboard_uniforms_ = {glGetUniformLocation(billboard_program_, "u_clip_from_world")};
  point_uniforms_ = {glGetUniformLocation(point_program_, "u_clip_from_world"),
                     glGetUniformLocation(point_program_, "u_pixels_per_metre")};
  // Points take their size from the vertex shader; GLES always does.
  glEnable(GL_PROGRAM_POINT_SIZE);
  GLfloat point_range[2] = {1.0f, 1.0f};
  glGetFloatv(GL_POINT_SIZE_RANGE, point_range);
  largest_point_ = std::max(1.0f, point_range[1]);
  rect_uniforms_ = {glGetUniformLocation(rect_program_, "u_rect"), glGetUniformLocation(rect_program_, "u_color"),
                    glGetUniformLocation(rect_program_, "u_screen"), glGetUniformLocation(rect_program_, "u_texture")};
  sky_uniforms_ = {sky("u_clip_from_world"), sky("u_camera_position"), sky("u_zenith"), sky("u_horizon"),
                   sky("u_ground"), sky("u_to_sun"), sky("u_sun_color")};

  glGenBuffers(1, &instance_buffer_);
  glGenBuffers(1, &billboard_buffer_);
  glGenBuffers(1, &billboard_indices_);
  glGenVertexArrays(1, &billboard_vao_);
  glGenVertexArrays(1, &empty_vao_);
  build_sky_dome();

  // A unit quad (two triangles) for screen rectangles.
  const float corners[] = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, -0.5f};
  glGenVertexArrays(1, &quad_vao_);
  glGenBuffers(1, &quad_buffer_);
  glBindVertexArray(quad_vao_);
  glBindBuffer(GL_ARRAY_BUFFER, quad_buffer_);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
  glBindVertexArray(billboard_vao_);
  for (GLuint slot = 0; slot <= 2; ++slot) glEnableVertexAttribArray(slot);
  glGenVertexArrays(1, &point_vao_);
  glBindVertexArray(point_vao_);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(2);
  glGenVertexArrays(1, &layer_vao_);
  glBindVertexArray(layer_vao_);
  glEnableVertexAttribArray(0);
  glBindVertexArray(0);

  white_ = create_texture(make_solid(255, 255, 255), {false, false, false});
  instances_.reserve(8192);
  visible_.reserve(8192);
  opaque_.reserve(8192);
  blended_.reserve(1024);
  billboards_.reserve(4096);
  point_sprites_.reserve(4096);
  return true;
}

GlRenderer::~GlRenderer() {
  shutdown_ui();
  meshes_.for_each([](MeshId, GlMesh& m) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vertex_buffer);
    glDeleteBuffers(1, &m.index_buffer);
  });
  targets_.for_each([](RenderTextureId, GlTarget& t) {
    glDeleteFramebuffers(1, &t.framebuffer);
    glDeleteRenderbuffers(1, &t.depth);
  });
  textures_.for_each([](TextureId, GlTexture& t) { glDeleteTextures(1, &t.name); });
  for (const SurfaceProgram& p : surface_programs_) glDeleteProgram(p.id);
  for (GLuint p : {shadow_program_, sky_program_, billboard_program_, point_program_, rect_program_,
                   composite_program_, layer_clear_program_})
    if (p) glDeleteProgram(p);
  glDeleteBuffers(1, &instance_buffer_);
  glDeleteBuffers(1, &billboard_buffer_);
  glDeleteBuffers(1, &billboard_indices_);
  glDeleteVertexArrays(1, &billboard_vao_);
  glDeleteVertexArrays(1, &point_vao_);
  glDeleteVertexArrays(1, &layer_vao_);
  glDeleteBuffers(1, &quad_buffer_);
  glDeleteVertexArrays(1, &empty_vao_);
  glDeleteVertexArrays(1, &sky_vao_);
  glDeleteBuffers(2, sky_buffers_);
  glDeleteVertexArrays(1, &quad_vao_);
  release_depth_map(shadow_map_);
  for (ShadowCache& cache : shadow_caches_) {
    release_depth_map(cache.settled);
    release_depth_map(cache.working);
  }
  release_scene_target();
  if (particle_layer_.framebuffer) glDeleteFramebuffers(1, &particle_layer_.framebuffer);
  if (particle_layer_.color) glDeleteTextures(1, &particle_layer_.color);
  if (particle_layer_.depth) glDeleteRenderbuffers(1, &particle_layer_.depth);
}

void GlRenderer::release_scene_target() {
  if (scene_target_.framebuffer) glDeleteFramebuffers(1, &scene_target_.framebuffer);
  if (scene_target_.color) glDeleteTextures(1, &scene_target_.color);
  if (scene_target_.depth) glDeleteRenderbuffers(1, &scene_target_.depth);
  scene_target_ = {};
}

bool GlRenderer::prepare_scene_target(int width, int height) {
  if (scene_target_.framebuffer && scene_target_.width == width && scene_target_.height == height)
    return true;
  release_scene_target();
  SceneTarget& t = scene_target_;
  glGenTextures(1, &t.color);
  glBindTexture(GL_TEXTURE_2D, t.color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenRenderbuffers(1, &t.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glGenFramebuffers(1, &t.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    std::fprintf(stderr, "render: a %dx%d scene target is not usable on this GL; drawing at full "
                 "resolution\n", width, height);
    release_scene_target();
    settings_.render_scale = 1.0f;
    return false;
  }
  t.width = width;
  t.height = height;
  return true;
}

// --- meshes and textures -------------------------------------------------------------------

void GlRenderer::upload(GlMesh& mesh, const MeshData& data) {
  std::vector<Vertex>& vertices = vertex_scratch_;  // kept: skid marks re-upload often
  vertices.resize(data.positions.size());
  const bool colored = data.colors.size() == data.positions.size();
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    Vertex& v = vertices[i];
    v.position = data.positions[i];
    v.normal = i < data.normals.size() ? data.normals[i] : glm::vec3(0, 1, 0);
    v.uv = i < data.uvs.size() ? data.uvs[i] : glm::vec2(0);
    const glm::vec4 c = colored ? data.colors[i] : glm::vec4(1);
    v.color[0] = to_byte(c.x);
    v.color[1] = to_byte(c.y);
    v.color[2] = to_byte(c.z);
    v.color[3] = to_byte(c.w);
  }
  const GLenum usage = mesh.dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
  glBindVertexArray(mesh.vao);
  glBindBuffer(GL_ARRAY_BUFFER, mesh.vertex_buffer);
  const std::size_t vertex_bytes = vertices.size() * sizeof(Vertex);
  if (vertices.size() > mesh.vertex_capacity || !mesh.dynamic) {
    // Dynamic meshes grow by half again, so a skid-mark field that grows quad by quad
    // reallocates rarely.
    mesh.vertex_capacity = mesh.dynamic ? vertices.size() + vertices.size() / 2 : vertices.size();
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertex_capacity * sizeof(Vertex)),
                 nullptr, usage);
  }
  if (vertex_bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertex_bytes), vertices.data());
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.index_buffer);
  if (data.indices.size() > mesh.index_capacity || !mesh.dynamic) {
    mesh.index_capacity =
        mesh.dynamic ? data.indices.size() + data.indices.size() / 2 : data.indices.size();
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(mesh.index_capacity * sizeof(std::uint32_t)), nullptr, usage);
  }
  if (!data.indices.empty())
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0,
                    static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
                    data.indices.data());
  mesh.index_count = static_cast<GLsizei>(data.indices.size());
  mesh.flat_faces = true;
  for (std::size_t i = 0; i + 2 < data.indices.size() && mesh.flat_faces; i += 3) {
    const glm::vec3& n = vertices[data.indices[i]].normal;
    mesh.flat_faces = vertices[data.indices[i + 1]].normal == n && vertices[data.indices[i + 2]].normal == n;
  }
  glBindVertexArray(0);
}

MeshId GlRenderer::create_mesh(const MeshData& data, bool dynamic) {
  GlMesh mesh;
  mesh.dynamic = dynamic;
  glGenVertexArrays(1, &mesh.vao);
  glGenBuffers(1, &mesh.vertex_buffer);
  glGenBuffers(1, &mesh.index_buffer);
  glBindVertexArray(mesh.vao);
  glBindBuffer(GL_ARRAY_BUFFER, mesh.vertex_buffer);
  glEnableVertexAttribArray(shaders::kPosition);
  glVertexAttribPointer(shaders::kPosition, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, position)));
  glEnableVertexAttribArray(shaders::kNormal);
  glVertexAttribPointer(shaders::kNormal, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, normal)));
  glEnableVertexAttribArray(shaders::kUv);
  glVertexAttribPointer(shaders::kUv, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, uv)));
  glEnableVertexAttribArray(shaders::kColor);
  glVertexAttribPointer(shaders::kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, color)));
  glBindBuffer(GL_ARRAY_BUFFER, instance_buffer_);
  for (GLuint i = 0; i < kInstanceAttributes; ++i) {
    glEnableVertexAttribArray(shaders::kInstanceRow0 + i);
    glVertexAttribDivisor(shaders::kInstanceRow0 + i, 1);
  }
  glBindVertexArray(0);
  upload(mesh, data);
  const MeshId id = meshes_.insert(mesh);
  const MeshId info = mesh_infos().insert({data.bounds(), 1, data.triangle_count()});
  (void)info;  // both maps only ever grow together, so the handles agree
  return id;
}

void GlRenderer::update_mesh(MeshId id, const MeshData& data) {
  GlMesh* mesh = meshes_.get(id);
  MeshInfo* info = mesh_infos().get(id);
  if (!mesh || !info) return;
  upload(*mesh, data);
  info->bounds = data.bounds();
  info->triangles = data.triangle_count();
  ++info->version;
  info->changed_frame = frame_number();
}

void GlRenderer::destroy_mesh(MeshId id) {
  if (GlMesh* m = meshes_.get(id)) {
    glDeleteVertexArrays(1, &m->vao);
    glDeleteBuffers(1, &m->vertex_buffer);
    glDeleteBuffers(1, &m->index_buffer);
    meshes_.remove(id);
    mesh_infos().remove(id);
  }
}

TextureId GlRenderer::create_texture(const Image& image, const TextureSampling& sampling) {
  GlTexture texture;
  glGenTextures(1, &texture.name);
  glBindTexture(GL_TEXTURE_2D, texture.name);
  // Every texture keeps its top row at v = 0, as Dear ImGui expects: images go in as they are,
  // render textures are drawn upside down (render_view), and mesh shaders flip v so that a
  // mesh's v = 0 is the bottom of the picture.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, image.rgba.data());
  const GLint wrap = sampling.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  const GLint mag = sampling.smooth ? GL_LINEAR : GL_NEAREST;
  GLint min = mag;
  if (sampling.mipmaps) {
    glGenerateMipmap(GL_TEXTURE_2D);
    // Minified texels are read one per pixel from the nearest mip level (the mip chain has
    // already averaged them); magnified ones stay bilinear, where blockiness would show. A
    // software rasteriser pays for every texel read.
    min = GL_NEAREST_MIPMAP_NEAREST;
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
  glBindTexture(GL_TEXTURE_2D, 0);
  return textures_.insert(texture);
}

RenderTextureId GlRenderer::create_render_texture(int width, int height) {
  GlTarget target;
  target.width = std::max(width, 1);
  target.height = std::max(height, 1);
  GlTexture color;
  glGenTextures(1, &color.name);
  glBindTexture(GL_TEXTURE_2D, color.name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, target.width, target.height, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glGenRenderbuffers(1, &target.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, target.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, target.width, target.height);
  glGenFramebuffers(1, &target.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color.name, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target.depth);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (!complete) {
    std::fprintf(stderr, "render: render texture %dx%d is not usable on this GL; not created\n",
                 width, height);
    glDeleteFramebuffers(1, &target.framebuffer);
    glDeleteRenderbuffers(1, &target.depth);
    glDeleteTextures(1, &color.name);
    return {};
  }
  target.color = textures_.insert(color);
  return targets_.insert(target);
}

// --- programs --------------------------------------------------------------------------------

SurfaceProgram* GlRenderer::surface_program(unsigned features) {
  for (SurfaceProgram& p : surface_programs_)
    if (p.features == features) return &p;
  if (std::find(failed_features_.begin(), failed_features_.end(), features) !=
      failed_features_.end())
    return nullptr;
  std::string log;
  SurfaceProgram p;
  p.features = features;
  p.id = link_program(shaders::surface_vertex(features), shaders::surface_fragment(features), log);
  if (!p.id) {
    std::fprintf(stderr, "render: surface shader (features %#x) does not build: %s; its objects "
                 "are not drawn\n", features, log.c_str());
    failed_features_.push_back(features);
    return nullptr;
  }
  p.locate();
  glUseProgram(p.id);
  glUniform1i(p.texture, 0);
  glUniform1i(p.shadow_map, 1);
  surface_programs_.push_back(p);
  return &surface_programs_.back();
}

unsigned GlRenderer::features_of(const Material& m, bool shadows) const {
  unsigned f = 0;
  if (m.texture && textures_.get(m.texture)) f |= shaders::kTextured;
  if (m.vertex_color) f |= shaders::kVertexColor;
  if (m.world_uv) f |= shaders::kWorldUv;
  if (m.unlit) f |= shaders::kUnlit;
  if (shadows && !m.unlit) f |= shaders::kShadows;
  if (environment_.fog) f |= shaders::kFog;
  if (point_count_ > 0 && !m.unlit) f |= shaders::kPointLights;  // dropped per batch where none reaches
  if (m.double_sided) f |= shaders::kDoubleSided;
  if (m.blend != BlendMode::opaque) f |= shaders::kBlended;
  return f;
}

void GlRenderer::classify_materials(bool shadows) {
  classes_.clear();
  class_of_material_.assign(materials_.slot_count() + 1, 0);
  materials_.for_each([&](MaterialId id, Material& m) {
    const BatchClass c{features_of(m, shadows), m.texture && textures_.get(m.texture) ? m.texture.index : 0,
                       m.uv_scale, m.uv_offset, m.blend};
    std::uint32_t found = 0;
    while (found < classes_.size() &&
           !(classes_[found].features == c.features && classes_[found].texture == c.texture &&
             classes_[found].uv_scale == c.uv_scale && classes_[found].uv_offset == c.uv_offset &&
             classes_[found].blend == c.blend))
      ++found;
    if (found == classes_.size()) classes_.push_back(c);
    class_of_material_[id.index] = found;
  });
}

std::size_t GlRenderer::stream(StreamBuffer& buffer, const void* data, std::size_t bytes) {
  constexpr std::size_t kAlign = 256, kMinimum = std::size_t{4} << 20;
  glBindBuffer(GL_ARRAY_BUFFER, buffer.name);
  std::size_t at = (buffer.offset + kAlign - 1) / kAlign * kAlign;
  if (bytes > buffer.capacity || at + bytes > buffer.capacity) {
    // A fresh store: draws still reading the old one keep it until they are done.
    buffer.capacity = std::max({buffer.capacity, kMinimum, bytes * 2});
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(buffer.capacity), nullptr, GL_STREAM_DRAW);
    at = 0;
  }
  if (bytes > 0) {
    void* target = glMapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes),
                                    GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (target) {
      std::memcpy(target, data, bytes);
      glUnmapBuffer(GL_ARRAY_BUFFER);
    } else {
      glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes), data);
    }
  }
  buffer.offset = at + bytes;
  return at;
}

void GlRenderer::point_instances(const GlMesh& mesh, std::size_t first_instance) {
  glBindVertexArray(mesh.vao);
  glBindBuffer(GL_ARRAY_BUFFER, instance_buffer_);
  const std::size_t base = instance_base_ + first_instance * sizeof(Instance);
  for (GLuint i = 0; i < kInstanceAttributes; ++i)
    glVertexAttribPointer(shaders::kInstanceRow0 + i, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          reinterpret_cast<void*>(base + i * sizeof(glm::vec4)));
}

Instance instance_of(const glm::mat4& world, const glm::vec4& tint, const Material& m) {
  Instance inst;
  for (int r = 0; r < 3; ++r) inst.rows[r] = glm::vec4(world[0][r], world[1][r], world[2][r], world[3][r]);
  inst.color = m.color * tint;
  inst.emissive = glm::vec4(m.emissive, 0.0f);
  return inst;
}

// --- shadow ------------------------------------------------------------------------------------

void GlRenderer::release_depth_map(DepthMap& map) {
  if (map.framebuffer) glDeleteFramebuffers(1, &map.framebuffer);
  if (map.texture) glDeleteTextures(1, &map.texture);
  map = {};
}

bool GlRenderer::prepare_depth_map(DepthMap& map, int size) {
  if (map.size == size) return true;
  release_depth_map(map);
  glGenTextures(1, &map.texture);
  glBindTexture(GL_TEXTURE_2D, map.texture);
  // 16 bits are 5 mm steps over the light's 300 m or so, finer than the normal push that
  // keeps lit faces clear of their own shadow; and half the memory of 32 for every lookup.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, size, size, 0, GL_DEPTH_COMPONENT,
               GL_UNSIGNED_SHORT, nullptr);
  // One compare tap per pixel: linear filtering would make it four, and a software
  // rasteriser pays for every one of them on every lit pixel.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &map.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, map.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, map.texture, 0);
  const GLenum none = GL_NONE;
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    std::fprintf(stderr, "render: shadow map %d is not usable on this GL; shadows off\n", size);
    release_depth_map(map);
    environment_.shadows = false;
    return false;
  }
  map.size = size;
  return true;
}

namespace {

// How many pixels of the view a metre spans one metre in front of the camera (anywhere, when
// orthographic): sizes on screen follow from it and the depth.
float pixels_per_metre_at_unit_depth(const CameraView& camera, const glm::ivec4& viewport) {
  return camera.orthographic
             ? static_cast<float>(viewport.w) / (2.0f * camera.orthographic_half_height)
             : static_cast<float>(viewport.w) / (2.0f * std::tan(glm::radians(camera.vertical_fov) * 0.5f));
}

// The sun's orthographic clip for a map of `size` texels whose corner is texel `origin` of the
// sun's texel grid (texels of `texel` metres, laid from the world origin across the light), over
// `depth_low` .. `depth_high` metres along the sun's travel. Every map of one texel size shares
// the grid, so a map drawn for one view looks the same up for the next.
glm::mat4 sun_clip(const glm::mat4& light_rotation, glm::ivec2 origin, int size, float texel,
                   float depth_low, float depth_high) {
  const glm::vec2 low = glm::vec2(origin) * texel, high = glm::vec2(origin + size) * texel;
  return glm::orthoRH_NO(low.x, high.x, low.y, high.y, depth_low, depth_high) * light_rotation;
}

// The clip matrix of the texels `low` .. `high` (exclusive) of that map: what lies in them.
glm::mat4 part_clip(const glm::mat4& map_clip, glm::ivec2 origin, int size, glm::ivec2 low, glm::ivec2 high) {
  const glm::vec2 a = glm::vec2(low - origin) / static_cast<float>(size) * 2.0f - 1.0f;
  const glm::vec2 b = glm::vec2(high - origin) / static_cast<float>(size) * 2.0f - 1.0f;
  const glm::vec2 half = glm::max((b - a) * 0.5f, glm::vec2(1e-6f)), mid = (b + a) * 0.5f;
  return glm::scale(glm::mat4(1.0f), glm::vec3(1.0f / half, 1.0f)) *
         glm::translate(glm::mat4(1.0f), glm::vec3(-mid, 0.0f)) * map_clip;
}

}  // namespace

void GlRenderer::draw_casters(const DepthMap& map, glm::ivec2 origin, glm::ivec2 low, glm::ivec2 high,
                              const glm::mat4& light_clip, const std::vector<Object*>& casters, bool clear) {
  opaque_.clear();
  for (Object* o : casters) {
    const Material* m = materials_.get(o->material);
    if (m->blend != BlendMode::opaque) continue;
    const std::uint64_t two_sided = m->double_sided ? 1ull << 32 : 0;
    opaque_.push_back({two_sided | o->mesh.index, 0.0f, o, o->mesh});
  }
  stats_.shadow_casters += static_cast<int>(opaque_.size());
  std::sort(opaque_.begin(), opaque_.end(),
            [](const DrawItem& a, const DrawItem& b) { return a.key < b.key; });
  instances_.clear();
  for (const DrawItem& item : opaque_) {
    const Object& o = *static_cast<const Object*>(item.object);
    instances_.push_back(instance_of(o.world, o.tint, *materials_.get(o.material)));
  }

  glBindFramebuffer(GL_FRAMEBUFFER, map.framebuffer);
  glViewport(0, 0, map.size, map.size);
  glEnable(GL_SCISSOR_TEST);
  glScissor(low.x - origin.x, low.y - origin.y, high.x - low.x, high.y - low.y);
  glDepthMask(GL_TRUE);
  if (clear) glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  // Only the faces turned away from the sun go into the map: half the fill, and the depth they
  // store lies behind every lit surface, so lit faces cannot shadow themselves. (Without the
  // view's z mirror, faces toward the sun are counter-clockwise here: see coordinates.h.)
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CW);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 3.0f);
  glUseProgram(shadow_program_);
  glUniformMatrix4fv(shadow_clip_, 1, GL_FALSE, glm::value_ptr(light_clip));
  if (!instances_.empty()) {
    instance_base_ = stream(instance_stream_, instances_.data(), instances_.size() * sizeof(Instance));
    for (std::size_t start = 0; start < opaque_.size();) {
      std::size_t end = start + 1;
      while (end < opaque_.size() && opaque_[end].key == opaque_[start].key) ++end;
      const Object& o = *static_cast<const Object*>(opaque_[start].object);
      const GlMesh& mesh = *meshes_.get(o.mesh);
      if (opaque_[start].key >> 32) glDisable(GL_CULL_FACE);
      else glEnable(GL_CULL_FACE);
      point_instances(mesh, start);
      glDrawElementsInstanced(GL_TRIANGLES, mesh.index_count, GL_UNSIGNED_INT, nullptr,
                              static_cast<GLsizei>(end - start));
      ++stats_.draw_calls;
      start = end;
    }
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_SCISSOR_TEST);
}

bool GlRenderer::render_shadow_map(const CameraView& camera, float aspect,
                                   glm::mat4& shadow_from_world) {
  const int size = std::clamp(settings_.shadow_map_size, 256, 8192);

  // The part of the camera's frustum that gets shadows, as a sphere: its size does not change
  // as the camera turns, so the texel size stays and the grid holds the map still.
  CameraView slice = camera;
  slice.far_plane = std::min(camera.far_plane, std::max(settings_.shadow_distance, camera.near_plane + 1.0f));
  const glm::mat4 world_from_slice = glm::inverse(clip_matrix(slice, aspect));
  std::array<glm::vec3, 8> corners;
  glm::vec3 centre(0.0f);
  for (int i = 0; i < 8; ++i) {
    const glm::vec4 c = world_from_slice * glm::vec4(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1, 1);
    corners[i] = glm::vec3(c) / c.w;
    centre += corners[i] / 8.0f;
  }
  float radius = 0.0f;
  for (const glm::vec3& c : corners) radius = std::max(radius, glm::distance(c, centre));
  radius = std::ceil(radius);
  const glm::vec3 travel = glm::normalize(environment_.sun_direction);
  const glm::vec3 up = std::abs(travel.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
  const glm::mat4 light_rotation = glm::lookAtRH(glm::vec3(0.0f), travel, up);
  const float texel = 2.0f * radius / static_cast<float>(size);
  const float along = glm::dot(centre, travel);
  const float back = radius + 150.0f;  // casters this far toward the sun still count

  // Only the texels under the shadowed slice are ever looked up: they are cleared and drawn
  // (scissored), and casters outside them are left out, since the sun's orthographic light
  // leaves a shadow at the caster's place in the map.
  glm::vec2 low(std::numeric_limits<float>::max()), high(-std::numeric_limits<float>::max());
  for (const glm::vec3& c : corners) {
    const glm::vec2 p(light_rotation * glm::vec4(c, 1.0f));
    low = glm::min(low, p);
    high = glm::max(high, p);
  }
  const glm::ivec2 need_low = glm::ivec2(glm::floor(low / texel)) - 2;
  const glm::ivec2 need_high = glm::ivec2(glm::ceil(high / texel)) + 2;
  const glm::mat4 bias = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f)) *
                         glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));

  const std::size_t slot = static_cast<std::size_t>(shadow_views_++);
  if (!settings_.keep_static_shadows || slot >= shadow_caches_.size() || size + size / 2 > 8192) {
    // Every caster, every frame, into a map centred on the slice.
    if (!prepare_depth_map(shadow_map_, size)) return false;
    const glm::vec2 middle = glm::vec2(light_rotation * glm::vec4(centre, 1.0f)) / texel;
    const glm::ivec2 origin = glm::ivec2(glm::round(middle)) - size / 2;
    const glm::mat4 light_clip = sun_clip(light_rotation, origin, size, texel, along - back, along + radius);
    const glm::ivec2 first = glm::clamp(need_low, origin, origin + size);
    const glm::ivec2 last = glm::max(glm::clamp(need_high, origin, origin + size), first + 1);
    collect_visible(part_clip(light_clip, origin, size, first, last), true, true, visible_);
    draw_casters(shadow_map_, origin, first, last, light_clip, visible_, true);
    shadow_lookup_ = shadow_map_.texture;
    shadow_from_world = bias * light_clip;
    return true;
  }

  // The view's kept map: its settled casters over the slice's texels grown by an eighth of the
  // map each way (19 m at the default size and distance), in a map of half as many texels again
  // (the same texel size), drawn again only when the slice leaves that part or a settled caster
  // there changes. Binding a map drawn in an earlier frame costs no wait for a shadow pass;
  // what moves is drawn over a copy of it.
  ShadowCache& cache = shadow_caches_[slot];
  const int cache_size = size + size / 2;
  if (cache.settled.size != cache_size) cache.valid = false;
  if (!prepare_depth_map(cache.settled, cache_size) || !prepare_depth_map(cache.working, cache_size)) return false;
  bool keep = cache.valid && cache.texel == texel && cache.travel == travel &&
              glm::all(glm::greaterThanEqual(need_low, cache.drawn_low)) &&
              glm::all(glm::lessThanEqual(need_high, cache.drawn_high)) && along - back >= cache.depth_low &&
              along + radius <= cache.depth_high;
  if (keep) {
    std::uint64_t signature = 0;
    collect_shadow_casters(part_clip(cache.light_clip, cache.origin, cache_size, cache.drawn_low, cache.drawn_high),
                           true, casters_, &signature);
    keep = signature == cache.signature;
  }
  if (!keep) {
    const int margin = size / 8;
    const float depth_margin = static_cast<float>(margin) * texel;
    cache.origin = (need_low + need_high) / 2 - cache_size / 2;
    cache.drawn_low = glm::max(need_low - margin, cache.origin);
    cache.drawn_high = glm::min(need_high + margin, cache.origin + cache_size);
    cache.depth_low = along - back - depth_margin;
    cache.depth_high = along + radius + depth_margin;
    cache.texel = texel;
    cache.travel = travel;
    cache.light_clip = sun_clip(light_rotation, cache.origin, cache_size, texel, cache.depth_low, cache.depth_high);
    collect_shadow_casters(part_clip(cache.light_clip, cache.origin, cache_size, cache.drawn_low, cache.drawn_high),
                           true, casters_, &cache.signature);
    draw_casters(cache.settled, cache.origin, cache.drawn_low, cache.drawn_high, cache.light_clip, casters_, true);
    cache.valid = true;
    ++stats_.static_shadow_redraws;
  }
  collect_shadow_casters(part_clip(cache.light_clip, cache.origin, cache_size, need_low, need_high), false, casters_);
  if (casters_.empty()) {
    shadow_lookup_ = cache.settled.texture;
  } else {
    const glm::ivec2 a = need_low - cache.origin, b = need_high - cache.origin;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, cache.settled.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, cache.working.framebuffer);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(a.x, a.y, b.x, b.y, a.x, a.y, b.x, b.y, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    draw_casters(cache.working, cache.origin, need_low, need_high, cache.light_clip, casters_, false);
    shadow_lookup_ = cache.working.texture;
  }
  shadow_from_world = bias * cache.light_clip;
  return true;
}

// --- view ----------------------------------------------------------------------------------

void GlRenderer::begin_frame(int width, int height) {
  next_frame();
  shadow_views_ = 0;
  stats_ = {};
  screen_size_ = {std::max(width, 1), std::max(height, 1)};
}

namespace {

// A light this faint adds less than one step of an 8-bit colour anywhere: it is left out.
constexpr float kNegligibleIntensity = 1.0f / 256.0f;

}  // namespace

void GlRenderer::choose_point_lights(const glm::vec3& camera_position) {
  light_candidates_.clear();
  lights_.for_each([&](PointLightId, PointLight& l) {
    if (!l.enabled || l.intensity < kNegligibleIntensity || l.range <= 0.0f) return;
    const float d = glm::distance(l.position, camera_position) - l.range;
    light_candidates_.push_back({d / std::max(l.intensity, 1e-3f), &l});
  });
  const int limit = std::clamp(settings_.max_point_lights, 0, shaders::kMaxPointLights);
  const auto count = std::min<std::size_t>(light_candidates_.size(), static_cast<std::size_t>(limit));
  std::partial_sort(light_candidates_.begin(), light_candidates_.begin() + static_cast<long>(count),
                    light_candidates_.end(),
                    [](const auto& a, const auto& b) { return a.first < b.first; });
  point_count_ = static_cast<int>(count);
  for (std::size_t i = 0; i < count; ++i) {
    const PointLight& l = *light_candidates_[i].second;
    point_position_range_[i] = glm::vec4(l.position, l.range);
    point_color_[i] = l.color * l.intensity;
  }
}

void GlRenderer::warm_up_programs(bool blended_pass) {
  // The batch kinds of the scene: a material's features with everything a view may switch on,
  // and whether the mesh has flat faces.
  std::vector<std::pair<unsigned, BlendMode>> kinds;
  objects_.for_each([&](ObjectId, Object& o) {
    const Material* m = materials_.get(o.material);
    const GlMesh* mesh = meshes_.get(o.mesh);
    if (!m || !mesh || (m->blend != BlendMode::opaque) != blended_pass) return;
    unsigned f = 0;
    if (m->texture && textures_.get(m->texture)) f |= shaders::kTextured;
    if (m->vertex_color) f |= shaders::kVertexColor;
    if (m->world_uv) f |= shaders::kWorldUv;
    if (m->unlit) f |= shaders::kUnlit;
    if (m->double_sided) f |= shaders::kDoubleSided;
    if (m->blend != BlendMode::opaque) f |= shaders::kBlended;
    if (mesh->flat_faces && !m->vertex_color) f |= shaders::kFlatFaces;
    const std::pair<unsigned, BlendMode> kind{f, m->blend};
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
  });
  std::vector<std::pair<unsigned, BlendMode>> variants;
  auto add = [&](unsigned f, BlendMode blend) {
    const std::pair<unsigned, BlendMode> v{f, blend};
    if (std::find(variants.begin(), variants.end(), v) == variants.end()) variants.push_back(v);
  };
  const bool shadows_possible = settings_.shadows && environment_.shadows;
  for (const auto& [base, blend] : kinds) {
    const bool lit = !(base & shaders::kUnlit);
    const unsigned shadow_states[3] = {0, shaders::kShadows, shaders::kShadows | shaders::kShadowsUnfaded};
    for (int shadow = 0; shadow < (lit && shadows_possible ? 3 : 1); ++shadow)
      for (int fog = 0; fog < (environment_.fog ? 2 : 1); ++fog)
        for (int points = 0; points < (lit ? 2 : 1); ++points) {
          const unsigned f = base | shadow_states[shadow] | (fog ? shaders::kFog : 0u) |
                             (points ? shaders::kPointLights : 0u);
          const bool split = settings_.split_sun_faces && (f & shaders::kFlatFaces) && (f & shaders::kShadows) &&
                             !(f & (shaders::kDoubleSided | shaders::kBlended));
          if (!split) {
            add(f, blend);
            continue;
          }
          add(f | shaders::kSunFacing, blend);
          add((f & ~(shaders::kShadows | shaders::kShadowsUnfaded)) | shaders::kSunAway, blend);
        }
  }
  // A draw of three vertices at one point covers no pixel, but the driver builds the program's
  // code for the state it is drawn with: the blend of its class, and for lit opaque programs both
  // depth tests (a batch lit within its lights' rectangle is drawn over itself there).
  glBindVertexArray(empty_vao_);
  if (shadow_lookup_) {
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadow_lookup_);
    shadow_bound_ = true;
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, textures_.get(white_)->name);
  for (const auto& [f, blend] : variants) {
    SurfaceProgram* p = surface_program(f);
    if (!p) continue;
    glUseProgram(p->id);
    if (blend == BlendMode::additive) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    else if (blend == BlendMode::transparent)
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    if ((f & shaders::kPointLights) && !blended_pass) {
      glDepthFunc(GL_LEQUAL);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      glDepthFunc(GL_LESS);
    }
  }
  if (blended_pass) {
    // The sprites' programs, as quads and as points, under each blend they are drawn with: the
    // first smoke or halo would build them mid-drive otherwise.
    const GLenum blends[3][4] = {{GL_ONE, GL_ONE, GL_ONE, GL_ONE},
                                 {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
                                 {GL_ONE, GL_ONE, GL_ZERO, GL_ONE}};
    for (const auto& b : blends) {
      glBlendFuncSeparate(b[0], b[1], b[2], b[3]);
      glUseProgram(billboard_program_);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      glUseProgram(point_program_);
      glDrawArrays(GL_POINTS, 0, 1);
    }
  }
  glBindVertexArray(0);
}

void GlRenderer::set_view_uniforms(SurfaceProgram& p, const CameraView& camera,
                                   const glm::mat4& clip, const glm::mat4& shadow_from_world) {
  if (p.view_serial == view_serial_) return;
  p.view_serial = view_serial_;
  const Environment& e = environment_;
  glUniformMatrix4fv(p.clip_from_world, 1, GL_FALSE, glm::value_ptr(clip));
  glUniformMatrix4fv(p.shadow_from_world, 1, GL_FALSE, glm::value_ptr(shadow_from_world));
  glUniform3fv(p.to_sun, 1, glm::value_ptr(-glm::normalize(e.sun_direction)));
  const glm::vec3 sun = e.sun_color * e.sun_intensity;
  glUniform3fv(p.sun_color, 1, glm::value_ptr(sun));
  glUniform3fv(p.sky_ambient, 1, glm::value_ptr(e.sky_ambient));
  glUniform3fv(p.ground_ambient, 1, glm::value_ptr(e.ground_ambient));
  glUniform3fv(p.camera_position, 1, glm::value_ptr(camera.position));
  const glm::vec3 forward = glm::normalize(camera.rotation) * glm::vec3(0, 0, 1);
  glUniform3fv(p.camera_forward, 1, glm::value_ptr(forward));
  glUniform3fv(p.fog_color, 1, glm::value_ptr(e.fog_color));
  const float span = std::max(e.fog_end - e.fog_start, 1e-3f);
  glUniform2f(p.fog_range, e.fog_start, 1.0f / span);
  const float fade = settings_.shadow_distance;
  glUniform2f(p.shadow_fade, fade * kShadowFadeStart, 1.0f / std::max(fade * (1.0f - kShadowFadeStart), 1e-3f));
}

void GlRenderer::set_lights(SurfaceProgram& p, unsigned mask) {
  if (p.light_serial == view_serial_ && p.light_mask == mask) return;
  p.light_serial = view_serial_;
  p.light_mask = mask;
  std::array<glm::vec4, shaders::kMaxPointLights> position_range;
  std::array<glm::vec3, shaders::kMaxPointLights> color;
  int count = 0;
  for (int i = 0; i < point_count_; ++i)
    if (mask & (1u << i)) {
      const glm::vec4& l = point_position_range_[static_cast<std::size_t>(i)];
      position_range[static_cast<std::size_t>(count)] = glm::vec4(glm::vec3(l), 1.0f / l.w);
      color[static_cast<std::size_t>(count++)] = point_color_[static_cast<std::size_t>(i)];
    }
  glUniform1i(p.point_count, count);
  if (count > 0) {
    glUniform4fv(p.point_position_range, count, glm::value_ptr(position_range[0]));
    glUniform3fv(p.point_color, count, glm::value_ptr(color[0]));
  }
}

unsigned GlRenderer::lights_reaching(const Bounds& box) const {
  const unsigned all = (1u << point_count_) - 1u;
  if (!settings_.light_lists) return all;
  unsigned mask = 0;
  for (int i = 0; i < point_count_; ++i) {
    const glm::vec4& l = point_position_range_[static_cast<std::size_t>(i)];
    const glm::vec3 nearest = glm::clamp(glm::vec3(l), box.min, box.max);
    const glm::vec3 gap = glm::vec3(l) - nearest;
    if (glm::dot(gap, gap) < l.w * l.w) mask |= 1u << i;
  }
  return mask;
}

void GlRenderer::place_light_rects(const glm::mat4& clip, const glm::ivec4& viewport, const CameraView& camera) {
  view_rect_ = {viewport.x, viewport.y, viewport.x + viewport.z, viewport.y + viewport.w};
  for (int i = 0; i < point_count_; ++i) {
    const glm::vec4& l = point_position_range_[static_cast<std::size_t>(i)];
    glm::ivec4& rect = light_rects_[static_cast<std::size_t>(i)];
    // The corners of the cube around the light's sphere, on screen; one near or behind the
    // camera leaves the whole view to the light.
    glm::vec2 low(std::numeric_limits<float>::max()), high(-std::numeric_limits<float>::max());
    bool whole = false;
    for (int c = 0; c < 8 && !whole; ++c) {
      const glm::vec3 corner = glm::vec3(l) + l.w * glm::vec3(c & 1 ? 1 : -1, c & 2 ? 1 : -1, c & 4 ? 1 : -1);
      const glm::vec4 h = clip * glm::vec4(corner, 1.0f);
      if (h.w < camera.near_plane * 0.5f) {
        whole = true;
        break;
      }
      const glm::vec2 ndc = glm::vec2(h) / h.w;
      low = glm::min(low, ndc);
      high = glm::max(high, ndc);
    }
    if (whole) {
      rect = view_rect_;
      continue;
    }
    const glm::vec2 size(viewport.z, viewport.w), origin(viewport.x, viewport.y);
    const glm::vec2 a = glm::floor(origin + (low * 0.5f + 0.5f) * size) - 1.0f;
    const glm::vec2 b = glm::ceil(origin + (high * 0.5f + 0.5f) * size) + 1.0f;
    rect = {std::max(static_cast<int>(a.x), view_rect_.x), std::max(static_cast<int>(a.y), view_rect_.y),
            std::min(static_cast<int>(b.x), view_rect_.z), std::min(static_cast<int>(b.y), view_rect_.w)};
  }
}

glm::ivec4 GlRenderer::light_rect(unsigned mask) const {
  glm::ivec4 rect(std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), std::numeric_limits<int>::min(),
                  std::numeric_limits<int>::min());
  for (int i = 0; i < point_count_; ++i) {
    const glm::ivec4& r = light_rects_[static_cast<std::size_t>(i)];
    if (!(mask & (1u << i)) || r.z <= r.x || r.w <= r.y) continue;
    rect = {std::min(rect.x, r.x), std::min(rect.y, r.y), std::max(rect.z, r.z), std::max(rect.w, r.w)};
  }
  return rect;
}

void GlRenderer::draw_objects(std::vector<DrawItem>& items, const CameraView& camera,
                              const glm::mat4& clip, const glm::mat4& shadow_from_world,
                              bool shadows, bool blended) {
  if (items.empty()) return;
  if (blended)
    std::sort(items.begin(), items.end(),
              [](const DrawItem& a, const DrawItem& b) { return a.depth > b.depth; });
  else
    std::sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
      return a.key != b.key ? a.key < b.key : a.depth < b.depth;
    });
  instances_.clear();
  for (const DrawItem& item : items) {
    const Object& o = *static_cast<const Object*>(item.object);
    instances_.push_back(instance_of(o.world, o.tint, *materials_.get(o.material)));
  }
  instance_base_ = stream(instance_stream_, instances_.data(), instances_.size() * sizeof(Instance));

  SurfaceProgram* bound = nullptr;
  for (std::size_t start = 0; start < items.size();) {
    std::size_t end = start + 1;
    while (end < items.size() && items[end].key == items[start].key) ++end;
    const Object& o = *static_cast<const Object*>(items[start].object);
    const Material& m = *materials_.get(o.material);
    unsigned features = features_of(m, shadows && !(items[start].key & kBeyondShadows));
    const unsigned lights = static_cast<unsigned>(items[start].key >> kLightMaskShift) & 0xffu;
    if (!lights) features &= ~shaders::kPointLights;
    if (!(items[start].key & kIntoFog)) features &= ~shaders::kFog;
    if (!(items[start].key & kIntoShadowFade) && (features & shaders::kShadows)) features |= shaders::kShadowsUnfaded;
    const GlMesh& mesh = *meshes_.get(items[start].mesh);
    if (mesh.flat_faces && !(features & shaders::kVertexColor)) features |= shaders::kFlatFaces;
    // Faces turned away from the sun get no sunlight, shadowed or not: a flat-faced mesh draws
    // them in a second pass by the program without the shadow lookup.
    const bool split = settings_.split_sun_faces && mesh.flat_faces && (features & shaders::kShadows) &&
                       !(features & (shaders::kDoubleSided | shaders::kBlended));
    const unsigned passes[2] = {split ? features | shaders::kSunFacing : features,
                                (features & ~(shaders::kShadows | shaders::kShadowsUnfaded)) | shaders::kSunAway};
    const auto count = static_cast<GLsizei>(end - start);
    // Lights that reach only part of the view light an opaque batch only there: it is drawn
    // without them everywhere, then with them over itself within their rectangle. Where they
    // cover most of the view, one lit draw costs less.
    glm::ivec4 rect = view_rect_;
    bool lit_in_rect = false;
    if ((features & shaders::kPointLights) && !blended && settings_.light_lists) {
      rect = light_rect(lights);
      const long long area = rect.z > rect.x && rect.w > rect.y
                                 ? static_cast<long long>(rect.z - rect.x) * (rect.w - rect.y) : 0;
      const long long view_area = static_cast<long long>(view_rect_.z - view_rect_.x) * (view_rect_.w - view_rect_.y);
      lit_in_rect = area * 2 < view_area;
    }
    if (features & shaders::kPointLights) stats_.lit_objects += static_cast<int>(count);
    if (lit_in_rect) ++stats_.light_scissors;
    struct Draw {
      unsigned features;
      bool in_rect;
    };
    std::array<Draw, 4> draws{};
    int draw_count = 0;
    for (int pass = 0; pass < (split ? 2 : 1); ++pass) {
      if (lit_in_rect) {
        draws[static_cast<std::size_t>(draw_count++)] = {passes[pass] & ~shaders::kPointLights, false};
        if (rect.z > rect.x && rect.w > rect.y) draws[static_cast<std::size_t>(draw_count++)] = {passes[pass], true};
      } else {
        draws[static_cast<std::size_t>(draw_count++)] = {passes[pass], false};
      }
    }
    bool drawn = false;
    for (int d = 0; d < draw_count; ++d) {
      const unsigned pass_features = draws[static_cast<std::size_t>(d)].features;
      const bool in_rect = draws[static_cast<std::size_t>(d)].in_rect;
      SurfaceProgram* p = surface_program(pass_features);
      if (!p) continue;
      if ((pass_features & shaders::kShadows) && !shadow_bound_) {
        // Bound for the first batch that reads it.
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, shadow_lookup_);
        shadow_bound_ = true;
      }
      if (p != bound) {
        glUseProgram(p->id);
        bound = p;
      }
      set_view_uniforms(*p, camera, clip, shadow_from_world);
      if (pass_features & shaders::kPointLights) set_lights(*p, lights);
      glUniform4f(p->uv_transform, m.uv_scale.x, m.uv_scale.y, m.uv_offset.x, m.uv_offset.y);
      if (!drawn) {
        if (m.double_sided) glDisable(GL_CULL_FACE);
        else glEnable(GL_CULL_FACE);
        if (blended) {
          if (m.blend == BlendMode::additive) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
          else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        }
        glActiveTexture(GL_TEXTURE0);
        const GlTexture* t = textures_.get(m.texture);
        glBindTexture(GL_TEXTURE_2D, t ? t->name : textures_.get(white_)->name);
        point_instances(mesh, start);
      }
      if (in_rect) {
        glScissor(rect.x, rect.y, rect.z - rect.x, rect.w - rect.y);
        glDepthFunc(GL_LEQUAL);
      }
      glDrawElementsInstanced(GL_TRIANGLES, mesh.index_count, GL_UNSIGNED_INT, nullptr, count);
      if (in_rect) {
        glScissor(view_rect_.x, view_rect_.y, view_rect_.z - view_rect_.x, view_rect_.w - view_rect_.y);
        glDepthFunc(GL_LESS);
      }
      ++stats_.draw_calls;
      drawn = true;
    }
    if (drawn) {
      stats_.objects_drawn += count;
      stats_.triangles += static_cast<long long>(mesh.index_count / 3) * count;
    }
    start = end;
  }
  glEnable(GL_CULL_FACE);
}

void GlRenderer::build_sky_dome() {
  // Elevations in degrees: close together around the horizon, wide apart overhead. Below -10
  // degrees the gradient has reached the ground colour, which the clear has put there already,
  // so the dome stops there and the lower half of the screen is not rasterised twice.
  const float rings[] = {-10, -6, -3, -1, 0, 2, 5, 9, 14, 21, 30, 42, 56, 72, 90};
  constexpr int kSegments = 32;
  std::vector<glm::vec3> directions;
  std::vector<std::uint16_t> indices;
  for (float elevation : rings)
    for (int s = 0; s <= kSegments; ++s) {
      const float azimuth = glm::radians(360.0f * static_cast<float>(s) / kSegments);
      const float e = glm::radians(elevation);
      directions.emplace_back(std::cos(e) * std::sin(azimuth), std::sin(e), std::cos(e) * std::cos(azimuth));
    }
  const int ring_count = static_cast<int>(std::size(rings));
  for (int r = 0; r + 1 < ring_count; ++r)
    for (int s = 0; s < kSegments; ++s) {
      const auto a = static_cast<std::uint16_t>(r * (kSegments + 1) + s);
      const auto b = static_cast<std::uint16_t>(a + kSegments + 1);
      indices.insert(indices.end(), {a, b, static_cast<std::uint16_t>(a + 1), static_cast<std::uint16_t>(a + 1), b,
                                     static_cast<std::uint16_t>(b + 1)});
    }
  glGenVertexArrays(1, &sky_vao_);
  glGenBuffers(2, sky_buffers_);
  glBindVertexArray(sky_vao_);
  glBindBuffer(GL_ARRAY_BUFFER, sky_buffers_[0]);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(directions.size() * sizeof(glm::vec3)), directions.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(glm::vec3), nullptr);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, sky_buffers_[1]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint16_t)),
               indices.data(), GL_STATIC_DRAW);
  glBindVertexArray(0);
  sky_index_count_ = static_cast<GLsizei>(indices.size());
}

void GlRenderer::draw_sky(const glm::mat4& clip, const glm::vec3& camera_position) {
  const Environment& e = environment_;
  glUseProgram(sky_program_);
  const SkyUniforms& u = sky_uniforms_;
  glUniformMatrix4fv(u.clip_from_world, 1, GL_FALSE, glm::value_ptr(clip));
  glUniform3fv(u.camera_position, 1, glm::value_ptr(camera_position));
  glUniform3fv(u.zenith, 1, glm::value_ptr(e.sky_zenith));
  glUniform3fv(u.horizon, 1, glm::value_ptr(e.sky_horizon));
  glUniform3fv(u.ground, 1, glm::value_ptr(e.sky_ground));
  glUniform3fv(u.to_sun, 1, glm::value_ptr(-glm::normalize(e.sun_direction)));
  glUniform3fv(u.sun_color, 1, glm::value_ptr(e.sun_color * e.sun_intensity));
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glBindVertexArray(sky_vao_);
  glDrawElements(GL_TRIANGLES, sky_index_count_, GL_UNSIGNED_SHORT, nullptr);
  ++stats_.draw_calls;
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glEnable(GL_CULL_FACE);
}

void GlRenderer::render_view(const CameraView& camera) {
  ++stats_.views;
  ++view_serial_;
  int target_width = screen_size_.x, target_height = screen_size_.y;
  GLuint framebuffer = 0;
  const float scale = std::clamp(settings_.render_scale, 0.5f, 1.0f);
  if (!camera.target && scale < 1.0f) {
    const int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(screen_size_.x) * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(screen_size_.y) * scale)));
    if (prepare_scene_target(w, h)) {
      framebuffer = scene_target_.framebuffer;
      target_width = w;
      target_height = h;
      scene_target_.drawn = true;
    }
  }
  if (camera.target) {
    const GlTarget* t = targets_.get(camera.target);
    if (!t) return;  // the render texture is gone: nothing to draw into
    framebuffer = t->framebuffer;
    target_width = t->width;
    target_height = t->height;
  }
  // The screen counts rows from the bottom; render textures are drawn upside down so that their
  // top row is row 0 (see create_texture), which also turns their viewport's y around.
  const bool flipped = static_cast<bool>(camera.target);
  const float viewport_top = flipped ? camera.viewport.y : 1.0f - camera.viewport.y - camera.viewport.w;
  const glm::ivec4 viewport(
      static_cast<int>(camera.viewport.x * static_cast<float>(target_width)),
      static_cast<int>(viewport_top * static_cast<float>(target_height)),
      std::max(1, static_cast<int>(camera.viewport.z * static_cast<float>(target_width))),
      std::max(1, static_cast<int>(camera.viewport.w * static_cast<float>(target_height))));
  const float aspect = static_cast<float>(viewport.z) / static_cast<float>(viewport.w);
  const glm::mat4 clip = (flipped ? glm::scale(glm::mat4(1.0f), glm::vec3(1, -1, 1)) : glm::mat4(1.0f)) *
                         clip_matrix(camera, aspect);

  glm::mat4 shadow_from_world(1.0f);
  const bool shadows = settings_.shadows && environment_.shadows && camera.shadows && environment_.sun_intensity > 0.0f &&
                       render_shadow_map(camera, aspect, shadow_from_world);

  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(viewport.x, viewport.y, viewport.z, viewport.w);
  glEnable(GL_SCISSOR_TEST);
  glScissor(viewport.x, viewport.y, viewport.z, viewport.w);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (camera.clear) {
    const glm::vec3 h = environment_.sky_ground;  // the sky dome covers everything above it
    glClearColor(h.x, h.y, h.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else {
    glClear(GL_DEPTH_BUFFER_BIT);
  }
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  // See coordinates.h: clockwise front faces survive the z mirror; the upside-down pass of a
  // render texture mirrors them once more.
  const GLenum front = flipped ? GL_CCW : GL_CW;
  glFrontFace(front);
  glDisable(GL_BLEND);
  shadow_bound_ = false;
  choose_point_lights(camera.position);
  place_light_rects(clip, viewport, camera);
  classify_materials(shadows);
  if (!camera.target && (objects_.size() > warmed_objects_ + warmed_objects_ / 4 ||
                         materials_.size() > warmed_materials_ + warmed_materials_ / 4)) {
    warm_up_programs(false);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    warm_up_programs(true);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    warmed_objects_ = objects_.size();
    warmed_materials_ = materials_.size();
  }

  collect_visible(clip, settings_.frustum_culling, false, visible_);
  stats_.objects_considered += static_cast<int>(object_count());
  opaque_.clear();
  blended_.clear();
  const glm::vec3 forward = glm::normalize(camera.rotation) * glm::vec3(0, 0, 1);
  const float pixels_per_metre = pixels_per_metre_at_unit_depth(camera, viewport);
  for (Object* o : visible_) {
    const Material& m = *materials_.get(o->material);
    const glm::vec3 d = o->world_bounds.centre() - camera.position;
    // Wholly beyond the shadows' reach (where they have faded out), an object is drawn by the
    // program without the shadow lookup.
    const float nearest_depth =
        glm::dot(d, forward) - glm::dot(glm::abs(forward), o->world_bounds.extents());
    // Wholly nearer than where fog begins, it is drawn without the fog.
    const float farthest_depth =
        glm::dot(d, forward) + glm::dot(glm::abs(forward), o->world_bounds.extents());
    const bool within = shadows && nearest_depth <= settings_.shadow_distance;
    const std::uint64_t beyond = within ? 0 : kBeyondShadows;
    const std::uint64_t fogged = environment_.fog && farthest_depth >= environment_.fog_start ? kIntoFog : 0;
    // Wholly nearer than where the shadows begin to fade, it skips the fade.
    const std::uint64_t faded = within && farthest_depth >= kShadowFadeStart * settings_.shadow_distance ? kIntoShadowFade : 0;
    // Small on screen, a mesh with a stand-in is drawn with the stand-in's fewer triangles, and
    // smaller still with the stand-in's own (a software rasteriser shades every triangle in
    // blocks of 4x4 pixels, so triangles of a pixel or two cost many times their area).
    MeshId mesh = o->mesh;
    const float centre_depth = camera.orthographic ? 1.0f : std::max(glm::dot(d, forward), camera.near_plane);
    const float span = 2.0f * glm::length(o->world_bounds.extents()) * pixels_per_metre / centre_depth;
    const MeshInfo* info = mesh_infos().get(mesh);
    if (span < std::max(settings_.min_object_pixels, info ? info->hidden_below_pixels : 0.0f)) {
      ++stats_.tiny_objects;
      continue;
    }
    if (info && info->coarse && mesh_infos().get(info->coarse)) {
      bool stood_in = false;
      for (int step = 0; step < 4 && info && info->coarse && span < info->coarse_below_pixels; ++step) {
        const MeshInfo* next = mesh_infos().get(info->coarse);
        if (!next) break;
        mesh = info->coarse;
        info = next;
        stood_in = true;
      }
      stats_.coarse_objects += stood_in;
    }
    const std::uint64_t lights =
        point_count_ > 0 && !m.unlit ? static_cast<std::uint64_t>(lights_reaching(o->world_bounds)) << kLightMaskShift : 0;
    const std::uint64_t key = (static_cast<std::uint64_t>(class_of_material_[o->material.index]) << kClassShift) |
                              lights | beyond | fogged | faded | mesh.index;
    const DrawItem item{key, glm::dot(d, d), o, mesh};
    (m.blend == BlendMode::opaque ? opaque_ : blended_).push_back(item);
  }
  draw_objects(opaque_, camera, clip, shadow_from_world, shadows, false);
  if (camera.clear) draw_sky(clip, camera.position);
  if (!blended_.empty()) {
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    draw_objects(blended_, camera, clip, shadow_from_world, shadows, true);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
  }
  draw_billboards(camera, clip, camera.clear, framebuffer, viewport);
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindVertexArray(0);
}

// --- billboards ------------------------------------------------------------------------------

void GlRenderer::draw_billboards(const CameraView& camera, const glm::mat4& clip, bool with_sun,
                                 GLuint framebuffer, const glm::ivec4& viewport) {
  billboards_.clear();
  std::size_t additive_start = 0;
  // Systems wholly outside the view are left out (their bounds: the particles' centres, grown by
  // the largest half size).
  const Frustum frustum(clip);
  auto in_view = [&](const ParticleSystem& system) {
    const std::span<const Particle> living = system.particles();
    if (living.empty()) return false;
    glm::vec3 low = living.front().position, high = low;
    for (const Particle& p : living) {
      low = glm::min(low, p.position);
      high = glm::max(high, p.position);
    }
    const float half = 0.5f * std::max(system.settings().start_size, system.settings().end_size);
    return frustum.intersects((low + high) * 0.5f, (high - low) * 0.5f + glm::vec3(half));
  };
  // Alpha-blended particles first, then the glowing ones, which need no order among themselves.
  for (const bool additive : {false, true}) {
    if (additive) additive_start = billboards_.size();
    particles_.for_each([&](ParticlesId, ParticleSystem& system) {
      if (system.settings().additive != additive || !camera.particles || !in_view(system)) return;
      for (const Particle& p : system.particles())
        billboards_.push_back({glm::vec4(p.position, system.size_of(p)), system.color_of(p)});
    });
  }
  const std::size_t particle_count = billboards_.size();
  const glm::vec3 to_sun = -glm::normalize(environment_.sun_direction);
  if (with_sun && environment_.sun_intensity > 0.0f && to_sun.y > -0.05f) {
    // The sun's disc, far out along its direction; buildings in front hide it.
    const float distance = std::min(camera.far_plane * 0.5f, 500.0f);
    billboards_.push_back({glm::vec4(camera.position + to_sun * distance, distance * 0.06f),
                           glm::vec4(environment_.sun_color * environment_.sun_intensity, 1.0f)});
  }
  const std::size_t sun_count = billboards_.size() - particle_count;
  lights_.for_each([&](PointLightId, PointLight& l) {
    if (!l.enabled || l.intensity < kNegligibleIntensity || l.halo_size <= 0.0f) return;
    const float size = l.halo_size * std::max(1.0f, std::sqrt(l.intensity));
    // Pulled toward the camera so that the lamp's own housing does not hide half the glow.
    const glm::vec3 toward = glm::normalize(camera.position - l.position + glm::vec3(1e-4f));
    billboards_.push_back({glm::vec4(l.position + toward * size * 0.5f, size * 2.0f),
                           glm::vec4(l.color * std::min(l.intensity, 1.0f), 1.0f)});
  });
  stats_.particles += static_cast<int>(particle_count);
  stats_.halos += static_cast<int>(billboards_.size() - particle_count - sun_count);
  if (billboards_.empty()) return;

  // Each sprite goes to GL as a point where the point is the same picture as the quad: wholly
  // inside the view (a point is dropped whole when its centre leaves the view), two pixels or more
  // (a point is never smaller than one, which the half-resolution layer's pixels would double)
  // and no larger than this GL's largest point. The rest go as quads
  // whose corners lie along the camera's right and up. Three runs, each drawn as its quads and
  // then its points: the alpha-blended particles, the glowing ones, the sun and lamp halos.
  const float pixels_per_metre = pixels_per_metre_at_unit_depth(camera, viewport);
  const glm::mat3 r = glm::mat3_cast(glm::normalize(camera.rotation));
  const glm::vec3 right = r[0] * 0.5f, up = r[1] * 0.5f;
  const glm::vec2 half_view = glm::vec2(viewport.z, viewport.w) * 0.5f;
  billboard_vertices_.clear();
  point_sprites_.clear();
  struct Run {
    std::size_t first_quad, quads, first_point, points;
  };
  std::array<Run, 3> runs{};
  const std::size_t run_end[3] = {additive_start, particle_count, billboards_.size()};
  std::size_t next = 0;
  for (std::size_t run = 0; run < runs.size(); ++run) {
    runs[run].first_quad = billboard_vertices_.size() / 4;
    runs[run].first_point = point_sprites_.size();
    for (; next < run_end[run]; ++next) {
      const BillboardInstance& b = billboards_[next];
      const glm::vec4 c = clip * glm::vec4(glm::vec3(b.position_size), 1.0f);
      const float side = c.w > 0.0f ? b.position_size.w * pixels_per_metre / c.w : 0.0f;
      const glm::vec2 centre = glm::vec2(c) / std::max(c.w, 1e-6f) * half_view;  // pixels from the middle
      const bool point = settings_.point_sprites && c.w > 0.0f && std::abs(c.z) <= c.w && side >= 2.0f && side <= largest_point_ &&
                         std::abs(centre.x) + side * 0.5f <= half_view.x &&
                         std::abs(centre.y) + side * 0.5f <= half_view.y;
      if (point) {
        point_sprites_.push_back(b);
        continue;
      }
      const glm::vec3 middle(b.position_size);
      const glm::vec3 x = right * b.position_size.w, y = up * b.position_size.w;
      billboard_vertices_.push_back({middle - x - y, {-1.0f, -1.0f}, b.color});
      billboard_vertices_.push_back({middle - x + y, {-1.0f, 1.0f}, b.color});
      billboard_vertices_.push_back({middle + x + y, {1.0f, 1.0f}, b.color});
      billboard_vertices_.push_back({middle + x - y, {1.0f, -1.0f}, b.color});
    }
    runs[run].quads = billboard_vertices_.size() / 4 - runs[run].first_quad;
    runs[run].points = point_sprites_.size() - runs[run].first_point;
  }
  if (!billboard_vertices_.empty()) {
    const std::size_t base = stream(billboard_stream_, billboard_vertices_.data(),
                                    billboard_vertices_.size() * sizeof(BillboardVertex));
    glBindVertexArray(billboard_vao_);
    prepare_billboard_indices(billboard_vertices_.size() / 4);
    glBindBuffer(GL_ARRAY_BUFFER, billboard_buffer_);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(BillboardVertex),
                          reinterpret_cast<void*>(base + offsetof(BillboardVertex, position)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(BillboardVertex),
                          reinterpret_cast<void*>(base + offsetof(BillboardVertex, corner)));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(BillboardVertex),
                          reinterpret_cast<void*>(base + offsetof(BillboardVertex, color)));
  }
  if (!point_sprites_.empty()) {
    const std::size_t base = stream(billboard_stream_, point_sprites_.data(),
                                    point_sprites_.size() * sizeof(BillboardInstance));
    glBindVertexArray(point_vao_);
    glBindBuffer(GL_ARRAY_BUFFER, billboard_buffer_);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(BillboardInstance),
                          reinterpret_cast<void*>(base + offsetof(BillboardInstance, position_size)));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(BillboardInstance),
                          reinterpret_cast<void*>(base + offsetof(BillboardInstance, color)));
  }
  glUseProgram(point_program_);
  glUniformMatrix4fv(point_uniforms_.clip_from_world, 1, GL_FALSE, glm::value_ptr(clip));
  glUniform1f(point_uniforms_.pixels_per_metre, pixels_per_metre);
  glUseProgram(billboard_program_);
  glUniformMatrix4fv(billboard_uniforms_.clip_from_world, 1, GL_FALSE, glm::value_ptr(clip));
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  auto draw_run = [&](const Run& run) {
    if (run.quads > 0) {
      glUseProgram(billboard_program_);
      glBindVertexArray(billboard_vao_);
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run.quads * 6), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(run.first_quad * 6 * sizeof(std::uint32_t)));
      ++stats_.draw_calls;
    }
    if (run.points > 0) {
      glUseProgram(point_program_);
      glBindVertexArray(point_vao_);
      glDrawArrays(GL_POINTS, static_cast<GLint>(run.first_point), static_cast<GLsizei>(run.points));
      ++stats_.draw_calls;
    }
  };
  // Colours come premultiplied (see the sprite shader). The sun and the lamps' halos: few,
  // small and sharp, at full resolution.
  glBlendFunc(GL_ONE, GL_ONE);
  draw_run(runs[2]);

  if (particle_count > 0) {
    const bool layered = particle_fill(camera, clip, viewport, particle_count) > settings_.particle_layer_fill &&
                         begin_particle_layer(framebuffer, viewport);
    if (layered) {
      // The layer's pixels are larger by the same factor in both directions.
      glUseProgram(point_program_);
      glUniform1f(point_uniforms_.pixels_per_metre,
                  pixels_per_metre * static_cast<float>(particle_layer_.height) / static_cast<float>(viewport.w));
    }
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    draw_run(runs[0]);
    glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
    draw_run(runs[1]);
    if (layered) end_particle_layer(framebuffer, viewport);
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
}

void GlRenderer::prepare_billboard_indices(std::size_t quads) {
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, billboard_indices_);  // recorded in the bound vertex array
  if (quads <= billboard_quads_) return;
  billboard_quads_ = std::max({quads, billboard_quads_ * 2, std::size_t{1024}});
  std::vector<std::uint32_t> indices;
  indices.reserve(billboard_quads_ * 6);
  for (std::uint32_t q = 0; q < billboard_quads_; ++q) {
    const std::uint32_t a = q * 4;
    indices.insert(indices.end(), {a, a + 1, a + 2, a, a + 2, a + 3});
  }
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
               indices.data(), GL_STATIC_DRAW);
}

float GlRenderer::particle_fill(const CameraView& camera, const glm::mat4& clip, const glm::ivec4& viewport,
                                std::size_t count) {
  // Pixels the particles cover, as parts of the view: the size of each at its depth.
  const glm::vec3 forward = glm::normalize(camera.rotation) * glm::vec3(0, 0, 1);
  const float pixels_per_metre = pixels_per_metre_at_unit_depth(camera, viewport);
  float covered = 0.0f;
  glm::vec2 low(std::numeric_limits<float>::max()), high(-std::numeric_limits<float>::max());
  bool whole_view = false;  // a particle reaches behind the camera
  const glm::vec2 half_view = glm::vec2(viewport.z, viewport.w) * 0.5f;
  cell_columns_ = (viewport.z + kLayerCell - 1) / kLayerCell;
  cell_rows_ = (viewport.w + kLayerCell - 1) / kLayerCell;
  particle_cells_.assign(static_cast<std::size_t>(cell_columns_) * static_cast<std::size_t>(cell_rows_), 0);
  const glm::ivec2 last_cell(cell_columns_ - 1, cell_rows_ - 1);
  for (std::size_t i = 0; i < count; ++i) {
    const glm::vec4& p = billboards_[i].position_size;
    const float depth = camera.orthographic ? 1.0f : glm::dot(glm::vec3(p) - camera.position, forward);
    if (depth < camera.near_plane) {
      whole_view |= depth + p.w > 0.0f;
      continue;
    }
    const float side = p.w * pixels_per_metre / depth;
    covered += side * side;
    const glm::vec4 c = clip * glm::vec4(glm::vec3(p), 1.0f);
    const glm::vec2 centre = (glm::vec2(c) / c.w + 1.0f) * half_view;
    low = glm::min(low, centre - side * 0.5f);
    high = glm::max(high, centre + side * 0.5f);
    // Its square, grown by the layer's rounding (a layer pixel is two of the view's), in cells;
    // a square wholly off the view marks nothing.
    const glm::vec2 from = centre - side * 0.5f - 4.0f, to = centre + side * 0.5f + 4.0f;
    if (to.x < 0.0f || to.y < 0.0f || from.x > 2.0f * half_view.x || from.y > 2.0f * half_view.y) continue;
    const glm::ivec2 a = glm::clamp(glm::ivec2(glm::floor(from / static_cast<float>(kLayerCell))), glm::ivec2(0), last_cell);
    const glm::ivec2 b = glm::clamp(glm::ivec2(glm::floor(to / static_cast<float>(kLayerCell))), glm::ivec2(0), last_cell);
    for (int y = a.y; y <= b.y; ++y)
      std::fill_n(&particle_cells_[static_cast<std::size_t>(y * cell_columns_ + a.x)], b.x - a.x + 1, std::uint8_t{1});
  }
  if (whole_view) std::fill(particle_cells_.begin(), particle_cells_.end(), std::uint8_t{1});
  // Even corners, two pixels of margin: the half-resolution layer's texels then line up with
  // the rectangle, and the overlay's filtering reads only texels cleared this frame.
  if (whole_view || low.x > high.x) {
    particle_rect_ = viewport;
  } else {
    const glm::ivec2 size(viewport.z, viewport.w);
    const glm::ivec2 first = glm::clamp((glm::ivec2(glm::floor(low)) - 2) & ~1, glm::ivec2(0), size);
    const glm::ivec2 last = glm::clamp((glm::ivec2(glm::ceil(high)) + 3) & ~1, glm::ivec2(0), size);
    particle_rect_ = glm::ivec4(glm::ivec2(viewport.x, viewport.y) + first, glm::max(last - first, glm::ivec2(0)));
  }
  return covered / static_cast<float>(std::max(1, viewport.z * viewport.w));
}

void GlRenderer::build_layer_rects(const glm::ivec4& viewport) {
  // Runs of marked cells per row, cut to the particles' rectangle (view pixels from the
  // viewport's corner); a run with the same ends as one of the row below extends that one.
  std::vector<LayerRect>& rects = layer_pixel_rects_;
  std::vector<std::size_t>& below = rects_below_;  // rects ending at the row's bottom
  std::vector<std::size_t>& here = rects_here_;    // and at its top
  rects.clear();
  below.clear();
  const glm::ivec2 lo(particle_rect_.x - viewport.x, particle_rect_.y - viewport.y);
  const glm::ivec2 hi = lo + glm::ivec2(particle_rect_.z, particle_rect_.w);
  for (int row = 0; row < cell_rows_; ++row) {
    here.clear();
    const int y0 = std::max(row * kLayerCell, lo.y), y1 = std::min((row + 1) * kLayerCell, hi.y);
    const std::uint8_t* cells = &particle_cells_[static_cast<std::size_t>(row * cell_columns_)];
    for (int column = 0; y0 < y1 && column < cell_columns_;) {
      if (!cells[column]) {
        ++column;
        continue;
      }
      int end = column;
      while (end < cell_columns_ && cells[end]) ++end;
      const int x0 = std::max(column * kLayerCell, lo.x), x1 = std::min(end * kLayerCell, hi.x);
      column = end;
      if (x0 >= x1) continue;
      std::size_t at = rects.size();
      for (std::size_t i : below)
        if (rects[i].x0 == x0 && rects[i].x1 == x1 && rects[i].y1 == y0) at = i;
      if (at == rects.size()) rects.push_back({x0, x1, y0, y1});
      rects[at].y1 = y1;
      here.push_back(at);
    }
    std::swap(below, here);
  }
  layer_rects_.clear();
  const glm::vec2 size(viewport.z, viewport.w);
  auto add = [&](glm::vec2 a, glm::vec2 b) {
    a = a / size * 2.0f - 1.0f;
    b = b / size * 2.0f - 1.0f;
    layer_rects_.insert(layer_rects_.end(), {a, {a.x, b.y}, b, a, b, {b.x, a.y}});
  };
  for (const LayerRect& r : rects) add(glm::vec2(r.x0, r.y0), glm::vec2(r.x1, r.y1));
  overlay_vertices_ = layer_rects_.size();
  // Two pixels of the view are one texel of the layer.
  for (const LayerRect& r : rects)
    add(glm::max(glm::vec2(r.x0 - 2, r.y0 - 2), glm::vec2(0.0f)), glm::min(glm::vec2(r.x1 + 2, r.y1 + 2), size));
  if (layer_rects_.empty()) return;
  const std::size_t base = stream(billboard_stream_, layer_rects_.data(), layer_rects_.size() * sizeof(glm::vec2));
  glBindVertexArray(layer_vao_);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(glm::vec2), reinterpret_cast<void*>(base));
}

bool GlRenderer::begin_particle_layer(GLuint framebuffer, const glm::ivec4& viewport) {
  if (particle_layer_.broken) return false;
  // The layer's depth is a copy of the view's, so that it must have the same format.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  GLint depth_bits = 0, stencil_bits = 0, depth_type = 0;
  const GLenum depth_attachment = framebuffer ? GL_DEPTH_ATTACHMENT : GL_DEPTH;
  glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, depth_attachment,
                                        GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depth_bits);
  glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, depth_attachment,
                                        GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, &depth_type);
  glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, framebuffer ? GL_STENCIL_ATTACHMENT : GL_STENCIL,
                                        GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencil_bits);
  GLenum format = GL_NONE;
  if (depth_type == GL_FLOAT && depth_bits == 32) format = stencil_bits ? GL_DEPTH32F_STENCIL8 : GL_DEPTH_COMPONENT32F;
  else if (depth_bits == 24) format = stencil_bits == 8 ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24;
  else if (depth_bits == 16 && stencil_bits == 0) format = GL_DEPTH_COMPONENT16;
  const int width = std::max(1, viewport.z / 2), height = std::max(1, viewport.w / 2);
  ParticleLayer& layer = particle_layer_;
  if (format == GL_NONE) {
    std::fprintf(stderr, "render: the view's depth (%d bits, %d stencil) cannot be copied; particles stay at "
                 "full resolution\n", depth_bits, stencil_bits);
    layer.broken = true;
    return false;
  }
  if (layer.width != width || layer.height != height || layer.depth_format != format) {
    if (layer.framebuffer) glDeleteFramebuffers(1, &layer.framebuffer);
    if (layer.color) glDeleteTextures(1, &layer.color);
    if (layer.depth) glDeleteRenderbuffers(1, &layer.depth);
    glGenTextures(1, &layer.color);
    glBindTexture(GL_TEXTURE_2D, layer.color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenRenderbuffers(1, &layer.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, layer.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    glGenFramebuffers(1, &layer.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, layer.framebuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, layer.color, 0);
    const bool stencil = format == GL_DEPTH24_STENCIL8 || format == GL_DEPTH32F_STENCIL8;
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                              GL_RENDERBUFFER, layer.depth);
    layer.width = width;
    layer.height = height;
    layer.depth_format = format;
    if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      std::fprintf(stderr, "render: a %dx%d particle layer is not usable on this GL; particles stay at full "
                   "resolution\n", width, height);
      layer.broken = true;
      glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
      return false;
    }
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  glDisable(GL_SCISSOR_TEST);  // the view's scissor would clip the copy and the layer
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, layer.framebuffer);
  // Only the particles' rectangle is copied and cleared, at the same scale as the whole view.
  const glm::ivec4& r = particle_rect_;
  const glm::vec2 scale(static_cast<float>(width) / static_cast<float>(viewport.z),
                        static_cast<float>(height) / static_cast<float>(viewport.w));
  const glm::ivec2 layer_first(glm::floor(glm::vec2(r.x - viewport.x, r.y - viewport.y) * scale));
  const glm::ivec2 layer_last(glm::ceil(glm::vec2(r.x - viewport.x + r.z, r.y - viewport.y + r.w) * scale));
  glBlitFramebuffer(r.x, r.y, r.x + r.z, r.y + r.w, layer_first.x, layer_first.y, layer_last.x, layer_last.y,
                    GL_DEPTH_BUFFER_BIT, GL_NEAREST);
  if (glGetError() != GL_NO_ERROR) {
    std::fprintf(stderr, "render: the view's depth cannot be copied into the particle layer; particles stay at "
                 "full resolution\n");
    layer.broken = true;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glEnable(GL_SCISSOR_TEST);
    return false;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, layer.framebuffer);
  glViewport(0, 0, width, height);
  // The overlay's rectangles, grown by a texel, are cleared: as a draw, many rectangles at once.
  build_layer_rects(viewport);
  if (layer_rects_.size() > overlay_vertices_) {
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glUseProgram(layer_clear_program_);
    glBindVertexArray(layer_vao_);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(overlay_vertices_),
                 static_cast<GLsizei>(layer_rects_.size() - overlay_vertices_));
    ++stats_.draw_calls;
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
  }
  glEnable(GL_SCISSOR_TEST);
  glScissor(layer_first.x, layer_first.y, layer_last.x - layer_first.x, layer_last.y - layer_first.y);
  ++stats_.particle_layers;
  return true;
}

void GlRenderer::end_particle_layer(GLuint framebuffer, const glm::ivec4& viewport) {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(viewport.x, viewport.y, viewport.z, viewport.w);
  glEnable(GL_SCISSOR_TEST);
  glScissor(particle_rect_.x, particle_rect_.y, particle_rect_.z, particle_rect_.w);  // all the layer holds
  glDisable(GL_DEPTH_TEST);
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
  glUseProgram(composite_program_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, particle_layer_.color);
  glBindVertexArray(layer_vao_);
  if (overlay_vertices_ > 0) {
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(overlay_vertices_));
    ++stats_.draw_calls;
  }
  stats_.particle_layer_rects += static_cast<int>(overlay_vertices_ / 6);
  glScissor(viewport.x, viewport.y, viewport.z, viewport.w);
  glEnable(GL_DEPTH_TEST);
}

// --- UI ------------------------------------------------------------------------------------------

void GlRenderer::begin_ui_frame() {
  if (!ImGui::GetCurrentContext()) return;
  if (!imgui_ready_) imgui_ready_ = ImGui_ImplOpenGL3_Init("#version 330 core");
  if (imgui_ready_) ImGui_ImplOpenGL3_NewFrame();
}

void GlRenderer::shutdown_ui() {
  if (imgui_ready_ && ImGui::GetCurrentContext()) ImGui_ImplOpenGL3_Shutdown();
  imgui_ready_ = false;
}

void GlRenderer::render_ui(ImDrawData* draw_data) {
  if (scene_target_.drawn) {
    // The scene drawn at a reduced scale, stretched over the screen before the UI goes on top.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, scene_target_.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, scene_target_.width, scene_target_.height, 0, 0, screen_size_.x,
                      screen_size_.y, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    scene_target_.drawn = false;
    ++stats_.draw_calls;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, screen_size_.x, screen_size_.y);
  if (!queued_rects_.empty()) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(rect_program_);
    const GLint rect = rect_uniforms_.rect;
    const GLint color = rect_uniforms_.color;
    glUniform2f(rect_uniforms_.screen, static_cast<float>(screen_size_.x), static_cast<float>(screen_size_.y));
    glUniform1i(rect_uniforms_.texture, 0);
    glBindVertexArray(quad_vao_);
    glActiveTexture(GL_TEXTURE0);
    for (const QueuedRect& q : queued_rects_) {
      const GlTexture* t = textures_.get(q.texture);
      const Material* m = materials_.get(q.material);
      const Material* texture_material = !t && m ? m : nullptr;
      if (!t && texture_material) t = textures_.get(texture_material->texture);
      glBindTexture(GL_TEXTURE_2D, t ? t->name : textures_.get(white_)->name);
      glUniform4fv(color, 1, glm::value_ptr(m ? m->color : glm::vec4(1.0f)));
      // The quad's corners run -0.5..0.5; shift the rectangle so they cover it.
      glUniform4f(rect, q.rect.x + q.rect.z * 0.5f, q.rect.y + q.rect.w * 0.5f, q.rect.z, q.rect.w);
      glDrawArrays(GL_TRIANGLES, 0, 6);
      ++stats_.draw_calls;
      ++stats_.ui_rects;
    }
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glBindVertexArray(0);
  }
  queued_rects_.clear();
  if (draw_data && imgui_ready_) ImGui_ImplOpenGL3_RenderDrawData(draw_data);
}

bool GlRenderer::read_screen(std::vector<std::uint8_t>& rgba, int& width, int& height) {
  width = screen_size_.x;
  height = screen_size_.y;
  if (width <= 0 || height <= 0) return false;
  std::vector<std::uint8_t> bottom_up(static_cast<std::size_t>(width) * height * 4);
  while (glGetError() != GL_NO_ERROR) {
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  rgba.resize(bottom_up.size());
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; ++y)
    std::memcpy(&rgba[y * row], &bottom_up[(height - 1 - y) * row], row);
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;  // a player sees no alpha
  return glGetError() == GL_NO_ERROR;
}

}  // namespace

std::unique_ptr<Renderer> make_gl_renderer(std::string* error) {
  auto renderer = std::make_unique<GlRenderer>();
  std::string why;
  if (!renderer->init(why)) {
    if (error) *error = "render: " + why;
    return nullptr;
  }
  return renderer;
}

}  // namespace rr::render
