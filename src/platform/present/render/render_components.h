#pragma once
// The renderer's scene components: Camera, Light, MeshRenderer, ParticleEmitter, DynamicMesh.
//
// They hold scene-authored settings only; the presentation system (presentation.h) turns them
// into renderer objects every frame after the UI pass: transforms are taken from the objects,
// material and light settings are pushed as they stand, so game code simply writes the public
// fields (a camera's fieldOfView, a light's intensity, an emitter's emitting flag). Without a
// presentation system (unit tests of other modules) they load and run and draw nothing.
#include <string>

#include "platform/core/component.h"
#include "platform/present/render/mesh_data.h"
#include "platform/present/render/particle_system.h"
#include "platform/present/render/render_assets.h"
#include "platform/present/render/render_types.h"

namespace rr {

// What the presentation last drew an object from: its transform version, and the body that carries
// it between physics steps (looked for again only when the version or the set of bodies changes).
struct DrawnPlace {
  std::uint64_t version = ~0ull;
  std::uint64_t bodies = ~0ull;
  int carrier = -1;
  bool shifted = false;  // last drawn off its own pose, between two steps of its body
};

// A view of the scene, onto the screen or into a render texture (a mini-map). Screen cameras
// draw in ascending depth, later ones over earlier ones; render-texture cameras draw first.
class Camera : public Component {
 public:
  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  int depth = 0;
  bool orthographic = false;
  float orthographicSize = 10.0f;  // half the view's height, m
  Vec4 rect{0, 0, 1, 1};           // x, y (from the top left), width, height as parts of the target
  bool clearSky = true;            // false: draws over the cameras before it
  bool shadows = true;
  bool particles = true;  // false: no particles in this view (a map seen from above needs no smoke)
  AssetRef<RenderTextureAsset> targetTexture;  // none: the screen
  // Set by the game, not the scene: the object a chase camera follows. The camera is drawn
  // shifted with that object's body between physics steps, as it would be if it rode the body.
  ObjectRef follows;
  DrawnPlace drawn;
  // Set by the presentation: where the last frame was seen from, as drawn.
  Vec3 drawn_position{0.0f};
  Quat drawn_rotation{1, 0, 0, 0};

  void fields(FieldVisitor& v) override;
  void on_enable() override;
  void on_disable() override;
  // The camera a player looks through: the enabled screen camera tagged "MainCamera", else the
  // enabled screen camera of lowest depth; null when there is none.
  static Camera* main(const Engine& engine);
};

enum class LightType { directional, point, spot };
template <>
struct EnumNames<LightType> {
  static constexpr const char* names[] = {"directional", "point", "spot"};
};

class MeshRenderer : public Component {
 public:
  AssetRef<MeshAsset> mesh;
  AssetRef<MaterialAsset> material;
  bool castShadows = true;
  Color tint{1, 1, 1, 1};  // multiplies the material's colour for this object only

  void fields(FieldVisitor& v) override;
  void on_enable() override;
  void on_disable() override;
  render::ObjectId handle;
  DrawnPlace drawn;
};

// The sun (directional: shines along its object's forward axis, casts the shadows), a small
// point light (a lamp of a light bar, a street lamp) that lights its surroundings and shows a
// glow, or a spot light (a headlight) that lights a cone along its object's forward axis; all
// scale with intensity, and an intensity of 0 or a disabled light shows nothing. A range of 0
// leaves only the glow: a lamp seen, lighting nothing (a brake lamp).
class Light : public Component {
 public:
  LightType type = LightType::point;
  Color color{1, 1, 1, 1};
  float intensity = 1.0f;
  float range = 6.0f;        // m, point and spot lights
  float haloSize = 0.35f;    // m, the visible glow of a point or spot light (0: none)
  bool shadows = true;       // directional light
  float spotAngle = 30.0f;   // degrees, a spot's half angle: nothing outside it
  float spotInner = 20.0f;   // degrees, the half angle within which a spot is at full strength
  float wrap = 0.0f;         // lights surfaces at a grazing angle too (0 .. 1): a road ahead
  // Drawn instead of the light wherever the renderer does not light with it (far away, past
  // its limit of lights): a cheap glow on the road, say. Optional.
  Ref<MeshRenderer> standIn;

  void fields(FieldVisitor& v) override;
  void on_enable() override;
  void on_disable() override;
  render::PointLightId handle;  // the presentation's
  DrawnPlace drawn;
};

// Billboard particles from the object's position along its forward axis, stepped each frame in
// scaled time (so a pause freezes them).
class ParticleEmitter : public Component {
 public:
  bool emitting = true;
  float rate = 10.0f;  // per second
  Color startColor{1, 1, 1, 1};
  float lifetime = 1.0f;
  float startSpeed = 1.0f;
  float spread = 15.0f;  // degrees, half angle of the cone
  float startSize = 0.3f;
  float endSize = 0.6f;
  float gravity = 0.0f;
  bool additive = false;
  int maxParticles = 256;

  void fields(FieldVisitor& v) override;
  void on_frame() override;
  void on_disable() override;
  void Play() { emitting = true; }
  void Stop() { emitting = false; }
  static void operations(OperationTable<ParticleEmitter>& ops);
  // Emits at once (a splash).
  void Emit(int count);
  render::ParticleSettings settings() const;
  render::ParticlesId handle;
};

// A mesh that code rebuilds at run time (the skid marks), drawn at its object's transform.
class DynamicMesh : public Component {
 public:
  AssetRef<MaterialAsset> material;
  bool castShadows = false;
  render::MeshData mesh;

  void fields(FieldVisitor& v) override;
  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;
  // Call after changing `mesh`; the presentation uploads it once in the next render.
  void mark_changed() { ++version; }
  std::uint64_t version = 1;
  std::uint64_t uploaded_version = 0;
  render::MeshId mesh_handle;
  render::ObjectId handle;
};

// Registers the components above and the render asset kinds with the loader.
void register_render_components();

}  // namespace rr
