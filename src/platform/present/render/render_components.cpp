/*
 * Connects the scene's camera, light, mesh and particle components to the presentation system and
 * its renderer, and reads the scene's render settings. Cameras, lights and both mesh components
 * attach to the presentation when enabled and detach when disabled; particle emitters make their
 * renderer object themselves on first use. Handles to renderer objects are emptied after removal,
 * so enabling again starts without one. Without a presentation these steps do nothing. Render
 * settings go through one parser, run once to validate and once to apply.
 */
#include "platform/present/render/render_components.h"

#include <fmt/format.h>

#include "platform/core/engine.h"
#include "platform/present/render/presentation.h"
#include "platform/scene/scene_extensions.h"

namespace rr {

namespace {

glm::vec4 to_vec4(const Color& c) { return {c.r, c.g, c.b, c.a}; }

// Does nothing when the engine has no presentation, so components can be enabled in a program
// without one.
void attach(Component& c) {
  if (Presentation* p = Presentation::of(c.engine())) p->attach(c);
}

void detach(Component& c) {
  if (Presentation* p = Presentation::of(c.engine())) p->detach(c);
}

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
  v("particles", particles);
  v("targetTexture", targetTexture);
}

void Camera::on_enable() { attach(*this); }
void Camera::on_disable() { detach(*this); }

// A tagged camera wins at once, whatever its depth. Otherwise the lowest depth wins, and on a tie
// the first one met, because the comparison is strict: untagged depths 2, 0, 0 give the second
// camera.
Camera* Camera::main(const Engine& engine) {
  Camera* best = nullptr;
  const Presentation* p = Presentation::of(engine);
  // The search through all objects runs only without a presentation, which keeps its own list of
  // cameras.
  const std::vector<Camera*> found = p ? std::vector<Camera*>{} : engine.find_objects_of_type<Camera>();
  for (Camera* c : p ? p->cameras() : found) {
    // A camera drawing into a texture is passed over even if it carries the tag, since its view is
    // not the screen's.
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
  v("spotAngle", spotAngle);
  v("spotInner", spotInner);
  v("wrap", wrap);
  v("standIn", standIn);
}

void Light::on_enable() { attach(*this); }

// The light's renderer object is removed here as well as the attachment, and the emptied handle
// marks that none exists.
void Light::on_disable() {
  detach(*this);
  if (Presentation* p = Presentation::of(engine())) p->renderer().remove_point_light(handle);
  handle = {};
}

void MeshRenderer::fields(FieldVisitor& v) {
  v("mesh", mesh);
  v("material", material);
  v("castShadows", castShadows);
  v("tint", tint);
}

void MeshRenderer::on_enable() { attach(*this); }

void MeshRenderer::on_disable() {
  detach(*this);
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

// Copies the public fields into the renderer's form. The particle limit is held to 0 .. 100000, so
// -5 becomes 0 and 250000 becomes 100000.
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
  if (!p || !p->draws_frames()) return;  // headless, nobody sees the smoke
  render::Renderer& r = p->renderer();
  // The handle is looked up every frame; an empty one finds no system, as on the first frame or
  // after on_disable, and a new system is made.
  render::ParticleSystem* system = r.particles(handle);
  if (!system) {
    handle = r.add_particles(settings(), static_cast<std::uint32_t>(creation_order() + 1));
    system = r.particles(handle);
  } else {
    // Pushed every frame, so changes to the fields, including emitting through Play and Stop,
    // reach a system that already exists.
    system->set_settings(settings());
  }
  // From where the emitter is drawn, so smoke leaves an exhaust drawn between physics steps.
  system->step(engine().clock().delta_time(), p->drawn_point(object(), transform().position()), transform().forward());
}

// May run before the first on_frame, so it makes the system itself if needed. A system already
// there bursts with the settings on_frame last gave it. A negative count emits nothing.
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
  // The mesh itself is not among the visited fields: its geometry comes from code, followed by
  // mark_changed.
  v("material", material);
  v("castShadows", castShadows);
}

void DynamicMesh::on_enable() { attach(*this); }

// Only the drawn object goes; the uploaded mesh and its version stay, so enabling again need not
// upload unchanged geometry. on_destroy releases the mesh.
void DynamicMesh::on_disable() {
  detach(*this);
  if (Presentation* p = Presentation::of(engine())) p->renderer().remove_object(handle);
  handle = {};
}

void DynamicMesh::on_destroy() {
  if (Presentation* p = Presentation::of(engine())) p->renderer().destroy_mesh(mesh_handle);
  mesh_handle = {};
  // Back to 0, below the starting version of 1, so the record no longer claims an upload that has
  // been destroyed.
  uploaded_version = 0;
}

namespace {

// The scene's "render" settings: {"fog": true, "fogStart": 60, "fogEnd": 400, "fogColor": [r, g, b],
// "skyZenith": [r, g, b], "skyHorizon": [r, g, b], "skyAmbient": [r, g, b],
// "groundAmbient": [r, g, b], "shadowDistance": 60, "shadowMapSize": 1024}. Absent keys keep
// the renderer's defaults; a new scene starts from those again.
void apply_render_settings(const nlohmann::json& section, Engine* engine) {
  render::Environment environment;
  render::RenderSettings settings;
  auto colour = [&](const char* key, glm::vec3& out) {
    auto it = section.find(key);
    if (it == section.end()) return;
    if (!it->is_array() || it->size() != 3 || !(*it)[0].is_number() || !(*it)[1].is_number() || !(*it)[2].is_number())
      throw SceneError(fmt::format("\"{}\" must be [r, g, b]", key));
    out = {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
  };
  // Both limits are allowed values, and out is untouched when the key is absent, so it keeps the
  // default it came in with.
  auto number = [&](const char* key, float& out, float lowest, float highest) {
    auto it = section.find(key);
    if (it == section.end()) return;
    if (!it->is_number() || it->get<float>() < lowest || it->get<float>() > highest)
      throw SceneError(fmt::format("\"{}\" must be a number from {} to {}", key, lowest, highest));
    out = it->get<float>();
  };
  // Must come before the lookups by key below, which need an object.
  if (!section.is_object()) throw SceneError("must be an object");
  // Unknown keys are refused so that a misspelt setting is reported instead of silently leaving
  // its default.
  for (auto it = section.begin(); it != section.end(); ++it) {
    static constexpr const char* known[] = {"fog", "fogStart", "fogEnd", "fogColor", "skyZenith", "skyHorizon",
                                            "skyAmbient", "groundAmbient", "shadowDistance", "shadowMapSize"};
    if (std::find_if(std::begin(known), std::end(known), [&](const char* k) { return it.key() == k; }) == std::end(known))
      throw SceneError(fmt::format("unknown setting \"{}\"", it.key()));
  }
  if (auto it = section.find("fog"); it != section.end()) {
    if (!it->is_boolean()) throw SceneError("\"fog\" must be true or false");
    environment.fog = it->get<bool>();
  }
  number("fogStart", environment.fog_start, 0.0f, 1e6f);
  number("fogEnd", environment.fog_end, 0.0f, 1e6f);
  colour("fogColor", environment.fog_color);
  colour("skyZenith", environment.sky_zenith);
  colour("skyHorizon", environment.sky_horizon);
  colour("skyAmbient", environment.sky_ambient);
  colour("groundAmbient", environment.ground_ambient);
  number("shadowDistance", settings.shadow_distance, 1.0f, 10000.0f);
  // The integer goes through a float to share the range check. The cast back drops any fraction:
  // 1024.9 gives 1024.
  float map_size = static_cast<float>(settings.shadow_map_size);
  number("shadowMapSize", map_size, 256.0f, 8192.0f);
  settings.shadow_map_size = static_cast<int>(map_size);
  // All parsing is done by now, so a bad section throws before anything in the presentation has
  // changed. A null engine means validation only.
  if (!engine) return;
  Presentation* p = Presentation::of(*engine);
  if (!p) return;
  p->set_scene_environment(environment);
  // Only these two settings are copied. Assigning the whole struct would reset the player's own
  // choices, such as render_scale, to defaults.
  p->renderer().settings().shadow_distance = settings.shadow_distance;
  p->renderer().settings().shadow_map_size = settings.shadow_map_size;
}

}  // namespace

void register_render_components() {
  SettingsSection section;
  // Passes null instead of the engine it is given, so validation runs every check and changes
  // nothing.
  section.validate = [](const nlohmann::json& s, Engine&) { apply_render_settings(s, nullptr); };
  section.apply = [](const nlohmann::json& s, Engine& engine) { apply_render_settings(s, &engine); };
  register_settings_section("render", section);
  registry().add<Camera>("Camera");
  registry().add<Light>("Light");
  registry().add<MeshRenderer>("MeshRenderer");
  registry().add<ParticleEmitter>("ParticleEmitter");
  registry().add<DynamicMesh>("DynamicMesh");
  register_render_asset_kinds();
}

}  // namespace rr
