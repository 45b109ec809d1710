// The GL renderer's resources: meshes, textures, render textures and the reduced-scale scene
// target, the framebuffers they draw into, and the ring that streams per-frame data.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/core/log.h"
#include "platform/present/render/gl_renderer_internal.h"

namespace rr::render::gl {

namespace {

// Clamping comes first because converting an out-of-range float to an 8-bit integer is undefined.
// Adding 0.5 turns the truncation into rounding: 0.5 becomes 127.5 + 0.5 = 128, and 1.0 becomes
// 255.5, which truncates to 255.
std::uint8_t to_byte(float v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

}  // namespace

// Acts on whatever texture is bound to the target, so bind it first. With the compare mode on, a
// shadow sampler returns the result of a test instead of a depth: 1 where the reference is no
// deeper than the stored value.
void set_depth_compare_sampling(GLenum target, GLint filter) {
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
}

// Returns GL names the caller owns and must delete with the same depth_texture flag, or an empty
// Framebuffer if GL rejects the combination. Either way framebuffer 0 is left bound, so a caller
// in the middle of drawing has to bind its own target again.
Framebuffer make_framebuffer(const FramebufferFormat& format) {
  Framebuffer f;
  if (format.color) {
    glGenTextures(1, &f.color);
    glBindTexture(GL_TEXTURE_2D, f.color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, format.width, format.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The default minifying filter expects mip levels; with only level 0 present, the texture
    // would be incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // Packed depth-stencil formats need the combined attachment point; attached as depth alone,
  // their stencil bits would be out of reach.
  const bool stencil = format.depth_format == GL_DEPTH24_STENCIL8 || format.depth_format == GL_DEPTH32F_STENCIL8;
  const GLenum depth_attachment = stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
  if (format.depth_texture) {
    glGenTextures(1, &f.depth);
    glBindTexture(GL_TEXTURE_2D, f.depth);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format.depth_format), format.width, format.height, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
    // One compare tap per pixel: linear filtering would make it four, and a software
    // rasteriser pays for every one of them on every lit pixel.
    set_depth_compare_sampling(GL_TEXTURE_2D, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
  } else {
    glGenRenderbuffers(1, &f.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, f.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, format.depth_format, format.width, format.height);
  }
  glGenFramebuffers(1, &f.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, f.framebuffer);
  if (f.color) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, f.color, 0);
  if (format.depth_texture) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, depth_attachment, GL_TEXTURE_2D, f.depth, 0);
  } else {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, depth_attachment, GL_RENDERBUFFER, f.depth);
  }
  // Without a colour image the draw and read buffers must be switched off, or they still name an
  // attachment that does not exist and the completeness check can fail. This state belongs to the
  // framebuffer object, so setting it once is enough.
  if (!f.color) {
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
  }
  // The status is that of the bound framebuffer, so it has to be read before unbinding.
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (complete) return f;
  delete_framebuffer(f, format.depth_texture);
  return {};
}

// Names of 0 are skipped, so empty or partly built framebuffers are accepted. Textures and
// renderbuffers have separate name spaces: a wrong depth_texture flag would leak the depth buffer
// and might delete an unrelated object with the same number. The caller's copy keeps its old names
// and must be reset if it lives on.
void delete_framebuffer(const Framebuffer& parts, bool depth_texture) {
  if (parts.framebuffer) glDeleteFramebuffers(1, &parts.framebuffer);
  if (parts.color) glDeleteTextures(1, &parts.color);
  if (!parts.depth) return;
  if (depth_texture) glDeleteTextures(1, &parts.depth);
  else glDeleteRenderbuffers(1, &parts.depth);
}

void GlRenderer::release_scene_target() {
  delete_framebuffer(scene_target_);
  // Clearing the names and the size makes a second release do nothing and stops
  // prepare_scene_target from matching a deleted target.
  scene_target_ = {};
}

// Cheap to call repeatedly: a target of the same size is kept. Any other size deletes the old
// target before making the new one, so its contents are lost.
bool GlRenderer::prepare_scene_target(int width, int height) {
  if (scene_target_.framebuffer && scene_target_.width == width && scene_target_.height == height)
    return true;
  release_scene_target();
  SceneTarget& t = scene_target_;
  // The cast assigns only the Framebuffer part. Width and height are filled in after the check, so
  // a failed attempt never records a size.
  static_cast<Framebuffer&>(t) = make_framebuffer({width, height});
  if (!t.framebuffer) {
    rr::log::warning("render: a {}x{} scene target is not usable on this GL; drawing at full resolution", width,
                 height);
    // Written back to the settings and not just reported by the return value, so later reads of
    // the scale also see full resolution.
    settings_.render_scale = 1.0f;
    return false;
  }
  t.width = width;
  t.height = height;
  return true;
}

// Interleaves the separate arrays of MeshData into Vertex records and fills both buffers, for new
// and updated meshes alike. Missing data gets defaults: with 4 positions and 2 normals, vertices 2
// and 3 get a normal pointing up.
void GlRenderer::upload(GlMesh& mesh, const MeshData& data) {
  std::vector<Vertex>& vertices = vertex_scratch_;  // kept: skid marks re-upload often
  vertices.resize(data.positions.size());
  // Colours are all or nothing, unlike normals and uvs: if their count differs from that of the
  // positions, every vertex is white.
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
  // Static meshes get a store of exactly their size on each upload. A dynamic mesh of 100 vertices
  // gets room for 150, so an update to 140 reuses it, while one to 151 reallocates to 151 + 75 =
  // 226.
  if (vertices.size() > mesh.vertex_capacity || !mesh.dynamic) {
    // Dynamic meshes grow by half again, so a skid-mark field that grows quad by quad
    // reallocates rarely.
    mesh.vertex_capacity = mesh.dynamic ? vertices.size() + vertices.size() / 2 : vertices.size();
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertex_capacity * sizeof(Vertex)),
                 nullptr, usage);
  }
  if (vertex_bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertex_bytes), vertices.data());
  // The index buffer binding is part of the vertex array's state, so mesh.vao must already be
  // bound here; otherwise this would alter another mesh's array.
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
  // The true count, not the capacity: a dynamic buffer may hold stale indices past it.
  mesh.index_count = static_cast<GLsizei>(data.indices.size());
  mesh.flat_faces = true;
  // Flat means the three corners of each triangle have exactly equal normals, defaults included;
  // the first mismatch ends the loop. A mesh without indices stays flat, and a trailing incomplete
  // triangle is ignored. Indices are not range-checked, so each must be below the number of
  // positions.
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
  const struct {
    GLuint slot;
    GLint size;
    GLenum type;
    GLboolean normalized;
    std::size_t offset;
  } attributes[] = {{shaders::kPosition, 3, GL_FLOAT, GL_FALSE, offsetof(Vertex, position)},
                    {shaders::kNormal, 3, GL_FLOAT, GL_FALSE, offsetof(Vertex, normal)},
                    {shaders::kUv, 2, GL_FLOAT, GL_FALSE, offsetof(Vertex, uv)},
                    {shaders::kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(Vertex, color)}};
  for (const auto& a : attributes) {
    glEnableVertexAttribArray(a.slot);
    // The pointer call records the buffer bound to GL_ARRAY_BUFFER at that moment, which is why
    // vertex_buffer is bound before this loop. The normalized colour bytes reach the shader as 0
    // to 1.
    glVertexAttribPointer(a.slot, a.size, a.type, a.normalized, sizeof(Vertex), reinterpret_cast<void*>(a.offset));
  }
  glBindBuffer(GL_ARRAY_BUFFER, instance_buffer_);
  // A divisor of 1 advances these attributes once per instance instead of per vertex. Their
  // pointers are left to point_instances, since the instance data moves within its stream.
  for (GLuint i = 0; i < kInstanceAttributes; ++i) {
    glEnableVertexAttribArray(shaders::kInstanceRow0 + i);
    glVertexAttribDivisor(shaders::kInstanceRow0 + i, 1);
  }
  glBindVertexArray(0);
  // Uploading precedes the insert, so the stored entry already has its capacities, index count and
  // flat_faces.
  upload(mesh, data);
  const MeshId id = meshes_.insert(mesh);
  const MeshId info = mesh_infos().insert({data.bounds(), 1, data.triangle_count()});
  (void)info;  // both maps only ever grow together, so the handles agree
  return id;
}

// Keeps the handle and the GL objects and replaces the contents. An unknown id is ignored. The
// version rises on each update, even when the data is the same.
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
  // The GL names are deleted while m still points at the live entry. Removing the id from both
  // maps keeps their handles in step, which create_mesh relies on.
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
  texture.sampling = sampling_key(sampling);
  texture.width = image.width;
  texture.height = image.height;
  glGenTextures(1, &texture.name);
  glBindTexture(GL_TEXTURE_2D, texture.name);
  // Every texture keeps its top row at v = 0, as Dear ImGui expects: images go in as they are,
  // render textures are drawn upside down (render_view), and mesh shaders flip v so that a
  // mesh's v = 0 is the bottom of the picture.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Reads width x height x 4 tightly packed bytes, so image.rgba must hold at least that many.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, image.rgba.data());
  const GLint wrap = sampling.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  const GLint mag = sampling.smooth ? GL_LINEAR : GL_NEAREST;
  GLint min = mag;
  if (sampling.mipmaps) {
    glGenerateMipmap(GL_TEXTURE_2D);
    // Adds one level per halving of the longer side: 256 x 64 adds 8, and so does 300 x 20 (300,
    // 150, 75, 37, 18, 9, 4, 2).
    for (int side = std::max(image.width, image.height); side > 1; side /= 2) ++texture.levels;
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
  // GL cannot build a complete framebuffer from an empty image, so a 0 x 0 request yields a 1 x 1
  // target.
  target.width = std::max(width, 1);
  target.height = std::max(height, 1);
  const Framebuffer parts = make_framebuffer({target.width, target.height});
  if (!parts.framebuffer) {
    rr::log::error("render: render texture {}x{} is not usable on this GL; not created", width, height);
    return {};
  }
  target.framebuffer = parts.framebuffer;
  target.depth = parts.depth;
  GlTexture color;
  color.name = parts.color;
  color.sampling = kRenderTextureSampling;
  color.width = target.width;
  color.height = target.height;
  // The colour image is registered as an ordinary texture with its own handle; the target keeps
  // that handle beside the framebuffer and depth names.
  target.color = textures_.insert(color);
  return targets_.insert(target);
}

// Copies the data into the next free part of the buffer and returns its byte offset. Draw from
// that offset before streaming more: a later call may replace the store, after which old offsets
// refer to the new one. The buffer stays bound to GL_ARRAY_BUFFER.
std::size_t GlRenderer::stream(StreamBuffer& buffer, const void* data, std::size_t bytes) {
  constexpr std::size_t kAlign = 256, kMinimum = std::size_t{4} << 20;
  glBindBuffer(GL_ARRAY_BUFFER, buffer.name);
  // Rounds up to a multiple of 256: 300 becomes 512, and 512 stays 512.
  std::size_t at = (buffer.offset + kAlign - 1) / kAlign * kAlign;
  if (bytes > buffer.capacity || at + bytes > buffer.capacity) {
    // A fresh store: draws still reading the old one keep it until they are done.
    buffer.capacity = std::max({buffer.capacity, kMinimum, bytes * 2});
    // Also reached when the data would fit but the end of the store is near; the capacity then
    // usually stays the same. A first request of 1 MiB gets the 4 MiB minimum, one of 3 MiB gets 6
    // MiB.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(buffer.capacity), nullptr, GL_STREAM_DRAW);
    at = 0;
  }
  if (bytes > 0) {
    // Unsynchronized mapping skips waiting for the GPU. That holds up only because offsets just
    // move forward within a store and starting again at 0 comes with a fresh one; reusing a range
    // would corrupt draws still reading it.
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

// Selects where a batch's instances start by shifting the attribute pointers, so the draw itself
// needs no base instance. Call it after the instances are streamed and instance_base_ is set, and
// again for each new start. Instance must begin with kInstanceAttributes consecutive vec4s:
// attribute 2 reads 32 bytes into each record. The vertex array stays bound for the draw.
void GlRenderer::point_instances(const GlMesh& mesh, std::size_t first_instance) {
  glBindVertexArray(mesh.vao);
  glBindBuffer(GL_ARRAY_BUFFER, instance_buffer_);
  const std::size_t base = instance_base_ + first_instance * sizeof(Instance);
  for (GLuint i = 0; i < kInstanceAttributes; ++i)
    glVertexAttribPointer(shaders::kInstanceRow0 + i, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          reinterpret_cast<void*>(base + i * sizeof(glm::vec4)));
}

}  // namespace rr::render::gl
