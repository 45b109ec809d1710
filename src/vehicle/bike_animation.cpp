/*
 * Feeds a vehicle's rider figure from its controller's state and manages the recovery after an
 * impact. on_create resolves the references and registers the IK callback. Each frame step looks
 * for an impact, rights the vehicle when that is due, then derives lean, ground contact and signed
 * speed for the animator. OnAnimatorIK reads that same speed to choose which limbs to pin. The
 * impact probe and the push-up work together through the rest timer and the controller's crash
 * flag.
 */
#include "vehicle/bike_animation.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/math.h"
#include "platform/physics/physics_system.h"
#include "vehicle/bike_control.h"

namespace rr {

void BikeAnimation::fields(FieldVisitor& v) {
  v("myBike", myBike);
  v("player", player);
  v("eventPoint", eventPoint);
  v("ikActive", ikActive);
  v("RestTime", RestTime);
  v("IKPoints", IKPoints);
}

void BikeAnimation::on_create() {
  SceneObject& figure = *player;  // required
  SceneObject& bike = *myBike;    // required
  animator = figure.get_component<Animator>();
  BikeScript = bike.get_component<BikeControl>();
  bikeRigidbody = bike.get_component<RigidBody>();
  if (Animator* a = animator.get())
    a->set_ik_handler(*this, [this](Animator& figure_animator) { OnAnimatorIK(figure_animator); });
  else
    log::error("BikeAnimation {}: the rider figure {} has no Animator; it is not animated", object().path(), figure.path());
  DisableRagdoll(true);
}

void BikeAnimation::on_frame() { step(engine().clock().delta_time()); }

void BikeAnimation::step(float delta_time) {
  BikeControl& bike = *BikeScript;  // required
  if (timer != 0.0f) timer = math::move_towards(timer, 0.0f, delta_time);

  // Runs before the push-up test, so a hit in this frame restarts the timer and clears the crash
  // flag before both are read. With RestTime at 2, the push comes no sooner than 2 s after the
  // last counted hit.
  probe_impact();

  if (timer == 0.0f && bike.crash) {
    RigidBody& body = *bikeRigidbody;
    body.add_force({0.0f, kPushUp, 0.0f});
    body.move_rotation(math::euler(0.0f, transform().euler_angles().y, 0.0f));
    bike.crash = false;
  }

  Animator* figure = animator.get();
  if (!figure || !figure->enabled()) return;

  // This still sees the ground contact of the previous frame, as it is updated below. Otherwise
  // the lean eases out at 10 units per second, from 1 to 0 in 0.1 s.
  if (bike.speed > kImpactSpeed && grounded)
    steer = bike.steer;
  else
    steer = math::move_towards(steer, 0.0f, 10.0f * delta_time);

  if (bike.grounded) {
    grounded = true;
    groundedTime = 2.0f;
  } else {
    groundedTime = math::move_towards(groundedTime, 0.0f, 10.0f * delta_time);
    if (groundedTime == 0.0f) grounded = false;
  }

  speed = bike.currentGear < 1 && bike.Backward ? -bike.speed : bike.speed;

  figure->SetFloat("speed", speed);
  figure->SetFloat("right", steer);
  figure->SetBool("grounded", grounded);
}

void BikeAnimation::probe_impact() {
  BikeControl& bike = *BikeScript;
  const Transform& probe = eventPoint->transform();  // required
  // Off the ground the ray tilts down by about 14 degrees (0.25 down for 1 ahead).
  const Vec3 direction =
      bike.grounded ? probe.forward() : glm::normalize(probe.transform_direction({0.0f, -0.25f, 1.0f}));
  RaycastHit hit;
  if (!Physics::raycast(probe.position(), direction, hit, kProbeLength)) return;
  if (bike.speed <= kImpactSpeed) return;
  // A hit on the vehicle itself ends the probe; nothing behind it is looked for.
  if (!hit.object || &hit.object->root() == &object().root()) return;  // the own vehicle
  SceneObject* figure = player.get();
  if (figure && figure->parent()) DisableRagdoll(true);
  bike.crash = false;
  timer = RestTime;
}

void BikeAnimation::OnAnimatorIK(Animator& figure) {
  if (!figure.enabled()) return;
  auto pin = [&figure](AvatarIKGoal goal, const ObjectRef& target) {
    const SceneObject* at = target.get();
    if (!at) return;
    figure.SetIKPosition(goal, at->transform().position());
    figure.SetIKRotation(goal, at->transform().rotation());
  };
  if (!ikActive) {
    figure.SetIKPositionWeight(AvatarIKGoal::RightHand, 0.0f);
    figure.SetIKRotationWeight(AvatarIKGoal::RightHand, 0.0f);
    return;
  }
  for (AvatarIKGoal goal : {AvatarIKGoal::RightHand, AvatarIKGoal::LeftHand, AvatarIKGoal::RightFoot, AvatarIKGoal::LeftFoot}) {
    figure.SetIKPositionWeight(goal, 1.0f);
    figure.SetIKRotationWeight(goal, 1.0f);
  }
  pin(AvatarIKGoal::LeftHand, IKPoints.leftHand);
  // Tests the signed speed that step stored, since the controller's own figure carries no
  // direction.
  if (speed <= -1.0f) return;  // reversing: only the left hand is pinned
  pin(AvatarIKGoal::RightHand, IKPoints.rightHand);
  pin(AvatarIKGoal::RightFoot, IKPoints.rightFoot);
  const BikeControl* bike = BikeScript.get();
  if (bike && bike->speed > kLeftFootSpeed) pin(AvatarIKGoal::LeftFoot, IKPoints.leftFoot);
}

void BikeAnimation::DisableRagdoll(bool active) {
  SceneObject* figure = player.get();
  if (!figure) return;
  for (RigidBody* body : figure->get_components_in_children<RigidBody>(true)) body->isKinematic = !active;
  for (Collider* collider : figure->get_components_in_children<Collider>(true)) collider->set_enabled(active);
}

}  // namespace rr
