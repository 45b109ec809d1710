// The GL renderer's shadows: the sun's depth maps on a texel grid fixed in the world, two per view
// (a near map of fine texels over the first metres of the view, and one of the whole shadow
// distance, in the two layers of one texture), and the per-view cache of the settled casters'
// depth that what moves is drawn over.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/core/log.h"
#include "platform/present/render/coordinates.h"
#include "platform/present/render/gl_renderer_internal.h"

namespace rr::render::gl {

void GlRenderer::release_depth_map(DepthMap& map) {
  for (GLuint& f : map.framebuffer)
    if (f) glDeleteFramebuffers(1, &f);
  if (map.texture) glDeleteTextures(1, &map.texture);
  map = {};
}

bool GlRenderer::prepare_depth_map(DepthMap& map, int size) {
  if (map.size == size) return true;
  release_depth_map(map);
  // 16 bits are 5 mm steps over the light's 300 m or so, finer than the normal push that
  // keeps lit faces clear of their own shadow; and half the memory of 32 for every lookup.
  glGenTextures(1, &map.texture);
  glBindTexture(GL_TEXTURE_2D_ARRAY, map.texture);
  glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_DEPTH_COMPONENT16, size, size, kCascades, 0, GL_DEPTH_COMPONENT,
               GL_UNSIGNED_SHORT, nullptr);
  set_depth_compare_sampling(GL_TEXTURE_2D_ARRAY, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
  bool complete = true;
  for (int layer = 0; layer < kCascades; ++layer) {
    GLuint& f = map.framebuffer[static_cast<std::size_t>(layer)];
    glGenFramebuffers(1, &f);
    glBindFramebuffer(GL_FRAMEBUFFER, f);
    glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, map.texture, 0, layer);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    release_depth_map(map);
    rr::log::warning("render: shadow map {} is not usable on this GL; shadows off", size);
    environment_.shadows = false;
    return false;
  }
  map.size = size;
  return true;
}

void GlRenderer::bind_shadow_lookup() {
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D_ARRAY, shadow_lookup_);
  // Filtered, each tap compares four texels and blends them: the soft lookup's ramp. Unfiltered,
  // one texel: the hard one's step.
  const GLint filter = settings_.soft_shadows ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, filter);
  shadow_bound_ = true;
}

namespace {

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

void GlRenderer::draw_casters(const DepthMap& map, int layer, glm::ivec2 origin, glm::ivec2 low, glm::ivec2 high,
                              const glm::mat4& light_clip, const std::vector<Object*>& casters, bool clear) {
  opaque_.clear();
  for (Object* o : casters) {
    const Material* m = materials_.get(o->material);
    if (m->blend != BlendMode::opaque || m->glass) continue;
    const std::uint64_t two_sided = m->double_sided ? 1ull << 32 : 0;
    opaque_.push_back({two_sided | o->mesh.index, 0.0f, 0.0f, o, o->mesh});
  }
  stats_.shadow_casters += static_cast<int>(opaque_.size());
  std::sort(opaque_.begin(), opaque_.end(),
            [](const DrawItem& a, const DrawItem& b) { return a.key < b.key; });
  instances_.clear();
  for (const DrawItem& item : opaque_) {
    const Object& o = *static_cast<const Object*>(item.object);
    instances_.push_back(instance_of(o.world, o.tint, *materials_.get(o.material)));
  }

  glBindFramebuffer(GL_FRAMEBUFFER, map.framebuffer[static_cast<std::size_t>(layer)]);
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

GlRenderer::CascadeView GlRenderer::plan_cascade(const CameraView& camera, float aspect, float distance, int size,
                                                 const glm::mat4& light_rotation, const glm::vec3& travel) const {
  // The part of the camera's frustum this map serves, as a sphere: its size does not change as
  // the camera turns, so the texel size stays and the grid holds the map still.
  CameraView slice = camera;
  slice.far_plane = std::min(camera.far_plane, std::max(distance, camera.near_plane + 1.0f));
  const glm::mat4 world_from_slice = glm::inverse(clip_matrix(slice, aspect));
  std::array<glm::vec3, 8> corners;
  CascadeView v;
  for (int i = 0; i < 8; ++i) {
    const glm::vec4 c = world_from_slice * glm::vec4(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1, 1);
    corners[static_cast<std::size_t>(i)] = glm::vec3(c) / c.w;
    v.centre += corners[static_cast<std::size_t>(i)] / 8.0f;
  }
  for (const glm::vec3& c : corners) v.radius = std::max(v.radius, glm::distance(c, v.centre));
  v.radius = std::ceil(v.radius);
  v.texel = 2.0f * v.radius / static_cast<float>(size);
  v.along = glm::dot(v.centre, travel);
  v.back = v.radius + 150.0f;  // casters this far toward the sun still count

  // Only the texels under the slice are ever looked up: they are cleared and drawn (scissored),
  // and casters outside them are left out, since the sun's orthographic light leaves a shadow at
  // the caster's place in the map. Two texels of margin hold the soft lookup's taps.
  glm::vec2 low(std::numeric_limits<float>::max()), high(-std::numeric_limits<float>::max());
  for (const glm::vec3& c : corners) {
    const glm::vec2 p(light_rotation * glm::vec4(c, 1.0f));
    low = glm::min(low, p);
    high = glm::max(high, p);
  }
  v.need_low = glm::ivec2(glm::floor(low / v.texel)) - 2;
  v.need_high = glm::ivec2(glm::ceil(high / v.texel)) + 2;
  return v;
}

bool GlRenderer::render_shadow_map(const CameraView& camera, float aspect,
                                   glm::mat4& shadow_from_world) {
  const int size = std::clamp(settings_.shadow_map_size, 256, 8192);
  const glm::vec3 travel = glm::normalize(environment_.sun_direction);
  const glm::vec3 up = std::abs(travel.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
  const glm::mat4 light_rotation = glm::lookAtRH(glm::vec3(0.0f), travel, up);
  const float near_distance = std::clamp(settings_.shadow_near_distance, 1.0f, std::max(settings_.shadow_distance, 1.0f));
  const std::array<float, kCascades> distances{near_distance, settings_.shadow_distance};
  std::array<CascadeView, kCascades> views;
  for (std::size_t c = 0; c < views.size(); ++c)
    views[c] = plan_cascade(camera, aspect, distances[c], size, light_rotation, travel);
  const glm::mat4 bias = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f)) *
                         glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
  std::array<glm::mat4, kCascades> clips;
  int map_size = size;

  const std::size_t slot = static_cast<std::size_t>(shadow_views_++);
  if (!settings_.keep_static_shadows || slot >= shadow_caches_.size() || size + size / 2 > 8192) {
    // Every caster, every frame, into maps centred on their slices.
    if (!prepare_depth_map(shadow_map_, size)) return false;
    for (std::size_t c = 0; c < views.size(); ++c) {
      const CascadeView& v = views[c];
      const glm::vec2 middle = glm::vec2(light_rotation * glm::vec4(v.centre, 1.0f)) / v.texel;
      const glm::ivec2 origin = glm::ivec2(glm::round(middle)) - size / 2;
      clips[c] = sun_clip(light_rotation, origin, size, v.texel, v.along - v.back, v.along + v.radius);
      const glm::ivec2 first = glm::clamp(v.need_low, origin, origin + size);
      const glm::ivec2 last = glm::max(glm::clamp(v.need_high, origin, origin + size), first + 1);
      collect_visible(part_clip(clips[c], origin, size, first, last), true, true, visible_);
      draw_casters(shadow_map_, static_cast<int>(c), origin, first, last, clips[c], visible_, true);
    }
    shadow_lookup_ = shadow_map_.texture;
  } else {
    // The view's kept maps: their settled casters over the slice's texels grown by an eighth of
    // the map each way (19 m at the default size and distance), in maps of half as many texels
    // again (the same texel size), each drawn again only when its slice leaves that part or a
    // settled caster there changes. Binding maps drawn in an earlier frame costs no wait for a
    // shadow pass; what moves is drawn over a copy of them.
    ShadowCache& cache = shadow_caches_[slot];
    const int cache_size = size + size / 2;
    map_size = cache_size;
    if (cache.settled.size != cache_size)
      for (CascadeCache& layer : cache.layers) layer.valid = false;
    if (!prepare_depth_map(cache.settled, cache_size) || !prepare_depth_map(cache.working, cache_size)) return false;
    bool redrawn = false, moving = false;
    for (std::size_t c = 0; c < views.size(); ++c) {
      const CascadeView& v = views[c];
      CascadeCache& layer = cache.layers[c];
      bool keep = layer.valid && layer.texel == v.texel && layer.travel == travel &&
                  glm::all(glm::greaterThanEqual(v.need_low, layer.drawn_low)) &&
                  glm::all(glm::lessThanEqual(v.need_high, layer.drawn_high)) &&
                  v.along - v.back >= layer.depth_low && v.along + v.radius <= layer.depth_high;
      if (keep) {
        std::uint64_t signature = 0;
        collect_shadow_casters(part_clip(layer.light_clip, layer.origin, cache_size, layer.drawn_low, layer.drawn_high),
                               true, casters_, &signature);
        keep = signature == layer.signature;
      }
      if (!keep) {
        const int margin = size / 8;
        const float depth_margin = static_cast<float>(margin) * v.texel;
        layer.origin = (v.need_low + v.need_high) / 2 - cache_size / 2;
        layer.drawn_low = glm::max(v.need_low - margin, layer.origin);
        layer.drawn_high = glm::min(v.need_high + margin, layer.origin + cache_size);
        layer.depth_low = v.along - v.back - depth_margin;
        layer.depth_high = v.along + v.radius + depth_margin;
        layer.texel = v.texel;
        layer.travel = travel;
        layer.light_clip =
            sun_clip(light_rotation, layer.origin, cache_size, v.texel, layer.depth_low, layer.depth_high);
        collect_shadow_casters(part_clip(layer.light_clip, layer.origin, cache_size, layer.drawn_low, layer.drawn_high),
                               true, casters_, &layer.signature);
        draw_casters(cache.settled, static_cast<int>(c), layer.origin, layer.drawn_low, layer.drawn_high,
                     layer.light_clip, casters_, true);
        layer.valid = true;
        redrawn = true;
      }
      clips[c] = layer.light_clip;
      collect_shadow_casters(part_clip(layer.light_clip, layer.origin, cache_size, v.need_low, v.need_high), false,
                             movers_[c]);
      moving = moving || !movers_[c].empty();
    }
    stats_.static_shadow_redraws += redrawn;
    if (!moving) {
      shadow_lookup_ = cache.settled.texture;
    } else {
      for (std::size_t c = 0; c < views.size(); ++c) {
        const CascadeCache& layer = cache.layers[c];
        const glm::ivec2 a = views[c].need_low - layer.origin, b = views[c].need_high - layer.origin;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, cache.settled.framebuffer[c]);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, cache.working.framebuffer[c]);
        glDisable(GL_SCISSOR_TEST);
        glBlitFramebuffer(a.x, a.y, b.x, b.y, a.x, a.y, b.x, b.y, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
        if (!movers_[c].empty())
          draw_casters(cache.working, static_cast<int>(c), layer.origin, views[c].need_low, views[c].need_high,
                       layer.light_clip, movers_[c], false);
      }
      shadow_lookup_ = cache.working.texture;
    }
  }

  // The near layer's coordinates for the vertex, and the far layer's as an affine function of
  // them: both maps look along the sun, so what lies between them scales and shifts each axis.
  shadow_from_world = bias * clips[0];
  const glm::mat4 far_from_near = (bias * clips[1]) * glm::inverse(shadow_from_world);
  shadow_far_scale_ = {far_from_near[0][0], far_from_near[1][1], far_from_near[2][2]};
  shadow_far_offset_ = glm::vec3(far_from_near[3]);
  shadow_cascade_ = {near_distance, 1.0f / static_cast<float>(map_size)};
  return true;
}

}  // namespace rr::render::gl
