#pragma once
// WheelCollider: one wheel of a vehicle as a component. It sits on its own object under the
// vehicle's RigidBody; the object's position is the top of the suspension and its rotation gives
// the rolling direction (+z) and the suspension axis (+y). The model (ray-cast suspension with a
// sprung-weight preload, implicit slip-curve tyre, wheel spin from motor, brake and tyre torque) is
// described at the top of wheel.h. Units: m, kg, N, N·m, degrees; rpm for wheel speed.
//
// The settings are read through settings() and written through change_settings(), which marks them
// so the physics system passes them on at its next fixed step (and only then); the drive values
// are public fields, passed on every step. Either way a value written in a physics-step hook acts
// in that same step. What the wheel measured is read through rpm(), isGrounded(), GetGroundHit()
// and GetWorldPose(), as the last step left it.

#include <optional>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/physics/physics_types.h"
#include "platform/physics/wheel.h"

namespace rr {

class PhysicsSystem;
class RigidBody;

class Collider;

// The physics wheel's own hit record (point, normal, forwardDir, sidewaysDir, force in N,
// forwardSlip: + the tyre turns faster than the ground, −1 locked; sidewaysSlip: the tangent of the
// slip angle, above about 0.4 the tyre skids), with the collider component it stands for.
struct WheelHit : physics::WheelHit {
  Collider* collider = nullptr;  // what the wheel stands on; valid until that collider goes
};

// The settings (radius, mass, suspensionDistance, center, suspensionSpring, forwardFriction,
// sidewaysFriction) are the physics wheel's own record (wheel.h).
class WheelCollider : public Component {
 public:
  const physics::WheelSettings& settings() const { return settings_; }
  // For writing the settings: write through the reference right away, without keeping it (a write
  // after the next physics step would go unseen until the settings are changed again).
  physics::WheelSettings& change_settings() {
    settings_changed_ = true;
    return settings_;
  }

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
  physics::SyncSlot sync_slot_;
  physics::WheelSettings settings_;
  bool settings_changed_ = true;  // written since the physics system last passed them on
  physics::WheelId wheel_;
  Ref<RigidBody> body_;
  RigidBody* held_ = nullptr;  // body_, resolved; valid while placed_.epoch is the system's body epoch
  physics::Placement placed_;  // at the last mount sync
  // The collider component of the last ground hit, for the collider the world named then: a
  // wheel stands on the same street step after step, and the component's type is checked once.
  mutable physics::ColliderId ground_id_;
  mutable const Component* ground_component_ = nullptr;
  mutable Collider* ground_collider_ = nullptr;
};

// Places a vehicle's visible wheel `model` for its wheel collider, the one rule of every vehicle:
// moved along the suspension and turned as the collider steers and spins, in the frame of the
// collider's body when the model hangs from the body's object (no trip through the world), else
// in world space. A vehicle that moves and steers its wheels through carriers and counts their
// spin itself (the bus, whose brake holds the picture still) passes that `own_spin` in degrees:
// the model then only rolls about its axle, where it is.
void place_wheel_model(SceneObject& model, const WheelCollider& collider, std::optional<float> own_spin = std::nullopt);

}  // namespace rr
