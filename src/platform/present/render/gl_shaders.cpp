#include "platform/present/render/gl_shaders.h"

namespace rr::render::shaders {

namespace {

// The version line is the only desktop/ES difference; "#version 300 es" runs the same bodies.
constexpr const char* kVersion = "#version 330 core\n";
constexpr const char* kPrecision =
    "precision highp float;\nprecision highp int;\nprecision highp sampler2D;\n"
    "precision highp sampler2DShadow;\n";

std::string header(unsigned features) {
  std::string s = kVersion;
  s += kPrecision;
  if (features & kTextured) s += "#define TEXTURED 1\n";
  if (features & kVertexColor) s += "#define VERTEX_COLOR 1\n";
  if (features & kWorldUv) s += "#define WORLD_UV 1\n";
  if (features & kUnlit) s += "#define UNLIT 1\n";
  if (features & kShadows) s += "#define SHADOWS 1\n";
  if (features & kFog) s += "#define FOG 1\n";
  s += "#define MAX_POINT_LIGHTS " + std::to_string(kMaxPointLights) + "\n";
  return s;
}

constexpr const char* kSurfaceVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;
layout(location = 4) in vec4 i_row0;
layout(location = 5) in vec4 i_row1;
layout(location = 6) in vec4 i_row2;
layout(location = 7) in vec4 i_tint;

uniform mat4 u_clip_from_world;
uniform mat4 u_shadow_from_world;
uniform vec2 u_uv_scale;

out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;
out vec4 v_shadow;

void main() {
  vec4 p = vec4(a_position, 1.0);
  vec3 world = vec3(dot(i_row0, p), dot(i_row1, p), dot(i_row2, p));
  // Columns of the rotation-and-scale part. Dividing each by its squared length gives the
  // inverse transpose for any rotation with per-axis scale, so normals survive stretched boxes.
  vec3 c0 = vec3(i_row0.x, i_row1.x, i_row2.x);
  vec3 c1 = vec3(i_row0.y, i_row1.y, i_row2.y);
  vec3 c2 = vec3(i_row0.z, i_row1.z, i_row2.z);
  vec3 n = c0 * (a_normal.x / dot(c0, c0)) + c1 * (a_normal.y / dot(c1, c1)) +
           c2 * (a_normal.z / dot(c2, c2));
  v_normal = normalize(n);
  v_world = world;
#ifdef WORLD_UV
  vec3 an = abs(v_normal);
  vec2 plane_uv = an.y > max(an.x, an.z) ? world.xz : (an.x > an.z ? world.zy : world.xy);
  v_uv = plane_uv * u_uv_scale;
#else
  v_uv = a_uv * u_uv_scale;
#endif
#ifdef VERTEX_COLOR
  v_color = a_color * i_tint;
#else
  v_color = i_tint;
#endif
#ifdef SHADOWS
  // A small push along the normal keeps lit faces from shadowing themselves.
  v_shadow = u_shadow_from_world * vec4(world + v_normal * 0.04, 1.0);
#else
  v_shadow = vec4(0.0);
#endif
  gl_Position = u_clip_from_world * vec4(world, 1.0);
}
)";

constexpr const char* kSurfaceFragment = R"(
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
in vec4 v_shadow;

uniform vec4 u_color;
uniform vec3 u_emissive;
uniform sampler2D u_texture;
uniform sampler2DShadow u_shadow_map;
uniform vec3 u_to_sun;
uniform vec3 u_sun_color;
uniform vec3 u_sky_ambient;
uniform vec3 u_ground_ambient;
uniform vec3 u_camera_position;
uniform vec3 u_fog_color;
uniform vec2 u_fog_range;  // start, 1 / (end - start)
uniform float u_shadow_fade_start;
uniform float u_shadow_fade_scale;
uniform int u_point_count;
uniform vec4 u_point_position_range[MAX_POINT_LIGHTS];
uniform vec3 u_point_color[MAX_POINT_LIGHTS];
uniform float u_two_sided;

out vec4 frag_color;

void main() {
  vec4 albedo = u_color * v_color;
#ifdef TEXTURED
  albedo *= texture(u_texture, v_uv);
#endif
  vec3 color;
#ifdef UNLIT
  color = albedo.rgb;
#else
  vec3 n = normalize(v_normal);
  if (u_two_sided > 0.5 && !gl_FrontFacing) n = -n;
  vec3 ambient = mix(u_ground_ambient, u_sky_ambient, n.y * 0.5 + 0.5);
  float sun = max(dot(n, u_to_sun), 0.0);
#ifdef SHADOWS
  if (sun > 0.0) {
    vec3 s = v_shadow.xyz / v_shadow.w;
    if (s.x > 0.0 && s.x < 1.0 && s.y > 0.0 && s.y < 1.0 && s.z < 1.0) {
      float lit = texture(u_shadow_map, s);
      float fade = clamp((distance(v_world, u_camera_position) - u_shadow_fade_start) *
                             u_shadow_fade_scale, 0.0, 1.0);
      sun *= mix(lit, 1.0, fade);
    }
  }
#endif
  vec3 light = ambient + u_sun_color * sun;
  for (int i = 0; i < u_point_count; ++i) {
    vec3 to_light = u_point_position_range[i].xyz - v_world;
    float d = length(to_light);
    float reach = clamp(1.0 - d / u_point_position_range[i].w, 0.0, 1.0);
    light += u_point_color[i] * (reach * reach * max(dot(n, to_light / max(d, 1e-4)), 0.0));
  }
  color = albedo.rgb * light;
#endif
  color += u_emissive;
#ifdef FOG
  float fog = clamp((distance(v_world, u_camera_position) - u_fog_range.x) * u_fog_range.y,
                    0.0, 1.0);
  color = mix(color, u_fog_color, fog);
#endif
  frag_color = vec4(color, albedo.a);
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

constexpr const char* kShadowFragment = R"(
out vec4 frag_color;
void main() { frag_color = vec4(1.0); }
)";

// One triangle that covers the screen; drawn at the far plane after the opaque objects, so only
// pixels nothing covered pay for the sky.
constexpr const char* kSkyVertex = R"(
out vec2 v_ndc;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  v_ndc = p;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

constexpr const char* kSkyFragment = R"(
in vec2 v_ndc;
uniform mat4 u_world_from_clip;
uniform vec3 u_zenith;
uniform vec3 u_horizon;
uniform vec3 u_ground;
uniform vec3 u_to_sun;
uniform vec3 u_sun_color;
out vec4 frag_color;
void main() {
  vec4 near_point = u_world_from_clip * vec4(v_ndc, -1.0, 1.0);
  vec4 far_point = u_world_from_clip * vec4(v_ndc, 1.0, 1.0);
  vec3 dir = normalize(far_point.xyz / far_point.w - near_point.xyz / near_point.w);
  vec3 color;
  if (dir.y >= 0.0)
    color = mix(u_horizon, u_zenith, pow(dir.y, 0.6));
  else
    color = mix(u_horizon, u_ground, clamp(-dir.y * 6.0, 0.0, 1.0));
  float sun = max(dot(dir, u_to_sun), 0.0);
  color += u_sun_color * (pow(sun, 600.0) * 2.0 + pow(sun, 12.0) * 0.12);
  frag_color = vec4(color, 1.0);
}
)";

// Camera-facing quads: a unit quad per instance, placed and sized by the instance data.
constexpr const char* kBillboardVertex = R"(
layout(location = 0) in vec2 a_corner;
layout(location = 1) in vec4 i_position_size;
layout(location = 2) in vec4 i_color;
uniform mat4 u_clip_from_world;
uniform vec3 u_camera_right;
uniform vec3 u_camera_up;
out vec2 v_corner;
out vec4 v_color;
void main() {
  vec3 world = i_position_size.xyz +
               (u_camera_right * a_corner.x + u_camera_up * a_corner.y) * i_position_size.w;
  v_corner = a_corner * 2.0;
  v_color = i_color;
  gl_Position = u_clip_from_world * vec4(world, 1.0);
}
)";

constexpr const char* kBillboardFragment = R"(
in vec2 v_corner;
in vec4 v_color;
uniform vec3 u_fog_color;
out vec4 frag_color;
void main() {
  float r = dot(v_corner, v_corner);
  if (r > 1.0) discard;
  float soft = (1.0 - r) * (1.0 - r);
  frag_color = vec4(v_color.rgb, v_color.a * soft);
}
)";

constexpr const char* kScreenRectVertex = R"(
layout(location = 0) in vec2 a_corner;
uniform vec4 u_rect;     // x, y, width, height in pixels, y from the top
uniform vec2 u_screen;   // pixels
out vec2 v_uv;
void main() {
  vec2 pixel = u_rect.xy + a_corner * u_rect.zw;
  v_uv = vec2(a_corner.x, 1.0 - a_corner.y);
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

}  // namespace

std::string surface_vertex(unsigned features) { return header(features) + kSurfaceVertex; }
std::string surface_fragment(unsigned features) { return header(features) + kSurfaceFragment; }
std::string shadow_vertex() { return header(0) + kShadowVertex; }
std::string shadow_fragment() { return header(0) + kShadowFragment; }
std::string sky_vertex() { return header(0) + kSkyVertex; }
std::string sky_fragment() { return header(0) + kSkyFragment; }
std::string billboard_vertex() { return header(0) + kBillboardVertex; }
std::string billboard_fragment() { return header(0) + kBillboardFragment; }
std::string screen_rect_vertex() { return header(0) + kScreenRectVertex; }
std::string screen_rect_fragment() { return header(0) + kScreenRectFragment; }

}  // namespace rr::render::shaders
