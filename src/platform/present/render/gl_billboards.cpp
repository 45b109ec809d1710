// The GL renderer's billboards: particles, the sun's disc and the lamps' halos as quads or
// points, and the half-resolution layer that large particle fills are drawn into.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/core/log.h"
#include "platform/present/render/frustum.h"
#include "platform/present/render/gl_renderer_internal.h"

namespace rr::render::gl {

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
  stream_sprites();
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

void GlRenderer::stream_sprites() {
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
    rr::log::warning("render: the view's depth ({} bits, {} stencil) cannot be copied; particles stay at full "
                     "resolution", depth_bits, stencil_bits);
    layer.broken = true;
    return false;
  }
  if (layer.width != width || layer.height != height || layer.depth_format != format) {
    delete_framebuffer(layer);
    static_cast<Framebuffer&>(layer) = make_framebuffer({width, height, true, format});
    layer.width = width;
    layer.height = height;
    layer.depth_format = format;
    if (!layer.framebuffer) {
      rr::log::warning("render: a {}x{} particle layer is not usable on this GL; particles stay at full resolution",
                       width, height);
      layer.broken = true;
      glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
      return false;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);  // the copy below reads the view's depth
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
    rr::log::warning("render: the view's depth cannot be copied into the particle layer; particles stay at full "
                     "resolution");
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

}  // namespace rr::render::gl
