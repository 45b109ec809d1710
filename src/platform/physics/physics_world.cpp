// PhysicsWorld on Bullet: the world's inside (its slot tables, shapes, compound bodies, the pair
// filter, the record of static changes). Bodies live in world_bodies.cpp, colliders in
// world_colliders.cpp, the step and its events in world_step.cpp, casts in world_casts.cpp, wheels
// in wheel.cpp and character controllers in character.cpp.

#include "platform/physics/physics_world.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/core/log.h"
#include "platform/physics/world_impl.h"

namespace rr::physics {

namespace {

// Decides which Bullet objects may touch: the layer matrix, no trigger with trigger, no part of a
// body with another part of it, and among objects that do not move by forces only a trigger with
// something that moves (a kinematic body or a character entering a static trigger).
struct PairFilter : btOverlapFilterCallback {
  // Held by reference, so edits to the matrix show up in later queries without rebuilding the
  // filter. Pairs Bullet has already cached are not asked about again, which is why
  // refresh_collision_filter exists.
  const CollisionMatrix& matrix;
  explicit PairFilter(const CollisionMatrix& m) : matrix(m) {}

  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
    const ObjectInfo* a = info_of(o0);
    const ObjectInfo* b = info_of(o1);
    if (!a || !b) return true;
    // A negative body_slot means the object belongs to no body, so two loose static colliders are
    // not mistaken for parts of one body.
    if (a->body_slot >= 0 && a->body_slot == b->body_slot) return false;
    if (!matrix.collides(a->layer, b->layer)) return false;
    if (a->trigger && b->trigger) return false;
    // Past this line neither object is dynamic. A kinematic body (moving) against a static trigger
    // passes the last test; two kinematic bodies fail it for lack of a trigger, and a static
    // trigger against a static wall fails because nothing moves.
    if (a->dynamic || b->dynamic) return true;
    // Neither is pushed by forces: only a trigger meets something, and one of the two must move.
    return (a->trigger || b->trigger) && (a->moving || b->moving);
  }
};




// Share of a moving object's half size its broadphase box reaches ahead in its direction of travel.
constexpr btScalar kBroadphasePrediction = 0.5f;


// Bullet's world without the search for predictive contacts while no body asks for continuous
// collision (a motion threshold): that search predicts every awake body's next pose only to find
// that none moves past its threshold. What it leaves behind without one, every body's hit
// fraction at 1, is left the same.
class DynamicsWorld final : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

 protected:
  // One body with a motion threshold is enough to run Bullet's full search for the whole world;
  // the loop stops at the first one found.
  void createPredictiveContacts(btScalar time_step) override {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      if (m_nonStaticRigidBodies[i]->getCcdSquareMotionThreshold() != btScalar(0)) {
        btDiscreteDynamicsWorld::createPredictiveContacts(time_step);
        return;
      }
    }
    // Contacts predicted in an earlier step, when some body still had a threshold, must not linger
    // into this one.
    releasePredictiveContacts();
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) m_nonStaticRigidBodies[i]->setHitFraction(1.0f);
  }
};

}  // namespace

// Builds the same heading and pitch without roll, then measures the angle of the body's right axis
// within that frame's x-y plane. A pure roll of 0.3 gives right = (cos 0.3, sin 0.3, 0) against
// the plain axes, so atan2 returns 0.3. The result lies between -pi and pi.
float roll_of(glm::quat q) {
  float yaw, pitch;
  yaw_pitch(q, yaw, pitch);
  glm::quat yaw_pitch_only = from_yaw_pitch_roll(yaw, pitch, 0.0f);
  glm::vec3 right = q * glm::vec3(1, 0, 0);
  glm::vec3 x_axis = yaw_pitch_only * glm::vec3(1, 0, 0), y_axis = yaw_pitch_only * glm::vec3(0, 1, 0);
  return std::atan2(glm::dot(right, y_axis), glm::dot(right, x_axis));
}

// ---- Impl --------------------------------------------------------------------------------

PhysicsWorld::Impl::Impl(PhysicsWorld& o) : owner(o) {
  world = std::make_unique<DynamicsWorld>(&dispatcher, &broadphase, &solver, &configuration);
  // kGravity is a positive magnitude; y points up, so it is negated here.
  world->setGravity(btVector3(0, -PhysicsWorld::kGravity, 0));
  filter = std::make_unique<PairFilter>(owner.matrix_);
  // Bullet keeps this raw pointer and asks the filter for each new candidate pair. The filter must
  // therefore live as long as the pair cache uses it.
  world->getPairCache()->setOverlapFilterCallback(filter.get());
  // Same answers every run: no random order in the solver.
  world->getSolverInfo().m_solverMode &= ~SOLVER_RANDMIZE_ORDER;
  // Bounds are refreshed each step only for objects that move (bodies, body triggers, characters);
  // static colliders are marked asleep and get theirs refreshed when they are placed or moved.
  world->setForceUpdateAllAabbs(false);
  // A moving object's box in the broadphase tree reaches ahead of it by part of its size, so a car
  // at speed re-enters the tree (and has its pairs searched again) every several steps instead of
  // every step. Pairs only start narrowphase tests, so what touches what is unchanged.
  broadphase.setVelocityPrediction(kBroadphasePrediction);
}

PhysicsWorld::Impl::~Impl() {
  colliders.for_each([&](SlotKey, ColliderSlot& c) { remove_collider_object(c); });
  bodies.for_each([&](SlotKey, BodySlot& b) { remove_body_from_world(b); });
}

BodySlot* PhysicsWorld::Impl::body(BodyId id) {
  return id.valid() ? bodies.get({id.slot, id.generation}) : nullptr;
}
const BodySlot* PhysicsWorld::Impl::body(BodyId id) const { return const_cast<Impl*>(this)->body(id); }
ColliderSlot* PhysicsWorld::Impl::collider(ColliderId id) {
  return id.valid() ? colliders.get({id.slot, id.generation}) : nullptr;
}
const ColliderSlot* PhysicsWorld::Impl::collider(ColliderId id) const { return const_cast<Impl*>(this)->collider(id); }
WheelSlot* PhysicsWorld::Impl::wheel(WheelId id) {
  return id.valid() ? wheels.get({id.slot, id.generation}) : nullptr;
}
const WheelSlot* PhysicsWorld::Impl::wheel(WheelId id) const { return const_cast<Impl*>(this)->wheel(id); }
CharacterSlot* PhysicsWorld::Impl::character(CharacterId id) {
  return id.valid() ? characters.get({id.slot, id.generation}) : nullptr;
}
const CharacterSlot* PhysicsWorld::Impl::character(CharacterId id) const {
  return const_cast<Impl*>(this)->character(id);
}

// Builds the Bullet shape for a collider's settings and always returns one, falling back to a tiny
// sphere. A triangle mesh shape points into the buffers stored in the slot, so those must stay
// untouched while the shape is in use.
std::unique_ptr<btCollisionShape> PhysicsWorld::Impl::make_shape(ColliderSlot& c, bool on_dynamic_body) {
  const ShapeDesc& d = c.desc;
  // NaN, infinite, zero and negative sizes are replaced by the fallback, so no degenerate shape
  // reaches Bullet.
  auto positive = [](float v, float fallback) { return std::isfinite(v) && v > 1e-4f ? v : fallback; };
  switch (d.kind) {
    case ShapeKind::Box: {
      glm::vec3 h{positive(d.half_extents.x, 1e-3f), positive(d.half_extents.y, 1e-3f),
                  positive(d.half_extents.z, 1e-3f)};
      return std::make_unique<btBoxShape>(to_bt(h));
    }
    case ShapeKind::Sphere:
      return std::make_unique<btSphereShape>(positive(d.radius, 1e-3f));
    case ShapeKind::Capsule: {
      float r = positive(d.radius, 1e-3f);
      // The height in the settings runs from tip to tip, while Bullet wants just the cylinder
      // between the caps. Height 2 with radius 0.5 gives 1; height 0.6 with radius 0.5 would give
      // -0.4 and is clamped to 0, which leaves a sphere.
      float cylinder = std::max(0.0f, d.height - 2.0f * r);
      if (d.axis == 0) return std::make_unique<btCapsuleShapeX>(r, cylinder);
      if (d.axis == 2) return std::make_unique<btCapsuleShapeZ>(r, cylinder);
      return std::make_unique<btCapsuleShape>(r, cylinder);
    }
    case ShapeKind::Plane: {
      // A normal too short to normalize counts as straight up. The plane's constant is 0, so the
      // plane passes through the collider's own position.
      glm::vec3 n = glm::length(d.plane_normal) > 1e-6f ? glm::normalize(d.plane_normal) : glm::vec3(0, 1, 0);
      return std::make_unique<btStaticPlaneShape>(to_bt(n), 0.0f);
    }
    case ShapeKind::Mesh: {
      if (d.vertices.empty()) return std::make_unique<btSphereShape>(1e-3f);
      // Bullet's triangle mesh shape is not meant for bodies moved by forces, so those get the
      // convex hull of the vertices and the indices are ignored. Dents and holes of the mesh are
      // therefore solid on a dynamic body.
      if (on_dynamic_body) {
        auto hull = std::make_unique<btConvexHullShape>();
        // Passing false puts off the bounds update for each point; one recalculation after the
        // loop covers them all.
        for (const glm::vec3& v : d.vertices) hull->addPoint(to_bt(v), false);
        hull->recalcLocalAabb();
        hull->optimizeConvexHull();
        return hull;
      }
      c.mesh_vertices.clear();
      for (const glm::vec3& v : d.vertices) c.mesh_vertices.insert(c.mesh_vertices.end(), {v.x, v.y, v.z});
      c.mesh_indices.clear();
      const auto vertex_count = static_cast<std::uint32_t>(d.vertices.size());
      // Indices left over after the last full triple are ignored: 7 indices yield triangles at 0
      // and 3, and at 6 the test 8 < 7 ends the loop.
      for (std::size_t i = 0; i + 2 < d.indices.size(); i += 3) {
        if (d.indices[i] >= vertex_count || d.indices[i + 1] >= vertex_count || d.indices[i + 2] >= vertex_count)
          continue;  // a broken triangle is dropped; the rest of the mesh still collides
        c.mesh_indices.insert(c.mesh_indices.end(), {int(d.indices[i]), int(d.indices[i + 1]), int(d.indices[i + 2])});
      }
      if (c.mesh_indices.empty()) return std::make_unique<btSphereShape>(1e-3f);
      // The array stores pointers into the slot's two vectors, not copies. Moving the slot keeps
      // those heap buffers in place, but changing the vectors' contents or size would pull the
      // data from under the shape.
      c.mesh_arrays = std::make_unique<btTriangleIndexVertexArray>(
          int(c.mesh_indices.size() / 3), c.mesh_indices.data(), int(3 * sizeof(int)),
          int(c.mesh_vertices.size() / 3), c.mesh_vertices.data(), int(3 * sizeof(btScalar)));
      // The two flags ask for quantized bounds and for the search tree to be built right away.
      return std::make_unique<btBvhTriangleMeshShape>(c.mesh_arrays.get(), true, true);
    }
  }
  return std::make_unique<btSphereShape>(1e-3f);
}

// Bullet places a body at its centre of mass, while the game speaks of its origin. With com = (0,
// -0.5, 0), no rotation and Bullet at height 1, the origin is at 1 - (-0.5) = 1.5.
Pose PhysicsWorld::Impl::origin_pose(const BodySlot& b) const {
  const btTransform& t = b.rigid->getWorldTransform();
  Pose p = to_pose(t);
  p.position -= p.rotation * b.com;
  return p;
}

// The inverse of origin_pose: places the body so that its origin lands on the given pose. It is a
// teleport, so velocities are left alone, and the body's triggers are moved along with it.
void PhysicsWorld::Impl::set_origin_pose(BodySlot& b, const Pose& given) {
  Pose pose = safe_pose(given);
  // An explicit pose also sets the roll that a FreezeRoll body is held at from now on; step
  // restores this value.
  b.frozen_roll = roll_of(pose.rotation);
  btTransform t = to_bt(Pose{pose.position + pose.rotation * b.com, pose.rotation});
  b.rigid->setWorldTransform(t);
  // Bullet derives a kinematic body's velocity from the difference between these two transforms.
  // Setting both makes the jump count as no motion.
  b.rigid->setInterpolationWorldTransform(t);
  if (b.in_world) world->updateSingleAabb(b.rigid.get());
  sync_body_triggers(b);
}

bool PhysicsWorld::Impl::finite_input(BodySlot& b, bool ok, const char* what) {
  if (ok) return true;
  if (!b.said_non_finite) {
    b.said_non_finite = true;
    const std::string& name = body_names[b.self];
    log::warning("physics: {} was given a non-finite {}; dropped (said once per body)",
                 name.empty() ? std::string("a body") : name, what);
  }
  return false;
}

// Harmless to call twice: the flag keeps Bullet from being asked to remove a body it does not
// hold.
void PhysicsWorld::Impl::remove_body_from_world(BodySlot& b) {
  if (b.in_world) {
    world->removeRigidBody(b.rigid.get());
    b.in_world = false;
  }
}

// Logs the object's bounds at its present pose in a ring of kChangeLog entries. A caller that
// moves an object has to call this before and after the move, so both places count as changed.
void PhysicsWorld::Impl::note_static_change(const btCollisionObject& object, int layer) {
  StaticChange& change = change_log[++change_serial % kChangeLog];
  object.getCollisionShape()->getAabb(object.getWorldTransform(), change.min, change.max);
  change.layer = layer;
  change.serial = change_serial;
}

// Tells a holder of cached static colliders whether something relevant changed after serial
// `since`. With since at 10 and change_serial at 12, entries 11 and 12 are compared with the box
// and layers. A true answer may be merely cautious, but costs no more than a refill.
bool PhysicsWorld::Impl::static_changed(std::uint64_t since, const btVector3& min, const btVector3& max,
                                        LayerMask layers) const {
  if (since >= change_serial) return false;
  // A change that concerns the whole world, or a gap as long as the ring, cannot be settled from
  // single entries, so the answer is yes.
  if (everywhere_serial > since || change_serial - since >= kChangeLog) return true;
  for (std::uint64_t serial = since + 1; serial <= change_serial; ++serial) {
    const StaticChange& change = change_log[serial % kChangeLog];
    // A negative layer in an entry matches whatever mask the caller has.
    if ((change.layer < 0 || (layers & layer_bit(change.layer))) && TestAabbAgainstAabb2(change.min, change.max, min, max))
      return true;
  }
  return false;
}

// Restarts the count of resting steps even for a body that is awake, so a body that keeps being
// disturbed does not come to rest.
void PhysicsWorld::Impl::wake(BodySlot& b) {
  b.rest_steps = 0;
  if (!b.asleep) return;
  b.asleep = false;
  if (b.rigid) {
    // The force variant takes effect whatever activation state Bullet holds at the moment, unlike
    // the plain setter.
    b.rigid->forceActivationState(DISABLE_DEACTIVATION);
    b.rigid->setDeactivationTime(0.0f);
  }
}

// Does nothing when the object is already in the world or does not exist. Callers need not check
// first.
void PhysicsWorld::Impl::add_collider_object(ColliderSlot& c) {
  if (c.in_world || !c.object) return;
  // Loose static colliders are the ones ray caches remember, so just their arrival is logged.
  // Triggers of a body are looked up afresh by each cached cast.
  if (c.body_slot < 0) note_static_change(*c.object, c.layer);
  // Bullet's group masks are left wide open because PairFilter makes the decision.
  world->addCollisionObject(c.object.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  c.in_world = true;
}

void PhysicsWorld::Impl::remove_collider_object(ColliderSlot& c) {
  if (c.in_world && c.object) {
    // Logged while the object still has its shape and pose, since the bounds come from them.
    if (c.body_slot < 0) note_static_change(*c.object, c.layer);
    world->removeCollisionObject(c.object.get());
    c.in_world = false;
  }
}

void PhysicsWorld::Impl::sync_body_triggers(const BodySlot& b) {
  if (!b.rigid) return;
  std::optional<Pose> body_origin;  // worked out for the first trigger: most bodies have none
  for (std::uint32_t slot : b.colliders) {
    ColliderSlot& c = colliders.at(slot);
    if (!c.object) continue;
    if (!body_origin) body_origin = origin_pose(b);
    const Pose& origin = *body_origin;
    Pose world_pose{origin.position + origin.rotation * c.pose.position, origin.rotation * c.pose.rotation};
    c.object->setWorldTransform(to_bt(world_pose));
    if (c.in_world) world->updateSingleAabb(c.object.get());
  }
}

// Puts a body's Bullet state together from its settings: the compound of its enabled solid
// colliders (shifted so the centre of mass is the Bullet origin), mass and inertia, rotation
// constraint, kinematic flag and gravity; triggers of the body get objects of their own.
void PhysicsWorld::Impl::rebuild_body(BodySlot& b) {
  wake(b);
  Pose origin = b.rigid ? origin_pose(b) : Pose{};
  btVector3 linear(0, 0, 0), angular(0, 0, 0);
  if (b.rigid && !b.rigid->isKinematicObject()) {
    // A body that was kinematic starts at rest: its velocity only told how it was being moved.
    linear = b.rigid->getLinearVelocity();
    angular = b.rigid->getAngularVelocity();
  }
  remove_body_from_world(b);

  auto compound = std::make_unique<btCompoundShape>(true, int(b.colliders.size()));
  b.compound_children.clear();
  LayerMask cast_layers = 0;
  bool dynamic = !b.kinematic;
  for (std::uint32_t slot : b.colliders) {
    ColliderSlot& c = colliders.at(slot);
    c.info->body_slot = int(b.self);
    remove_collider_object(c);
    c.object.reset();
    if (!c.enabled) continue;
    c.shape = make_shape(c, dynamic);
    if (c.trigger) {
      c.object = std::make_unique<btCollisionObject>();
      c.object->setCollisionShape(c.shape.get());
      c.object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
      c.object->setActivationState(DISABLE_DEACTIVATION);
      c.info->kind = ObjectInfo::BodyTrigger;
      c.info->slot = slot;
      c.info->layer = c.layer;
      c.info->cast_layers = layer_bit(c.layer);
      c.info->trigger = true;
      c.info->moving = true;
      c.info->dynamic = dynamic;  // rides a dynamic body: meets static colliders too
      c.object->setUserPointer(c.info.get());
      continue;
    }
    btTransform local = to_bt(Pose{c.pose.position - b.com, c.pose.rotation});
    compound->addChildShape(local, c.shape.get());
    b.compound_children.push_back(slot);
    cast_layers |= layer_bit(c.layer);
  }

  if (!b.rigid) {
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, compound.get(), btVector3(0, 0, 0));
    b.rigid = std::make_unique<btRigidBody>(info);
  } else {
    b.rigid->setCollisionShape(compound.get());
  }
  b.compound = std::move(compound);

  btRigidBody& r = *b.rigid;
  r.setFlags(b.use_gravity ? 0 : BT_DISABLE_WORLD_GRAVITY);
  apply_mass(b);
  r.setDamping(0, 0);  // drag is ours, applied per step
  r.setFriction(0.6f);
  r.setRestitution(0.0f);
  int flags = r.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
  if (b.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  r.setCollisionFlags(flags);
  r.setActivationState(DISABLE_DEACTIVATION);
  b.info->kind = ObjectInfo::Body;
  b.info->slot = b.self;
  b.info->body_slot = int(b.info->slot);
  b.info->layer = b.layer;
  b.info->cast_layers = cast_layers;
  b.info->trigger = false;
  b.info->moving = b.kinematic;
  b.info->dynamic = dynamic;
  r.setUserPointer(b.info.get());

  world->addRigidBody(&r, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  r.setGravity(b.use_gravity ? world->getGravity() : btVector3(0, 0, 0));
  b.in_world = true;
  set_origin_pose(b, origin);
  r.setLinearVelocity(b.kinematic ? btVector3(0, 0, 0) : linear);
  r.setAngularVelocity(b.kinematic ? btVector3(0, 0, 0) : angular);
  r.updateInertiaTensor();
  for (std::uint32_t slot : b.colliders)
    if (colliders.at(slot).object) add_collider_object(colliders.at(slot));
  sync_body_triggers(b);
  b.sprung_dirty = true;
}

// A collider without a body: its own static Bullet object at its world pose.
void PhysicsWorld::Impl::make_static_object(ColliderSlot& c) {
  // Removal comes first because the shape and object the world points at are both replaced below.
  remove_collider_object(c);
  c.body_slot = -1;
  c.shape = make_shape(c, false);
  c.object = std::make_unique<btCollisionObject>();
  c.object->setCollisionShape(c.shape.get());
  int flags = btCollisionObject::CF_STATIC_OBJECT;
  if (c.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  c.object->setCollisionFlags(flags);
  c.object->setActivationState(ISLAND_SLEEPING);  // never moves by itself: no per-step bounds update
  c.object->setFriction(0.6f);
  // Without a body, the collider's pose is already its world pose.
  c.object->setWorldTransform(to_bt(c.pose));
  *c.info = ObjectInfo{};
  c.info->kind = ObjectInfo::StaticCollider;
  c.info->slot = c.self;
  c.info->layer = c.layer;
  c.info->cast_layers = layer_bit(c.layer);
  c.info->trigger = c.trigger;
  c.object->setUserPointer(c.info.get());
  // Unlike on a body, a disabled static collider keeps its object outside the world, so
  // set_enabled can simply add it.
  if (c.enabled) add_collider_object(c);
}

// Mass, inertia and the rotation constraint of a dynamic body, from its settings and compound.
void PhysicsWorld::Impl::apply_mass(BodySlot& b) {
  btRigidBody& r = *b.rigid;
  if (b.kinematic) {
    r.setMassProps(0, btVector3(0, 0, 0));
    // Bullet marks a massless body static; a kinematic one must stay kinematic (it moves, so it
    // meets static triggers and stays awake).
    r.setCollisionFlags((r.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) | btCollisionObject::CF_KINEMATIC_OBJECT);
    r.updateInertiaTensor();
    return;
  }
  const btScalar mass = safe_mass(b.mass);
  btVector3 inertia = btVector3(1, 1, 1) * (0.4f * mass * 0.25f);  // a 0.5 m ball when it has no shape
  // Replaces the fallback when there are solid shapes. The fallback keeps a body made only of
  // triggers, or with no colliders yet, from having zero inertia: at 10 kg it gives 1 about each
  // axis.
  if (b.compound && b.compound->getNumChildShapes() > 0) b.compound->calculateLocalInertia(mass, inertia);
  r.setMassProps(mass, inertia);
  int flags = r.getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY;
  if (b.constraint == RotationConstraint::FreezeRoll) {
    // Has to follow setMassProps, which writes all three inverse inertias anew and would undo the
    // zero.
    btVector3 inv = r.getInvInertiaDiagLocal();
    inv.setZ(0);  // infinite inertia about the body's own z: nothing can roll it
    r.setInvInertiaDiagLocal(inv);
  } else {
    flags |= BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY;  // gyroscopic terms need a finite inertia
  }
  r.setFlags(flags);
  r.updateInertiaTensor();
}

std::optional<std::uint32_t> PhysicsWorld::Impl::collider_slot_of(const btCollisionObject* object, int child_index) const {
  const ObjectInfo* info = info_of(object);
  if (!info) return std::nullopt;
  if (info->kind != ObjectInfo::Body) return info->slot;
  const BodySlot& b = bodies.at(info->slot);
  if (b.compound_children.empty()) return std::nullopt;
  if (child_index < 0 || std::size_t(child_index) >= b.compound_children.size()) child_index = 0;
  return b.compound_children[std::size_t(child_index)];
}

// ---- PhysicsWorld: bodies ----------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>(*this)) {}
// Defined here because the unique_ptr needs the complete Impl type to delete it.
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::refresh_collision_filter() {
  impl_->note_change_everywhere();
  // Pairs that the matrix now forbids are dropped at once; every proxy is then marked as moved,
  // so the next step finds the pairs that the matrix now allows, resting ones included.
  auto* cache = impl_->world->getPairCache();
  btBroadphasePairArray& pairs = cache->getOverlappingPairArray();
  // Walked from the end because removing a pair shrinks the array and can move the last entry into
  // the gap; going backwards, that entry has been checked already.
  for (int i = pairs.size() - 1; i >= 0; --i) {
    btBroadphasePair& pair = pairs[i];
    if (!impl_->filter->needBroadphaseCollision(pair.m_pProxy0, pair.m_pProxy1))
      cache->removeOverlappingPair(pair.m_pProxy0, pair.m_pProxy1, &impl_->dispatcher);
  }
  btCollisionObjectArray& objects = impl_->world->getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i) {
    btBroadphaseProxy* proxy = objects[i]->getBroadphaseHandle();
    if (!proxy) continue;
    // The bounds stay the same; forcing the update is what makes the broadphase search for this
    // object's pairs again.
    impl_->broadphase.setAabbForceUpdate(proxy, proxy->m_aabbMin, proxy->m_aabbMax, &impl_->dispatcher);
  }
}

}  // namespace rr::physics
