#include "platform/present/render/render_components.h"

#include "platform/core/engine.h"
#include "platform/present/render/presentation.h"

namespace rr {

namespace {

glm::vec4 to_vec4(const Color& c) { return {c.r, c.g, c.b, c.a}; }

}  // namespace

void Camera::fields(FieldVisitor& v) {
  v("fieldOfView", fieldOfView);
  v("nearClipPlane", nearClipPlane);
  v("farClipPlane", farClipPlane);
  v("depth", depth);
  v("orthographic", orthographic);
  v("orthographicSize", orthographicSize);
  v("rect", rect);
  v("clearSky", clearSky);
  v("shadows", shadows);
  v("targetTexture", targetTexture);
}

Camera* Camera::main(const Engine& engine) {
  Camera* best = nullptr;
  for (Camera* c : engine.find_objects_of_type<Camera>()) {
    if (!c->is_active_and_enabled() || c->targetTexture) continue;
    if (c->object().compare_tag("MainCamera")) return c;
    if (!best || c->depth < best->depth) best = c;
  }
  return best;
}

void Light::fields(FieldVisitor& v) {
  v("lightType", type);
  v("color", color);
  v("intensity", intensity);
  v("range", range);
  v("haloSize", haloSize);
  v("shadows", shadows);
}

void Light::on_disable() {
  if (Presentation* p = Presentation::of(engine())) p->renderer().remove_point_light(handle);
  handle = {};
}

void MeshRenderer::fields(FieldVisitor& v) {
  v("mesh", mesh);
  v("material", material);
  v("castShadows", castShadows);
  v("tint", tint);
}

void MeshRenderer::on_disable() {
  if (Presentation* p = Presentation::of(engine())) p->renderer().remove_object(handle);
  handle = {};
}

void ParticleEmitter::fields(FieldVisitor& v) {
  v("emitting", emitting);
  v("rate", rate);
  v("startColor", startColor);
  v("lifetime", lifetime);
  v("startSpeed", startSpeed);
  v("spread", spread);
  v("startSize", startSize);
  v("endSize", endSize);
  v("gravity", gravity);
  v("additive", additive);
  v("maxParticles", maxParticles);
}

void ParticleEmitter::operations(OperationTable<ParticleEmitter>& ops) {
  ops.add("Play", &ParticleEmitter::Play);
  ops.add("Stop", &ParticleEmitter::Stop);
  ops.add("Emit", &ParticleEmitter::Emit);
}

render::ParticleSettings ParticleEmitter::settings() const {
  render::ParticleSettings s;
  s.emitting = emitting;
  s.rate = rate;
  s.start_color = to_vec4(startColor);
  s.lifetime = lifetime;
  s.start_speed = startSpeed;
  s.spread_degrees = spread;
  s.start_size = startSize;
  s.end_size = endSize;
  s.gravity = gravity;
  s.additive = additive;
  s.max_particles = std::clamp(maxParticles, 0, 100000);
  return s;
}

void ParticleEmitter::on_frame() {
  Presentation* p = Presentation::of(engine());
  if (!p) return;
  render::Renderer& r = p->renderer();
  render::ParticleSystem* system = r.particles(handle);
  if (!system) {
    handle = r.add_particles(settings(), static_cast<std::uint32_t>(creation_order() + 1));
    system = r.particles(handle);
  } else {
    system->set_settings(settings());
  }
  system->step(engine().clock().delta_time(), transform().position(), transform().forward());
}

void ParticleEmitter::Emit(int count) {
  Presentation* p = Presentation::of(engine());
  if (!p) return;
  render::Renderer& r = p->renderer();
  if (!r.particles(handle)) handle = r.add_particles(settings(), static_cast<std::uint32_t>(creation_order() + 1));
  r.particles(handle)->burst(std::max(count, 0), transform().position(), transform().forward());
}

void ParticleEmitter::on_disable() {
  if (Presentation* p = Presentation::of(engine())) p->renderer().remove_particles(handle);
  handle = {};
}

void DynamicMesh::fields(FieldVisitor& v) {
  v("material", material);
  v("castShadows", castShadows);
}

void DynamicMesh::on_disable() {
  if (Presentation* p = Presentation::of(engine())) p->renderer().remove_object(handle);
  handle = {};
}

void DynamicMesh::on_destroy() {
  if (Presentation* p = Presentation::of(engine())) p->renderer().destroy_mesh(mesh_handle);
  mesh_handle = {};
  uploaded_version = 0;
}

void register_render_components() {
  registry().add<Camera>("Camera");
  registry().add<Light>("Light");
  registry().add<MeshRenderer>("MeshRenderer");
  registry().add<ParticleEmitter>("ParticleEmitter");
  registry().add<DynamicMesh>("DynamicMesh");
  register_render_asset_kinds();
}

}  // namespace rr
