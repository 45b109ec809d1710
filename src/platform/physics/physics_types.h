#pragma once
// Plain types of the physics layer: handles, layers and the collision matrix, shapes, poses, ray
// hits and contact events. Nothing here names a Bullet type, so game code and the component layer
// can include it freely. Units: metres, seconds, kilograms, newtons; angles in degrees where an
// angle is asked for. Coordinates as in the rest of the game: y up, +z forward, +x right.

#include <array>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace rr::physics {

// A handle to something owned by the world: a slot index and the generation of that slot, so a
// handle to a destroyed thing is recognised instead of reaching whatever now uses the slot.
template <typename Tag>
struct Id {
  std::uint32_t slot = 0;
  std::uint32_t generation = 0;  // 0 never names a live thing
  bool valid() const { return generation != 0; }
  friend bool operator==(Id a, Id b) { return a.slot == b.slot && a.generation == b.generation; }
  friend bool operator<(Id a, Id b) { return a.slot != b.slot ? a.slot < b.slot : a.generation < b.generation; }
};
using BodyId = Id<struct BodyTag>;
using ColliderId = Id<struct ColliderTag>;
using WheelId = Id<struct WheelTag>;
using CharacterId = Id<struct CharacterTag>;

// ---- Layers -------------------------------------------------------------------------------
constexpr int kLayerCount = 32;
constexpr int kDefaultLayer = 0;
constexpr int kCastThroughLayer = 2;  // never hit by any cast
using LayerMask = std::uint32_t;
constexpr LayerMask kAllLayers = 0xffffffffu;
constexpr LayerMask layer_bit(int layer) { return LayerMask{1} << (layer & 31); }

// Which layers collide with which. Symmetric; every pair collides until scene data says otherwise.
class CollisionMatrix {
 public:
  CollisionMatrix() { rows_.fill(kAllLayers); }
  bool collides(int a, int b) const { return (rows_[a & 31] & layer_bit(b)) != 0; }
  void set(int a, int b, bool collide) {
    if (collide) {
      rows_[a & 31] |= layer_bit(b);
      rows_[b & 31] |= layer_bit(a);
    } else {
      rows_[a & 31] &= ~layer_bit(b);
      rows_[b & 31] &= ~layer_bit(a);
    }
  }
  LayerMask row(int layer) const { return rows_[layer & 31]; }

 private:
  std::array<LayerMask, kLayerCount> rows_{};
};

// ---- Geometry ----------------------------------------------------------------------------
struct Pose {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

enum class ShapeKind { Box, Sphere, Capsule, Mesh, Plane };

struct ShapeDesc {
  ShapeKind kind = ShapeKind::Box;
  glm::vec3 half_extents{0.5f};  // box
  float radius = 0.5f;           // sphere, capsule
  float height = 2.0f;           // capsule: total height including both caps
  int axis = 1;                  // capsule: 0 x, 1 y, 2 z
  // Mesh: triangles; on a static collider an exact triangle mesh, on a rigid body its convex hull.
  std::vector<glm::vec3> vertices;
  std::vector<std::uint32_t> indices;
  // Plane: the plane through the collider's position with this local normal (ground in tests and
  // benchmarks; static only).
  glm::vec3 plane_normal{0.0f, 1.0f, 0.0f};

  static ShapeDesc box(glm::vec3 half) { ShapeDesc s; s.kind = ShapeKind::Box; s.half_extents = half; return s; }
  static ShapeDesc sphere(float r) { ShapeDesc s; s.kind = ShapeKind::Sphere; s.radius = r; return s; }
  static ShapeDesc capsule(float r, float h, int axis = 1) {
    ShapeDesc s; s.kind = ShapeKind::Capsule; s.radius = r; s.height = h; s.axis = axis; return s;
  }
  static ShapeDesc plane(glm::vec3 normal = {0, 1, 0}) {
    ShapeDesc s; s.kind = ShapeKind::Plane; s.plane_normal = normal; return s;
  }
  static ShapeDesc mesh(std::vector<glm::vec3> v, std::vector<std::uint32_t> i) {
    ShapeDesc s; s.kind = ShapeKind::Mesh; s.vertices = std::move(v); s.indices = std::move(i); return s;
  }
};

// ---- Forces -------------------------------------------------------------------------------
enum class ForceMode {
  Force,           // newtons, over the next step
  Impulse,         // newton-seconds, at once
  Acceleration,    // m/s², over the next step, whatever the mass
  VelocityChange,  // m/s, at once, whatever the mass
};

// Rotation constraints a body can have.
enum class RotationConstraint {
  None,
  FreezeRoll,  // no rotation about the body's own forward axis (local z), at any heading
};

// ---- Queries and events --------------------------------------------------------------------
enum class TriggerQuery { UseWorldDefault, Ignore, Collide };

struct RayHit {
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f, 1.0f, 0.0f};
  float distance = 0.0f;
  ColliderId collider;
  BodyId body;  // the rigid body the collider belongs to; invalid for a collider without one
};

enum class EventKind { ContactBegin, TriggerEnter };

// One new touch between two colliders in a step. For a trigger entry `a` is the trigger.
struct ContactEvent {
  EventKind kind = EventKind::ContactBegin;
  ColliderId a;
  ColliderId b;
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f, 1.0f, 0.0f};  // from b towards a
  glm::vec3 relative_velocity{0.0f};   // velocity of a's body minus b's at the point
};

// Where the physics system last saw an object: its transform version counted from below its body
// (or from the root, without one), which changes exactly when the object moved within its body (or
// at all), and the system's body epoch then.
struct Placement {
  std::uint64_t version = 0;
  std::uint64_t epoch = ~0ull;
  bool operator==(const Placement&) const = default;
};

// A component's place in the physics system's sync: its creation number (0 while the system does
// not hold it), and whether it is parked, left out of the sync while it is switched off and out of
// the world, where its sync would do nothing until it is switched on.
struct SyncSlot {
  std::uint64_t order = 0;
  bool parked = false;
};

}  // namespace rr::physics
