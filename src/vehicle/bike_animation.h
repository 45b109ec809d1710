#pragma once
// BikeAnimation: the figure at the wheel of a vehicle. Every frame it probes 1 m ahead of
// `eventPoint` for an impact, handles the rest period and the push-up after a crash, and feeds
// the figure's animator ("speed" signed, negative when reversing; "right" the lean; "grounded"
// the ground contact, held 0.2 s after the vehicle leaves the ground). In the animator's IK pass
// it pins the hands and feet to `IKPoints` (the wheel grips and the pedals).
//
// Figure ragdolls are optional: DisableRagdoll(true), called at creation, hands every rigid body
// below `player` to physics and turns its colliders on; DisableRagdoll(false) makes them kinematic
// and turns the colliders off. A figure without bodies (the buses' drivers) is not affected.
//
// `myBike` (with its controller and rigid body), `player` (with an animator on its object) and
// `eventPoint` must be set; missing ones are scene errors of the hook that first uses them.

#include "platform/anim/animator.h"
#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/physics/physics_components.h"

namespace rr {

class BikeControl;

class BikeAnimation : public Component {
 public:
  static constexpr float kImpactSpeed = 50.0f;   // vehicle speed above which an impact counts
  static constexpr float kProbeLength = 1.0f;    // m
  static constexpr float kLeftFootSpeed = 30.0f; // the left foot is pinned only above this
  static constexpr float kPushUp = 10000.0f;     // N, upward, after a crash

  struct IKPointsClass {
    ObjectRef rightHand, leftHand, rightFoot, leftFoot;
    void fields(FieldVisitor& v) {
      v("rightHand", rightHand);
      v("leftHand", leftHand);
      v("rightFoot", rightFoot);
      v("leftFoot", leftFoot);
    }
  };

  // ---- scene-authored settings ----
  ObjectRef myBike;
  ObjectRef player;
  ObjectRef eventPoint;
  bool ikActive = true;
  float RestTime = 2.0f;
  IKPointsClass IKPoints;

  // ---- references taken at creation ----
  Ref<Animator> animator;
  Ref<BikeControl> BikeScript;
  Ref<RigidBody> bikeRigidbody;

  // ---- run-time state ----
  float timer = 0.0f;         // rest countdown after an impact
  float steer = 0.0f;         // lean sent to the animator
  float speed = 0.0f;         // signed speed sent to the animator
  float groundedTime = 0.0f;  // hold-off before the figure counts as airborne
  bool grounded = false;

  void fields(FieldVisitor& v) override;
  void on_create() override;
  void on_frame() override;

  // The frame update for `delta_time` seconds.
  void step(float delta_time);
  // Sets the hand and foot goals; the animator calls it in its IK pass.
  void OnAnimatorIK(Animator& figure);
  void DisableRagdoll(bool active);

 private:
  void probe_impact();
};

}  // namespace rr
