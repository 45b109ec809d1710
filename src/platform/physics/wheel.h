#pragma once
// Wheel model: one ray-cast suspension and a slip-curve tyre per wheel, run by the world at the
// start of every fixed step (before the rigid bodies are integrated).
//
// Units: lengths m, masses kg, forces N, torques N·m, speeds m/s, wheel speed rpm, angles degrees;
// positive steer turns the wheel to the right (seen from above); positive motor torque drives the
// car forward (+z of the wheel's mount).
//
// Model, per wheel and step:
//  - Suspension: a ray from the mount point straight down the mount's up axis, suspensionDistance +
//    radius long, that skips triggers, the wheel's own body and every collider of that body. The
//    compression c runs from 0 (fully extended) to suspensionDistance. The spring pushes with
//    sprung weight + spring × (c − rest) + damper × dc/dt (never pulling), where rest is the
//    compression at targetPosition (1 fully extended, 0 fully compressed) and the sprung weight is
//    this wheel's share of the body's weight (shares chosen so they balance about the centre of
//    mass). A body therefore rests at targetPosition whatever the spring, as designers expect; the
//    spring and damper set how it bounces. Past full compression a rigid bump stop takes over.
//  - Slip: forward slip = (ω·r − v_forward) / max(|v_forward|, 1 m/s), positive when the tyre turns
//    faster than the ground (traction), −1 for a locked wheel; sideways slip = v_sideways /
//    max(|v_forward|, 1 m/s), the tangent of the slip angle (0.2 is the usual grip peak; above about
//    0.4 the tyre visibly skids).
//  - Tyre: each direction's friction coefficient comes from its curve, times the curve's stiffness
//    and the suspension load. The tyre is solved implicitly: its impulse is the one whose own
//    end-of-step slip gives exactly that impulse on the curve (the smallest such slip: a tyre grips
//    when it can), so stiff curves and light wheels stay stable at 50 steps a second. A tyre that
//    would slide slower than 0.1 m/s sticks outright while its peak grip suffices, so a braked car
//    holds on a slope. Both
//    directions share one peak grip (a friction ellipse). Impulses act at the contact point; a
//    dynamic ground body gets the opposite.
//  - Spin: ω (rad/s) grows by motorTorque × dt / inertia; then the brake takes up to brakeTorque ×
//    dt / inertia off |ω| without reversing it, and a brake that stops the wheel holds it still
//    while the tyre pushes less than the brake can hold (a locked wheel slides at the curve's
//    asymptote); the tyre's reaction turns the wheel otherwise. Inertia = ½ · mass · radius². In the
//    air only motor and brake act: the wheel keeps its spin.
//  - The wheels of one body are solved together, a few sweeps in alternating order against a
//    running copy of the body's velocity that already holds this step's gravity, so four wheels
//    never overshoot, a car stays straight under equal torques, and tyres hold against gravity
//    within the step.
// Known limits: one ray per wheel, so a kerb narrower than the gap between steps can be missed at
// high speed; the wheel's own mass does not bounce (massless suspension).

#include "platform/physics/physics_types.h"

namespace rr::physics {

// Tyre friction as a function of slip: rises from 0 to the extremum, falls to the asymptote and
// stays there. Values are friction coefficients (force per unit of load).
struct FrictionCurve {
  float extremumSlip = 0.4f;
  float extremumValue = 1.0f;
  float asymptoteSlip = 0.8f;
  float asymptoteValue = 0.5f;
  float stiffness = 1.0f;

  // Coefficient at |slip|, stiffness included.
  float evaluate(float slip) const;
  // For scene files and the inspector (platform/core/fields.h), without this layer depending on it.
  template <class Visitor>
  void fields(Visitor& v) {
    v("extremumSlip", extremumSlip);
    v("extremumValue", extremumValue);
    v("asymptoteSlip", asymptoteSlip);
    v("asymptoteValue", asymptoteValue);
    v("stiffness", stiffness);
  }

  static FrictionCurve forward_default() { return {0.4f, 1.0f, 0.8f, 0.5f, 1.0f}; }
  static FrictionCurve sideways_default() { return {0.2f, 1.0f, 0.5f, 0.75f, 1.0f}; }
};

struct JointSpring {
  float spring = 35000.0f;       // N/m
  float damper = 4500.0f;        // N·s/m
  float targetPosition = 0.5f;   // rest point: 1 fully extended, 0 fully compressed
  template <class Visitor>
  void fields(Visitor& v) {
    v("spring", spring);
    v("damper", damper);
    v("targetPosition", targetPosition);
  }
};

// What the game sets on a wheel: the world's own record and the wheel component's fields alike
// (wheel_collider.h), so the scene sync passes it on as it is.
struct WheelSettings {
  float radius = 0.5f;
  float mass = 20.0f;               // kg, for the spin inertia
  float suspensionDistance = 0.3f;  // m of travel
  JointSpring suspensionSpring;
  FrictionCurve forwardFriction = FrictionCurve::forward_default();
  FrictionCurve sidewaysFriction = FrictionCurve::sideways_default();
  glm::vec3 center{0.0f};  // wheel centre offset in the mount's frame at full compression
};

// What the game drives a wheel with, every step.
struct WheelInput {
  float motorTorque = 0.0f;  // N·m, signed
  float brakeTorque = 0.0f;  // N·m, ≥ 0
  float steerAngle = 0.0f;   // degrees, + right
};

struct WheelHit {
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f, 1.0f, 0.0f};
  glm::vec3 forwardDir{0.0f, 0.0f, 1.0f};
  glm::vec3 sidewaysDir{1.0f, 0.0f, 0.0f};
  float force = 0.0f;  // suspension load, N
  float forwardSlip = 0.0f;
  float sidewaysSlip = 0.0f;
  ColliderId collider_id;  // what the wheel stands on
};

// How a wheel turns: the `mount` rotation, then steered about the mount's up axis, then rolled
// about its axle (x). One rule for the world's wheel poses and the visible wheels of every vehicle.
inline glm::quat wheel_turn(const glm::quat& mount, float steer_degrees, float spin_degrees) {
  return mount * glm::angleAxis(glm::radians(steer_degrees), glm::vec3(0, 1, 0)) *
         glm::angleAxis(glm::radians(spin_degrees), glm::vec3(1, 0, 0));
}

// What the wheel reports after a step.
struct WheelReport {
  bool isGrounded = false;
  float rpm = 0.0f;
  float compression = 0.0f;  // m, 0 fully extended
  float spinAngle = 0.0f;    // degrees, the spin integrated for visual wheels, in [0, 360)
  WheelHit hit;
};

}  // namespace rr::physics
