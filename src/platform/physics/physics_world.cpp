// PhysicsWorld: bodies, colliders, the pair filter, stepping, events and ray casts on Bullet.
// Wheels live in wheel.cpp, character controllers in character.cpp.

#include "platform/physics/physics_world.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/physics/ray_box.h"
#include "platform/physics/world_impl.h"

namespace rr::physics {

namespace {

// Yields null for an object that was never given an ObjectInfo. The callers each choose what that
// means: the pair filter lets it collide, while the ray callback skips it.
const ObjectInfo* info_of(const btCollisionObject* object) {
  return static_cast<const ObjectInfo*>(object->getUserPointer());
}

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

// Closest ray hit with our layer and trigger rules; also used by the wheels' fallback cast.
struct ClosestRay : btCollisionWorld::RayResultCallback {
  const PhysicsWorld::Impl& impl;
  LayerMask mask;
  bool hit_triggers;
  // Slot of a body the ray passes through; a negative value excludes nothing.
  int exclude_body = -1;
  std::optional<std::uint32_t> collider;
  btVector3 normal{0, 1, 0};
  const btCollisionObject* object = nullptr;

  // The ignore-raycast layer is stripped here, so a caller passing a mask with every bit set still
  // does not hit it.
  ClosestRay(const PhysicsWorld::Impl& i, LayerMask m, bool triggers) : impl(i), mask(m & ~layer_bit(kIgnoreRaycastLayer)), hit_triggers(triggers) {}

  // A coarse test per Bullet object. A body is one object whose cast_layers is the union of its
  // solid colliders' layers, so passing here only means some part may count; addSingleResult
  // checks the layer of the part really hit.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const ObjectInfo* info = info_of(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    if (!info) return false;
    if (info->trigger && !hit_triggers) return false;
    if (exclude_body >= 0 && info->body_slot == exclude_body) return false;
    return (info->cast_layers & mask) != 0;
  }

  // A rejected hit returns the current closest fraction unchanged, so it does not shorten the ray
  // and whatever lies behind it can still be found. An accepted hit returns its own fraction,
  // which makes Bullet ignore things farther away.
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normal_in_world) override {
    // For a body, the triangle index field carries the index of the compound child. For a static
    // mesh it is a real triangle number, which collider_slot_of ignores because such an object
    // maps to a single collider.
    int child = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : 0;
    auto slot = impl.collider_slot_of(result.m_collisionObject, child);
    if (!slot) return m_closestHitFraction;
    const ColliderSlot& c = impl.colliders[*slot];
    if (!(mask & layer_bit(c.layer)) || (c.trigger && !hit_triggers)) return m_closestHitFraction;
    m_closestHitFraction = result.m_hitFraction;
    // The base class judges whether there was a hit from this field, so it is filled in beside our
    // own.
    m_collisionObject = result.m_collisionObject;
    object = result.m_collisionObject;
    collider = slot;
    normal = normal_in_world ? result.m_hitNormalLocal
                             : result.m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
    return result.m_hitFraction;
  }
};

// Hands out a freed slot before growing the array, and stamps it with a fresh generation so ids of
// the previous occupant stop matching. Growing can move the slots in memory, so references taken
// before this call must not be used after it.
template <typename Slot>
std::uint32_t take_slot(std::vector<Slot>& slots, std::vector<std::uint32_t>& free, std::uint32_t& generation) {
  std::uint32_t index;
  if (!free.empty()) {
    index = free.back();
    free.pop_back();
    // Resets the whole slot, so no setting, pending move or list of the previous occupant carries
    // over.
    slots[index] = Slot{};
  } else {
    index = static_cast<std::uint32_t>(slots.size());
    slots.emplace_back();
  }
  slots[index].used = true;
  slots[index].self = index;
  slots[index].generation = generation++;
  return index;
}

// Euler angles of the game's convention (rotation = yaw about y · pitch about x · roll about z).
void yaw_pitch(glm::quat q, float& yaw, float& pitch) {
  // The body's forward axis holds both angles: a pitch p turns (0,0,1) into (0, -sin p, cos p),
  // and a yaw of 90 degrees turns it into (1,0,0), for which atan2(1, 0) gives 90 degrees back.
  glm::vec3 f = q * glm::vec3(0, 0, 1);
  // Rounding can push the component slightly past 1, for which asin would return NaN; the clamp
  // prevents that.
  pitch = std::asin(std::clamp(-f.y, -1.0f, 1.0f));
  yaw = std::atan2(f.x, f.z);
}

// Applied to a vector, the roll acts first, then pitch, then yaw. The order has to agree with
// yaw_pitch and roll_of, or taking a rotation apart and putting it back would change it.
glm::quat from_yaw_pitch_roll(float yaw, float pitch, float roll) {
  return glm::angleAxis(yaw, glm::vec3(0, 1, 0)) * glm::angleAxis(pitch, glm::vec3(1, 0, 0)) *
         glm::angleAxis(roll, glm::vec3(0, 0, 1));
}

// Share of a moving object's half size its broadphase box reaches ahead in its direction of travel.
constexpr btScalar kBroadphasePrediction = 0.5f;

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A mass fit for Bullet: a broken or non-positive one counts as 1 kg.
float safe_mass(float mass) { return std::isfinite(mass) && mass > 1e-4f ? mass : 1.0f; }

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

// Bullet's world holds raw pointers to objects owned by the slots, so they are taken out before
// the members are destroyed.
PhysicsWorld::Impl::~Impl() {
  for (auto& c : colliders)
    if (c.used) remove_collider_object(c);
  for (auto& b : bodies)
    if (b.used) remove_body_from_world(b);
}

// Resolves an id to its slot, or null when the id is invalid, out of range, freed or stale. If
// slot 3 is freed at generation 10 and reused at 11, an old id (3, 10) is refused. The pointer
// holds until the array of bodies grows, so don't keep it across create_body.
BodySlot* PhysicsWorld::Impl::body(BodyId id) {
  if (!id.valid() || id.slot >= bodies.size()) return nullptr;
  BodySlot& b = bodies[id.slot];
  return b.used && b.generation == id.generation ? &b : nullptr;
}
// The lookup itself changes nothing, so the cast merely lets one implementation serve both forms.
const BodySlot* PhysicsWorld::Impl::body(BodyId id) const { return const_cast<Impl*>(this)->body(id); }
// Same id rule as for bodies. The pointer can dangle once create_collider grows the array.
ColliderSlot* PhysicsWorld::Impl::collider(ColliderId id) {
  if (!id.valid() || id.slot >= colliders.size()) return nullptr;
  ColliderSlot& c = colliders[id.slot];
  return c.used && c.generation == id.generation ? &c : nullptr;
}
const ColliderSlot* PhysicsWorld::Impl::collider(ColliderId id) const { return const_cast<Impl*>(this)->collider(id); }
WheelSlot* PhysicsWorld::Impl::wheel(WheelId id) {
  if (!id.valid() || id.slot >= wheels.size()) return nullptr;
  WheelSlot& w = wheels[id.slot];
  return w.used && w.generation == id.generation ? &w : nullptr;
}
const WheelSlot* PhysicsWorld::Impl::wheel(WheelId id) const { return const_cast<Impl*>(this)->wheel(id); }
CharacterSlot* PhysicsWorld::Impl::character(CharacterId id) {
  if (!id.valid() || id.slot >= characters.size()) return nullptr;
  CharacterSlot& c = characters[id.slot];
  return c.used && c.generation == id.generation ? &c : nullptr;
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

// Places the trigger objects of a body, which Bullet does not move by itself, by composing body
// pose and local pose. A body at (0, 0, 10) with a yaw of 90 degrees puts a trigger with local
// position (0, 0, 2) at (2, 0, 10).
void PhysicsWorld::Impl::sync_body_triggers(const BodySlot& b) {
  if (!b.rigid) return;
  Pose origin = origin_pose(b);
  for (std::uint32_t slot : b.colliders) {
    ColliderSlot& c = colliders[slot];
    // Solid colliders of a body are children of its compound and have no object, so they are
    // skipped here.
    if (!c.object) continue;
    Pose world_pose{origin.position + origin.rotation * c.pose.position, origin.rotation * c.pose.rotation};
    c.object->setWorldTransform(to_bt(world_pose));
    if (c.in_world) world->updateSingleAabb(c.object.get());
  }
}

// Puts a body's Bullet state together from its settings: the compound of its enabled solid
// colliders (shifted so the centre of mass is the Bullet origin), mass and inertia, rotation
// constraint, kinematic flag and gravity; triggers of the body get objects of their own.
void PhysicsWorld::Impl::rebuild_body(BodySlot& b) {
  // Callers reach this after a setting changed, and a resting body has to react to the change.
  wake(b);
  // Pose and velocity are read before anything is torn down, then put back at the end. A body
  // being built for the first time starts at the default pose.
  Pose origin = b.rigid ? origin_pose(b) : Pose{};
  btVector3 linear(0, 0, 0), angular(0, 0, 0);
  if (b.rigid && !b.rigid->isKinematicObject()) {
    // A body that was kinematic starts at rest: its velocity only told how it was being moved.
    linear = b.rigid->getLinearVelocity();
    angular = b.rigid->getAngularVelocity();
  }
  // Shapes, mass and flags are about to be replaced, so the body leaves the world first; Bullet
  // would otherwise hold contacts and pairs made for the old shape.
  remove_body_from_world(b);

  auto compound = std::make_unique<btCompoundShape>(true, int(b.colliders.size()));
  b.compound_children.clear();
  LayerMask cast_layers = 0;
  bool dynamic = !b.kinematic;
  for (std::uint32_t slot : b.colliders) {
    ColliderSlot& c = colliders[slot];
    // Set for disabled colliders too, so the record of ownership does not depend on whether they
    // take part.
    c.info->body_slot = int(b.self);
    remove_collider_object(c);
    // Drops the object the collider had as a trigger. A solid collider gets none back.
    c.object.reset();
    // A disabled collider gets neither a child shape nor an object, so re-enabling it needs
    // another rebuild.
    if (!c.enabled) continue;
    c.shape = make_shape(c, dynamic);
    if (c.trigger) {
      c.object = std::make_unique<btCollisionObject>();
      c.object->setCollisionShape(c.shape.get());
      // Kinematic because this code moves it instead of forces; no contact response because it
      // reports touches without pushing.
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
    // Children are placed relative to the centre of mass, which is Bullet's origin. With com = (0,
    // -0.5, 0), a collider at the body's origin sits at (0, 0.5, 0) in the compound.
    btTransform local = to_bt(Pose{c.pose.position - b.com, c.pose.rotation});
    compound->addChildShape(local, c.shape.get());
    // Kept in step with the compound: child i belongs to collider compound_children[i]. Events,
    // casts and set_center_of_mass rely on that order to get from a Bullet child back to a
    // collider.
    b.compound_children.push_back(slot);
    cast_layers |= layer_bit(c.layer);
  }

  if (!b.rigid) {
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, compound.get(), btVector3(0, 0, 0));
    b.rigid = std::make_unique<btRigidBody>(info);
  } else {
    // The body is pointed at the new compound before the assignment below frees the old one.
    // Reusing the btRigidBody keeps its address stable across rebuilds.
    b.rigid->setCollisionShape(compound.get());
  }
  b.compound = std::move(compound);

  btRigidBody& r = *b.rigid;
  // This overwrites the flags as a whole, so it comes before apply_mass, which adds the gyroscopic
  // one. The gravity bit stops addRigidBody from giving the body the world's gravity.
  r.setFlags(b.use_gravity ? 0 : BT_DISABLE_WORLD_GRAVITY);
  apply_mass(b);
  r.setDamping(0, 0);  // drag is ours, applied per step
  r.setFriction(0.6f);
  r.setRestitution(0.0f);
  // Bullet may have marked the body static for its lack of mass; both bits are cleared and the
  // kinematic one is set again where wanted.
  int flags = r.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
  if (b.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  r.setCollisionFlags(flags);
  r.setActivationState(DISABLE_DEACTIVATION);
  b.info->kind = ObjectInfo::Body;
  b.info->slot = b.self;
  b.info->body_slot = int(b.info->slot);
  // Contacts of solid parts are filtered by the body's layer, while casts look at the layer of the
  // single collider they hit.
  b.info->layer = b.layer;
  b.info->cast_layers = cast_layers;
  b.info->trigger = false;
  b.info->moving = b.kinematic;
  b.info->dynamic = dynamic;
  r.setUserPointer(b.info.get());

  world->addRigidBody(&r, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  // Bullet stores gravity as a force scaled by mass, so the mass has to be in place by now.
  r.setGravity(b.use_gravity ? world->getGravity() : btVector3(0, 0, 0));
  b.in_world = true;
  // Done before the triggers enter the world below, so they enter at their right place and not at
  // a leftover one.
  set_origin_pose(b, origin);
  // A kinematic body starts at zero; Bullet works out its velocity from the moves it is given.
  r.setLinearVelocity(b.kinematic ? btVector3(0, 0, 0) : linear);
  r.setAngularVelocity(b.kinematic ? btVector3(0, 0, 0) : angular);
  // The world-space inertia depends on orientation, which has just been restored.
  r.updateInertiaTensor();
  for (std::uint32_t slot : b.colliders)
    if (colliders[slot].object) add_collider_object(colliders[slot]);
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

// Finds the collider behind a Bullet object. A body needs the child index to tell its colliders
// apart; other kinds store the collider's slot directly. A body without solid colliders yields
// nothing.
std::optional<std::uint32_t> PhysicsWorld::Impl::collider_slot_of(const btCollisionObject* object, int child_index) const {
  const ObjectInfo* info = info_of(object);
  if (!info) return std::nullopt;
  if (info->kind != ObjectInfo::Body) return info->slot;
  const BodySlot& b = bodies[info->slot];
  if (b.compound_children.empty()) return std::nullopt;
  // Not every Bullet test reports a usable child index; -1 or one past the end falls back to the
  // first child.
  if (child_index < 0 || std::size_t(child_index) >= b.compound_children.size()) child_index = 0;
  return b.compound_children[std::size_t(child_index)];
}

// New touches: every manifold point within a hair of contact makes its collider pair touching;
// pairs touching now but not in the previous step are this step's events, in pair order.
void PhysicsWorld::Impl::collect_events(std::vector<ContactEvent>& out) {
  // Bullet keeps manifold points while shapes are still slightly apart, so points farther than
  // this are not yet a touch.
  constexpr btScalar kTouchDistance = 0.01f;
  // Last step's list becomes the reference and its old buffer is refilled, so both keep their
  // memory between steps.
  std::swap(touching, touching_previous);
  touching.clear();
  const int manifolds = dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    for (int p = 0; p < m->getNumContacts(); ++p) {
      const btManifoldPoint& point = m->getContactPoint(p);
      if (point.getDistance() > kTouchDistance) continue;
      auto s0 = collider_slot_of(m->getBody0(), point.m_index0);
      auto s1 = collider_slot_of(m->getBody1(), point.m_index1);
      if (!s0 || !s1 || *s0 == *s1) continue;
      Touch t;
      t.a = collider_id(*s0);
      t.b = collider_id(*s1);
      t.point = to_glm(point.getPositionWorldOnB());
      t.normal = to_glm(point.m_normalWorldOnB);  // from B towards A
      // Bullet may report the pair in either order. The lower slot goes first so that 7 against 3
      // and 3 against 7 share one key, and the normal is flipped so it still points from b towards
      // a.
      if (*s1 < *s0) {
        std::swap(t.a, t.b);
        t.normal = -t.normal;
      }
      // The first slot fills the high 32 bits, so sorting by key sorts by a and then by b: (2, 5)
      // comes before (2, 9), and both before (3, 4).
      t.key = (std::uint64_t(t.a.slot) << 32) | t.b.slot;
      touching.push_back(t);
    }
  }
  // A full order (the pair, then the point) keeps the pick among duplicates deterministic without
  // stable_sort, which takes a heap buffer every step.
  std::sort(touching.begin(), touching.end(), [](const Touch& x, const Touch& y) {
    if (x.key != y.key) return x.key < y.key;
    if (x.point.x != y.point.x) return x.point.x < y.point.x;
    if (x.point.y != y.point.y) return x.point.y < y.point.y;
    return x.point.z < y.point.z;
  });
  // Leaves one touch per pair, the one with the smallest point in the sort order, however many
  // contact points the pair had.
  touching.erase(std::unique(touching.begin(), touching.end(), [](const Touch& x, const Touch& y) { return x.key == y.key; }),
                 touching.end());

  // Both lists are sorted by key, so a single forward walk through the previous one serves every
  // current touch.
  auto previous = touching_previous.begin();
  for (const Touch& t : touching) {
    while (previous != touching_previous.end() && previous->key < t.key) ++previous;
    // Equal keys are not enough: a slot may have been freed and reused between steps. Comparing
    // full ids makes the new collider's first touch an event of its own.
    bool was_touching = previous != touching_previous.end() && previous->key == t.key &&
                        previous->a == t.a && previous->b == t.b;
    if (was_touching) continue;
    ContactEvent e;
    const ColliderSlot& ca = colliders[t.a.slot];
    const ColliderSlot& cb = colliders[t.b.slot];
    e.a = t.a;
    e.b = t.b;
    e.point = t.point;
    e.normal = t.normal;
    e.kind = (ca.trigger || cb.trigger) ? EventKind::TriggerEnter : EventKind::ContactBegin;
    // The trigger is put in e.a for a trigger event, so a handler can rely on its place; the
    // normal is turned to match.
    if (!ca.trigger && cb.trigger) {
      std::swap(e.a, e.b);
      e.normal = -e.normal;
    }
    // Velocity of the collider's material point at the contact, including spin. It is read after
    // Bullet has stepped, so it is the motion after the solver acted. A collider without a body
    // counts as still.
    auto velocity_at = [&](ColliderId id) {
      const ColliderSlot& c = colliders[id.slot];
      if (c.body_slot < 0) return glm::vec3(0.0f);
      const BodySlot& b = bodies[std::size_t(c.body_slot)];
      btVector3 rel = to_bt(e.point) - b.rigid->getCenterOfMassPosition();
      return to_glm(b.rigid->getVelocityInLocalPoint(rel));
    };
    // Motion of a as seen from b, after the possible swap above.
    e.relative_velocity = velocity_at(e.a) - velocity_at(e.b);
    out.push_back(e);
  }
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

BodyId PhysicsWorld::create_body(const BodyDesc& desc) {
  // May grow the array of bodies, so pointers obtained from body() earlier are no longer valid.
  std::uint32_t slot = take_slot(impl_->bodies, impl_->free_bodies, impl_->next_generation);
  BodySlot& b = impl_->bodies[slot];
  b.mass = safe_mass(desc.mass);
  b.kinematic = desc.kinematic;
  b.use_gravity = desc.use_gravity;
  b.com = desc.center_of_mass;
  b.layer = desc.layer;
  b.drag = desc.drag;
  b.angular_drag = desc.angular_drag;
  b.constraint = desc.constraint;
  b.user = desc.user;
  // The body has no colliders yet; this creates its Bullet object at the default pose, which
  // set_origin_pose needs to exist. Colliders added later each cause a further rebuild.
  impl_->rebuild_body(b);
  impl_->set_origin_pose(b, desc.pose);
  return impl_->body_id(slot);
}

void PhysicsWorld::destroy_body(BodyId id) {
  BodySlot* b = impl_->body(id);
  if (!b) return;
  // Read while the Bullet body exists; the colliders left behind are placed from it.
  Pose origin = impl_->origin_pose(*b);
  for (std::uint32_t wheel : b->wheels) {
    impl_->wheels[wheel].used = false;
    impl_->free_wheels.push_back(wheel);
  }
  impl_->remove_body_from_world(*b);
  // Its colliders stay in the world as static colliders where the body left them.
  std::vector<std::uint32_t> orphans = b->colliders;
  for (std::uint32_t slot : orphans) {
    ColliderSlot& c = impl_->colliders[slot];
    impl_->remove_collider_object(c);
    c.object.reset();
    c.body_slot = -1;
    // The pose changes meaning here, from relative to the body to relative to the world. The
    // collider's id stays valid.
    c.pose = Pose{origin.position + origin.rotation * c.pose.position, origin.rotation * c.pose.rotation};
  }
  // The body and compound go before make_static_object replaces the shapes they point at.
  b->rigid.reset();
  b->compound.reset();
  b->used = false;
  impl_->free_bodies.push_back(id.slot);
  for (std::uint32_t slot : orphans) impl_->make_static_object(impl_->colliders[slot]);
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

// Teleports at once and cancels moves queued for the next step, which would otherwise override it.
// Velocity is kept.
void PhysicsWorld::set_pose(BodyId id, const Pose& p) {
  if (BodySlot* b = impl_->body(id)) {
    impl_->wake(*b);
    impl_->set_origin_pose(*b, p);
    b->pending_position.reset();
    b->pending_rotation.reset();
  }
}

// Only queues the target; step applies it. A second call before then replaces the first, and
// position and rotation can be queued independently.
void PhysicsWorld::move_position(BodyId id, glm::vec3 position) {
  // A NaN or infinite component makes the sum non-finite too, so one test covers the three.
  if (BodySlot* b = impl_->body(id); b && std::isfinite(position.x + position.y + position.z)) {
    impl_->wake(*b);
    b->pending_position = position;
  }
}
void PhysicsWorld::move_rotation(BodyId id, glm::quat rotation) {
  if (BodySlot* b = impl_->body(id)) {
    impl_->wake(*b);
    b->pending_rotation = safe_rotation(rotation);
  }
}

glm::vec3 PhysicsWorld::velocity(BodyId id) const {
  const BodySlot* b = impl_->body(id);
  return b ? to_glm(b->rigid->getLinearVelocity()) : glm::vec3(0.0f);
}
void PhysicsWorld::set_velocity(BodyId id, glm::vec3 v) {
  // A broken value from game code is dropped rather than poisoning the world.
  if (BodySlot* b = impl_->body(id); b && !b->kinematic && finite(v)) {
    impl_->wake(*b);
    b->rigid->setLinearVelocity(to_bt(v));
  }
}
glm::vec3 PhysicsWorld::angular_velocity(BodyId id) const {
  const BodySlot* b = impl_->body(id);
  return b ? to_glm(b->rigid->getAngularVelocity()) : glm::vec3(0.0f);
}
void PhysicsWorld::set_angular_velocity(BodyId id, glm::vec3 v) {
  if (BodySlot* b = impl_->body(id); b && !b->kinematic && finite(v)) {
    impl_->wake(*b);
    b->rigid->setAngularVelocity(to_bt(v));
  }
}
glm::vec3 PhysicsWorld::point_velocity(BodyId id, glm::vec3 point) const {
  const BodySlot* b = impl_->body(id);
  if (!b) return glm::vec3(0.0f);
  // Linear velocity plus spin times lever arm. Spinning at 2 rad/s about y, a point 3 m ahead in z
  // moves at 6 m/s along x on top of the body's own velocity.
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
  if (!std::isfinite(m) || !(m > 0.0f)) return;  // a broken mass from game code is dropped
  // An unchanged mass is ignored, which saves a rebuild when game code sets it repeatedly.
  if (BodySlot* b = impl_->body(id); b && b->mass != m) {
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
  // Nothing to do for the same value, and a non-finite one is dropped before it can reach the
  // transform.
  if (!b || b->com == local || !finite(local)) return;
  impl_->wake(*b);
  // The origin stays put; the Bullet body (which sits at the centre of mass) moves under it.
  Pose origin = impl_->origin_pose(*b);
  // Spin is the same for every point of a rigid body, so it carries over as it is; the linear
  // velocity below has to be recomputed for the new point.
  btVector3 angular = b->rigid->getAngularVelocity();
  // Velocity of the new centre of mass point, so the body's motion does not jump.
  glm::vec3 new_com_world = origin.position + origin.rotation * local;
  btVector3 v_new = b->rigid->getVelocityInLocalPoint(to_bt(new_com_world) - b->rigid->getCenterOfMassPosition());
  // Assigned after the origin and velocity were read, because origin_pose uses the stored value.
  b->com = local;
  btTransform t = to_bt(Pose{new_com_world, origin.rotation});
  b->rigid->setWorldTransform(t);
  b->rigid->setInterpolationWorldTransform(t);
  // Move the compound's children so they keep their place relative to the origin.
  for (int i = 0; i < b->compound->getNumChildShapes(); ++i) {
    const ColliderSlot& c = impl_->colliders[b->compound_children[std::size_t(i)]];
    // The bounds update is skipped per child and done once after the loop.
    b->compound->updateChildTransform(i, to_bt(Pose{c.pose.position - local, c.pose.rotation}), false);
  }
  b->compound->recalculateLocalAabb();
  // Inertia is taken about the centre of mass, so it changes even though the mass does not.
  impl_->apply_mass(*b);
  if (!b->kinematic) {
    b->rigid->setLinearVelocity(v_new);
    b->rigid->setAngularVelocity(angular);
  }
  // The body's triggers need no update: they are placed from the origin, which did not move.
  if (b->in_world) impl_->world->updateSingleAabb(b->rigid.get());
  b->sprung_dirty = true;
}
bool PhysicsWorld::kinematic(BodyId id) const {
  const BodySlot* b = impl_->body(id);
  return b && b->kinematic;
}
void PhysicsWorld::set_kinematic(BodyId id, bool k) {
  if (BodySlot* b = impl_->body(id); b && b->kinematic != k) {
    // A full rebuild is needed because mesh shapes, mass, the filter data and the triggers' flags
    // depend on whether the body is kinematic.
    b->kinematic = k;
    impl_->rebuild_body(*b);
  }
}
void PhysicsWorld::set_use_gravity(BodyId id, bool use) {
  BodySlot* b = impl_->body(id);
  if (!b || b->use_gravity == use) return;
  impl_->wake(*b);
  b->use_gravity = use;
  // The flag keeps Bullet from applying the world's gravity later, and setGravity changes what
  // acts on the body now; one without the other would not last or not take effect.
  b->rigid->setFlags(use ? (b->rigid->getFlags() & ~BT_DISABLE_WORLD_GRAVITY) : (b->rigid->getFlags() | BT_DISABLE_WORLD_GRAVITY));
  b->rigid->setGravity(use ? impl_->world->getGravity() : btVector3(0, 0, 0));
}
float PhysicsWorld::drag(BodyId id) const {
  const BodySlot* b = impl_->body(id);
  return b ? b->drag : 0.0f;
}
void PhysicsWorld::set_drag(BodyId id, float d) {
  if (BodySlot* b = impl_->body(id); b && std::isfinite(d)) b->drag = std::max(0.0f, d);
}
float PhysicsWorld::angular_drag(BodyId id) const {
  const BodySlot* b = impl_->body(id);
  return b ? b->angular_drag : 0.0f;
}
void PhysicsWorld::set_angular_drag(BodyId id, float d) {
  if (BodySlot* b = impl_->body(id); b && std::isfinite(d)) b->angular_drag = std::max(0.0f, d);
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
  // Nothing to constrain while forces don't move it. Turning it dynamic runs rebuild_body, which
  // takes up the constraint and the roll at that time.
  if (b->kinematic) return;
  if (c == RotationConstraint::FreezeRoll) {
    b->frozen_roll = roll_of(to_glm(b->rigid->getWorldTransform().getRotation()));
    // Drop the roll rate now, so the constraint holds from this step on.
    btMatrix3x3 basis = b->rigid->getWorldTransform().getBasis();
    // The transpose of a rotation matrix is its inverse, so this brings the spin into the body's
    // own axes, where z is the roll axis.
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
    // The layer decides which pairs may touch, so the body is woken and re-entered into the world
    // to have its pairs found anew.
    impl_->wake(*b);
    impl_->rebuild_body(*b);
  }
}

void PhysicsWorld::set_may_rest(BodyId id, bool may_rest) {
  if (BodySlot* b = impl_->body(id); b && b->may_rest != may_rest) {
    b->may_rest = may_rest;
    // Restarts the resting count when resting is allowed, and gets a sleeping body moving again
    // when it is not.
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
  // Applied at the centre of mass, the lever arm is zero and the force causes no spin.
  add_force_at_position(id, force, to_glm(b->rigid->getCenterOfMassPosition()), mode);
}

void PhysicsWorld::add_force_at_position(BodyId id, glm::vec3 force, glm::vec3 point, ForceMode mode) {
  BodySlot* b = impl_->body(id);
  if (!b || b->kinematic || !finite(force) || !finite(point)) return;
  impl_->wake(*b);
  btRigidBody& r = *b->rigid;
  // Bullet takes the point as an offset from the centre of mass in world axes.
  btVector3 rel = to_bt(point) - r.getCenterOfMassPosition();
  btVector3 f = to_bt(force);
  float m = safe_mass(b->mass);
  // Force and Acceleration gather until the next step and act over its duration; Impulse and
  // VelocityChange alter the velocity at once. The two mass-independent modes multiply by mass
  // first: an acceleration of 3 on 1000 kg becomes a force of 3000.
  switch (mode) {
    case ForceMode::Force: r.applyForce(f, rel); break;
    case ForceMode::Acceleration: r.applyForce(f * m, rel); break;
    case ForceMode::Impulse: r.applyImpulse(f, rel); break;
    case ForceMode::VelocityChange: r.applyImpulse(f * m, rel); break;
  }
}

void PhysicsWorld::add_torque(BodyId id, glm::vec3 torque, ForceMode mode) {
  BodySlot* b = impl_->body(id);
  if (!b || b->kinematic || !finite(torque)) return;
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
    // Added straight to the spin, so the inertia plays no part.
    case ForceMode::VelocityChange: r.setAngularVelocity(r.getAngularVelocity() + t); break;
  }
}

// ---- Colliders --------------------------------------------------------------------------------

ColliderId PhysicsWorld::create_collider(const ColliderDesc& desc) {
  // A missing or dead body leaves this null, and the collider is then created as a static one.
  BodySlot* b = desc.body.valid() ? impl_->body(desc.body) : nullptr;
  std::uint32_t slot = take_slot(impl_->colliders, impl_->free_colliders, impl_->next_generation);
  ColliderSlot& c = impl_->colliders[slot];
  if (impl_->collider_generations.size() <= slot) impl_->collider_generations.resize(slot + 1, 0);
  // A compact copy of the live generations, read by alive(ColliderId) without touching the much
  // larger slots. It must be updated wherever a collider is created or destroyed.
  impl_->collider_generations[slot] = c.generation;
  c.desc = desc.shape;
  c.pose = safe_pose(desc.pose);
  c.trigger = desc.trigger;
  c.enabled = desc.enabled;
  c.layer = desc.layer;
  c.user = desc.user;
  if (b) {
    c.body_slot = int(desc.body.slot);
    b->colliders.push_back(slot);
    // Adding a collider changes the compound and the inertia, so the body is put together anew and
    // wakes up.
    impl_->rebuild_body(*b);
  } else {
    impl_->make_static_object(c);
  }
  return impl_->collider_id(slot);
}

void PhysicsWorld::destroy_collider(ColliderId id) {
  ColliderSlot* c = impl_->collider(id);
  if (!c) return;
  impl_->remove_collider_object(*c);
  c->object.reset();
  c->used = false;
  // Zero marks the slot as free in the table.
  impl_->collider_generations[id.slot] = 0;
  if (c->body_slot >= 0) {
    BodySlot& b = impl_->bodies[std::size_t(c->body_slot)];
    // Taken off the list before the rebuild, so the new compound is made without it.
    b.colliders.erase(std::remove(b.colliders.begin(), b.colliders.end(), id.slot), b.colliders.end());
    impl_->rebuild_body(b);
  }
  // Released after the rebuild, because until then the body's old compound still points at this
  // shape.
  c->shape.reset();
  impl_->free_colliders.push_back(id.slot);
}

bool PhysicsWorld::alive(ColliderId id) const {
  const std::vector<std::uint32_t>& live = impl_->collider_generations;
  return id.valid() && id.slot < live.size() && live[id.slot] != 0 && live[id.slot] == id.generation;
}
void* PhysicsWorld::user(ColliderId id) const {
  const ColliderSlot* c = impl_->collider(id);
  return c ? c->user : nullptr;
}
BodyId PhysicsWorld::body_of(ColliderId id) const {
  const ColliderSlot* c = impl_->collider(id);
  if (!c || c->body_slot < 0) return {};
  return impl_->body_id(std::uint32_t(c->body_slot));
}
bool PhysicsWorld::enabled(ColliderId id) const {
  const ColliderSlot* c = impl_->collider(id);
  return c && c->enabled;
}
void PhysicsWorld::set_enabled(ColliderId id, bool on) {
  ColliderSlot* c = impl_->collider(id);
  if (!c || c->enabled == on) return;
  c->enabled = on;
  if (c->body_slot >= 0) {
    impl_->rebuild_body(impl_->bodies[std::size_t(c->body_slot)]);
  } else if (on) {
    impl_->add_collider_object(*c);
  } else {
    impl_->remove_collider_object(*c);
  }
}
bool PhysicsWorld::is_trigger(ColliderId id) const {
  const ColliderSlot* c = impl_->collider(id);
  return c && c->trigger;
}
void PhysicsWorld::set_trigger(ColliderId id, bool trigger) {
  ColliderSlot* c = impl_->collider(id);
  if (!c || c->trigger == trigger) return;
  c->trigger = trigger;
  if (c->body_slot >= 0) {
    impl_->rebuild_body(impl_->bodies[std::size_t(c->body_slot)]);
    return;
  }
  // A disabled collider changes its flags but stays out of the world.
  bool was_in = c->in_world;
  // Taking it out and adding it back makes Bullet drop the existing pairs and filter them again
  // under the new trigger rule.
  impl_->remove_collider_object(*c);
  int flags = c->object->getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
  if (trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  c->object->setCollisionFlags(flags);
  c->info->trigger = trigger;
  if (was_in) impl_->add_collider_object(*c);
}
void PhysicsWorld::set_collider_pose(ColliderId id, const Pose& p) {
  ColliderSlot* c = impl_->collider(id);
  if (!c) return;
  c->pose = safe_pose(p);
  if (c->body_slot >= 0) {
    impl_->rebuild_body(impl_->bodies[std::size_t(c->body_slot)]);
  } else if (c->object) {
    if (c->in_world) impl_->note_static_change(*c->object, c->layer);  // where it was
    c->object->setWorldTransform(to_bt(p));
    if (c->in_world) impl_->note_static_change(*c->object, c->layer);  // and where it is
    if (c->in_world) impl_->world->updateSingleAabb(c->object.get());
  }
}
void PhysicsWorld::set_collider_layer(ColliderId id, int layer) {
  ColliderSlot* c = impl_->collider(id);
  if (!c || c->layer == layer) return;
  c->layer = layer;
  if (c->body_slot >= 0) {
    impl_->rebuild_body(impl_->bodies[std::size_t(c->body_slot)]);
    return;
  }
  c->info->layer = layer;
  c->info->cast_layers = layer_bit(layer);
  if (c->in_world) {
    // c->layer already holds the new layer, so the entries logged by the remove and add below name
    // that one. This extra entry with layer -1 reaches caches built for the old layer.
    impl_->note_static_change(*c->object, -1);  // it leaves its old layer
    impl_->remove_collider_object(*c);
    impl_->add_collider_object(*c);
  }
}

// ---- Stepping and events ------------------------------------------------------------------

void PhysicsWorld::step(float dt) {
  // Cleared even when the time step is refused, so old events are not delivered a second time.
  events_.clear();
  // Written as a negation so that NaN, which fails every comparison, is refused along with zero
  // and negative steps.
  if (!(dt > 0.0f) || !std::isfinite(dt)) return;
  Impl& m = *impl_;
  for (BodySlot& b : m.bodies) {
    if (!b.used) continue;
    btRigidBody& r = *b.rigid;
    if (b.pending_position || b.pending_rotation) {
      Pose now = m.origin_pose(b);
      // A half that was not queued keeps the body's present value.
      Pose target{b.pending_position.value_or(now.position), b.pending_rotation.value_or(now.rotation)};
      b.pending_position.reset();
      b.pending_rotation.reset();
      if (b.kinematic) {
        // Bullet derives the kinematic velocity from the last pose to this one during the step.
        btTransform t = to_bt(Pose{target.position + target.rotation * b.com, target.rotation});
        // Unlike set_origin_pose, the interpolation transform is left at the old pose; the gap
        // between the two is what gives the body its velocity, so things it touches are pushed
        // properly.
        r.setWorldTransform(t);
        m.world->updateSingleAabb(&r);
        m.sync_body_triggers(b);
      } else {
        btVector3 linear = r.getLinearVelocity(), angular = r.getAngularVelocity();
        m.set_origin_pose(b, target);
        r.setLinearVelocity(linear);
        r.setAngularVelocity(angular);
        r.updateInertiaTensor();
      }
    }
    if (!b.kinematic) {
      // Drag takes a share of the velocity per step: 0.5 at dt 0.02 keeps 0.99 of it. Drag times
      // dt above 1 would reverse the motion, so the factor stops at 0.
      if (b.drag > 0) r.setLinearVelocity(r.getLinearVelocity() * std::max(0.0f, 1.0f - b.drag * dt));
      if (b.angular_drag > 0) r.setAngularVelocity(r.getAngularVelocity() * std::max(0.0f, 1.0f - b.angular_drag * dt));
    }
  }
  // Runs after queued moves and drag, and before Bullet steps, so wheels see the poses and
  // velocities this step starts from.
  m.update_wheels(dt);
  // With no substeps Bullet advances once by exactly dt, without collecting leftover time or
  // interpolating. Keeping a fixed rate is up to the caller.
  m.world->stepSimulation(dt, 0, dt);
  for (BodySlot& b : m.bodies) {
    if (!b.used) continue;
    if (b.constraint == RotationConstraint::FreezeRoll && !b.kinematic) {
      btRigidBody& r = *b.rigid;
      btMatrix3x3 basis = r.getWorldTransform().getBasis();
      // The solver can add spin about the body's z axis during the step, so it is taken out again
      // in body axes.
      btVector3 local = basis.transpose() * r.getAngularVelocity();
      local.setZ(0);
      r.setAngularVelocity(basis * local);
      // Turning and pitching together would still creep the roll (rotations do not commute): put
      // the kept roll back under the current heading and pitch.
      btTransform t = r.getWorldTransform();
      glm::quat q = to_glm(t.getRotation());
      if (std::fabs(roll_of(q) - b.frozen_roll) > 1e-6f) {
        // Heading and pitch stay as the step left them and just the roll is replaced. The tiny
        // tolerance above avoids rewriting the pose for rounding noise.
        float yaw, pitch;
        yaw_pitch(q, yaw, pitch);
        t.setRotation(to_bt(from_yaw_pitch_roll(yaw, pitch, b.frozen_roll)));
        r.setWorldTransform(t);
        r.setInterpolationWorldTransform(t);
        r.updateInertiaTensor();
      }
    }
    // The counts differ when the body has a trigger or a disabled collider. With solid colliders
    // alone there are no objects to bring along, so the work is skipped.
    if (b.colliders.size() != b.compound_children.size()) m.sync_body_triggers(b);
  }
  // Last, because the events need the contacts and velocities of the finished step.
  m.collect_events(events_);
}

void PhysicsWorld::deliver_events(const std::function<void(const ContactEvent&)>& deliver) {
  // A copy (kept between steps, so no allocation): a handler may create or destroy things.
  delivering_.assign(events_.begin(), events_.end());
  for (const ContactEvent& e : delivering_) {
    // Checked again right before each delivery, since an earlier handler in this loop may have
    // destroyed or switched off one of the two.
    if (!active(e.a) || !active(e.b)) continue;
    deliver(e);
  }
}

// ---- Casts ----------------------------------------------------------------------------------

namespace {

// Reports one exact hit to the callback, when it is nearer than what the callback holds.
void report_hit(btCollisionWorld::RayResultCallback& result, const btCollisionObject& object, int child,
                const btVector3& normal, btScalar fraction) {
  // A hit at the same distance as the current one is dropped, so the first reported wins.
  if (fraction >= result.m_closestHitFraction) return;
  btCollisionWorld::LocalShapeInfo info;
  info.m_shapePart = -1;
  info.m_triangleIndex = child;
  // Without a child index no shape info is passed, which the callback reads as child 0.
  btCollisionWorld::LocalRayResult local(&object, child >= 0 ? &info : nullptr, normal, fraction);
  result.addSingleResult(local, true);
}

// The segment against one box at a world transform.
void ray_test_box(const btVector3& from, const btVector3& to, const btBoxShape& box, const btTransform& at,
                  const btCollisionObject& object, int child, btCollisionWorld::RayResultCallback& result,
                  bool inside_hits) {
  const btTransform inverse = at.inverse();
  // Bullet's box keeps its collision margin inside its half extents: the unshrunk size is the box.
  const btVector3 half = box.getHalfExtentsWithMargin();
  // The segment is moved into the box's own space, where the box is axis-aligned. The fraction
  // needs no conversion back, since a rigid transform keeps the ratio along the segment.
  auto hit = segment_box(to_glm(inverse * from), to_glm(inverse * to), to_glm(half));
  if (!hit) return;
  if (hit->inside) {
    // A start inside the box has no entry face, so the normal points back along the ray and the
    // distance is zero. Without inside_hits the box is ignored altogether.
    if (inside_hits) report_hit(result, object, child, (from - to).safeNormalize(), 0);
    return;
  }
  report_hit(result, object, child, at.getBasis() * to_bt(hit->normal), hit->fraction);
}

// Forwards Bullet's hits on one compound child with that child's index.
struct ChildHits : btCollisionWorld::RayResultCallback {
  btCollisionWorld::RayResultCallback& outer;
  int child;
  ChildHits(btCollisionWorld::RayResultCallback& o, int c) : outer(o), child(c) {
    // Starting from the outer callback's closest hit lets Bullet skip parts of this child that lie
    // farther away.
    m_closestHitFraction = o.m_closestHitFraction;
    m_flags = o.m_flags;
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
    btCollisionWorld::LocalShapeInfo info;
    info.m_shapePart = -1;
    info.m_triangleIndex = child;
    btCollisionWorld::LocalRayResult forwarded(r.m_collisionObject, &info, r.m_hitNormalLocal, r.m_hitFraction);
    // The outer callback may refuse the hit; taking over its answer keeps this child's search open
    // in that case.
    m_closestHitFraction = outer.addSingleResult(forwarded, normal_in_world);
    return m_closestHitFraction;
  }
};

}  // namespace

// Boxes and planes, alone or a box inside a compound, get exact tests here; the remaining shapes
// go through Bullet's own ray test. Bounds and the callback's needsCollision are not checked, so
// callers do that beforehand.
void ray_test_object(const btVector3& from, const btVector3& to, const btCollisionObject& object,
                     btCollisionWorld::RayResultCallback& result, bool inside_hits) {
  const btCollisionShape* shape = object.getCollisionShape();
  const btTransform& at = object.getWorldTransform();
  switch (shape->getShapeType()) {
    case BOX_SHAPE_PROXYTYPE:
      ray_test_box(from, to, *static_cast<const btBoxShape*>(shape), at, object, -1, result, inside_hits);
      return;
    case STATIC_PLANE_PROXYTYPE: {
      const auto* plane = static_cast<const btStaticPlaneShape*>(shape);
      const btVector3 n = at.getBasis() * plane->getPlaneNormal();
      const btScalar d = plane->getPlaneConstant() + n.dot(at.getOrigin());
      const btScalar along = n.dot(to - from);
      const btScalar above = n.dot(from) - d;
      // Hits count only from the front side and within the segment. From height 3 to height -1
      // over ground at 0, along = -4 and above = 3, so the fraction is 3 / 4 = 0.75.
      if (along < 0 && above >= 0 && above <= -along) report_hit(result, object, -1, n, above / -along);
      return;
    }
    case COMPOUND_SHAPE_PROXYTYPE: {
      const auto* compound = static_cast<const btCompoundShape*>(shape);
      // Children are tested in turn with the same callback, so the nearest hit remains whatever
      // their order.
      for (int i = 0; i < compound->getNumChildShapes(); ++i) {
        const btCollisionShape* part = compound->getChildShape(i);
        const btTransform part_at = at * compound->getChildTransform(i);
        if (part->getShapeType() == BOX_SHAPE_PROXYTYPE) {
          ray_test_box(from, to, *static_cast<const btBoxShape*>(part), part_at, object, i, result, inside_hits);
        } else {
          ChildHits forward(result, i);
          // Bullet takes the ray's ends as transforms; the ray has no orientation, hence the
          // identity rotations.
          btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                          btTransform(btQuaternion::getIdentity(), to),
                                          const_cast<btCollisionObject*>(&object), part, part_at, forward);
        }
      }
      return;
    }
    default:
      btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                      btTransform(btQuaternion::getIdentity(), to),
                                      const_cast<btCollisionObject*>(&object), shape, at, result);
  }
}

void ray_test_world(btBroadphaseInterface& broadphase, const btVector3& from, const btVector3& to,
                    btCollisionWorld::RayResultCallback& result, bool inside_hits) {
  // The broadphase walk of Bullet's own world ray test, with our narrow phase.
  struct Walk : btBroadphaseRayCallback {
    const btVector3 &from, &to;
    btCollisionWorld::RayResultCallback& result;
    bool inside_hits;
    Walk(const btVector3& f, const btVector3& t, btCollisionWorld::RayResultCallback& r, bool inside)
        : from(f), to(t), result(r), inside_hits(inside) {
      const btVector3 direction = (to - from).safeNormalize();
      for (int i = 0; i < 3; ++i) {
        // An axis the ray does not move along would divide by zero; a huge inverse stands in for
        // it.
        m_rayDirectionInverse[i] = direction[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / direction[i];
        m_signs[i] = m_rayDirectionInverse[i] < 0.0 ? 1u : 0u;
      }
      // Length of the segment, because the walk measures distance along the unit direction.
      m_lambda_max = direction.dot(to - from);
    }
    bool process(const btBroadphaseProxy* proxy) override {
      // A hit at fraction 0 cannot be beaten, so further objects are not tested.
      if (result.m_closestHitFraction == btScalar(0)) return false;
      auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      if (result.needsCollision(const_cast<btBroadphaseProxy*>(proxy))) ray_test_object(from, to, *object, result, inside_hits);
      return true;
    }
  } walk(from, to, result, inside_hits);
  broadphase.rayTest(from, to, walk);
}


namespace {

// Calls `visit` for every leaf of `tree` whose bounds overlap the box, with a kept stack.
template <typename Visit>
void walk_tree(btDbvt& tree, const btVector3& min, const btVector3& max, btNodeStack& stack, Visit visit) {
  struct Leaves : btDbvt::ICollide {
    Visit& visit;
    // Bullet's tree walk wants a callback object, so this one passes each leaf's proxy on to the
    // lambda.
    explicit Leaves(Visit& v) : visit(v) {}
    void Process(const btDbvtNode* leaf) override { visit(static_cast<const btBroadphaseProxy*>(leaf->data)); }
  } leaves(visit);
  tree.collideTVNoStackAlloc(tree.m_root, btDbvtVolume::FromMM(min, max), stack, leaves);
}

// How far around a cached ray its list of static colliders reaches.
constexpr float kRayCacheReach = 8.0f;

// A cast's unit direction and finite reach; none for a cast that cannot meet anything.
struct RayReach {
  glm::vec3 dir;
  float max_distance;
};
std::optional<RayReach> ray_reach(glm::vec3 direction, float max_distance) {
  const float length = glm::length(direction);
  // The negated comparisons also refuse NaN. Zero-length directions and empty reaches end here,
  // before the division below.
  if (!(length > 1e-8f) || !(max_distance > 0.0f) || !std::isfinite(length)) return std::nullopt;
  // An infinite reach becomes a large finite one, since the ray's end point has to be computed.
  return RayReach{direction / length, std::isfinite(max_distance) ? max_distance : 1e6f};
}

// The hit a closest-ray search ended on, `max_distance` along `dir` from `origin`.
RayHit closest_hit(const PhysicsWorld& world, const PhysicsWorld::Impl& impl, const ClosestRay& ray, glm::vec3 origin,
                   glm::vec3 dir, float max_distance) {
  RayHit hit;
  // The fraction is relative to the segment, so the hit of a 10 m ray at 0.25 is 2.5 m away. The
  // caller must have made sure that ray.collider is set.
  hit.distance = ray.m_closestHitFraction * max_distance;
  hit.point = origin + dir * hit.distance;
  hit.normal = glm::normalize(to_glm(ray.normal));
  hit.collider = impl.collider_id(*ray.collider);
  hit.body = world.body_of(hit.collider);
  return hit;
}

}  // namespace

std::optional<RayHit> PhysicsWorld::raycast(glm::vec3 origin, glm::vec3 direction, float max_distance, LayerMask mask,
                                            TriggerQuery triggers, RayCache& cache) const {
  const std::optional<RayReach> reach = ray_reach(direction, max_distance);
  if (!reach) return std::nullopt;
  const glm::vec3 dir = reach->dir;
  max_distance = reach->max_distance;
  bool hit_triggers = triggers == TriggerQuery::Collide || (triggers == TriggerQuery::UseWorldDefault && queries_hit_triggers);
  ClosestRay ray(*impl_, mask, hit_triggers);
  btVector3 from = to_bt(origin), to = to_bt(origin + dir * max_distance);
  // The box around the segment: the setMin and setMax below order each axis, whichever way the ray
  // points.
  btVector3 min = from, max = from;
  min.setMin(to);
  max.setMax(to);
  Impl& m = *impl_;
  btVector3 cache_min = to_bt(cache.min), cache_max = to_bt(cache.max);
  // The list is reused if it was made in this world for the same mask and trigger rule, if the
  // ray's box lies inside the remembered region, and if no relevant static collider changed there
  // since. The last test also protects the raw pointers in the list, because removing a collider
  // is logged as a change.
  const bool kept = cache.world == this && cache.mask == mask && cache.triggers == hit_triggers &&
                    min.x() >= cache_min.x() && min.y() >= cache_min.y() && min.z() >= cache_min.z() &&
                    max.x() <= cache_max.x() && max.y() <= cache_max.y() && max.z() <= cache_max.z() &&
                    !m.static_changed(cache.serial, cache_min, cache_max, ray.mask);
  if (!kept) {
    const btVector3 margin(kRayCacheReach, kRayCacheReach, kRayCacheReach);
    // The region is wider than the ray so that later casts from a moving source still fit. A ray
    // between heights -1 and 2 remembers static colliders between -9 and 10.
    cache_min = min - margin;
    cache_max = max + margin;
    cache.world = this;
    cache.min = to_glm(cache_min);
    cache.max = to_glm(cache_max);
    cache.mask = mask;
    cache.triggers = hit_triggers;
    cache.statics.clear();
    // Both broadphase trees are searched, because a static collider that was placed recently can
    // still be in the dynamic one.
    for (btDbvt& tree : m.broadphase.m_sets) {
      walk_tree(tree, cache_min, cache_max, m.broadphase_stack, [&](const btBroadphaseProxy* proxy) {
        const ObjectInfo* info = info_of(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        // Filtered by this ray's mask and trigger rule, which is why both belong to the conditions
        // for reuse.
        if (info && info->kind == ObjectInfo::StaticCollider && ray.needsCollision(const_cast<btBroadphaseProxy*>(proxy)))
          cache.statics.push_back(proxy->m_clientObject);
      });
    }
  }
  // Moved forward on reuse as well: the changes up to here were found irrelevant, and this keeps
  // the gap from outgrowing the change log.
  cache.serial = m.change_serial;
  auto test = [&](const btCollisionObject& object) {
    const btBroadphaseProxy* proxy = object.getBroadphaseHandle();
    // The bounds test is limited to the closest hit so far, so objects lying wholly behind it skip
    // the exact test.
    btScalar lambda = ray.m_closestHitFraction;
    btVector3 normal;
    // A plane has no useful bounds, so it goes straight to the exact test.
    if (object.getCollisionShape()->getShapeType() != STATIC_PLANE_PROXYTYPE &&
        !btRayAabb(from, to, proxy->m_aabbMin, proxy->m_aabbMax, lambda, normal))
      return;
    ray_test_object(from, to, object, ray, /*inside_hits=*/false);
  };
  // What moves (bodies, their triggers, characters) lives in the broadphase's dynamic tree.
  walk_tree(m.broadphase.m_sets[0], min, max, m.broadphase_stack, [&](const btBroadphaseProxy* proxy) {
    auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    const ObjectInfo* info = info_of(object);
    // Static colliders met in this tree are left out, since they are tested from the cached list
    // below.
    if (info && info->kind != ObjectInfo::StaticCollider && ray.needsCollision(const_cast<btBroadphaseProxy*>(proxy)))
      test(*object);
  });
  // Shares the callback with the walk above, so the nearer of a moving and a static hit wins.
  for (const void* kept_object : cache.statics) test(*static_cast<const btCollisionObject*>(kept_object));
  if (!ray.collider) return std::nullopt;
  return closest_hit(*this, *impl_, ray, origin, dir, max_distance);
}

// The form without a cache: it walks the broadphase along the ray on each call. It applies the
// same reach, layer and trigger rules, and like the cached form it ignores a box that the ray
// starts in.
std::optional<RayHit> PhysicsWorld::raycast(glm::vec3 origin, glm::vec3 direction, float max_distance,
                                            LayerMask mask, TriggerQuery triggers) const {
  const std::optional<RayReach> reach = ray_reach(direction, max_distance);
  if (!reach) return std::nullopt;
  const glm::vec3 dir = reach->dir;
  max_distance = reach->max_distance;
  bool hit_triggers = triggers == TriggerQuery::Collide || (triggers == TriggerQuery::UseWorldDefault && queries_hit_triggers);
  ClosestRay ray(*impl_, mask, hit_triggers);
  btVector3 from = to_bt(origin), to = to_bt(origin + dir * max_distance);
  ray_test_world(impl_->broadphase, from, to, ray, /*inside_hits=*/false);
  if (!ray.collider) return std::nullopt;
  return closest_hit(*this, *impl_, ray, origin, dir, max_distance);
}

}  // namespace rr::physics
