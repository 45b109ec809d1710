#pragma once
// The physics system: the engine's backend that owns the physics world and keeps it in step with
// the physics components, and `Physics`, the queries game code uses.
//
// Each fixed step (engine.h: after every component's on_physics_step), in this order:
//   1. sync: rigid bodies, colliders, wheels and characters of the scene are created, switched,
//      resized and moved to match their components and transforms (a static collider follows its
//      object's transform; when game code moved a body's object, a kinematic body travels there
//      during the step and a dynamic one is teleported there);
//   2. the world steps 0.02 s (physics_world.h: wheels, then bodies, then events);
//   3. bodies write their poses back to their objects' transforms;
//   4. contact-begin, then trigger-enter events of the step are delivered in a stable order to the
//      enabled components of the object whose collider was touched and of its body's object, each
//      carrying the other collider. An event whose collider was switched off (or its object made
//      inactive) by an earlier event of the same step is not delivered.
// Scene files set the collision matrix in "settings": {"physics": {"ignore_layer_collisions":
// [[8, 9], ...], "queries_hit_triggers": true}}; mesh shapes come from "collision_mesh" assets
// ({"vertices": [[x, y, z], ...], "triangles": [0, 1, 2, ...]} or {"grid": {"size": [w, d],
// "cells": [nx, nz]}}: a flat tiled ground in the x-z plane centred on the object).

#include <optional>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/step_interpolation.h"
#include "platform/core/system.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/physics_components.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/wheel_collider.h"

namespace rr {

class PhysicsSystem final : public StepInterpolation {
 public:
  // The engine's physics system, added when it has none.
  static PhysicsSystem& of(Engine& engine);

  physics::PhysicsWorld& world() { return world_; }
  void on_physics_step(Engine& engine, float dt) override;
  ~PhysicsSystem() override;
  // Brings the world up to date with the scene: at every step, and before a query when physics
  // components were added, removed, switched on or off since (transforms moved by game code between
  // steps reach the world at the next step, as the last step left it for queries).
  void sync();
  void mark_dirty() { dirty_ = true; }
  bool dirty() const { return dirty_; }
  // Brings one body up to date (before a force or velocity is given to it).
  void ensure(RigidBody& body) { sync_body(body); }
  void ensure(CharacterController& character) { sync_character(character); }

  void add(RigidBody& body);
  void add(Collider& collider);
  void add(WheelCollider& wheel);
  void add(CharacterController& character);
  void remove(RigidBody& body);
  void remove(Collider& collider);
  void remove(WheelCollider& wheel);
  void remove(CharacterController& character);
  // A component (or its object) was switched on: the sync visits it again.
  void switched_on(RigidBody& body);
  void switched_on(Collider& collider);
  void switched_on(WheelCollider& wheel);

  Component* component_of(physics::ColliderId collider) const;
  RigidBody* body_component(physics::BodyId body) const;

 private:
  void sync_body(RigidBody& body);
  void sync_collider(Collider& collider);
  void sync_wheel(WheelCollider& wheel);
  void sync_character(CharacterController& character);
  physics::Placement placement(const SceneObject& object, const SceneObject* body_object) const;
  void write_back();
  void deliver(Engine& engine, const physics::ContactEvent& event);
  template <typename T>
  void track(std::vector<T*>& live, T& item);
  template <typename T>
  void untrack(std::vector<T*>& live, std::vector<T*>& parked, T& item);
  template <typename T>
  void unpark(std::vector<T*>& live, std::vector<T*>& parked, T& item);

  physics::PhysicsWorld world_;
  // Creation order, so every sync and every event runs in the same order on every run. Components
  // switched off and out of the world are parked apart (any order), so that the sync does not walk
  // a thousand far traffic cars or another level's pick-up points each step; switched on, they
  // take their place in creation order again.
  std::vector<RigidBody*> bodies_;
  std::vector<Collider*> colliders_;
  std::vector<WheelCollider*> wheels_;
  std::vector<CharacterController*> characters_;
  std::vector<RigidBody*> parked_bodies_;
  std::vector<Collider*> parked_colliders_;
  std::vector<WheelCollider*> parked_wheels_;
  std::uint64_t created_ = 0;  // components taken in so far, which numbers them
  std::vector<Ref<Component>> receivers_;  // of the events being delivered (deliver)
  bool dirty_ = true;
  // Grows whenever a body joins or leaves the world: which body a collider or wheel belongs to can
  // only change then (or when its transform chain changes).
  std::uint64_t body_epoch_ = 0;
};

enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

struct RaycastHit {
  Vec3 point{0.0f};
  Vec3 normal{0.0f, 1.0f, 0.0f};
  float distance = 0.0f;
  Component* collider = nullptr;  // a collider, or the character controller that was hit
  RigidBody* rigidbody = nullptr;
  SceneObject* object = nullptr;   // the collider's object
};

// Queries of the current engine's physics world. The "cast-through" layer is never hit.
class Physics {
 public:
  static constexpr int kCastThroughLayer = physics::kCastThroughLayer;
  static constexpr physics::LayerMask kDefaultRaycastLayers = physics::kAllLayers;

  static bool raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float max_distance = math::kInfinity,
                      physics::LayerMask layer_mask = kDefaultRaycastLayers,
                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  static bool raycast(const Vec3& origin, const Vec3& direction, float max_distance = math::kInfinity,
                      physics::LayerMask layer_mask = kDefaultRaycastLayers,
                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // The same answer for a caller that casts again and again near one place, keeping what it
  // needs in `cache` (physics_world.h).
  static bool raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float max_distance,
                      physics::LayerMask layer_mask, QueryTriggerInteraction triggers, physics::RayCache& cache);
  static void ignore_layer_collision(int layer_a, int layer_b, bool ignore = true);
  static bool get_ignore_layer_collision(int layer_a, int layer_b);
  static void set_queries_hit_triggers(bool hit);
};

// Registers the physics components, the "collision_mesh" asset kind and the "physics" settings.
void register_physics_components();

}  // namespace rr
