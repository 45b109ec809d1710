// RigidBody, the colliders, WheelCollider and CharacterController: their fields and the calls
// game code makes on them. Keeping them in step with the world is the physics system's job.

#include "platform/physics/physics_components.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/physics/physics_system.h"

namespace rr {

namespace {

// Turns the components' ForceMode into the world's own enum of the same names, for the three force
// calls on RigidBody.
physics::ForceMode to_physics(ForceMode mode) {
  switch (mode) {
    case ForceMode::Force: return physics::ForceMode::Force;
    case ForceMode::Impulse: return physics::ForceMode::Impulse;
    case ForceMode::Acceleration: return physics::ForceMode::Acceleration;
    case ForceMode::VelocityChange: return physics::ForceMode::VelocityChange;
  }
  // Reached only by a value outside the enum, such as one cast from a number; without it the
  // function would run off its end.
  return physics::ForceMode::Force;
}

}  // namespace

// ---- RigidBody ------------------------------------------------------------------------------

void RigidBody::fields(FieldVisitor& v) {
  v("mass", mass);
  v("drag", drag);
  v("angularDrag", angularDrag);
  v("useGravity", useGravity);
  v("isKinematic", isKinematic);
  v("centerOfMass", centerOfMass);
  v("constraints", constraints);
}

void RigidBody::on_create() {
  // PhysicsSystem::of adds the system to the engine if it has none yet. add only lists the
  // component: body_ stays empty until the component is synced.
  system_ = &PhysicsSystem::of(engine());
  system_->add(*this);
}

// Puts a parked body back in its creation-order place in the live list. One that was never parked
// only marks the system dirty.
void RigidBody::on_enable() {
  if (system_) system_->switched_on(*this);
}

// The world body stays until the next sync, which destroys it and parks the component. Switching
// on again builds a new body from the settings and the transform.
void RigidBody::on_disable() {
  if (system_) system_->mark_dirty();
}

void RigidBody::on_destroy() {
  // system_ is null if the system went first, since its destructor clears it. Otherwise remove
  // also raises the body epoch, so colliders and wheels look again for the body that carries them.
  if (system_) system_->remove(*this);
}

// A body not yet in the world (before its first step) answers from its settings and transform.
Vec3 RigidBody::velocity() const { return system_ ? system_->world().velocity(body_) : Vec3(0.0f); }
bool RigidBody::resting() const { return system_ && system_->world().resting(body_); }
// body_ names no world body before the first sync, so ensure has to run before the write. The
// force, torque and move calls below keep the same order.
void RigidBody::set_velocity(const Vec3& v) {
  if (system_) {
    system_->ensure(*this);
    system_->world().set_velocity(body_, v);
  }
}
Vec3 RigidBody::angular_velocity() const { return system_ ? system_->world().angular_velocity(body_) : Vec3(0.0f); }
void RigidBody::set_angular_velocity(const Vec3& v) {
  if (system_) {
    system_->ensure(*this);
    system_->world().set_angular_velocity(body_, v);
  }
}
Vec3 RigidBody::point_velocity(const Vec3& p) const { return system_ ? system_->world().point_velocity(body_, p) : Vec3(0.0f); }
Vec3 RigidBody::world_center_of_mass() const {
  if (system_ && system_->world().alive(body_)) return system_->world().world_center_of_mass(body_);
  return transform().transform_point(centerOfMass);
}
// While the body is in the world this is the world's pose: a change to the object's transform does
// not show here until a sync has passed it on.
Vec3 RigidBody::position() const {
  if (system_ && system_->world().alive(body_)) return system_->world().pose(body_).position;
  return transform().position();
}
Quat RigidBody::rotation() const {
  if (system_ && system_->world().alive(body_)) return system_->world().pose(body_).rotation;
  return transform().rotation();
}
void RigidBody::add_force(const Vec3& force, ForceMode mode) {
  if (!system_) return;
  system_->ensure(*this);
  system_->world().add_force(body_, force, to_physics(mode));
}
void RigidBody::add_force_at_position(const Vec3& force, const Vec3& point, ForceMode mode) {
  if (!system_) return;
  system_->ensure(*this);
  system_->world().add_force_at_position(body_, force, point, to_physics(mode));
}
void RigidBody::add_torque(const Vec3& torque, ForceMode mode) {
  if (!system_) return;
  system_->ensure(*this);
  system_->world().add_torque(body_, torque, to_physics(mode));
}
// If game code moves a kinematic body's transform after this call, the next sync sends its own
// move_position and move_rotation taken from that transform.
void RigidBody::move_position(const Vec3& p) {
  if (!system_) return;
  system_->ensure(*this);
  system_->world().move_position(body_, p);
}
void RigidBody::move_rotation(const Quat& r) {
  if (!system_) return;
  system_->ensure(*this);
  system_->world().move_rotation(body_, r);
}

// ---- Colliders ------------------------------------------------------------------------------

void Collider::fields(FieldVisitor& v) {
  v("isTrigger", isTrigger);
  v("center", center);
}

void Collider::on_create() {
  system_ = &PhysicsSystem::of(engine());
  system_->add(*this);
}

void Collider::on_enable() {
  if (system_) system_->switched_on(*this);
}

// Unlike a body, a collider already in the world is kept there and switched off by the next sync,
// so switching it on again need not rebuild it.
void Collider::on_disable() {
  if (system_) system_->mark_dirty();
}

void Collider::on_destroy() {
  if (system_) system_->remove(*this);
}

RigidBody* Collider::attached_rigidbody() const { return body_.get(); }

void BoxCollider::fields(FieldVisitor& v) {
  Collider::fields(v);
  v("size", size);
}
physics::ShapeDesc BoxCollider::shape(const Vec3& scale) const {
  // Half extents, made positive so a negative size still gives a box: size (2, 1, 4) at scale (1,
  // 2, 1) gives (1, 1, 2).
  return physics::ShapeDesc::box(glm::abs(size * scale) * 0.5f);
}

void SphereCollider::fields(FieldVisitor& v) {
  Collider::fields(v);
  v("radius", radius);
}
physics::ShapeDesc SphereCollider::shape(const Vec3& scale) const {
  // A sphere cannot stretch, so the largest scale wins: radius 0.5 at scale (1, 3, 2) gives 1.5.
  // sync_collider passes the scale already made positive.
  return physics::ShapeDesc::sphere(std::fabs(radius) * std::max({scale.x, scale.y, scale.z}));
}

void CapsuleCollider::fields(FieldVisitor& v) {
  Collider::fields(v);
  v("radius", radius);
  v("height", height);
  v("direction", direction);
}
physics::ShapeDesc CapsuleCollider::shape(const Vec3& scale) const {
  // The axis indexes the scale, so a direction outside 0 to 2 is clamped: 5 becomes 2.
  int axis = std::clamp(direction, 0, 2);
  float along = scale[axis];
  float across = axis == 0 ? std::max(scale.y, scale.z) : axis == 1 ? std::max(scale.x, scale.z) : std::max(scale.x, scale.y);
  // Height follows the scale along the axis, radius the larger of the other two. Direction 1,
  // radius 0.5 and height 2 at scale (1, 3, 2) give radius 1 and height 6.
  return physics::ShapeDesc::capsule(std::fabs(radius) * across, std::fabs(height) * along, axis);
}

void MeshCollider::fields(FieldVisitor& v) {
  Collider::fields(v);
  v("mesh", mesh);
  v("convex", convex);
}
physics::ShapeDesc MeshCollider::shape(const Vec3& scale) const {
  const CollisionMesh* source = mesh.get();
  // No mesh gives an empty shape rather than a failure; sync_collider warns when it builds one for
  // an enabled collider.
  if (!source) return physics::ShapeDesc::mesh({}, {});
  // Scales a full copy of the vertices, which is why sync_collider asks for it only when it has to
  // build. It compares the asset pointer and the scale, so editing the vertices in place does not
  // by itself cause a rebuild.
  std::vector<glm::vec3> vertices;
  vertices.reserve(source->vertices.size());
  for (const Vec3& p : source->vertices) vertices.push_back(p * scale);
  return physics::ShapeDesc::mesh(std::move(vertices), source->triangles);
}

// ---- WheelCollider ------------------------------------------------------------------------------

void WheelCollider::fields(FieldVisitor& v) {
  // A visitor may write any of them (a scene file, the inspector).
  physics::WheelSettings& s = change_settings();
  v("radius", s.radius);
  v("mass", s.mass);
  v("suspensionDistance", s.suspensionDistance);
  v("center", s.center);
  v("suspensionSpring", s.suspensionSpring);
  v("forwardFriction", s.forwardFriction);
  v("sidewaysFriction", s.sidewaysFriction);
  // These three are inputs, kept outside the settings: sync_wheel passes them with every
  // update_wheel call, but sends the settings only when settings_changed_ is set.
  v("motorTorque", motorTorque);
  v("brakeTorque", brakeTorque);
  v("steerAngle", steerAngle);
}

void WheelCollider::on_create() {
  system_ = &PhysicsSystem::of(engine());
  system_->add(*this);
}

void WheelCollider::on_enable() {
  if (system_) system_->switched_on(*this);
}

// While its body stays in the world, the wheel is kept too, and the next sync passes it on as
// switched off.
void WheelCollider::on_disable() {
  if (system_) system_->mark_dirty();
}

void WheelCollider::on_destroy() {
  if (system_) system_->remove(*this);
}

float WheelCollider::rpm() const { return system_ ? system_->world().report(wheel_).rpm : 0.0f; }
bool WheelCollider::isGrounded() const { return system_ && system_->world().report(wheel_).isGrounded; }

bool WheelCollider::GetGroundHit(WheelHit& hit) const {
  // Cleared first, so a false answer leaves an empty hit and not the caller's old one.
  hit = WheelHit{};
  // A wheel just switched off stays in the world until the next sync, so its last report alone
  // could still say grounded.
  if (!system_ || !is_active_and_enabled()) return false;
  const physics::WheelReport& report = system_->world().report(wheel_);
  if (!report.isGrounded) return false;
  // Copies only the world's part of the hit; the collider pointer is filled in below.
  static_cast<physics::WheelHit&>(hit) = report.hit;
  const physics::ColliderId ground = report.hit.collider_id;
  Component* component = system_->component_of(ground);  // null once that collider is gone
  // The cast is repeated only when the ground changes. Both tests are needed: an id can outlive
  // its component, and a new component can take the address of an old one.
  if (component != ground_component_ || !(ground == ground_id_)) {
    ground_id_ = ground;
    ground_component_ = component;
    // Null when the ground's component is gone or is not a Collider, as with a
    // CharacterController; the wheel still counts as grounded.
    ground_collider_ = dynamic_cast<Collider*>(component);
  }
  hit.collider = ground_collider_;
  return true;
}

void WheelCollider::GetWorldPose(Vec3& position, Quat& rotation) const {
  if (system_ && system_->world().alive(wheel_)) {
    physics::Pose pose = system_->world().wheel_world_pose(wheel_);
    position = pose.position;
    rotation = pose.rotation;
    return;
  }
  // Not simulated yet: the wheel hangs fully out below its object.
  rotation = transform().rotation() * math::euler(0, steerAngle, 0);
  // An upright, unscaled object at y = 1 with a zero center and a suspensionDistance of 0.3 puts
  // the wheel at y = 0.7.
  position = transform().transform_point(settings_.center) - transform().up() * settings_.suspensionDistance;
}

bool WheelCollider::GetBodyPose(Vec3& position, Quat& rotation) const {
  // On false both outputs are left untouched, so the caller must fill them another way, as
  // place_wheel_model does with GetWorldPose.
  if (!system_ || !system_->world().alive(wheel_)) return false;
  physics::Pose pose = system_->world().wheel_body_pose(wheel_);
  position = pose.position;
  rotation = pose.rotation;
  return true;
}

void place_wheel_model(SceneObject& model, const WheelCollider& collider, std::optional<float> own_spin) {
  Transform& t = model.transform();
  // A model with its own spin only turns in place: its local position is kept and the collider is
  // not read.
  if (own_spin) {
    t.set_local_rotation(physics::wheel_turn(Quat(1, 0, 0, 0), 0.0f, *own_spin));
    return;
  }
  Vec3 position;
  Quat rotation;
  const RigidBody* body = collider.attached_rigidbody();
  // A direct child of the body can take the body-relative pose as its local one, with no trip
  // through world space. GetBodyPose comes last because it needs a body and writes the outputs; if
  // any test fails, the world pose is used.
  if (body && model.parent() == &body->object() && collider.GetBodyPose(position, rotation)) {
    // The pose is in unscaled units, but a local position is multiplied by the parent's scale, so
    // that is divided out first: 1.2 on a body of scale 2 becomes 0.6. A zero scale has no valid
    // result here.
    t.set_local_position(position / body->transform().lossy_scale());
    t.set_local_rotation(rotation);
  } else {
    collider.GetWorldPose(position, rotation);
    t.set_position_and_rotation(position, rotation);
  }
}

float WheelCollider::sprungMass() const { return system_ ? system_->world().sprung_mass(wheel_) : 0.0f; }
RigidBody* WheelCollider::attached_rigidbody() const { return body_.get(); }

// ---- CharacterController ------------------------------------------------------------------------

void CharacterController::fields(FieldVisitor& v) {
  v("height", height);
  v("radius", radius);
  v("center", center);
  v("stepOffset", stepOffset);
  v("slopeLimit", slopeLimit);
  v("skinWidth", skinWidth);
}

void CharacterController::on_create() {
  system_ = &PhysicsSystem::of(engine());
  system_->add(*this);
}

// Characters have no parked list; each sync walks them all, so marking the system dirty is enough
// to get the capsule created.
void CharacterController::on_enable() {
  if (system_) system_->mark_dirty();
}

// The next sync destroys the capsule; a later one creates it afresh at the object's position.
void CharacterController::on_disable() {
  if (system_) system_->mark_dirty();
}

void CharacterController::on_destroy() {
  if (system_) system_->remove(*this);
}

void CharacterController::ensure() {
  if (system_) system_->ensure(*this);
}

bool CharacterController::SimpleMove(const Vec3& speed) {
  ensure();
  if (!system_ || !system_->world().alive(character_)) return false;
  // Each call advances by the whole frame's time, so call it once per frame: 3 m/s over 0.02 s
  // asks for 0.06 m, and a second call would ask for that again.
  system_->world().simple_move(character_, speed, engine().clock().delta_time());
  transform().set_position(system_->world().position(character_));
  // Taken after set_position, which changes the version. Otherwise the next sync would take this
  // move for one made by game code and set the capsule's position again.
  synced_version_ = transform().version();
  return system_->world().is_grounded(character_);
}

physics::CollisionFlags CharacterController::Move(const Vec3& motion) {
  ensure();
  // Without a capsule nothing moves, and the answer is the same as for a move that touched
  // nothing.
  if (!system_ || !system_->world().alive(character_)) return physics::kCollidedNone;
  // The flags are bits and can combine: 5 means both sides and below, so test them with a mask,
  // not with equality.
  physics::CollisionFlags flags = system_->world().move(character_, motion);
  transform().set_position(system_->world().position(character_));
  synced_version_ = transform().version();
  return flags;
}

bool CharacterController::isGrounded() const { return system_ && system_->world().is_grounded(character_); }
Vec3 CharacterController::velocity() const {
  return system_ ? system_->world().character_velocity(character_) : Vec3(0.0f);
}

}  // namespace rr
