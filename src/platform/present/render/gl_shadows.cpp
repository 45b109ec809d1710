// The GL renderer's shadows: the sun's depth maps on a texel grid fixed in the world, and the
// per-view cache of the settled casters' depth that what moves is drawn over.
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
  delete_framebuffer({map.framebuffer, 0, map.texture}, true);
  map = {};
}

bool GlRenderer::prepare_depth_map(DepthMap& map, int size) {
  if (map.size == size) return true;
  release_depth_map(map);
  // 16 bits are 5 mm steps over the light's 300 m or so, finer than the normal push that
  // keeps lit faces clear of their own shadow; and half the memory of 32 for every lookup.
  const Framebuffer parts = make_framebuffer({size, size, false, GL_DEPTH_COMPONENT16, true});
  if (!parts.framebuffer) {
    rr::log::warning("render: shadow map {} is not usable on this GL; shadows off", size);
    environment_.shadows = false;
    return false;
  }
  map.framebuffer = parts.framebuffer;
  map.texture = parts.depth;
  map.size = size;
  return true;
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

}  // namespace rr::render::gl
