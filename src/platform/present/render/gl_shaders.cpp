#include "platform/present/render/gl_shaders.h"

namespace rr::render::shaders {

namespace {

// The version line is the only desktop/ES difference; "#version 300 es" runs the same bodies.
constexpr const char* kVersion = "#version 330 core\n";
constexpr const char* kPrecision =
    "precision highp float;\nprecision highp int;\nprecision highp sampler2D;\n"
    "precision highp sampler2DShadow;\nprecision highp sampler2DArrayShadow;\n";

std::string header(unsigned features) {
  std::string s = kVersion;
  s += kPrecision;
  if (features & kTextured) s += "#define TEXTURED 1\n";
  if (features & kVertexColor) s += "#define VERTEX_COLOR 1\n";
  if (features & kWorldUv) s += "#define WORLD_UV 1\n";
  if (features & kUnlit) s += "#define UNLIT 1\n";
  if (features & kShadows) s += "#define SHADOWS 1\n";
  if (features & kFog) s += "#define FOG 1\n";
  if (features & kPointLights) s += "#define POINT_LIGHTS 1\n";
  if (features & kDoubleSided) s += "#define DOUBLE_SIDED 1\n";
  if (features & kBlended) s += "#define BLENDED 1\n";
  if (features & kSunFacing) s += "#define SUN_FACING 1\n";
  if (features & kSunAway) s += "#define SUN_AWAY 1\n";
  if ((features & kShadows) && !(features & kShadowsUnfaded)) s += "#define SHADOW_FADE 1\n";
  if ((features & kShadows) && (features & kSoftShadows)) s += "#define SOFT_SHADOWS 1\n";
  s += (features & kFlatFaces) ? "#define FACE flat\n" : "#define FACE\n";
  s += "#define MAX_POINT_LIGHTS " + std::to_string(kMaxPointLights) + "\n";
  s += "#define POINT_LIGHT_SLOTS " + std::to_string(point_light_slots(features)) + "\n";
  return s;
}

// Sun and ambient light are worked out per vertex: exact for the flat faces the city is built
// of, and it leaves the pixel only the texture, the shadow tap and fog (what a software
// rasteriser can afford at 5 000 buildings). The vertex hands over the surface colour already
// lit, split into what the sun adds (the part a shadow takes away) and everything else, so a
// pixel interpolates few values and does a handful of multiply-adds. Point lights stay per pixel.
constexpr const char* kSurfaceVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;
layout(location = 4) in vec4 i_row0;
layout(location = 5) in vec4 i_row1;
layout(location = 6) in vec4 i_row2;
layout(location = 7) in vec4 i_color;
layout(location = 8) in vec4 i_emissive;

uniform mat4 u_clip_from_world;
uniform mat4 u_shadow_from_world;
uniform vec4 u_uv_transform;  // scale xy, offset zw
uniform vec3 u_to_sun;
uniform vec3 u_sun_color;
uniform vec3 u_sky_ambient;
uniform vec3 u_ground_ambient;
uniform vec3 u_camera_position;
uniform vec3 u_camera_forward;
#ifdef FOG
uniform vec2 u_fog_range;  // start, 1 / (end - start), in view depth
#endif

// The same depth in every variant: a batch lit only within its lights' rectangle is drawn again
// there, over itself, by the variant with the point lights.
invariant gl_Position;

#ifdef TEXTURED
out vec2 v_uv;
#endif
// Lit colour without the sun (ambient, plus emission when no texture multiplies it).
FACE out vec3 v_base;
#ifdef BLENDED
out float v_alpha;
#endif
#if defined(SHADOWS) && !defined(UNLIT)
FACE out vec3 v_sunlit;  // what the sun adds where it is not shadowed
#endif
#ifdef TEXTURED
flat out vec3 v_emissive;  // added after the texture, which does not darken it
#endif
#ifdef SHADOWS
out float v_depth;
out vec3 v_shadow;
#endif
#ifdef FOG
out float v_fog;  // the fog ramp, unclamped: how much fog colour the pixel takes once clamped
#endif
#ifdef POINT_LIGHTS
out vec3 v_world;
out vec3 v_normal;
out vec3 v_albedo;
#endif

void main() {
  vec4 p = vec4(a_position, 1.0);
  vec3 world = vec3(dot(i_row0, p), dot(i_row1, p), dot(i_row2, p));
  // Columns of the rotation-and-scale part. Dividing each by its squared length gives the
  // inverse transpose for any rotation with per-axis scale, so normals survive stretched boxes.
  vec3 c0 = vec3(i_row0.x, i_row1.x, i_row2.x);
  vec3 c1 = vec3(i_row0.y, i_row1.y, i_row2.y);
  vec3 c2 = vec3(i_row0.z, i_row1.z, i_row2.z);
  vec3 n = normalize(c0 * (a_normal.x / dot(c0, c0)) + c1 * (a_normal.y / dot(c1, c1)) +
                     c2 * (a_normal.z / dot(c2, c2)));
#ifdef TEXTURED
#ifdef WORLD_UV
  vec3 an = abs(n);
  vec2 plane_uv = an.y > max(an.x, an.z) ? world.xz : (an.x > an.z ? world.zy : world.xy);
  v_uv = plane_uv * u_uv_transform.xy + u_uv_transform.zw;
#else
  v_uv = a_uv * u_uv_transform.xy + u_uv_transform.zw;
#endif
  v_uv.y = 1.0 - v_uv.y;  // textures keep their top row at v = 0; meshes count v upward
#endif
#ifdef VERTEX_COLOR
  vec4 albedo = a_color * i_color;
#else
  vec4 albedo = i_color;
#endif
#ifdef BLENDED
  v_alpha = albedo.a;
#endif
#ifdef UNLIT
#ifdef TEXTURED
  v_base = albedo.rgb;
  v_emissive = i_emissive.rgb;
#else
  v_base = albedo.rgb + i_emissive.rgb;
#endif
#else
#ifdef DOUBLE_SIDED
  // Thin sheets are lit from whichever side the light is on.
  float sun = abs(dot(n, u_to_sun));
  vec3 ambient = mix(u_ground_ambient, u_sky_ambient, abs(n.y) * 0.5 + 0.5);
#else
  float sun = max(dot(n, u_to_sun), 0.0);
  vec3 ambient = mix(u_ground_ambient, u_sky_ambient, n.y * 0.5 + 0.5);
#endif
#ifdef SHADOWS
  v_sunlit = albedo.rgb * u_sun_color * sun;
#else
  ambient += u_sun_color * sun;  // nothing takes the sun away per pixel: one sum
#endif
#ifdef TEXTURED
  v_base = albedo.rgb * ambient;
  v_emissive = i_emissive.rgb;
#else
  v_base = albedo.rgb * ambient + i_emissive.rgb;
#endif
#endif
  // Depth along the view axis is affine in the position, so it interpolates exactly.
  float depth = dot(world - u_camera_position, u_camera_forward);
#ifdef SHADOWS
  v_depth = depth;
#endif
#ifdef FOG
  // The fog ramp per vertex: linear in depth, so it interpolates exactly. It is clamped per
  // pixel, since a large triangle (the ground) crosses the fog's start, and a ramp clamped at
  // its corners would haze the road right in front of the camera.
  v_fog = (depth - u_fog_range.x) * u_fog_range.y;
#endif
#ifdef SHADOWS
  // A small push along the normal keeps lit faces from shadowing themselves. The sun's map is
  // orthographic, so no division is needed per pixel.
  v_shadow = (u_shadow_from_world * vec4(world + n * 0.04, 1.0)).xyz;
#endif
#ifdef POINT_LIGHTS
  v_world = world;
  v_normal = n;
  v_albedo = albedo.rgb;
#endif
  gl_Position = u_clip_from_world * vec4(world, 1.0);
#if defined(SUN_FACING) || defined(SUN_AWAY)
  // The other side's faces go outside the clip volume on all three corners, which drops them
  // before any pixel is rasterised. Faces edge-on to the sun are kept by both passes, so that
  // rounding in either cannot open a gap; the sun adds next to nothing to them.
#ifdef SUN_FACING
  bool dropped = dot(n, u_to_sun) < -1e-3;
#else
  bool dropped = dot(n, u_to_sun) > 1e-3;
#endif
  if (dropped) gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
#endif
}
)";

constexpr const char* kSurfaceFragment = R"(
#ifdef TEXTURED
in vec2 v_uv;
#endif
FACE in vec3 v_base;
#ifdef BLENDED
in float v_alpha;
#endif
#if defined(SHADOWS) && !defined(UNLIT)
FACE in vec3 v_sunlit;
#endif
#ifdef TEXTURED
flat in vec3 v_emissive;
#endif
#ifdef SHADOWS
in float v_depth;
in vec3 v_shadow;
#endif
#ifdef FOG
in float v_fog;
#endif
#ifdef POINT_LIGHTS
in vec3 v_world;
in vec3 v_normal;
in vec3 v_albedo;
uniform vec4 u_point_position_range[MAX_POINT_LIGHTS];  // position, 1 / range
uniform vec4 u_point_color[MAX_POINT_LIGHTS];  // colour x intensity / (1 + wrap), wrap of the diffuse term
uniform vec4 u_point_cone[MAX_POINT_LIGHTS];   // spots: axis / cone width, -cos outer / width
#endif

uniform sampler2D u_texture;
uniform vec3 u_fog_color;
uniform vec2 u_shadow_fade;  // start, 1 / length: shadows thin out toward their distance

out vec4 frag_color;
)";

// The sun's shadow lookup, shared by every shadowed surface: how much of the sun reaches the
// pixel (0 .. 1). Two maps lie in the layers of one texture: layer 0 the near one, fine texels
// over the first metres of the view, layer 1 the whole shadow distance. The pixel's depth picks
// the layer and its coordinates (the far map's are an affine function of the near map's: both
// look along the sun), so one sampler serves both and only the taps of one map are paid for.
// Soft: four filtered taps half a texel apart, each itself a 2x2 filtered compare, which ramps
// an edge across about three texels with no stair steps; hard: one unfiltered tap.
constexpr const char* kShadowLookup = R"(
#ifdef SHADOWS
uniform sampler2DArrayShadow u_shadow_map;
uniform vec3 u_shadow_far_scale;
uniform vec3 u_shadow_far_offset;
uniform vec2 u_shadow_cascade;  // view depth where the near map ends, one texel in map units

float sunlight() {
  bool near_map = v_depth < u_shadow_cascade.x;
  vec3 s = near_map ? v_shadow : v_shadow * u_shadow_far_scale + u_shadow_far_offset;
  float layer = near_map ? 0.0 : 1.0;
#ifdef SOFT_SHADOWS
  // Two filtered taps half a texel apart on each axis: each compares four texels, so the edge
  // ramps over about two texels for half the cost of four taps.
  float d = u_shadow_cascade.y * 0.5;
  return 0.5 * (texture(u_shadow_map, vec4(s.x - d, s.y + d, layer, s.z)) +
                texture(u_shadow_map, vec4(s.x + d, s.y - d, layer, s.z)));
#else
  return texture(u_shadow_map, vec4(s.xy, layer, s.z));
#endif
}
#endif
)";

constexpr const char* kSurfaceMain = R"(

void main() {
#ifdef BLENDED
  float alpha = v_alpha;
#else
  float alpha = 1.0;
#endif
#ifdef UNLIT
  vec3 color = v_base;
#ifdef TEXTURED
  vec4 texel = texture(u_texture, v_uv);
  color = color * texel.rgb + v_emissive;
  alpha *= texel.a;
#endif
#else
  vec3 color = v_base;
#ifdef SHADOWS
  // Faded out toward the shadows' distance. (A branch would not save the lookup on a software
  // rasteriser, which runs both sides of it.)
#ifdef SHADOW_FADE
  float fade = clamp((v_depth - u_shadow_fade.x) * u_shadow_fade.y, 0.0, 1.0);
  color += v_sunlit * max(sunlight(), fade);
#else
  color += v_sunlit * sunlight();
#endif
#endif
#ifdef POINT_LIGHTS
  vec3 n = normalize(v_normal);
#ifdef DOUBLE_SIDED
  if (!gl_FrontFacing) n = -n;
#endif
  vec3 light = vec3(0.0);
  // One inverse square root per light and no division: .w holds 1 / range. The loop runs over a
  // fixed number of slots, which the compiler unrolls: each light's uniforms are then read at a
  // fixed place, where a loop to a count set at run time has a software rasteriser fetch them
  // lane by lane. The slots the view's lights leave free are filled with lights of no colour.
  for (int i = 0; i < POINT_LIGHT_SLOTS; ++i) {
    vec3 to_light = u_point_position_range[i].xyz - v_world;
    float d2 = dot(to_light, to_light);
    float inverse = inversesqrt(max(d2, 1e-8));
    float reach = clamp(1.0 - d2 * inverse * u_point_position_range[i].w, 0.0, 1.0);
    // Spot cone: 1 inside, 0 outside, a ramp between; (0, 0, 0, 1) makes a point light of it.
    float cone = clamp(u_point_cone[i].w - dot(to_light, u_point_cone[i].xyz) * inverse, 0.0, 1.0);
    // Wrapped diffuse; its 1 / (1 + wrap) is in the colour.
    float diffuse = max(dot(n, to_light) * inverse + u_point_color[i].w, 0.0);
    light += u_point_color[i].rgb * (reach * reach * cone * diffuse);
  }
  color += v_albedo * light;
#endif
#ifdef TEXTURED
  vec4 texel = texture(u_texture, v_uv);
  color = color * texel.rgb + v_emissive;
  alpha *= texel.a;
#endif
#endif
#ifdef FOG
  color = mix(color, u_fog_color, clamp(v_fog, 0.0, 1.0));
#endif
  frag_color = vec4(color, alpha);
}
)";

constexpr const char* kShadowVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 4) in vec4 i_row0;
layout(location = 5) in vec4 i_row1;
layout(location = 6) in vec4 i_row2;
uniform mat4 u_clip_from_world;
void main() {
  vec4 p = vec4(a_position, 1.0);
  gl_Position = u_clip_from_world * vec4(dot(i_row0, p), dot(i_row1, p), dot(i_row2, p), 1.0);
}
)";

// Depth only: the map has no colour attachment, so there is nothing to write.
constexpr const char* kShadowFragment = R"(
void main() {}
)";

// The sky: a dome of unit directions around the camera, drawn at the far plane after the opaque
// objects, so only pixels nothing covered pay for it. Its gradient is worked out per vertex
// (the dome's rings are dense near the horizon, where the colour changes fastest), which
// leaves each sky pixel one interpolated colour; the sun's disc is a billboard.
constexpr const char* kSkyVertex = R"(
layout(location = 0) in vec3 a_direction;
uniform mat4 u_clip_from_world;
uniform vec3 u_camera_position;
uniform vec3 u_zenith;
uniform vec3 u_horizon;
uniform vec3 u_ground;
uniform vec3 u_to_sun;
uniform vec3 u_sun_color;
out vec3 v_color;
void main() {
  vec3 dir = a_direction;
  vec3 color;
  if (dir.y >= 0.0)
    color = mix(u_horizon, u_zenith, sqrt(dir.y));
  else
    color = mix(u_horizon, u_ground, clamp(-dir.y * 6.0, 0.0, 1.0));
  float s = max(dot(dir, u_to_sun), 0.0);
  float s4 = s * s;
  s4 *= s4;
  float s16 = s4 * s4;
  s16 *= s16;
  v_color = color + u_sun_color * (s16 * 0.12);
  gl_Position = (u_clip_from_world * vec4(u_camera_position + dir, 1.0)).xyww;
}
)";

constexpr const char* kSkyFragment = R"(
in vec3 v_color;
out vec4 frag_color;
void main() { frag_color = vec4(v_color, 1.0); }
)";

// Camera-facing sprites, two ways. Quads have their corners already placed in the world; they
// serve sprites that cross the view's edge or exceed the largest point. Points carry the
// sprite's centre and size, and the rasteriser makes the square: one vertex and one primitive
// per sprite where a quad takes four and two, which is what a software rasteriser's vertex
// stage and triangle setup pay for. A sprite's colour is the same at its every corner.
constexpr const char* kBillboardVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_corner;
layout(location = 2) in vec4 a_color;
uniform mat4 u_clip_from_world;
out vec2 v_corner;
flat out vec4 v_color;
void main() {
  v_corner = a_corner;
  v_color = a_color;
  gl_Position = u_clip_from_world * vec4(a_position, 1.0);
}
)";

constexpr const char* kPointSpriteVertex = R"(
layout(location = 0) in vec4 a_position_size;  // centre, side in metres
layout(location = 2) in vec4 a_color;
uniform mat4 u_clip_from_world;
uniform float u_pixels_per_metre;  // of the target at unit depth (orthographic: w is 1)
flat out vec4 v_color;
void main() {
  v_color = a_color;
  gl_Position = u_clip_from_world * vec4(a_position_size.xyz, 1.0);
  gl_PointSize = a_position_size.w * u_pixels_per_metre / gl_Position.w;
}
)";

// Soft round sprites. Outside the circle the falloff is zero, so nothing needs discarding
// (which would cost a software rasteriser its fast path). The colour comes out premultiplied:
// one blend setup serves the view and the reduced-resolution particle layer, which is
// composited over the scene afterwards.
constexpr const char* kBillboardFragment = R"(
#ifdef POINTS
#define CORNER (gl_PointCoord * 2.0 - 1.0)
#else
in vec2 v_corner;
#define CORNER v_corner
#endif
flat in vec4 v_color;
out vec4 frag_color;
void main() {
  vec2 corner = CORNER;
  float edge = max(1.0 - dot(corner, corner), 0.0);
  float a = v_color.a * edge * edge;
  frag_color = vec4(v_color.rgb * a, a);
}
)";

// The particle layer (premultiplied) laid over the view it belongs to, in rectangles given in
// the view's clip space (the layer spans the whole view, so they are its texture space too).
constexpr const char* kCompositeVertex = R"(
layout(location = 0) in vec2 a_position;
out vec2 v_uv;
void main() {
  v_uv = a_position * 0.5 + 0.5;
  gl_Position = vec4(a_position, 0.0, 1.0);
}
)";

constexpr const char* kCompositeFragment = R"(
in vec2 v_uv;
uniform sampler2D u_layer;
out vec4 frag_color;
void main() { frag_color = texture(u_layer, v_uv); }
)";

// Clears the layer's rectangles that the overlay reads (blending off).
constexpr const char* kLayerClearFragment = R"(
out vec4 frag_color;
void main() { frag_color = vec4(0.0); }
)";

constexpr const char* kScreenRectVertex = R"(
layout(location = 0) in vec2 a_corner;
uniform vec4 u_rect;     // x, y, width, height in pixels, y from the top
uniform vec2 u_screen;   // pixels
out vec2 v_uv;
void main() {
  vec2 pixel = u_rect.xy + a_corner * u_rect.zw;
  v_uv = a_corner + 0.5;  // the top of every texture is v = 0, like the top of the rectangle
  gl_Position = vec4(pixel.x / u_screen.x * 2.0 - 1.0, 1.0 - pixel.y / u_screen.y * 2.0, 0.0, 1.0);
}
)";

constexpr const char* kScreenRectFragment = R"(
in vec2 v_uv;
uniform sampler2D u_texture;
uniform vec4 u_color;
out vec4 frag_color;
void main() { frag_color = texture(u_texture, v_uv) * u_color; }
)";

// --- edge smoothing (anti-aliasing) ------------------------------------------------------------
// The finished view, drawn into a texture, goes to the screen through this pass: where the
// brightness jumps across a pixel's corners (an edge the rasteriser left as stair steps), the
// pixel takes the average of two taps along the edge instead of its own colour. One triangle
// covers the screen. Branch-free (a software rasteriser would run both sides of a branch), seven
// filtered taps a pixel.
constexpr const char* kSmoothingVertex = R"(
out vec2 v_uv;
void main() {
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  v_uv = corner;
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr const char* kSmoothingFragment = R"(
in vec2 v_uv;
uniform sampler2D u_view;
uniform vec2 u_texel;  // one texel of the view in texture units
out vec4 frag_color;

float brightness(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

void main() {
  // The pixel and its four diagonal neighbours, read as they are (unfiltered reads cost a
  // software rasteriser much less than filtered ones).
  ivec2 at = ivec2(v_uv / u_texel);
  ivec2 last = textureSize(u_view, 0) - 1;
  vec3 centre = texelFetch(u_view, at, 0).rgb;
  float nw = brightness(texelFetch(u_view, clamp(at + ivec2(-1, 1), ivec2(0), last), 0).rgb);
  float ne = brightness(texelFetch(u_view, clamp(at + ivec2(1, 1), ivec2(0), last), 0).rgb);
  float sw = brightness(texelFetch(u_view, clamp(at + ivec2(-1, -1), ivec2(0), last), 0).rgb);
  float se = brightness(texelFetch(u_view, clamp(at + ivec2(1, -1), ivec2(0), last), 0).rgb);
  float m = brightness(centre);
  float lowest = min(m, min(min(nw, ne), min(sw, se)));
  float highest = max(m, max(max(nw, ne), max(sw, se)));
  // The edge runs at right angles to the brightness gradient: this is the gradient turned a
  // quarter. Scaled so that its shorter component is about one texel and the longer up to eight
  // (the steps along a nearly level edge are long); the taps go a sixth of it each way.
  vec2 direction = vec2((sw + se) - (nw + ne), (nw + sw) - (ne + se));
  float floor_term = max((nw + ne + sw + se) * 0.03125, 1.0 / 128.0);
  float scale = 1.0 / (min(abs(direction.x), abs(direction.y)) + floor_term);
  vec2 along = clamp(direction * scale, vec2(-8.0), vec2(8.0)) * u_texel;
  vec3 smoothed = 0.5 * (texture(u_view, v_uv - along * (1.0 / 6.0)).rgb +
                         texture(u_view, v_uv + along * (1.0 / 6.0)).rgb);
  // Flat areas keep their pixel, and so does a pixel whose taps went past the edge's far side
  // (brighter or darker than anything around it: a thin line, a small detail).
  float contrast = highest - lowest;
  float b = brightness(smoothed);
  float edge = step(max(0.04, highest * 0.12), contrast) * step(lowest, b) * step(b, highest);
  frag_color = vec4(mix(centre, smoothed, edge), 1.0);
}
)";

}  // namespace

std::string smoothing_vertex() { return header(0) + kSmoothingVertex; }
std::string smoothing_fragment() { return header(0) + kSmoothingFragment; }

std::string surface_vertex(unsigned features) { return header(features) + kSurfaceVertex; }
std::string surface_fragment(unsigned features) {
  return header(features) + kSurfaceFragment + kShadowLookup + kSurfaceMain;
}
std::string shadow_vertex() { return header(0) + kShadowVertex; }
std::string shadow_fragment() { return header(0) + kShadowFragment; }
std::string sky_vertex() { return header(0) + kSkyVertex; }
std::string sky_fragment() { return header(0) + kSkyFragment; }
std::string billboard_vertex() { return header(0) + kBillboardVertex; }
std::string billboard_fragment() { return header(0) + kBillboardFragment; }
std::string point_sprite_vertex() { return header(0) + kPointSpriteVertex; }
std::string point_sprite_fragment() { return header(0) + "#define POINTS 1\n" + kBillboardFragment; }
std::string composite_vertex() { return header(0) + kCompositeVertex; }
std::string composite_fragment() { return header(0) + kCompositeFragment; }
std::string layer_clear_fragment() { return header(0) + kLayerClearFragment; }
std::string screen_rect_vertex() { return header(0) + kScreenRectVertex; }
std::string screen_rect_fragment() { return header(0) + kScreenRectFragment; }

}  // namespace rr::render::shaders
