#pragma once
// Physics components: what scene objects carry to take part in the physics world.
//
//   RigidBody          a body moved by the world (dynamic) or by its object's transform (kinematic)
//   BoxCollider, SphereCollider, CapsuleCollider, MeshCollider
//                      shapes, solid or trigger; part of the nearest RigidBody on the object or
//                      above it, otherwise static and placed by their object's transform
//   WheelCollider      wheel_collider.h;  CharacterController  character_controller.h
//
// The physics system (physics_system.h) keeps the world in step with these components once per
// fixed step, after the components' own physics-step hooks: it creates, moves and switches world
// objects to match the scene, steps the world, writes dynamic bodies back to their transforms and
// delivers contact-begin and trigger-enter events. Public fields are scene-authored settings that
// game code may also change at run time; the change takes effect at the next step. Sizes are in
// the object's local units and scale with the object.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/physics/physics_types.h"

namespace rr {

class PhysicsSystem;

enum class RigidbodyConstraints { None, FreezeRotationZ };
template <>
struct EnumNames<RigidbodyConstraints> {
  static constexpr const char* names[] = {"None", "FreezeRotationZ"};
};

enum class ForceMode { Force, Impulse, Acceleration, VelocityChange };
template <>
struct EnumNames<ForceMode> {
  static constexpr const char* names[] = {"Force", "Impulse", "Acceleration", "VelocityChange"};
};

class RigidBody final : public Component {
 public:
  float mass = 1.0f;
  float drag = 0.0f;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;
  Vec3 centerOfMass{0.0f};  // in the object's frame
  RigidbodyConstraints constraints = RigidbodyConstraints::None;
  // Set by code, not stored with the scene: a wheeled body allowed to sleep while its brakes hold
  // it still (physics_world.h, set_may_rest). Parked traffic takes it; the player's bus does not.
  bool mayRest = false;

  void fields(FieldVisitor& v) override;
  void on_create() override;
  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;

  Vec3 velocity() const;
  void set_velocity(const Vec3& velocity);
  // Asleep in the world: a body that may rest and stands still (mayRest).
  bool resting() const;
  Vec3 angular_velocity() const;  // rad/s, world axes
  void set_angular_velocity(const Vec3& velocity);
  Vec3 point_velocity(const Vec3& world_point) const;
  Vec3 world_center_of_mass() const;
  Vec3 position() const;
  Quat rotation() const;
  void add_force(const Vec3& force, ForceMode mode = ForceMode::Force);
  void add_force_at_position(const Vec3& force, const Vec3& world_point, ForceMode mode = ForceMode::Force);
  void add_torque(const Vec3& torque, ForceMode mode = ForceMode::Force);
  // Kinematic: the position reached by the next step. Dynamic: the rotation taken at the next step.
  void move_position(const Vec3& position);
  void move_rotation(const Quat& rotation);

  physics::BodyId body_id() const { return body_; }

 private:
  friend class PhysicsSystem;
  PhysicsSystem* system_ = nullptr;
  physics::SyncSlot sync_slot_;
  physics::BodyId body_;
  uint64_t synced_version_ = 0;  // transform version when the world and the object last agreed
  int drawn_slot_ = -1;          // in the system's step interpolation
  struct Applied {
    float mass, drag, angularDrag;
    bool useGravity, isKinematic;
    Vec3 centerOfMass;
    RigidbodyConstraints constraints;
    int layer;
    bool mayRest;
  } applied_{};
};

// What a collider shape can be built from: triangles, in the object's local units.
class CollisionMesh : public Asset {
 public:
  std::vector<Vec3> vertices;
  std::vector<uint32_t> triangles;  // three indices per triangle
};

class Collider : public Component {
 public:
  bool isTrigger = false;
  Vec3 center{0.0f};

  void fields(FieldVisitor& v) override;
  void on_create() override;
  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;

  // The body this collider is part of, if any (after the first physics step that saw it).
  RigidBody* attached_rigidbody() const;
  physics::ColliderId collider_id() const { return collider_; }

 protected:
  // The shape at the object's scale; `center` is applied by the system.
  virtual physics::ShapeDesc shape(const Vec3& scale) const = 0;
  // The mesh asset the shape is built from, for mesh colliders.
  virtual const void* mesh_source() const { return nullptr; }
  // The fields the shape is built from besides the scale (and the mesh), packed for a quick
  // "has anything changed" test.
  virtual Vec4 shape_fields() const = 0;

 private:
  friend class PhysicsSystem;
  PhysicsSystem* system_ = nullptr;
  physics::SyncSlot sync_slot_;
  physics::ColliderId collider_;
  Ref<RigidBody> body_;
  RigidBody* held_ = nullptr;  // body_, resolved; valid while placed_.epoch is the system's body epoch
  Vec4 applied_shape_fields_{0.0f};
  physics::ShapeDesc built_;
  const void* built_mesh_ = nullptr;
  Vec3 built_scale_{1.0f};
  physics::Pose applied_pose_;
  bool applied_trigger_ = false;
  int applied_layer_ = 0;
  bool applied_enabled_ = false;
  Vec3 applied_center_{0.0f};
  bool built_once_ = false;
  physics::Placement placed_;  // at the last full sync
};

class BoxCollider : public Collider {
 public:
  Vec3 size{1.0f};
  void fields(FieldVisitor& v) override;

 protected:
  physics::ShapeDesc shape(const Vec3& scale) const override;
  Vec4 shape_fields() const override { return Vec4(size, 0.0f); }
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
  void fields(FieldVisitor& v) override;

 protected:
  physics::ShapeDesc shape(const Vec3& scale) const override;
  Vec4 shape_fields() const override { return Vec4(radius, 0.0f, 0.0f, 0.0f); }
};

class CapsuleCollider : public Collider {
 public:
  float radius = 0.5f;
  float height = 2.0f;
  int direction = 1;  // axis: 0 x, 1 y, 2 z
  void fields(FieldVisitor& v) override;

 protected:
  physics::ShapeDesc shape(const Vec3& scale) const override;
  Vec4 shape_fields() const override { return Vec4(radius, height, float(direction), 0.0f); }
};

class MeshCollider : public Collider {
 public:
  AssetRef<CollisionMesh> mesh;
  bool convex = false;  // on a rigid body the mesh always collides as its convex hull
  void fields(FieldVisitor& v) override;

 protected:
  physics::ShapeDesc shape(const Vec3& scale) const override;
  const void* mesh_source() const override { return mesh.get(); }
  Vec4 shape_fields() const override { return Vec4(0.0f); }  // the mesh and the scale say it all
};

}  // namespace rr
