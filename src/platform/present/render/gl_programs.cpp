// The GL renderer's programs: building and linking shaders, the surface programs by feature,
// the batch classes of the materials, and the warm-up that prepares every program a scene needs.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/log.h"
#include "platform/present/render/gl_renderer_internal.h"

namespace rr::render::gl {

namespace {

// A shader that compiled or a program that linked; otherwise its info log goes to `log`, it is
// deleted and 0 comes back.
GLuint checked(GLuint name, GLenum status, PFNGLGETSHADERIVPROC get, PFNGLGETSHADERINFOLOGPROC info_log,
               PFNGLDELETESHADERPROC remove, std::string& log) {
  GLint ok = 0;
  get(name, status, &ok);
  if (ok) return name;
  char buffer[2048] = {};
  info_log(name, sizeof buffer, nullptr, buffer);
  log += buffer;
  remove(name);
  return 0;
}

}  // namespace

GLuint compile(GLenum kind, const std::string& source, std::string& log) {
  const GLuint shader = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  return checked(shader, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog, glDeleteShader, log);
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
  return checked(program, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog, glDeleteProgram, log);
}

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
  ++stats_.programs_built;
  if (!p.id) {
    rr::log::error("render: surface shader (features {:#x}) does not build: {}; its objects are not drawn",
                   features, log);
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
  if (shadows && !m.unlit && !m.glass) f |= shaders::kShadows | (settings_.soft_shadows ? shaders::kSoftShadows : 0u);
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

void GlRenderer::collect_warm_variants(bool blended_pass, std::vector<WarmVariant>& variants,
                                       MeshId& model) const {
  // The batch kinds of the scene: a material's features with everything a view may switch on,
  // whether the mesh has flat faces, and the sampling of its texture (a texture of each
  // sampling stands for the others).
  struct Kind {
    unsigned features;
    BlendMode blend;
    GLuint texture;
    int sampling;   // -1 untextured
    bool shadowed;  // it can take the sun's shadow (not glass)
    const GlTexture* image;
    bool operator==(const Kind& o) const {
      return features == o.features && blend == o.blend && sampling == o.sampling && shadowed == o.shadowed &&
             texture_shape(*image) == texture_shape(*o.image);
    }
  };
  const GlTexture* white = textures_.get(white_);
  std::vector<Kind> kinds;
  objects_.for_each([&](ObjectId, const Object& o) {
    const Material* m = materials_.get(o.material);
    const GlMesh* mesh = meshes_.get(o.mesh);
    if (!m || !mesh || (m->blend != BlendMode::opaque) != blended_pass) return;
    if (!model && mesh->index_count >= 3) model = o.mesh;
    const GlTexture* texture = m->texture ? textures_.get(m->texture) : nullptr;
    unsigned f = 0;
    if (texture) f |= shaders::kTextured;
    if (m->vertex_color) f |= shaders::kVertexColor;
    if (m->world_uv) f |= shaders::kWorldUv;
    if (m->unlit) f |= shaders::kUnlit;
    if (m->double_sided) f |= shaders::kDoubleSided;
    if (m->blend != BlendMode::opaque) f |= shaders::kBlended;
    if (mesh->flat_faces && !m->vertex_color) f |= shaders::kFlatFaces;
    const GlTexture* image = texture ? texture : white;
    const Kind kind{f, m->blend, image->name, texture ? texture->sampling : -1, !m->glass, image};
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
  });
  auto add = [&](unsigned f, const Kind& of) {
    const WarmVariant v{f, of.blend, of.texture, of.sampling, blended_pass,
                        of.image->width, of.image->height, of.image->levels};
    if (std::find(variants.begin(), variants.end(), v) == variants.end()) variants.push_back(v);
  };
  const bool shadows_possible = settings_.shadows && environment_.shadows;
  const unsigned soft = settings_.soft_shadows ? shaders::kSoftShadows : 0u;
  for (const Kind& kind : kinds) {
    const unsigned base = kind.features;
    const bool lit = !(base & shaders::kUnlit);
    const unsigned shadow_states[3] = {0, shaders::kShadows | soft, shaders::kShadows | shaders::kShadowsUnfaded | soft};
    for (int shadow = 0; shadow < (lit && kind.shadowed && shadows_possible ? 3 : 1); ++shadow)
      for (int fog = 0; fog < (environment_.fog ? 2 : 1); ++fog)
        for (int points = 0; points < (lit ? 3 : 1); ++points) {
          const unsigned point_states[3] = {0, shaders::kPointLights, shaders::kPointLightBits};
          const unsigned f = base | shadow_states[shadow] | (fog ? shaders::kFog : 0u) | point_states[points];
          const bool split = settings_.split_sun_faces && (f & shaders::kFlatFaces) && (f & shaders::kShadows) &&
                             !(f & (shaders::kDoubleSided | shaders::kBlended));
          if (!split) {
            add(f, kind);
            continue;
          }
          add(f | shaders::kSunFacing, kind);
          add((f & ~shaders::kShadowBits) | shaders::kSunAway, kind);
        }
  }
}

void begin_warm_pass(bool blended_pass) {
  if (blended_pass) {
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
  } else {
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
  }
  glDepthFunc(GL_LESS);
  glEnable(GL_CULL_FACE);
  glActiveTexture(GL_TEXTURE0);
}

void draw_warm_variant(const WarmVariant& v, GLuint program, GLuint texture, bool instanced_mesh) {
  // A draw of a triangle squeezed to one point covers no pixel, but the driver builds the
  // program's code for everything it is drawn with: the vertex layout of a mesh with its
  // instances, the sampling of its texture, the blend of its class, and for lit opaque programs
  // both depth tests (a batch lit within its lights' rectangle is drawn over itself there).
  auto draw_nothing = [&] {
    if (instanced_mesh) glDrawElementsInstanced(GL_TRIANGLES, 3, GL_UNSIGNED_INT, nullptr, 1);
    else glDrawArrays(GL_TRIANGLES, 0, 3);
  };
  glUseProgram(program);
  glBindTexture(GL_TEXTURE_2D, texture);
  if (v.blend == BlendMode::additive) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  else if (v.blend == BlendMode::transparent)
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  if (v.features & shaders::kDoubleSided) glDisable(GL_CULL_FACE);
  draw_nothing();
  if ((v.features & shaders::kPointLights) && !v.blended_pass) {
    glDepthFunc(GL_LEQUAL);
    draw_nothing();
    glDepthFunc(GL_LESS);
  }
  glEnable(GL_CULL_FACE);
}

void draw_warm_sprites(GLuint billboard_program, GLuint point_program) {
  // The sprites' programs, as quads and as points, under each blend they are drawn with: the
  // first smoke or halo would build them mid-drive otherwise.
  begin_warm_pass(true);
  const GLenum blends[3][4] = {{GL_ONE, GL_ONE, GL_ONE, GL_ONE},
                               {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
                               {GL_ONE, GL_ONE, GL_ZERO, GL_ONE}};
  for (const auto& b : blends) {
    glBlendFuncSeparate(b[0], b[1], b[2], b[3]);
    glUseProgram(billboard_program);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glUseProgram(point_program);
    glDrawArrays(GL_POINTS, 0, 1);
  }
}

void GlRenderer::point_warm_draws(const GlMesh* model) {
  // The instance's zero matrix puts every corner at the world's origin.
  if (model) {
    const Instance squeezed{};
    instance_base_ = stream(instance_stream_, &squeezed, sizeof squeezed);
    point_instances(*model, 0);
  } else {
    glBindVertexArray(empty_vao_);
  }
  if (shadow_lookup_) bind_shadow_lookup();
  glActiveTexture(GL_TEXTURE0);
}

void GlRenderer::warm_variant(const WarmVariant& v, const GlMesh* model) {
  if (SurfaceProgram* p = surface_program(v.features)) {
    draw_warm_variant(v, p->id, v.texture, model != nullptr);
    if (std::find(warmed_.begin(), warmed_.end(), v) == warmed_.end()) warmed_.push_back(v);
  }
}

void GlRenderer::warm_up_programs(bool blended_pass) {
  std::vector<WarmVariant> variants;
  MeshId model_id;  // any mesh: every mesh has the same vertex layout
  collect_warm_variants(blended_pass, variants, model_id);
  const GlMesh* model = meshes_.get(model_id);
  point_warm_draws(model);
  begin_warm_pass(blended_pass);
  for (const WarmVariant& v : variants) warm_variant(v, model);
  glBindTexture(GL_TEXTURE_2D, textures_.get(white_)->name);
  glBindVertexArray(empty_vao_);
  if (blended_pass) draw_warm_sprites(billboard_program_, point_program_);
  glBindVertexArray(0);
}

}  // namespace rr::render::gl
