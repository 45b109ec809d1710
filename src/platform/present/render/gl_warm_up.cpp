// The warm-up of a new scene spread over the frames of its loading page: a helper thread builds
// the programs' code into the driver's shader cache, and each frame the renderer draws nothing
// with as many of the built ones as its budget allows (each then a cache hit, not a build).
#include <chrono>
#include <cstddef>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/core/log.h"
#include "platform/present/render/gl_renderer_internal.h"

namespace rr::render::gl {

namespace {

// A texture like the one a variant samples: same size, mip levels and sampling; its pixels
// do not matter.
GLuint stand_in_texture(const WarmVariant& v) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(v.width) * static_cast<std::size_t>(v.height) * 4);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, v.width, v.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // Tested before the key is read as bits. A render texture has one level, so both filters are
  // plain linear ones and the function can return here.
  if (v.sampling == kRenderTextureSampling) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return name;
  }
  // The white texture (-1) is made clamped, one level, nearest, like create_texture's key 0.
  const int key = v.sampling < 0 ? 0 : v.sampling;
  // Bit 1 of the key repeats, bit 2 adds mip levels, bit 4 magnifies linearly. Key 6, for example,
  // clamps, magnifies with GL_LINEAR and minifies with GL_NEAREST_MIPMAP_NEAREST.
  const GLint wrap = (key & 1) ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  const GLint mag = (key & 4) ? GL_LINEAR : GL_NEAREST;
  // Without mip levels the minifying filter must be a plain one: GL's default expects a full mip
  // chain and would leave a one-level texture incomplete.
  GLint min = mag;
  if (key & 2) {
    glGenerateMipmap(GL_TEXTURE_2D);
    min = GL_NEAREST_MIPMAP_NEAREST;
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
  return name;
}

}  // namespace

// Joins first and drops the context after, since the thread uses that context until it ends. With
// no thread to join it returns at once, so calling it again does no harm.
void ProgramWarmer::wait() {
  if (!thread_.joinable()) return;
  thread_.join();
  context_.reset();
#if defined(__GLIBC__)
  // The driver's compiler took its working memory from the allocator's arena of that thread,
  // which keeps it once freed: given back, or the window's game holds it to the end.
  malloc_trim(0);
#endif
}

// Joins any earlier run before touching job_, context_ or the counters, so two runs never share
// them. A broken warmer refuses to start, and failing to get a context marks it broken, which
// makes prepare_programs go on without it.
bool ProgramWarmer::start(Job job) {
  wait();
  if (broken()) return false;
  context_ = source_ ? source_() : nullptr;
  if (!context_) {
    broken_.store(true, std::memory_order_release);
    return false;
  }
  job_ = std::move(job);
  // Both are reset before the thread exists; otherwise prepare_programs could read the previous
  // run's finished state and take the new variants for built.
  done_.store(0, std::memory_order_release);
  finished_.store(false, std::memory_order_release);
  thread_ = std::thread([this] { run(); });
  return true;
}

// The helper thread's body. It links and draws every variant of job_ in a context of its own,
// reporting back only through the atomics: done_ counts variants in job order, finished_ says that
// nothing is left to do.
void ProgramWarmer::run() {
  if (!context_->make_current()) {
    // Broken is set before finished, so whoever sees this run finished also sees that it failed.
    broken_.store(true, std::memory_order_release);
    finished_.store(true, std::memory_order_release);
    return;
  }
  // A mesh's vertex layout with one instance, as create_mesh and point_instances lay it out.
  GLuint vao = 0, buffers[3] = {0, 0, 0}, empty_vao = 0;
  glGenVertexArrays(1, &vao);
  glGenVertexArrays(1, &empty_vao);
  glGenBuffers(3, buffers);
  glBindVertexArray(vao);
  // The three corners are identical, so the triangle has no area under any matrix: the draw makes
  // the driver build the program but covers no pixels.
  const Vertex corners[3] = {};
  glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(shaders::kPosition);
  glVertexAttribPointer(shaders::kPosition, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, position)));
  glEnableVertexAttribArray(shaders::kNormal);
  glVertexAttribPointer(shaders::kNormal, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, normal)));
  glEnableVertexAttribArray(shaders::kUv);
  glVertexAttribPointer(shaders::kUv, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
  glEnableVertexAttribArray(shaders::kColor);
  glVertexAttribPointer(shaders::kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, color)));
  const std::uint32_t indices[3] = {0, 1, 2};
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
  const Instance squeezed{};
  glBindBuffer(GL_ARRAY_BUFFER, buffers[2]);
  glBufferData(GL_ARRAY_BUFFER, sizeof squeezed, &squeezed, GL_STATIC_DRAW);
  // Attribute i sits in slot 4 + i at byte 16 * i of the instance: i = 3 is slot 7, the instance
  // colour, at byte 48. The divisor of 1 moves these on once per instance instead of once per
  // vertex.
  for (GLuint i = 0; i < kInstanceAttributes; ++i) {
    glEnableVertexAttribArray(shaders::kInstanceRow0 + i);
    glVertexAttribDivisor(shaders::kInstanceRow0 + i, 1);
    glVertexAttribPointer(shaders::kInstanceRow0 + i, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          reinterpret_cast<void*>(i * sizeof(glm::vec4)));
  }

  // The screen view's target and shadow maps, in kind.
  Framebuffer target;
  if (job_.scene_target) target = make_framebuffer({1, 1});
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glViewport(0, 0, 1, 1);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 1, 1);
  glEnable(GL_DEPTH_TEST);
  glFrontFace(GL_CW);
  glCullFace(GL_BACK);
  glEnable(GL_PROGRAM_POINT_SIZE);  // as the renderer has it: it changes the vertex code the driver builds
  GLuint shadow_map = 0;
  // A size of 0 means that no shadow map is bound. The two layers stand for the near and far maps;
  // no depth is uploaded, as only the texture's kind matters here.
  if (job_.shadow_lookup_size > 0) {
    glGenTextures(1, &shadow_map);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D_ARRAY, shadow_map);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_DEPTH_COMPONENT16, job_.shadow_lookup_size, job_.shadow_lookup_size, 2, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
    set_depth_compare_sampling(GL_TEXTURE_2D_ARRAY, job_.soft_shadows ? GL_LINEAR : GL_NEAREST);
  }

  std::vector<GLuint> programs, textures;
  for (const WarmVariant& v : job_.variants) {
    std::string log;
    const GLuint program =
        link_program(shaders::surface_vertex(v.features), shaders::surface_fragment(v.features), log);
    if (program) {
      glUseProgram(program);
      // Both samplers would start on unit 0, and GL refuses a draw whose samplers of different
      // types share a unit. A variant that lacks one of them gets location -1, which glUniform1i
      // ignores.
      glUniform1i(glGetUniformLocation(program, "u_texture"), 0);
      glUniform1i(glGetUniformLocation(program, "u_shadow_map"), 1);
      programs.push_back(program);
      const GLuint texture = stand_in_texture(v);
      textures.push_back(texture);
      glBindVertexArray(vao);
      begin_warm_pass(v.blended_pass);
      draw_warm_variant(v, program, texture, true);
      glFinish();
    }
    // Counted even when the link failed, so that done_ stays in step with the positions in the
    // job's list. The glFinish above comes first, so a counted variant has been drawn, not merely
    // queued.
    done_.fetch_add(1, std::memory_order_acq_rel);
  }
  if (job_.sprites) {
    std::string log;
    const GLuint billboard = link_program(shaders::billboard_vertex(), shaders::billboard_fragment(), log);
    const GLuint point = link_program(shaders::point_sprite_vertex(), shaders::point_sprite_fragment(), log);
    // The sprite draws take no vertex arrays, but a core profile still needs a vertex array object
    // bound to draw.
    glBindVertexArray(empty_vao);
    if (billboard && point) draw_warm_sprites(billboard, point);
    glFinish();
    for (GLuint p : {billboard, point})
      if (p) programs.push_back(p);
  }

  glBindVertexArray(0);
  glUseProgram(0);
  for (GLuint p : programs) glDeleteProgram(p);
  if (!textures.empty()) glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
  if (shadow_map) glDeleteTextures(1, &shadow_map);
  delete_framebuffer(target);
  glDeleteBuffers(3, buffers);
  glDeleteVertexArrays(1, &vao);
  glDeleteVertexArrays(1, &empty_vao);
  glFinish();
  context_->release();
  finished_.store(true, std::memory_order_release);
}

// An empty source removes the helper; prepare_programs then builds each program itself, within its
// budget.
void GlRenderer::use_helper_contexts(std::function<std::unique_ptr<HelperContext>()> source) {
  warmer_ = source ? std::make_unique<ProgramWarmer>(std::move(source)) : nullptr;
}

// Binds what the warm-up draws into: the scene target when the view is scaled down or smoothed,
// else the screen, which is also the fallback if the target cannot be made. A 1920 x 1080 screen
// at scale 0.75 gives 1440 x 810.
void GlRenderer::bind_view_target() {
  GLuint framebuffer = 0;
  int width = screen_size_.x, height = screen_size_.y;
  const float scale = std::clamp(settings_.render_scale, 0.5f, 1.0f);
  if (scale < 1.0f || (settings_.anti_aliasing && smoothing_program_)) {
    const int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(screen_size_.x) * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(screen_size_.y) * scale)));
    if (prepare_scene_target(w, h)) framebuffer = scene_target_.framebuffer, width = w, height = h;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, width, height);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
}

GLuint GlRenderer::prepare_warm_shadow_map() {
  // A map of the size the screen's view looks up (its kept maps are half as large again), made
  // for the warm-up and let go after it: the views make their own as they first draw shadows.
  if (!settings_.shadows || !environment_.shadows) return 0;
  const int size = std::clamp(settings_.shadow_map_size, 256, 8192);
  const int kept = size + size / 2;
  // Follows the choice in render_shadow_map: 2048 gives kept maps of 3072, while 6000 would need
  // 9000, above the limit of 8192, and so stays at 6000.
  const int lookup = settings_.keep_static_shadows && kept <= 8192 ? kept : size;
  return prepare_depth_map(warm_shadow_map_, lookup) ? warm_shadow_map_.texture : 0;
}

// Gathers the surface variants the scene needs now and tells whether one of them is not yet in
// warmed_. Nothing is built and no warm-up round is started.
bool GlRenderer::programs_wanted() const {
  std::vector<WarmVariant> wanted;
  MeshId model;
  collect_warm_variants(false, wanted, model);
  collect_warm_variants(true, wanted, model);
  return std::any_of(wanted.begin(), wanted.end(), [&](const WarmVariant& v) {
    return std::find(warmed_.begin(), warmed_.end(), v) == warmed_.end();
  });
}

// Called once a frame until it returns 1. The first call of a round fixes the list in pending_ and
// starts the helper; later calls resume at next_pending_. The result is the share done: with 10
// variants and the sprites, 4 variants drawn give 4/11.
float GlRenderer::prepare_programs(double budget_seconds) {
  using Clock = std::chrono::steady_clock;
  const auto began = Clock::now();
  if (!preparing_) {
    pending_.clear();
    pending_model_ = {};
    next_pending_ = 0;
    collect_warm_variants(false, pending_, pending_model_);
    collect_warm_variants(true, pending_, pending_model_);
    std::erase_if(pending_, [&](const WarmVariant& v) {
      return std::find(warmed_.begin(), warmed_.end(), v) != warmed_.end();
    });
    sprites_pending_ = !sprites_warmed_;
    if (pending_.empty() && !sprites_pending_) {
      warmed_objects_ = objects_.size();
      warmed_materials_ = materials_.size();
      return 1.0f;
    }
    preparing_ = true;
    shadow_lookup_ = prepare_warm_shadow_map();
    if (warmer_) {
      ProgramWarmer::Job job;
      // Copied, not moved: this thread walks pending_ in the same order, which is what lets the
      // helper's count serve as an index into it.
      job.variants = pending_;
      job.sprites = sprites_pending_;
      const float scale = std::clamp(settings_.render_scale, 0.5f, 1.0f);
      job.scene_target = scale < 1.0f || (settings_.anti_aliasing && smoothing_program_);
      job.soft_shadows = settings_.soft_shadows;
      if (shadow_lookup_) {
        GLint side = 0;
        glBindTexture(GL_TEXTURE_2D_ARRAY, shadow_lookup_);
        glGetTexLevelParameteriv(GL_TEXTURE_2D_ARRAY, 0, GL_TEXTURE_WIDTH, &side);
        glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
        job.shadow_lookup_size = side;
      }
      warmer_->start(std::move(job));
    }
  }
  // What the helper has built; its last one may still be on its way into the cache.
  const bool helped = warmer_ && !warmer_->broken();
  const std::size_t total = pending_.size() + (sprites_pending_ ? 1 : 0);
  std::size_t ready = total;
  // While the helper runs, the last one it counted is held back: done() of 4 makes ready 3, so
  // variants 0 to 2 may be drawn. Without a working helper everything counts as ready and is built
  // here.
  if (helped && !warmer_->finished()) ready = warmer_->done() > 0 ? warmer_->done() - 1 : 0;

  bind_view_target();
  const GlMesh* model = meshes_.get(pending_model_);
  point_warm_draws(model);
  const double budget = std::max(budget_seconds, 0.0);
  bool blended = false;
  begin_warm_pass(false);
  auto spent = [&] { return std::chrono::duration<double>(Clock::now() - began).count(); };
  // The round's first variant is drawn even if the setup above used up the budget. Each later one
  // needs time left when it starts, so a call can overrun by one build.
  while (next_pending_ < pending_.size() && next_pending_ < ready && (next_pending_ == 0 || spent() < budget)) {
    const WarmVariant& v = pending_[next_pending_++];
    if (v.blended_pass != blended) begin_warm_pass(blended = v.blended_pass);
    warm_variant(v, model);
    glFinish();  // the driver builds at the draw's execution: keep it inside this frame's budget
  }
  glBindTexture(GL_TEXTURE_2D, textures_.get(white_)->name);
  // The helper does not count the sprites in done_, so they wait for ready to equal total, which
  // with a working helper happens only once it has finished.
  if (next_pending_ == pending_.size() && sprites_pending_ && ready == total && spent() < budget) {
    glBindVertexArray(empty_vao_);
    draw_warm_sprites(billboard_program_, point_program_);
    sprites_pending_ = false;
    sprites_warmed_ = true;
  }
  glBindVertexArray(0);
  // Depth writes must be on again, and the scissor off, before the clear below: glClear obeys both
  // and would otherwise leave old depth or clear only a part.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDepthFunc(GL_LESS);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, screen_size_.x, screen_size_.y);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  const std::size_t left = pending_.size() - next_pending_ + (sprites_pending_ ? 1 : 0);
  if (left > 0) return static_cast<float>(total - left) / static_cast<float>(total);
  // Reached only with nothing left, when a working helper has already reported itself finished, so
  // the join is short.
  if (warmer_) warmer_->wait();
  release_depth_map(warm_shadow_map_);
  // The name belonged to the map just released; render_shadow_map sets it again when it next
  // succeeds.
  shadow_lookup_ = 0;
  preparing_ = false;
  warmed_objects_ = objects_.size();
  warmed_materials_ = materials_.size();
  return 1.0f;
}

}  // namespace rr::render::gl
