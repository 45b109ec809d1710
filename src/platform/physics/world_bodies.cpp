// PhysicsWorld: creating, moving and changing rigid bodies, and the forces game code gives them.

#include "platform/physics/physics_world.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/world_impl.h"

namespace rr::physics {

// The generation comes from one running counter, so two bodies that use the same slot in turn
// still get different ids. The fields are filled in before rebuild_body, which is handed only the
// slot, and the pose is set last.
BodyId PhysicsWorld::create_body(const BodyDesc& desc) {
  const std::uint32_t slot = impl_->bodies.insert(BodySlot{}, impl_->next_generation++).index;
  BodySlot& b = impl_->bodies.at(slot);
  b.self = slot;
  b.mass = safe_mass(desc.mass);
  b.kinematic = desc.kinematic;
  b.use_gravity = desc.use_gravity;
  b.com = desc.center_of_mass;
  b.layer = desc.layer;
  b.drag = desc.drag;
  b.angular_drag = desc.angular_drag;
  b.constraint = desc.constraint;
  b.user = desc.user;
  // Names sit in a list parallel to the body slots. It grows only when the slot lies past its end;
  // a slot used again just has its old name overwritten.
  if (impl_->body_names.size() <= slot) impl_->body_names.resize(slot + 1);
  impl_->body_names[slot] = desc.name;
  // The result is not used: a pose that is not finite does not stop the creation, unlike the
  // setters that drop a broken value.
  impl_->finite_input(b, finite(desc.pose.position) && finite(desc.pose.rotation), "pose");
  impl_->rebuild_body(b);
  impl_->set_origin_pose(b, desc.pose);
  return impl_->body_id(slot);
}

void PhysicsWorld::destroy_body(BodyId id) {
  BodySlot* b = impl_->body(id);
  if (!b) return;
  // Read while the Bullet body still exists: the colliders' poses are relative to this origin and
  // are turned into world poses below.
  Pose origin = impl_->origin_pose(*b);
  for (std::uint32_t wheel : b->wheels) impl_->wheels.remove(impl_->wheels.id_at(wheel));
  impl_->remove_body_from_world(*b);
  // Its colliders stay in the world as static colliders where the body left them.
  std::vector<std::uint32_t> orphans = b->colliders;
  // Works on a copy of the list, because the body's slot is removed before the second loop over
  // the same colliders.
  for (std::uint32_t slot : orphans) {
    ColliderSlot& c = impl_->colliders.at(slot);
    impl_->remove_collider_object(c);
    c.object.reset();
    c.body_slot = -1;
    // From here on the pose is in world space instead of the body's frame. With the body at (10,
    // 0, 0) turned 90° about y, a collider at (0, 0, 1) ends up at (11, 0, 0).
    c.pose = Pose{origin.position + origin.rotation * c.pose.position, origin.rotation * c.pose.rotation};
  }
  b->rigid.reset();
  b->compound.reset();
  impl_->bodies.remove({id.slot, id.generation});
  for (std::uint32_t slot : orphans) impl_->make_static_object(impl_->colliders.at(slot));
}

bool PhysicsWorld::alive(BodyId id) const { return impl_->body(id) != nullptr; }
void* PhysicsWorld::user(BodyId id) const {
  const BodySlot* b = impl_->body(id);
  return b ? b->user : nullptr;
}

Pose PhysicsWorld::pose(BodyId id) const {
  const BodySlot* b = impl_->body(id);
  return b ? impl_->origin_pose(*b) : Pose{};
}

void PhysicsWorld::set_pose(BodyId id, const Pose& p) {
  if (BodySlot* b = impl_->body(id)) {
    impl_->finite_input(*b, finite(p.position) && finite(p.rotation), "pose");  // made safe below
    impl_->wake(*b);
    impl_->set_origin_pose(*b, p);
    // A move still waiting from move_position or move_rotation is dropped, so that it cannot
    // override the pose just set.
    b->pending_position.reset();
    b->pending_rotation.reset();
  }
}

// Only records the target; the body is not moved here. A second call before the target is used
// replaces the first, and a position that is not finite leaves the earlier target in place.
void PhysicsWorld::move_position(BodyId id, glm::vec3 position) {
  if (BodySlot* b = impl_->body(id); b && impl_->finite_input(*b, finite(position), "position")) {
    impl_->wake(*b);
    b->pending_position = position;
  }
}
void PhysicsWorld::move_rotation(BodyId id, glm::quat rotation) {
  if (BodySlot* b = impl_->body(id)) {
    impl_->finite_input(*b, finite(rotation), "rotation");  // made safe below
    impl_->wake(*b);
    b->pending_rotation = safe_rotation(rotation);
  }
}

// This is the velocity of the centre of mass. On a spinning body the origin moves differently;
// point_velocity gives the speed of any other point.
glm::vec3 PhysicsWorld::velocity(BodyId id) const {
  const BodySlot* b = impl_->body(id);
  return b ? to_glm(b->rigid->getLinearVelocity()) : glm::vec3(0.0f);
}
void PhysicsWorld::set_velocity(BodyId id, glm::vec3 v) {
  // A broken value from game code is dropped rather than poisoning the world.
  if (BodySlot* b = impl_->body(id); b && !b->kinematic && impl_->finite_input(*b, finite(v), "velocity")) {
    impl_->wake(*b);
    b->rigid->setLinearVelocity(to_bt(v));
  }
}
glm::vec3 PhysicsWorld::angular_velocity(BodyId id) const {
  const BodySlot* b = impl_->body(id);
  return b ? to_glm(b->rigid->getAngularVelocity()) : glm::vec3(0.0f);
}
void PhysicsWorld::set_angular_velocity(BodyId id, glm::vec3 v) {
  if (BodySlot* b = impl_->body(id); b && !b->kinematic && impl_->finite_input(*b, finite(v), "angular velocity")) {
    impl_->wake(*b);
    b->rigid->setAngularVelocity(to_bt(v));
  }
}
glm::vec3 PhysicsWorld::point_velocity(BodyId id, glm::vec3 point) const {
  const BodySlot* b = impl_->body(id);
  if (!b) return glm::vec3(0.0f);
  // Despite Bullet's name, the offset is in world axes from the centre of mass, and the result is
  // v + ω × offset. At 10 m/s along z with 1 rad/s about y, a point 2 m along +x moves at 8 m/s.
  return to_glm(b->rigid->getVelocityInLocalPoint(to_bt(point) - b->rigid->getCenterOfMassPosition()));
}
glm::vec3 PhysicsWorld::world_center_of_mass(BodyId id) const {
  const BodySlot* b = impl_->body(id);
  return b ? to_glm(b->rigid->getCenterOfMassPosition()) : glm::vec3(0.0f);
}

float PhysicsWorld::mass(BodyId id) const {
  const BodySlot* b = impl_->body(id);
  return b ? b->mass : 0.0f;
}
void PhysicsWorld::set_mass(BodyId id, float m) {
  BodySlot* b = impl_->body(id);
  if (!b || !impl_->finite_input(*b, std::isfinite(m), "mass") || !(m > 0.0f)) return;  // a broken mass is dropped
  if (b->mass != m) {
    b->mass = m;
    impl_->rebuild_body(*b);
  }
}
glm::vec3 PhysicsWorld::center_of_mass(BodyId id) const {
  const BodySlot* b = impl_->body(id);
  return b ? b->com : glm::vec3(0.0f);
}
void PhysicsWorld::set_center_of_mass(BodyId id, glm::vec3 local) {
  BodySlot* b = impl_->body(id);
  if (!b || b->com == local || !impl_->finite_input(*b, finite(local), "centre of mass")) return;
  impl_->wake(*b);
  // The origin stays put; the Bullet body (which sits at the centre of mass) moves under it.
  Pose origin = impl_->origin_pose(*b);
  btVector3 angular = b->rigid->getAngularVelocity();
  // Velocity of the new centre of mass point, so the body's motion does not jump.
  glm::vec3 new_com_world = origin.position + origin.rotation * local;
  // Must come before the transform changes, since the offset is measured from the old centre. With
  // a still centre and 2 rad/s about y, a new centre 0.5 m along +x starts with −1 m/s along z.
  btVector3 v_new = b->rigid->getVelocityInLocalPoint(to_bt(new_com_world) - b->rigid->getCenterOfMassPosition());
  b->com = local;
  btTransform t = to_bt(Pose{new_com_world, origin.rotation});
  b->rigid->setWorldTransform(t);
  b->rigid->setInterpolationWorldTransform(t);
  // Move the compound's children so they keep their place relative to the origin.
  for (int i = 0; i < b->compound->getNumChildShapes(); ++i) {
    // compound_children runs parallel to the compound's child shapes, so entry i must name the
    // collider of child i.
    const ColliderSlot& c = impl_->colliders.at(b->compound_children[std::size_t(i)]);
    // A collider at height 1 with the centre moved to −0.3 becomes a child at 1.3. The false puts
    // off the bounding box, which is worked out once after the loop.
    b->compound->updateChildTransform(i, to_bt(Pose{c.pose.position - local, c.pose.rotation}), false);
  }
  b->compound->recalculateLocalAabb();
  impl_->apply_mass(*b);
  if (!b->kinematic) {
    b->rigid->setLinearVelocity(v_new);
    b->rigid->setAngularVelocity(angular);
  }
  // Refreshes the broadphase box at once, so queries before the next step find the body by its new
  // bounds. A body outside the world has no box there to update.
  if (b->in_world) impl_->world->updateSingleAabb(b->rigid.get());
  // The wheels' shares of the weight balance about the centre of mass, so they have to be worked
  // out again.
  b->sprung_dirty = true;
}
bool PhysicsWorld::kinematic(BodyId id) const {
  const BodySlot* b = impl_->body(id);
  return b && b->kinematic;
}
void PhysicsWorld::set_kinematic(BodyId id, bool k) {
  if (BodySlot* b = impl_->body(id); b && b->kinematic != k) {
    b->kinematic = k;
    impl_->rebuild_body(*b);
  }
}
void PhysicsWorld::set_use_gravity(BodyId id, bool use) {
  BodySlot* b = impl_->body(id);
  if (!b || b->use_gravity == use) return;
  impl_->wake(*b);
  b->use_gravity = use;
  // Both lines are needed: without the flag, Bullet writes the world's gravity into the body again
  // when it is added to the world or the world's gravity is set.
  b->rigid->setFlags(use ? (b->rigid->getFlags() & ~BT_DISABLE_WORLD_GRAVITY) : (b->rigid->getFlags() | BT_DISABLE_WORLD_GRAVITY));
  b->rigid->setGravity(use ? impl_->world->getGravity() : btVector3(0, 0, 0));
}
float PhysicsWorld::drag(BodyId id) const {
  const BodySlot* b = impl_->body(id);
  return b ? b->drag : 0.0f;
}
void PhysicsWorld::set_drag(BodyId id, float d) {
  if (BodySlot* b = impl_->body(id); b && impl_->finite_input(*b, std::isfinite(d), "drag")) b->drag = std::max(0.0f, d);
}
float PhysicsWorld::angular_drag(BodyId id) const {
  const BodySlot* b = impl_->body(id);
  return b ? b->angular_drag : 0.0f;
}
void PhysicsWorld::set_angular_drag(BodyId id, float d) {
  if (BodySlot* b = impl_->body(id); b && impl_->finite_input(*b, std::isfinite(d), "angular drag")) {
    b->angular_drag = std::max(0.0f, d);
  }
}
RotationConstraint PhysicsWorld::constraint(BodyId id) const {
  const BodySlot* b = impl_->body(id);
  return b ? b->constraint : RotationConstraint::None;
}
void PhysicsWorld::set_constraint(BodyId id, RotationConstraint c) {
  BodySlot* b = impl_->body(id);
  if (!b || b->constraint == c) return;
  impl_->wake(*b);
  b->constraint = c;
  if (b->kinematic) return;
  if (c == RotationConstraint::FreezeRoll) {
    // The roll held is the one the body has at this moment, not zero: a leaning body keeps its
    // lean.
    b->frozen_roll = roll_of(to_glm(b->rigid->getWorldTransform().getRotation()));
    // Drop the roll rate now, so the constraint holds from this step on.
    btMatrix3x3 basis = b->rigid->getWorldTransform().getBasis();
    // The transpose of a rotation is its inverse, so this gives the spin in the body's own axes,
    // where z is the roll axis. For a body facing world +x, a spin of (0.5, 1, 0) becomes (0, 1,
    // 0).
    btVector3 local = basis.transpose() * b->rigid->getAngularVelocity();
    local.setZ(0);
    b->rigid->setAngularVelocity(basis * local);
  }
  impl_->apply_mass(*b);
}
void PhysicsWorld::set_layer(BodyId id, int layer) {
  if (BodySlot* b = impl_->body(id); b && b->layer != layer) {
    b->layer = layer;
    impl_->note_change_everywhere();  // its wheels meet other layers now
    impl_->wake(*b);
    impl_->rebuild_body(*b);
  }
}

void PhysicsWorld::set_may_rest(BodyId id, bool may_rest) {
  if (BodySlot* b = impl_->body(id); b && b->may_rest != may_rest) {
    b->may_rest = may_rest;
    // Wakes on either change, so a body already asleep does not stay so once rest is forbidden.
    impl_->wake(*b);
  }
}
bool PhysicsWorld::resting(BodyId id) const {
  const BodySlot* b = impl_->body(id);
  return b && b->asleep;
}

// ---- Forces ---------------------------------------------------------------------------------

void PhysicsWorld::add_force(BodyId id, glm::vec3 force, ForceMode mode) {
  BodySlot* b = impl_->body(id);
  if (!b || b->kinematic) return;
  // Acting at the centre of mass gives no lever arm, hence no spin. The finite check and the wake
  // happen in the call.
  add_force_at_position(id, force, to_glm(b->rigid->getCenterOfMassPosition()), mode);
}

void PhysicsWorld::add_force_at_position(BodyId id, glm::vec3 force, glm::vec3 point, ForceMode mode) {
  BodySlot* b = impl_->body(id);
  if (!b || b->kinematic || !impl_->finite_input(*b, finite(force) && finite(point), "force")) return;
  impl_->wake(*b);
  btRigidBody& r = *b->rigid;
  btVector3 rel = to_bt(point) - r.getCenterOfMassPosition();
  btVector3 f = to_bt(force);
  float m = safe_mass(b->mass);
  // Forces add up until the step; impulses change the velocity at once. The two modes that ignore
  // mass are multiplied by it first: for 1000 kg, a VelocityChange of 2 is an impulse of 2000 N·s,
  // which gives 2 m/s. Off the centre, all four modes also turn the body.
  switch (mode) {
    case ForceMode::Force: r.applyForce(f, rel); break;
    case ForceMode::Acceleration: r.applyForce(f * m, rel); break;
    case ForceMode::Impulse: r.applyImpulse(f, rel); break;
    case ForceMode::VelocityChange: r.applyImpulse(f * m, rel); break;
  }
}

void PhysicsWorld::add_torque(BodyId id, glm::vec3 torque, ForceMode mode) {
  BodySlot* b = impl_->body(id);
  if (!b || b->kinematic || !impl_->finite_input(*b, finite(torque), "torque")) return;
  impl_->wake(*b);
  btRigidBody& r = *b->rigid;
  btVector3 t = to_bt(torque);
  switch (mode) {
    case ForceMode::Force: r.applyTorque(t); break;
    case ForceMode::Impulse: r.applyTorqueImpulse(t); break;
    case ForceMode::Acceleration:
      // Angular acceleration whatever the inertia: scale by the inertia tensor.
      r.applyTorque(r.getInvInertiaTensorWorld().inverse() * t);
      break;
    // Adds rad/s straight to the spin, so the inertia plays no part, whereas Impulse above is
    // divided by it.
    case ForceMode::VelocityChange: r.setAngularVelocity(r.getAngularVelocity() + t); break;
  }
}

}  // namespace rr::physics
