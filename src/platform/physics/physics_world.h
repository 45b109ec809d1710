#pragma once
// The physics world: rigid bodies, colliders, layers, casts, contact and trigger events, wheels and
// character controllers, on Bullet 3. This is the engine-independent layer: it knows no scene
// objects or components (the component layer in physics_components.h binds it to them), and its
// interface names no Bullet type.
//
// One fixed step (`step`), in this order:
//   1. kinematic bodies move to the poses given by move_position / move_rotation, dynamic bodies
//      take pending move-rotations; drag is applied;
//   2. every wheel casts its ray and applies suspension and tyre impulses (wheel.h);
//   3. Bullet integrates and solves one step of exactly dt (gravity 9.81 down the y axis);
//   4. roll-frozen bodies lose any roll rate and keep their roll, trigger colliders of bodies
//      follow them;
//   5. collider pairs touching now that did not touch in the previous step become this step's
//      events (`events`): contact-begin for solid pairs, trigger-enter for pairs with one trigger,
//      in collider order.
// The caller delivers the events afterwards with `deliver_events`, which skips an event whose
// collider was switched off or destroyed by an earlier event of the same step.
//
// Layers: 32, with a symmetric collision matrix. Casts take a layer mask and never hit the
// "cast-through" layer (2). A rigid body's solid colliders meet others as one: the matrix is
// applied with the body's layer; casts honour each collider's own layer.
//
// Determinism: one thread, fixed dt, and stable orders everywhere, so the same calls give the same
// results bit for bit on the same build.
//
// Sections: bodies, colliders, forces, stepping and events, casts, wheels, character controllers.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/physics/physics_types.h"
#include "platform/physics/wheel.h"
#include "platform/physics/character.h"

namespace rr::physics {

struct BodyDesc {
  Pose pose;  // the owning object's origin
  float mass = 1.0f;
  bool kinematic = false;
  bool use_gravity = true;
  glm::vec3 center_of_mass{0.0f};  // in the body's frame, from its origin
  int layer = kDefaultLayer;
  float drag = 0.0f;          // 1/s: velocity shrinks by drag × dt each step
  float angular_drag = 0.05f;
  RotationConstraint constraint = RotationConstraint::None;
  void* user = nullptr;
  std::string name;  // what a warning about the body calls it (its object's path)
};

struct ColliderDesc {
  ShapeDesc shape;
  BodyId body;  // none: a static collider placed at `pose` in the world
  Pose pose;    // relative to the body's origin when on a body, else world
  bool trigger = false;
  bool enabled = true;
  int layer = kDefaultLayer;
  void* user = nullptr;
};

// What PhysicsWorld::raycast keeps for one caller between casts; empty until its first cast.
struct RayCache {
  const void* world = nullptr;
  glm::vec3 min{0.0f}, max{0.0f};
  std::vector<const void*> statics;
  std::uint64_t serial = 0;
  LayerMask mask = 0;
  bool triggers = false;
};

class PhysicsWorld {
 public:
  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  static constexpr float kGravity = 9.81f;
  glm::vec3 gravity() const { return {0.0f, -kGravity, 0.0f}; }

  CollisionMatrix& collision_matrix() { return matrix_; }
  const CollisionMatrix& collision_matrix() const { return matrix_; }
  // Re-applies the matrix to existing pairs; call after changing it with bodies in the world.
  void refresh_collision_filter();
  // Whether casts that leave triggers to the world's default hit them (true unless set).
  bool queries_hit_triggers = true;

  // ---- Bodies ----
  BodyId create_body(const BodyDesc& desc);
  void destroy_body(BodyId body);  // its colliders become static colliders where they are
  bool alive(BodyId body) const;
  void* user(BodyId body) const;

  Pose pose(BodyId body) const;                  // of the origin
  void set_pose(BodyId body, const Pose& pose);  // teleport
  void move_position(BodyId body, glm::vec3 position);  // kinematic: reached by the next step
  void move_rotation(BodyId body, glm::quat rotation);  // kinematic or dynamic: at the next step
  glm::vec3 velocity(BodyId body) const;
  void set_velocity(BodyId body, glm::vec3 velocity);
  glm::vec3 angular_velocity(BodyId body) const;  // rad/s, world
  void set_angular_velocity(BodyId body, glm::vec3 velocity);
  glm::vec3 point_velocity(BodyId body, glm::vec3 world_point) const;
  glm::vec3 world_center_of_mass(BodyId body) const;

  float mass(BodyId body) const;
  void set_mass(BodyId body, float mass);
  glm::vec3 center_of_mass(BodyId body) const;
  void set_center_of_mass(BodyId body, glm::vec3 local);
  bool kinematic(BodyId body) const;
  void set_kinematic(BodyId body, bool kinematic);
  void set_use_gravity(BodyId body, bool use);
  float drag(BodyId body) const;
  void set_drag(BodyId body, float drag);
  float angular_drag(BodyId body) const;
  void set_angular_drag(BodyId body, float drag);
  RotationConstraint constraint(BodyId body) const;
  void set_constraint(BodyId body, RotationConstraint constraint);
  void set_layer(BodyId body, int layer);
  // A body allowed to rest sleeps once its wheels have held it braked and still on static ground
  // for kRestTime: no wheel casts, no integration, its pose and wheel reports as they were. It
  // wakes when a wheel's brake no longer outweighs its drive, when anything touches it or a wheel
  // pushes on it, when game code moves, pushes or changes it, or when a static collider near its
  // wheels changes. Off by default.
  static constexpr float kRestTime = 0.5f;  // s
  void set_may_rest(BodyId body, bool may_rest);
  bool resting(BodyId body) const;

  // ---- Forces ----
  void add_force(BodyId body, glm::vec3 force, ForceMode mode = ForceMode::Force);
  void add_force_at_position(BodyId body, glm::vec3 force, glm::vec3 world_point,
                             ForceMode mode = ForceMode::Force);
  void add_torque(BodyId body, glm::vec3 torque, ForceMode mode = ForceMode::Force);

  // ---- Colliders ----
  ColliderId create_collider(const ColliderDesc& desc);
  void destroy_collider(ColliderId collider);
  bool alive(ColliderId collider) const;
  void* user(ColliderId collider) const;
  BodyId body_of(ColliderId collider) const;
  bool enabled(ColliderId collider) const;
  void set_enabled(ColliderId collider, bool enabled);
  bool is_trigger(ColliderId collider) const;
  void set_trigger(ColliderId collider, bool trigger);
  void set_collider_pose(ColliderId collider, const Pose& pose);  // same frame as in the desc
  void set_collider_layer(ColliderId collider, int layer);
  // Alive and switched on: what event delivery and casts look at.
  bool active(ColliderId collider) const { return alive(collider) && enabled(collider); }

  // ---- Stepping and events ----
  void step(float dt);
  const std::vector<ContactEvent>& events() const { return events_; }
  // Calls `deliver` for each event of the last step whose two colliders are still active.
  void deliver_events(const std::function<void(const ContactEvent&)>& deliver);

  // ---- Casts ----
  std::optional<RayHit> raycast(glm::vec3 origin, glm::vec3 direction, float max_distance,
                                LayerMask mask = kAllLayers,
                                TriggerQuery triggers = TriggerQuery::UseWorldDefault) const;
  // The same for a caller that casts again and again near one place (a car's probe ray): it keeps
  // the static colliders around there in `cache` and tests those and what moves, not the whole
  // static tree. The answer is the same; the list is gathered again when the ray leaves its box or
  // a static collider changes in it.
  std::optional<RayHit> raycast(glm::vec3 origin, glm::vec3 direction, float max_distance, LayerMask mask,
                                TriggerQuery triggers, RayCache& cache) const;

  // ---- Wheels (wheel.h) ----
  // `mount` is the wheel's suspension top, relative to the body's origin; +z of its rotation is the
  // wheel's rolling direction at zero steer, +y its suspension axis.
  WheelId create_wheel(BodyId body, const Pose& mount, const WheelSettings& settings = {});
  void destroy_wheel(WheelId wheel);
  bool alive(WheelId wheel) const;
  const WheelSettings& settings(WheelId wheel) const;
  void set_settings(WheelId wheel, const WheelSettings& settings);  // takes effect at the next step
  WheelInput& input(WheelId wheel);
  const WheelReport& report(WheelId wheel) const;
  const Pose& wheel_mount(WheelId wheel) const;
  void set_mount(WheelId wheel, const Pose& mount);
  void set_wheel_enabled(WheelId wheel, bool enabled);
  // set_settings (when `settings` is given), set_wheel_enabled and the inputs at once, as the scene
  // sync passes them every step.
  void update_wheel(WheelId wheel, const WheelSettings* settings, bool enabled, const WheelInput& input);  // a disabled wheel casts and pushes nothing
  bool wheel_enabled(WheelId wheel) const;
  // The wheel's centre along its suspension and its steer and spin, for a visual wheel.
  Pose wheel_world_pose(WheelId wheel) const;
  // The same in the frame of the wheel's body (its object's frame, not the centre of mass).
  Pose wheel_body_pose(WheelId wheel) const;
  // Mass share of the body's weight this wheel carries at rest.
  float sprung_mass(WheelId wheel);

  // ---- Character controllers (character.h) ----
  CharacterId create_character(const CharacterSettings& settings, glm::vec3 position, void* user = nullptr);
  void destroy_character(CharacterId character);
  bool alive(CharacterId character) const;
  CharacterSettings& settings(CharacterId character);
  glm::vec3 position(CharacterId character) const;
  void set_position(CharacterId character, glm::vec3 position);
  CollisionFlags move(CharacterId character, glm::vec3 motion);
  bool simple_move(CharacterId character, glm::vec3 speed, float dt);
  bool is_grounded(CharacterId character) const;
  glm::vec3 character_velocity(CharacterId character) const;
  // The collider standing for the character in the world (hit by casts, enters triggers).
  ColliderId collider_of(CharacterId character) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  CollisionMatrix matrix_;
  std::vector<ContactEvent> events_;
  std::vector<ContactEvent> delivering_;  // the events being delivered (handlers may step nothing)
};

}  // namespace rr::physics
