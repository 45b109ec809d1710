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
// This file: init and teardown · view · objects · sky · UI. Programs, resources, shadows and
// billboards live beside it (see gl_renderer_internal.h).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include "platform/present/render/coordinates.h"
#include "platform/present/render/gl_renderer_internal.h"

namespace rr::render::gl {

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
  smoothing_program_ = link_program(shaders::smoothing_vertex(), shaders::smoothing_fragment(), log);
  if (!shadow_program_ || !sky_program_ || !billboard_program_ || !point_program_ || !rect_program_ ||
      !composite_program_ || !layer_clear_program_ || !smoothing_program_ ||
      !surface_program(shaders::kShadows | shaders::kFog)) {
    error = "renderer shaders do not build: " + log;
    return false;
  }
  shadow_clip_ = glGetUniformLocation(shadow_program_, "u_clip_from_world");
  smoothing_texel_ = glGetUniformLocation(smoothing_program_, "u_texel");
  glUseProgram(smoothing_program_);
  glUniform1i(glGetUniformLocation(smoothing_program_, "u_view"), 0);
  glUseProgram(0);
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
  targets_.for_each([](RenderTextureId, GlTarget& t) { delete_framebuffer({t.framebuffer, 0, t.depth}); });
  textures_.for_each([](TextureId, GlTexture& t) { glDeleteTextures(1, &t.name); });
  for (const SurfaceProgram& p : surface_programs_) glDeleteProgram(p.id);
  for (GLuint p : {shadow_program_, sky_program_, billboard_program_, point_program_, rect_program_,
                   composite_program_, layer_clear_program_, smoothing_program_})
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
  release_depth_map(warm_shadow_map_);
  for (ShadowCache& cache : shadow_caches_) {
    release_depth_map(cache.settled);
    release_depth_map(cache.working);
  }
  release_scene_target();
  delete_framebuffer(particle_layer_);
}

// --- view ----------------------------------------------------------------------------------

void GlRenderer::begin_frame(int width, int height) {
  next_frame();
  shadow_views_ = 0;
  stats_ = {};
  screen_size_ = {std::max(width, 1), std::max(height, 1)};
}

// The sphere holding what a light can reach: its range all round, or for a spot the cone out to
// its range (centred along the axis, through the apex and the rim of the cone's far cap).
static glm::vec4 light_reach(const PointLight& l) {
  if (!l.is_spot() || l.cone_outer >= 90.0f) return glm::vec4(l.position, l.range);
  const float cos_outer = std::cos(glm::radians(l.cone_outer));
  const glm::vec3 axis = glm::normalize(l.direction);
  // A centre at t along the axis is as far from the apex (t) as from the rim at the range R:
  // t = R / (2 cos), which for wide cones passes the range; then the sphere around R on the axis.
  const float t = std::min(l.range / (2.0f * cos_outer), l.range);
  const float rim = glm::length(glm::vec2(l.range * cos_outer - t, l.range * std::sin(glm::radians(l.cone_outer))));
  return glm::vec4(l.position + axis * t, std::max(t, rim));
}

void GlRenderer::choose_point_lights(const glm::vec3& camera_position) {
  light_candidates_.clear();
  // The stand-ins the last view left out come back first, whatever became of their lights.
  for (ObjectId id : chosen_stand_ins_)
    if (Object* stand_in = objects_.get(id)) stand_in->light_chosen = false;
  chosen_stand_ins_.clear();
  lights_.for_each([&](PointLightId, PointLight& l) {
    if (!l.enabled || l.intensity < kNegligibleIntensity || l.range <= 0.0f) return;
    const glm::vec4 reach = light_reach(l);
    const float d = glm::distance(glm::vec3(reach), camera_position) - reach.w;
    light_candidates_.push_back({d / std::max(l.intensity, 1e-3f), &l});
  });
  const int limit = std::clamp(settings_.max_point_lights, 0, shaders::kMaxPointLights);
  std::sort(light_candidates_.begin(), light_candidates_.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  // The best first, but only so many spots: the rest of the headlights keep their pools.
  std::size_t count = 0;
  int spots = 0;
  for (const auto& candidate : light_candidates_) {
    if (count == static_cast<std::size_t>(limit)) break;
    if (candidate.second->is_spot() && spots++ >= settings_.max_spot_lights) continue;
    light_candidates_[count++] = candidate;
  }
  point_count_ = static_cast<int>(count);
  for (std::size_t i = 0; i < count; ++i) {
    const PointLight& l = *light_candidates_[i].second;
    point_position_range_[i] = glm::vec4(l.position, l.range);
    // The wrapped diffuse term's 1 / (1 + wrap) goes into the colour: no division per pixel.
    const float wrap = std::max(l.wrap, 0.0f);
    point_color_[i] = glm::vec4(l.color * (l.intensity / (1.0f + wrap)), wrap);
    point_reach_[i] = light_reach(l);
    point_cone_[i] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    if (l.is_spot()) {
      const float cos_outer = std::cos(glm::radians(l.cone_outer));
      const float cos_inner = std::cos(glm::radians(std::clamp(l.cone_inner, 0.0f, l.cone_outer)));
      const float scale = 1.0f / std::max(cos_inner - cos_outer, 1e-3f);
      point_cone_[i] = glm::vec4(glm::normalize(l.direction) * scale, -cos_outer * scale);
      ++stats_.spot_lights;
    }
    if (Object* stand_in = l.stand_in ? objects_.get(l.stand_in) : nullptr) {
      stand_in->light_chosen = true;
      chosen_stand_ins_.push_back(l.stand_in);
      ++stats_.light_stand_ins;
    }
  }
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
  glUniform3fv(p.shadow_far_scale, 1, glm::value_ptr(shadow_far_scale_));
  glUniform3fv(p.shadow_far_offset, 1, glm::value_ptr(shadow_far_offset_));
  glUniform2fv(p.shadow_cascade, 1, glm::value_ptr(shadow_cascade_));
}

void GlRenderer::set_lights(SurfaceProgram& p, unsigned mask) {
  if (p.light_serial == view_serial_ && p.light_mask == mask) return;
  p.light_serial = view_serial_;
  p.light_mask = mask;
  // Slots no light takes add nothing: no colour, a reach that covers everything (no division by
  // zero anywhere), no cone.
  std::array<glm::vec4, shaders::kMaxPointLights> position_range;
  std::array<glm::vec4, shaders::kMaxPointLights> color;
  std::array<glm::vec4, shaders::kMaxPointLights> cone;
  position_range.fill(glm::vec4(0.0f));
  color.fill(glm::vec4(0.0f));
  cone.fill(glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  int count = 0;
  const int slots = shaders::point_light_slots(p.features);
  for (int i = 0; i < point_count_; ++i)
    if ((mask & (1u << i)) && count < slots) {
      const auto at = static_cast<std::size_t>(i);
      const glm::vec4& l = point_position_range_[at];
      position_range[static_cast<std::size_t>(count)] = glm::vec4(glm::vec3(l), 1.0f / l.w);
      cone[static_cast<std::size_t>(count)] = point_cone_[at];
      color[static_cast<std::size_t>(count++)] = point_color_[at];
    }
  glUniform4fv(p.point_position_range, slots, glm::value_ptr(position_range[0]));
  glUniform4fv(p.point_color, slots, glm::value_ptr(color[0]));
  glUniform4fv(p.point_cone, slots, glm::value_ptr(cone[0]));
}

unsigned GlRenderer::lights_reaching(const Bounds& box) const {
  const unsigned all = (1u << point_count_) - 1u;
  if (!settings_.light_lists) return all;
  unsigned mask = 0;
  for (int i = 0; i < point_count_; ++i) {
    const glm::vec4& l = point_reach_[static_cast<std::size_t>(i)];
    const glm::vec3 nearest = glm::clamp(glm::vec3(l), box.min, box.max);
    const glm::vec3 gap = glm::vec3(l) - nearest;
    if (glm::dot(gap, gap) < l.w * l.w) mask |= 1u << i;
  }
  return mask;
}

void GlRenderer::place_light_rects(const glm::mat4& clip, const glm::ivec4& viewport, const CameraView& camera) {
  view_rect_ = {viewport.x, viewport.y, viewport.x + viewport.z, viewport.y + viewport.w};
  for (int i = 0; i < point_count_; ++i) {
    const glm::vec4& l = point_reach_[static_cast<std::size_t>(i)];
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
  if (!blended) order_batches(items);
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
    if (!lights) features &= ~shaders::kPointLightBits;
    else if (std::popcount(lights) > shaders::kFewPointLights) features |= shaders::kManyPointLights;
    if (!(items[start].key & kIntoFog)) features &= ~shaders::kFog;
    if (!(items[start].key & kIntoShadowFade) && (features & shaders::kShadows)) features |= shaders::kShadowsUnfaded;
    const GlMesh& mesh = *meshes_.get(items[start].mesh);
    if (mesh.flat_faces && !(features & shaders::kVertexColor)) features |= shaders::kFlatFaces;
    // Faces turned away from the sun get no sunlight, shadowed or not: a flat-faced mesh draws
    // them in a second pass by the program without the shadow lookup.
    const bool split = settings_.split_sun_faces && mesh.flat_faces && (features & shaders::kShadows) &&
                       !(features & (shaders::kDoubleSided | shaders::kBlended));
    const unsigned passes[2] = {split ? features | shaders::kSunFacing : features,
                                (features & ~shaders::kShadowBits) | shaders::kSunAway};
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
        draws[static_cast<std::size_t>(draw_count++)] = {passes[pass] & ~shaders::kPointLightBits, false};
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
        bind_shadow_lookup();  // for the first batch that reads it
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

void GlRenderer::order_batches(std::vector<DrawItem>& items) {
  batch_order_.clear();
  for (std::size_t start = 0; start < items.size();) {
    std::size_t end = start + 1;
    float top = items[start].top;
    while (end < items.size() && items[end].key == items[start].key) top = std::max(top, items[end++].top);
    BatchOrder order{0, items[start].depth, start, end};
    if (items[start].key & kUnderlay) order = {2, -top, start, end};
    else if (items[start].key & kBeyondShadows) order.tier = 1;
    batch_order_.push_back(order);
    start = end;
  }
  std::stable_sort(batch_order_.begin(), batch_order_.end(), [](const BatchOrder& a, const BatchOrder& b) {
    return a.tier != b.tier ? a.tier < b.tier : a.order < b.order;
  });
  reordered_.clear();
  for (const BatchOrder& b : batch_order_)
    reordered_.insert(reordered_.end(), items.begin() + static_cast<std::ptrdiff_t>(b.start),
                      items.begin() + static_cast<std::ptrdiff_t>(b.end));
  items.swap(reordered_);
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
  // The anti-aliasing pass reads the finished view from a texture: the scene target, at full
  // size when the scale is.
  if (!camera.target && (scale < 1.0f || (settings_.anti_aliasing && smoothing_program_))) {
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
  if (!camera.target && many_new_objects()) {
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
    // Flat and below the camera (the ground, streets, pavements, paint): seen only from above,
    // with what stands on it in front.
    const glm::vec3 e = o->world_bounds.extents();
    const bool lying = e.y * 4.0f < std::min(e.x, e.z) && o->world_bounds.max.y < camera.position.y;
    const DrawItem item{key | (lying ? kUnderlay : 0), glm::dot(d, d), o->world_bounds.max.y, o, mesh};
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
  if (scene_target_.drawn && settings_.anti_aliasing && smoothing_program_) {
    // The scene smoothed onto the screen (stretched too, at a reduced scale) before the UI goes
    // on top. Filtered taps of the target are what stretch it.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, screen_size_.x, screen_size_.y);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glUseProgram(smoothing_program_);
    glUniform2f(smoothing_texel_, 1.0f / static_cast<float>(scene_target_.width),
                1.0f / static_cast<float>(scene_target_.height));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, scene_target_.color);
    glBindVertexArray(empty_vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    scene_target_.drawn = false;
    ++stats_.draw_calls;
    ++stats_.smoothed_views;
  } else if (scene_target_.drawn) {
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

}  // namespace rr::render::gl

namespace rr::render {

std::unique_ptr<Renderer> make_gl_renderer(std::string* error) {
  auto renderer = std::make_unique<gl::GlRenderer>();
  std::string why;
  if (!renderer->init(why)) {
    if (error) *error = "render: " + why;
    return nullptr;
  }
  return renderer;
}

}  // namespace rr::render
