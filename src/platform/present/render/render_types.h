#pragma once
// Plain types shared by the renderer's interface and its backends: handles, materials, the
// environment (sun, sky, fog), point lights, cameras and per-frame counters. Game space
// throughout (left-handed, y up, +z forward, metres, degrees); see coordinates.h.
#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace rr::render {

// A handle: slot index + 1 (0 means none) and the slot's generation, so a stale handle to a
// removed object is caught instead of touching whatever took its slot.
template <typename Tag>
struct Handle {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  explicit operator bool() const { return index != 0; }
  bool operator==(const Handle&) const = default;
};
using MeshId = Handle<struct MeshTag>;
using TextureId = Handle<struct TextureTag>;
using MaterialId = Handle<struct MaterialTag>;
using RenderTextureId = Handle<struct RenderTextureTag>;
using ObjectId = Handle<struct ObjectTag>;
using PointLightId = Handle<struct PointLightTag>;
using ParticlesId = Handle<struct ParticlesTag>;

enum class BlendMode : std::uint8_t {
  opaque,       // depth-written, drawn front to back
  transparent,  // alpha blended, drawn back to front after the opaque objects
  additive,     // glows: adds light, never darkens
};

struct Material {
  glm::vec4 color{1.0f};     // albedo rgba (alpha counts when blended)
  glm::vec3 emissive{0.0f};  // light of its own, added after lighting (may exceed 1)
  TextureId texture;         // none: plain colour
  glm::vec2 uv_scale{1.0f};  // texture repeats per uv unit (per metre with world_uv)
  glm::vec2 uv_offset{0.0f}; // added to the scaled uv, in texture widths: scrolls the texture
  bool world_uv = false;     // uv from world position: facades and roads keep their texel size
  bool vertex_color = false; // multiply by each vertex's colour and alpha (skid marks)
  bool unlit = false;        // colour as is: no sun, no shadow (signs, the mini-map frame)
  bool double_sided = false;
  // Window glass: it casts no shadow and takes none. A pane is thin and see-through, so a hard
  // shadow on it or from it reads as a fault, not as light.
  bool glass = false;
  BlendMode blend = BlendMode::opaque;
};

struct Environment {
  glm::vec3 sun_direction = glm::normalize(glm::vec3(0.4f, -0.8f, 0.45f));  // travel direction
  glm::vec3 sun_color{1.0f, 0.95f, 0.86f};
  float sun_intensity = 1.0f;
  bool shadows = true;
  glm::vec3 sky_ambient{0.42f, 0.47f, 0.56f};     // light from above
  glm::vec3 ground_ambient{0.26f, 0.24f, 0.22f};  // light bounced from below
  glm::vec3 sky_zenith{0.23f, 0.45f, 0.80f};
  glm::vec3 sky_horizon{0.72f, 0.82f, 0.92f};
  glm::vec3 sky_ground{0.38f, 0.40f, 0.42f};  // below the horizon
  bool fog = true;
  glm::vec3 fog_color{0.72f, 0.82f, 0.92f};  // the horizon's, so far things melt into the sky
  float fog_start = 60.0f;                   // m: clear up to here
  float fog_end = 400.0f;                    // m: fully fogged from here
};

struct PointLight {
  glm::vec3 position{0.0f};
  glm::vec3 color{1.0f};
  float intensity = 1.0f;   // 0 is off; the halo and the lit surroundings scale with it
  float range = 6.0f;       // m: no light beyond
  float halo_size = 0.35f;  // m: the visible glow at the lamp at intensity 1 (0: no glow)
  bool enabled = true;
  // A spot light (a headlight) shines only into a cone around `direction`: full inside
  // `cone_inner`, fading to nothing at `cone_outer` (half angles, degrees). A cone_outer of 0 or
  // less (or 180) is a plain point light, shining all round.
  glm::vec3 direction{0.0f, 0.0f, 1.0f};
  float cone_outer = 0.0f;
  float cone_inner = 0.0f;
  // Grazing light on a road still shows: the light's diffuse term is wrapped by this much
  // (0 plain, 0.5 half way round), so a surface at a shallow angle to the beam is lit.
  float wrap = 0.0f;
  // Drawn where the renderer cannot give the light a real place among its chosen lights (far
  // from the camera, or beyond the limit): a cheap stand-in, such as a glow laid on the road.
  // It is left out of views in which the light itself is chosen.
  ObjectId stand_in;
  bool is_spot() const { return cone_outer > 0.0f && cone_outer < 180.0f; }
};

struct RenderSettings {
  bool frustum_culling = true;
  // The player's choices on the settings page. Screen views draw into a target of this part of
  // the screen's size (0.5 .. 1), upscaled before the UI, which stays at full resolution.
  float render_scale = 1.0f;
  bool shadows = true;  // off: no shadow pass and no shadow lookups, whatever the scene says
  int shadow_map_size = 1024;    // texels per side
  // Each view keeps the shadow map of its settled casters between frames and redraws it only
  // when the view leaves the part it covers or a settled caster changes; each frame then adds
  // only what moves. Off draws every caster every frame (the same picture), for comparison.
  bool keep_static_shadows = true;
  float shadow_distance = 60.0f; // m from the camera that shadows reach
  // The first metres of the view (around the bus the camera follows) get a map of their own with
  // the same texels over a much smaller part of the world; beyond it the map of the whole
  // distance serves. Clamped to 1 .. shadow_distance.
  float shadow_near_distance = 20.0f;
  // Shadow edges filtered over a few texels of the map (four filtered taps); off takes one
  // unfiltered tap, a hard stepped edge, for comparison.
  bool soft_shadows = true;
  // A smoothing pass over the finished screen view that softens the stair steps along edges; off
  // leaves them hard. The player's choice on the settings page.
  bool anti_aliasing = true;
  int max_point_lights = 8;      // the brightest near the camera are used
  // Of those, at most this many spots (headlights): each lights much of the road and the
  // facades ahead, and the pools of light stand in for the others.
  int max_spot_lights = 4;
  // Each object is lit only by the chosen lights whose range reaches it, and only within the
  // part of the view those lights can reach on screen (the rest of it is drawn without them);
  // off lights every lit object with every chosen light all over (the same picture), for
  // comparison.
  bool light_lists = true;
  // Objects whose bounding sphere spans fewer pixels than this are not drawn (they would be a
  // speck at most, while every triangle still costs a software rasteriser a block of pixels).
  float min_object_pixels = 2.0f;
  // Flat-faced meshes draw their faces away from the sun without the shadow lookup (the same
  // picture for less work); off draws every face with it, for comparison.
  bool split_sun_faces = true;
  // Sprites (particles, halos) wholly inside the view go to GL as points, one vertex each;
  // off draws every sprite as a quad of four (the same picture), for comparison.
  bool point_sprites = true;
  // Particles covering more than this many views' worth of pixels (overdraw counted) are drawn
  // at half resolution and laid over the view; infinity keeps them sharp always.
  float particle_layer_fill = 0.6f;
};

struct CameraView {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  float vertical_fov = 60.0f;  // degrees
  float near_plane = 0.3f;
  float far_plane = 1000.0f;
  bool orthographic = false;
  float orthographic_half_height = 10.0f;  // m, when orthographic
  glm::vec4 viewport{0.0f, 0.0f, 1.0f, 1.0f};  // x, y, width, height as parts of the target; y down
  RenderTextureId target;  // none: the screen
  bool clear = true;       // sky and fresh depth; false draws over what is there
  bool shadows = true;
  bool particles = true;  // false: the view leaves particles out (lamp halos and the sun stay)
};

// What the last frame did, for tests and benchmarks.
struct FrameStats {
  int views = 0;
  int objects_considered = 0;
  int objects_drawn = 0;
  int shadow_casters = 0;          // caster draws into shadow maps this frame
  int static_shadow_redraws = 0;   // views whose kept map of settled casters was redrawn
  int draw_calls = 0;
  int particles = 0;
  int halos = 0;
  int particle_layers = 0;  // views whose particles went through the half-resolution layer
  int particle_layer_rects = 0;  // rectangles of the layer laid over those views
  int coarse_objects = 0;  // drawn with their mesh's stand-in, being small on screen
  int tiny_objects = 0;    // left out, being smaller on screen than min_object_pixels
  int lit_objects = 0;     // drawn with at least one point light reaching them
  int spot_lights = 0;     // chosen lights that are spots (headlights)
  int light_stand_ins = 0; // stand-ins left out because their light was chosen
  int light_scissors = 0;  // batches lit only within their lights' rectangle on screen
  int ui_rects = 0;
  int smoothed_views = 0;  // screen views that went through the anti-aliasing pass
  int programs_built = 0;  // surface programs compiled and linked this frame
  long long triangles = 0;
};

}  // namespace rr::render
