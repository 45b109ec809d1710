// PhysicsWorld: the step (pending moves, drag, wheels, Bullet, the kept roll) and its contact and
// trigger events.

#include "platform/physics/physics_world.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/world_impl.h"

namespace rr::physics {

// ---- Stepping and events ------------------------------------------------------------------

void PhysicsWorld::step(float dt) {
  events_.clear();
  if (!(dt > 0.0f) || !std::isfinite(dt)) return;
  Impl& m = *impl_;
  m.bodies.for_each([&](Impl::SlotKey, BodySlot& b) {
    btRigidBody& r = *b.rigid;
    if (b.pending_position || b.pending_rotation) {
      // A body given both (a car driven far away, every step) needs no read of where it is now.
      Pose target;
      if (b.pending_position && b.pending_rotation) {
        target = {*b.pending_position, *b.pending_rotation};
      } else {
        Pose now = m.origin_pose(b);
        target = {b.pending_position.value_or(now.position), b.pending_rotation.value_or(now.rotation)};
      }
      b.pending_position.reset();
      b.pending_rotation.reset();
      if (b.kinematic) {
        // Bullet derives the kinematic velocity from the last pose to this one during the step.
        btTransform t = to_bt(Pose{target.position + target.rotation * b.com, target.rotation});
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
      if (b.drag > 0) r.setLinearVelocity(r.getLinearVelocity() * std::max(0.0f, 1.0f - b.drag * dt));
      if (b.angular_drag > 0) r.setAngularVelocity(r.getAngularVelocity() * std::max(0.0f, 1.0f - b.angular_drag * dt));
    }
  });
  m.update_wheels(dt);
  m.world->stepSimulation(dt, 0, dt);
  m.bodies.for_each([&](Impl::SlotKey, BodySlot& b) {
    if (b.constraint == RotationConstraint::FreezeRoll && !b.kinematic) {
      btRigidBody& r = *b.rigid;
      btMatrix3x3 basis = r.getWorldTransform().getBasis();
      btVector3 local = basis.transpose() * r.getAngularVelocity();
      local.setZ(0);
      r.setAngularVelocity(basis * local);
      // Turning and pitching together would still creep the roll (rotations do not commute): put
      // the kept roll back under the current heading and pitch.
      btTransform t = r.getWorldTransform();
      glm::quat q = to_glm(t.getRotation());
      if (std::fabs(roll_of(q) - b.frozen_roll) > 1e-6f) {
        float yaw, pitch;
        yaw_pitch(q, yaw, pitch);
        t.setRotation(to_bt(from_yaw_pitch_roll(yaw, pitch, b.frozen_roll)));
        r.setWorldTransform(t);
        r.setInterpolationWorldTransform(t);
        r.updateInertiaTensor();
      }
    }
    if (b.colliders.size() != b.compound_children.size()) m.sync_body_triggers(b);
  });
  m.collect_events(events_);
}

void PhysicsWorld::deliver_events(const std::function<void(const ContactEvent&)>& deliver) {
  // A copy (kept between steps, so no allocation): a handler may create or destroy things.
  delivering_.assign(events_.begin(), events_.end());
  for (const ContactEvent& e : delivering_) {
    if (!active(e.a) || !active(e.b)) continue;
    deliver(e);
  }
}

// New touches: every manifold point within a hair of contact makes its collider pair touching;
// pairs touching now but not in the previous step are this step's events, in pair order.
void PhysicsWorld::Impl::collect_events(std::vector<ContactEvent>& out) {
  constexpr btScalar kTouchDistance = 0.01f;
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
      if (*s1 < *s0) {
        std::swap(t.a, t.b);
        t.normal = -t.normal;
      }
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
  touching.erase(std::unique(touching.begin(), touching.end(), [](const Touch& x, const Touch& y) { return x.key == y.key; }),
                 touching.end());

  auto previous = touching_previous.begin();
  for (const Touch& t : touching) {
    while (previous != touching_previous.end() && previous->key < t.key) ++previous;
    bool was_touching = previous != touching_previous.end() && previous->key == t.key &&
                        previous->a == t.a && previous->b == t.b;
    if (was_touching) continue;
    ContactEvent e;
    const ColliderSlot& ca = colliders.at(t.a.slot);
    const ColliderSlot& cb = colliders.at(t.b.slot);
    e.a = t.a;
    e.b = t.b;
    e.point = t.point;
    e.normal = t.normal;
    e.kind = (ca.trigger || cb.trigger) ? EventKind::TriggerEnter : EventKind::ContactBegin;
    if (!ca.trigger && cb.trigger) {
      std::swap(e.a, e.b);
      e.normal = -e.normal;
    }
    auto velocity_at = [&](ColliderId id) {
      const ColliderSlot& c = colliders.at(id.slot);
      if (c.body_slot < 0) return glm::vec3(0.0f);
      const BodySlot& b = bodies.at(std::uint32_t(c.body_slot));
      btVector3 rel = to_bt(e.point) - b.rigid->getCenterOfMassPosition();
      return to_glm(b.rigid->getVelocityInLocalPoint(rel));
    };
    e.relative_velocity = velocity_at(e.a) - velocity_at(e.b);
    out.push_back(e);
  }
}

}  // namespace rr::physics
