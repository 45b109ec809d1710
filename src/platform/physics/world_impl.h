#pragma once
// Inside of PhysicsWorld, shared by its .cpp files (world, wheels, characters); the only header of
// the physics layer that includes Bullet. Nothing outside src/platform/physics includes it.

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include "platform/core/slot_map.h"
#include "platform/physics/physics_world.h"

namespace rr::physics {

inline btVector3 to_bt(glm::vec3 v) { return {v.x, v.y, v.z}; }
inline glm::vec3 to_glm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion to_bt(glm::quat q) { return {q.x, q.y, q.z, q.w}; }
inline glm::quat to_glm(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }
// A rotation fit to use: normalised, and identity for a zero or broken quaternion (a value-initialised
// glm::quat is all zeros).
inline glm::quat safe_rotation(glm::quat q) {
  float length2 = glm::dot(q, q);
  if (!(length2 > 1e-12f) || !std::isfinite(length2)) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  return q / std::sqrt(length2);
}
inline Pose safe_pose(const Pose& p) {
  glm::vec3 position = std::isfinite(p.position.x + p.position.y + p.position.z) ? p.position : glm::vec3(0.0f);
  return {position, safe_rotation(p.rotation)};
}

inline btTransform to_bt(const Pose& p) { return btTransform(to_bt(p.rotation), to_bt(p.position)); }
inline Pose to_pose(const btTransform& t) { return {to_glm(t.getOrigin()), to_glm(t.getRotation())}; }

// Closest hit of the segment `from`–`to` against one collision object, reported to `result` as
// Bullet's rayTestSingle does (normal in world space; a compound's child index as the triangle
// index). Boxes, compound children that are boxes, and planes are solved exactly (ray_box.h);
// other shapes go through Bullet. A segment that starts inside a box hits it at its start, facing
// back along the segment, when `inside_hits` is set (wheel rays: a sunk wheel is pushed out), and
// misses it otherwise (game casts: a cast from inside a box does not see that box).
void ray_test_object(const btVector3& from, const btVector3& to, const btCollisionObject& object,
                     btCollisionWorld::RayResultCallback& result, bool inside_hits);

// The segment `from`–`to` against a plane shape at `at`: whether it crosses the plane from its
// front side, and where (`normal` the plane's, `fraction` along the segment).
inline bool segment_plane(const btVector3& from, const btVector3& to, const btStaticPlaneShape& plane,
                          const btTransform& at, btVector3& normal, btScalar& fraction) {
  const btVector3 n = at.getBasis() * plane.getPlaneNormal();
  const btScalar d = plane.getPlaneConstant() + n.dot(at.getOrigin());
  const btScalar along = n.dot(to - from);
  const btScalar above = n.dot(from) - d;
  if (!(along < 0 && above >= 0 && above <= -along)) return false;
  normal = n;
  fraction = above / -along;
  return true;
}

// The same against everything the broadphase finds along the segment that `result` accepts
// (its needsCollision), nearest first as far as the broadphase orders them.
void ray_test_world(btBroadphaseInterface& broadphase, const btVector3& from, const btVector3& to,
                    btCollisionWorld::RayResultCallback& result, bool inside_hits);

// What every Bullet collision object of ours carries in its user pointer.
struct ObjectInfo {
  enum Kind { Body, StaticCollider, BodyTrigger, Character } kind = Body;
  std::uint32_t slot = 0;       // body slot (Body), collider slot (StaticCollider, BodyTrigger), character slot
  std::int32_t body_slot = -1;  // the body this object belongs to (Body, BodyTrigger)
  int layer = kDefaultLayer;    // the layer the collision matrix sees
  LayerMask cast_layers = 0;    // union of the layers of the colliders in it (casts)
  bool trigger = false;
  bool moving = false;          // kinematic body, body trigger or character: meets static triggers
  bool dynamic = false;         // a dynamic body, or a trigger riding one
};

// A collider a body's wheel rays may hit, with the bounds of its broadphase entry when it was
// taken: the ray tests then read one list instead of each object and its entry.
struct WheelCandidate {
  btVector3 min, max;
  const btCollisionObject* object = nullptr;
  bool plane = false;  // a plane: its bounds say nothing, it is always tested
};

struct ColliderSlot {
  std::uint32_t self = 0;  // own slot index
  ShapeDesc desc;
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btTriangleIndexVertexArray> mesh_arrays;
  std::vector<btScalar> mesh_vertices;
  std::vector<int> mesh_indices;
  std::unique_ptr<btCollisionObject> object;  // own object: static colliders and body triggers
  std::unique_ptr<ObjectInfo> info = std::make_unique<ObjectInfo>();  // Bullet points here: it never moves
  std::int32_t body_slot = -1;
  Pose pose;
  bool trigger = false;
  bool enabled = true;
  int layer = kDefaultLayer;
  void* user = nullptr;
  bool in_world = false;
};

struct BodySlot {
  std::uint32_t self = 0;  // own slot index
  std::unique_ptr<btRigidBody> rigid;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<ObjectInfo> info = std::make_unique<ObjectInfo>();  // Bullet points here: it never moves
  float mass = 1.0f;
  bool kinematic = false;
  bool use_gravity = true;
  bool said_non_finite = false;  // a non-finite input was dropped and said (names: body_names)
  glm::vec3 com{0.0f};
  int layer = kDefaultLayer;
  float drag = 0.0f;
  float angular_drag = 0.05f;
  RotationConstraint constraint = RotationConstraint::None;
  float frozen_roll = 0.0f;  // radians: the roll a FreezeRoll body keeps
  void* user = nullptr;
  std::vector<std::uint32_t> colliders;        // every collider on the body, creation order
  std::vector<std::uint32_t> compound_children;  // collider slot of each compound child
  std::vector<std::uint32_t> wheels;
  bool sprung_dirty = true;
  std::optional<glm::vec3> pending_position;
  std::optional<glm::quat> pending_rotation;
  bool in_world = false;
  // Static colliders near the wheels (wheel.cpp): valid while no static collider its wheels could
  // meet changed in the box since change `statics_serial`, and the wheels stay inside the box.
  // The bounds they hold stay right as long: a static collider's bounds change only with a
  // recorded change.
  std::vector<WheelCandidate> statics;
  btVector3 statics_min{0, 0, 0}, statics_max{0, 0, 0};
  std::uint64_t statics_serial = 0;
  // Rest (wheel.cpp): a body allowed to rest, whose wheels have held it braked on still ground for
  // a while, sleeps (no wheel update, no integration) until something about it changes.
  bool may_rest = false;
  bool asleep = false;
  int rest_steps = 0;
};

// What the wheel step takes from a wheel's settings, clamped as the model uses them: worked out
// when the settings change, not in every step.
struct WheelTerms {
  float radius = 0.5f;        // m, at least 1 mm
  float inertia = 2.5f;       // kg·m², of the spin, at least 1e-3
  float radius2_inertia = 0.1f;  // radius² / inertia
  float travel = 0.3f;        // m, the suspension's travel, at least 0
  float rest = 0.15f;         // m, the compression at the spring's target position
  float spring = 35000.0f, damper = 4500.0f;  // at least 0
  float ray_length = 0.8f;    // travel + radius
  float forward_peak = 1.0f, sideways_peak = 1.0f;  // each curve's extremum value × its stiffness (at least 0)
  static WheelTerms of(const WheelSettings& s);
};

struct WheelSlot {
  std::uint32_t self = 0;  // own slot index
  std::uint32_t body_slot = 0;
  Pose mount;
  WheelSettings settings;
  WheelTerms terms;  // of `settings`: written together (create_wheel, apply_settings)
  WheelInput input;
  // What the wheel reports. Its hit is written from `ground` when the report is read (report()):
  // most wheels' hits are never looked at, and the step should not fill them.
  mutable WheelReport report;
  // The ground contact of the last step, while report.hit still waits to be written from it.
  struct Ground {
    btVector3 point, normal, forward, sideways;
    float impulse = 0.0f, dt = 1.0f;  // the suspension's load as an impulse over the step's time
    float forward_slip = 0.0f, sideways_slip = 0.0f;
    ColliderId collider;
  } ground;
  mutable bool hit_pending = false;
  // The report with its hit written.
  const WheelReport& full_report() const;
  float omega = 0.0f;  // rad/s
  float sprung_mass = 0.0f;
  bool enabled = true;
};

struct CharacterSlot {
  CharacterSettings settings;
  std::uint32_t collider_slot = 0;  // the collider record standing for it in events and casts
  glm::vec3 position{0.0f};
  glm::vec3 velocity{0.0f};
  float fall_speed = 0.0f;  // m/s, downward positive, kept by simple_move
  bool grounded = false;
};

// Helpers of the world's .cpp files.

// The roll of a rotation in the game's convention (yaw about y · pitch about x · roll about z).
float roll_of(glm::quat q);

inline const ObjectInfo* info_of(const btCollisionObject* object) {
  return static_cast<const ObjectInfo*>(object->getUserPointer());
}

// Euler angles of the game's convention (rotation = yaw about y · pitch about x · roll about z).
inline void yaw_pitch(glm::quat q, float& yaw, float& pitch) {
  glm::vec3 f = q * glm::vec3(0, 0, 1);
  pitch = std::asin(std::clamp(-f.y, -1.0f, 1.0f));
  yaw = std::atan2(f.x, f.z);
}

inline glm::quat from_yaw_pitch_roll(float yaw, float pitch, float roll) {
  return glm::angleAxis(yaw, glm::vec3(0, 1, 0)) * glm::angleAxis(pitch, glm::vec3(1, 0, 0)) *
         glm::angleAxis(roll, glm::vec3(0, 0, 1));
}

inline bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool finite(glm::quat q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

// A mass fit for Bullet: a broken or non-positive one counts as 1 kg.
inline float safe_mass(float mass) { return std::isfinite(mass) && mass > 1e-4f ? mass : 1.0f; }

struct PhysicsWorld::Impl {
  explicit Impl(PhysicsWorld& owner);
  ~Impl();

  PhysicsWorld& owner;
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  std::unique_ptr<btDiscreteDynamicsWorld> world;
  std::unique_ptr<btOverlapFilterCallback> filter;

  // Slot tables, contiguous for the step's loops. Records move when a table grows: Bullet only
  // points at their ObjectInfo, which lives apart and stays put.
  // Bodies, colliders, wheels and characters name each other by slot number; their generations come from the world's
  // one count, so a handle never resolves in another table.
  struct SlotKey {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
  };
  SlotMap<SlotKey, BodySlot, 0> bodies;
  SlotMap<SlotKey, ColliderSlot, 0> colliders;
  SlotMap<SlotKey, WheelSlot, 0> wheels;
  SlotMap<SlotKey, CharacterSlot, 0> characters;
  // What warnings call each body slot's body, apart from the records the step walks.
  std::vector<std::string> body_names;
  // The generation of each live collider slot (0: free), apart from the large records: the scene
  // sync asks whether every collider is alive every step.
  std::vector<std::uint32_t> collider_generations;
  std::uint32_t next_generation = 1;

  // Touching collider pairs of the last step, sorted (for begin detection).
  struct Touch {
    std::uint64_t key;  // lower collider slot id << 32 | higher
    ColliderId a, b;
    glm::vec3 point, normal;
  };
  std::vector<Touch> touching, touching_previous;
  std::vector<WheelCandidate> candidates;  // scratch for wheel casts
  // Scratch of the wheel step (wheel.cpp): what the broadphase's dynamic tree holds besides static
  // colliders and triggers (bodies, characters), and their order by the low x of their bounds.
  struct Mover {
    WheelCandidate candidate;
    std::int32_t body_slot;
    int layer;
  };
  std::vector<Mover> movers;
  // The movers in order of the low x of their bounds (then of their index), with their extent in z
  // beside it: a body's search runs along this array and reads a mover's record only when the
  // mover reaches its box in z, which in a street of cars one behind the other is rarely.
  struct MoverKey {
    float min_x;
    std::uint32_t index;  // in movers
    float min_z, max_z;
  };
  std::vector<MoverKey> movers_by_x;
  btNodeStack broadphase_stack;  // kept between queries: Bullet's own aabbTest allocates one per call
  // Where static colliders changed lately, numbered: what keeps something about the static
  // world (a sleeping body, a kept cast list) asks whether anything it could meet changed since.
  struct StaticChange {
    btVector3 min, max;
    int layer;  // -1: any layer
    std::uint64_t serial;
  };
  static constexpr std::size_t kChangeLog = 256;
  std::vector<StaticChange> change_log = std::vector<StaticChange>(kChangeLog);  // a ring, by serial
  std::uint64_t change_serial = 0;      // the last change's number
  std::uint64_t everywhere_serial = 0;  // the last change that may touch anything (collision matrix)
  // Whether a static collider on one of `layers` changed within the box after change `since`.
  bool static_changed(std::uint64_t since, const btVector3& min, const btVector3& max, LayerMask layers) const;
  void note_change_everywhere() { everywhere_serial = ++change_serial; }

  BodySlot* body(BodyId id);
  const BodySlot* body(BodyId id) const;
  ColliderSlot* collider(ColliderId id);
  const ColliderSlot* collider(ColliderId id) const;
  WheelSlot* wheel(WheelId id);
  const WheelSlot* wheel(WheelId id) const;
  CharacterSlot* character(CharacterId id);
  const CharacterSlot* character(CharacterId id) const;
  BodyId body_id(std::uint32_t slot) const { return {slot, bodies.id_at(slot).generation}; }
  ColliderId collider_id(std::uint32_t slot) const { return {slot, colliders.id_at(slot).generation}; }

  std::unique_ptr<btCollisionShape> make_shape(ColliderSlot& c, bool on_dynamic_body);
  void rebuild_body(BodySlot& b);
  void apply_mass(BodySlot& b);
  void remove_body_from_world(BodySlot& b);
  void make_static_object(ColliderSlot& c);
  void add_collider_object(ColliderSlot& c);
  void remove_collider_object(ColliderSlot& c);
  void sync_body_triggers(const BodySlot& b);
  Pose origin_pose(const BodySlot& b) const;
  void set_origin_pose(BodySlot& b, const Pose& pose);
  // The collider a Bullet object (and compound child or triangle index) stands for.
  std::optional<std::uint32_t> collider_slot_of(const btCollisionObject* object, int child_index) const;

  // Whether an input given to `b` is finite (`ok`); a non-finite one is dropped by the caller, and
  // said once for the body so a broken value from game code does not go by unnoticed.
  bool finite_input(BodySlot& b, bool ok, const char* what);

  void update_wheels(float dt);
  void update_body_wheels(BodySlot& b, std::size_t count, float dt, float widest, bool movers_hold);
  void gather_candidates(BodySlot& b, const btVector3& box_min, const btVector3& box_max, float widest, bool movers_hold);
  float gather_movers();  // the wheel step's list of what moves (wheel.cpp)
  // Rest: records a static collider's bounds as changed; wakes a sleeping body.
  void note_static_change(const btCollisionObject& object, int layer);
  void wake(BodySlot& b);
  void apply_settings(WheelSlot& w, const WheelSettings& settings);
  void update_sprung_masses(BodySlot& b);
  void collect_events(std::vector<ContactEvent>& out);
};

}  // namespace rr::physics
