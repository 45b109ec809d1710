#pragma once
// WheelCollider: one wheel of a vehicle as a component. It sits on its own object under the
// vehicle's RigidBody; the object's position is the top of the suspension and its rotation gives
// the rolling direction (+z) and the suspension axis (+y). The model (ray-cast suspension with a
// sprung-weight preload, implicit slip-curve tyre, wheel spin from motor, brake and tyre torque) is
// described at the top of wheel.h. Units: m, kg, N, N·m, degrees; rpm for wheel speed.
//
// Settings and drive values are public fields, read by the physics system at every fixed step (so a
// value written in a physics-step hook acts in that same step); what the wheel measured is read
// through rpm(), isGrounded(), GetGroundHit() and GetWorldPose(), as the last step left it.

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/physics/physics_types.h"
#include "platform/physics/wheel.h"

namespace rr {

class PhysicsSystem;
class RigidBody;

class Collider;

struct WheelHit {
  Vec3 point{0.0f};
  Vec3 normal{0.0f, 1.0f, 0.0f};
  Vec3 forwardDir{0.0f, 0.0f, 1.0f};
  Vec3 sidewaysDir{1.0f, 0.0f, 0.0f};
  float force = 0.0f;         // suspension load, N
  float forwardSlip = 0.0f;   // + the tyre turns faster than the ground (traction), −1 locked
  float sidewaysSlip = 0.0f;  // tangent of the slip angle; above about 0.4 the tyre skids
  Collider* collider = nullptr;  // what the wheel stands on; valid until that collider goes
};

// The settings (radius, mass, suspensionDistance, center, suspensionSpring, forwardFriction,
// sidewaysFriction) are the physics wheel's own record (wheel.h), held here as public fields.
class WheelCollider : public Component, public physics::WheelSettings {
 public:
  // Drive values, usually written every step by the vehicle.
  float motorTorque = 0.0f;
  float brakeTorque = 0.0f;
  float steerAngle = 0.0f;  // degrees, + right

  void fields(FieldVisitor& v) override;
  void on_create() override;
  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;

  float rpm() const;
  bool isGrounded() const;
  // Fills `hit` and returns true while the wheel touches ground; otherwise clears it.
  bool GetGroundHit(WheelHit& hit) const;
  // The wheel centre along its suspension and its steer and spin, for the visible wheel.
  void GetWorldPose(Vec3& position, Quat& rotation) const;
  // The same in the frame of the wheel's body's object; false (nothing written) before the wheel
  // is simulated.
  bool GetBodyPose(Vec3& position, Quat& rotation) const;
  float sprungMass() const;
  RigidBody* attached_rigidbody() const;

  physics::WheelId wheel_id() const { return wheel_; }

 private:
  friend class PhysicsSystem;
  PhysicsSystem* system_ = nullptr;
  physics::WheelId wheel_;
  Ref<RigidBody> body_;
  RigidBody* held_ = nullptr;  // body_, resolved; valid while placed_.epoch is the system's body epoch
  physics::Placement placed_;  // at the last mount sync
};

}  // namespace rr
