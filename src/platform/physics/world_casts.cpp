// PhysicsWorld: ray casts, exact for boxes and planes, with the layer and trigger rules.

#include "platform/physics/physics_world.h"

#include <cmath>

#include "platform/physics/ray_box.h"
#include "platform/physics/world_impl.h"

namespace rr::physics {

namespace {

// Closest ray hit with our layer and trigger rules; also used by the wheels' fallback cast.
struct ClosestRay : btCollisionWorld::RayResultCallback {
  const PhysicsWorld::Impl& impl;
  LayerMask mask;
  bool hit_triggers;
  // This is a body slot to leave out, with -1 leaving out none. Both raycast overloads below keep
  // it at -1.
  int exclude_body = -1;
  // It stays empty until addSingleResult accepts a hit, and the raycasts read that as a miss.
  std::optional<std::uint32_t> collider;
  btVector3 normal{0, 1, 0};
  const btCollisionObject* object = nullptr;

  // The cast-through layer is cleared whatever the caller asks for, so neither filter below can
  // accept a collider by that layer alone.
  ClosestRay(const PhysicsWorld::Impl& i, LayerMask m, bool triggers) : impl(i), mask(m & ~layer_bit(kCastThroughLayer)), hit_triggers(triggers) {}

  // This is the coarse filter, run on a whole object before its shape is tested. cast_layers is a
  // union, so a body with colliders on layers 2 and 5 passes a mask for layer 5 alone. A hit on
  // its layer 2 collider is then turned down in addSingleResult, which checks the single collider.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const ObjectInfo* info = info_of(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    if (!info) return false;
    if (info->trigger && !hit_triggers) return false;
    if (exclude_body >= 0 && info->body_slot == exclude_body) return false;
    return (info->cast_layers & mask) != 0;
  }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normal_in_world) override {
    int child = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : 0;
    auto slot = impl.collider_slot_of(result.m_collisionObject, child);
    // Returning the unchanged fraction refuses the hit without shortening the ray, so a filtered
    // collider does not hide a wanted one behind it.
    if (!slot) return m_closestHitFraction;
    const ColliderSlot& c = impl.colliders.at(*slot);
    if (!(mask & layer_bit(c.layer)) || (c.trigger && !hit_triggers)) return m_closestHitFraction;
    m_closestHitFraction = result.m_hitFraction;
    m_collisionObject = result.m_collisionObject;
    object = result.m_collisionObject;
    collider = slot;
    // A local normal needs only the object's rotation, because a direction has no position to
    // move.
    normal = normal_in_world ? result.m_hitNormalLocal
                             : result.m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
    return result.m_hitFraction;
  }
};

}  // namespace

// ---- Casts ----------------------------------------------------------------------------------

namespace {

// Reports one exact hit to the callback, when it is nearer than what the callback holds.
void report_hit(btCollisionWorld::RayResultCallback& result, const btCollisionObject& object, int child,
                const btVector3& normal, btScalar fraction) {
  // On a tie the earlier hit stays. A fresh Bullet callback starts at fraction 1, so a box or
  // plane met exactly at the segment's end is not reported.
  if (fraction >= result.m_closestHitFraction) return;
  btCollisionWorld::LocalShapeInfo info;
  info.m_shapePart = -1;
  info.m_triangleIndex = child;
  // The shape info lives on this stack frame, so a callback may read it during addSingleResult but
  // must not keep the pointer. A child of -1 passes none, which ClosestRay reads as child 0.
  btCollisionWorld::LocalRayResult local(&object, child >= 0 ? &info : nullptr, normal, fraction);
  result.addSingleResult(local, true);
}

// The segment against one box at a world transform.
void ray_test_box(const btVector3& from, const btVector3& to, const btBoxShape& box, const btTransform& at,
                  const btCollisionObject& object, int child, btCollisionWorld::RayResultCallback& result,
                  bool inside_hits) {
  // The segment is moved into the box's frame so that the box is axis-aligned there. A rigid
  // transform keeps fractions along the segment, so hit->fraction needs no conversion and only the
  // normal is rotated back. For a half extent of 1 at the origin and a segment from z = -5 to z =
  // 5, the entry at z = -1 is 4 of 10 units along, fraction 0.4.
  const btTransform inverse = at.inverse();
  // Bullet's box keeps its collision margin inside its half extents: the unshrunk size is the box.
  const btVector3 half = box.getHalfExtentsWithMargin();
  auto hit = segment_box(to_glm(inverse * from), to_glm(inverse * to), to_glm(half));
  if (!hit) return;
  if (hit->inside) {
    // Fraction 0 is the nearest possible, so once the callback accepts this hit, report_hit lets
    // no later one replace it.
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
    // Starting from the outer fraction makes Bullet look only for hits nearer than those already
    // found on other children or objects.
    m_closestHitFraction = o.m_closestHitFraction;
    m_flags = o.m_flags;
  }
  // Bullet's own triangle index is replaced by the child index, since the outer callback finds the
  // collider by child. The outer fraction is handed back, so a hit refused there leaves the search
  // as long as it was.
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
    btCollisionWorld::LocalShapeInfo info;
    info.m_shapePart = -1;
    info.m_triangleIndex = child;
    btCollisionWorld::LocalRayResult forwarded(r.m_collisionObject, &info, r.m_hitNormalLocal, r.m_hitFraction);
    m_closestHitFraction = outer.addSingleResult(forwarded, normal_in_world);
    return m_closestHitFraction;
  }
};

}  // namespace

void ray_test_object(const btVector3& from, const btVector3& to, const btCollisionObject& object,
                     btCollisionWorld::RayResultCallback& result, bool inside_hits) {
  const btCollisionShape* shape = object.getCollisionShape();
  const btTransform& at = object.getWorldTransform();
  switch (shape->getShapeType()) {
    case BOX_SHAPE_PROXYTYPE:
      ray_test_box(from, to, *static_cast<const btBoxShape*>(shape), at, object, -1, result, inside_hits);
      return;
    case STATIC_PLANE_PROXYTYPE: {
      btVector3 n;
      btScalar fraction;
      // Planes are one-sided. For a plane at y = 0 facing up and a segment from y = 3 to y = -1,
      // `along` is -4 and `above` is 3, giving fraction 0.75. The same segment reversed has a
      // positive `along` and misses.
      if (segment_plane(from, to, *static_cast<const btStaticPlaneShape*>(shape), at, n, fraction))
        report_hit(result, object, -1, n, fraction);
      return;
    }
    case COMPOUND_SHAPE_PROXYTYPE: {
      const auto* compound = static_cast<const btCompoundShape*>(shape);
      // The children share one callback, so each is tested against the closest fraction left by
      // those before it.
      for (int i = 0; i < compound->getNumChildShapes(); ++i) {
        const btCollisionShape* part = compound->getChildShape(i);
        // The child's transform is relative to the compound, so the object's world transform must
        // stand on the left.
        const btTransform part_at = at * compound->getChildTransform(i);
        if (part->getShapeType() == BOX_SHAPE_PROXYTYPE) {
          ray_test_box(from, to, *static_cast<const btBoxShape*>(part), part_at, object, i, result, inside_hits);
        } else {
          ChildHits forward(result, i);
          // rayTestSingle takes the ray's ends as transforms, of which only the origins matter
          // here, and its signature wants a non-const object.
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
        // The large value stands in for a division by zero on an axis the ray does not move along.
        // A ray straight down gets the inverse -1 and sign 1 on y, and the large value with sign 0
        // on x and z.
        m_rayDirectionInverse[i] = direction[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / direction[i];
        m_signs[i] = m_rayDirectionInverse[i] < 0.0 ? 1u : 0u;
      }
      // The direction has unit length, so this is the segment's length in world units, not a
      // fraction.
      m_lambda_max = direction.dot(to - from);
    }
    bool process(const btBroadphaseProxy* proxy) override {
      // Nothing can be nearer than fraction 0, so the remaining objects are passed over without a
      // shape test.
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
    explicit Leaves(Visit& v) : visit(v) {}
    void Process(const btDbvtNode* leaf) override { visit(static_cast<const btBroadphaseProxy*>(leaf->data)); }
  } leaves(visit);
  // The walk keeps its pending nodes in `stack`, so `visit` must not start another walk with the
  // same one.
  tree.collideTVNoStackAlloc(tree.m_root, btDbvtVolume::FromMM(min, max), stack, leaves);
}

// How far around a cached ray its list of static colliders reaches.
constexpr float kRayCacheReach = 8.0f;

// Whether a cast asked with `triggers` hits triggers, given the world's default.
bool hits_triggers(TriggerQuery triggers, bool world_default) {
  return triggers == TriggerQuery::Collide || (triggers == TriggerQuery::UseWorldDefault && world_default);
}

// A ray cast's segment: its unit direction, finite reach, ends, and whether it hits triggers.
struct RaySegment {
  glm::vec3 dir;
  float max_distance;
  bool hit_triggers;
  btVector3 from, to;
};
// None for a cast that cannot meet anything (no direction, no reach).
std::optional<RaySegment> ray_segment(glm::vec3 origin, glm::vec3 direction, float max_distance, TriggerQuery triggers,
                                      bool world_default) {
  const float length = glm::length(direction);
  // The comparisons are negated so that NaN fails them too: a NaN length or distance gives no
  // segment, as zero does.
  if (!(length > 1e-8f) || !(max_distance > 0.0f) || !std::isfinite(length)) return std::nullopt;
  const glm::vec3 dir = direction / length;
  // An infinite distance would make the end point infinite, so it becomes a long finite reach.
  // Later distances must be scaled by this reach, not by the caller's value.
  const float reach = std::isfinite(max_distance) ? max_distance : 1e6f;
  return RaySegment{dir, reach, hits_triggers(triggers, world_default), to_bt(origin), to_bt(origin + dir * reach)};
}

// The hit a closest-ray search ended on, `max_distance` along `dir` from `origin`.
RayHit closest_hit(const PhysicsWorld& world, const PhysicsWorld::Impl& impl, const ClosestRay& ray, glm::vec3 origin,
                   glm::vec3 dir, float max_distance) {
  RayHit hit;
  // The fraction runs over the whole segment, so 0.25 of a reach of 40 is a distance of 10.
  hit.distance = ray.m_closestHitFraction * max_distance;
  hit.point = origin + dir * hit.distance;
  hit.normal = glm::normalize(to_glm(ray.normal));
  // The caller must have checked that `collider` is set, since an empty optional may not be
  // dereferenced.
  hit.collider = impl.collider_id(*ray.collider);
  hit.body = world.body_of(hit.collider);
  return hit;
}

}  // namespace

// Static colliders come from a list kept in `cache`, gathered over a box larger than the ray,
// while moving objects are searched for in each cast. Both go through the same callback, which
// ends on the nearest hit. The list holds plain object pointers, so it depends on changes to
// static colliders being recorded in the world's change log.
std::optional<RayHit> PhysicsWorld::raycast(glm::vec3 origin, glm::vec3 direction, float max_distance, LayerMask mask,
                                            TriggerQuery triggers, RayCache& cache) const {
  const std::optional<RaySegment> segment = ray_segment(origin, direction, max_distance, triggers, queries_hit_triggers);
  if (!segment) return std::nullopt;
  const auto& [dir, reach, hit_triggers, from, to] = *segment;
  ClosestRay ray(*impl_, mask, hit_triggers);
  btVector3 min = from, max = from;
  min.setMin(to);
  max.setMax(to);
  Impl& m = *impl_;
  btVector3 cache_min = to_bt(cache.min), cache_max = to_bt(cache.max);
  // The list was filtered by mask and trigger rule when gathered, so it serves only casts with the
  // same ones. The world is compared first because a serial means nothing in another world. A ray
  // from x = 0 to 10 keeps the range -8 to 18: a later one from 5 to 17 fits, one reaching 19
  // gathers again.
  const bool kept = cache.world == this && cache.mask == mask && cache.triggers == hit_triggers &&
                    min.x() >= cache_min.x() && min.y() >= cache_min.y() && min.z() >= cache_min.z() &&
                    max.x() <= cache_max.x() && max.y() <= cache_max.y() && max.z() <= cache_max.z() &&
                    !m.static_changed(cache.serial, cache_min, cache_max, ray.mask);
  if (!kept) {
    const btVector3 margin(kRayCacheReach, kRayCacheReach, kRayCacheReach);
    cache_min = min - margin;
    cache_max = max + margin;
    cache.world = this;
    cache.min = to_glm(cache_min);
    cache.max = to_glm(cache_max);
    cache.mask = mask;
    cache.triggers = hit_triggers;
    cache.statics.clear();
    // Both trees are walked because Bullet's broadphase puts new entries in the first and moves
    // them to the second only after they have stayed still, so a static collider can be in either.
    for (btDbvt& tree : m.broadphase.m_sets) {
      walk_tree(tree, cache_min, cache_max, m.broadphase_stack, [&](const btBroadphaseProxy* proxy) {
        const ObjectInfo* info = info_of(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        if (info && info->kind == ObjectInfo::StaticCollider && ray.needsCollision(const_cast<btBroadphaseProxy*>(proxy)))
          cache.statics.push_back(proxy->m_clientObject);
      });
    }
  }
  // This moves forward even when the list was kept: nothing up to this serial affected it, so the
  // next cast need only ask about later changes.
  cache.serial = m.change_serial;
  // The segment's ends by copy: a lambda may not name a structured binding on every compiler.
  auto test = [&, ray_from = from, ray_to = to](const btCollisionObject& object) {
    const btBroadphaseProxy* proxy = object.getBroadphaseHandle();
    // btRayAabb reads this as the farthest fraction of interest and overwrites it with the entry
    // into the bounds. It must be a copy, because entering the bounds is not yet a hit.
    btScalar lambda = ray.m_closestHitFraction;
    btVector3 normal;
    // A plane has no useful bounds, so it goes straight to the exact test.
    if (object.getCollisionShape()->getShapeType() != STATIC_PLANE_PROXYTYPE &&
        !btRayAabb(ray_from, ray_to, proxy->m_aabbMin, proxy->m_aabbMax, lambda, normal))
      return;
    ray_test_object(ray_from, ray_to, object, ray, /*inside_hits=*/false);
  };
  // What moves (bodies, their triggers, characters) lives in the broadphase's dynamic tree.
  walk_tree(m.broadphase.m_sets[0], min, max, m.broadphase_stack, [&](const btBroadphaseProxy* proxy) {
    auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    const ObjectInfo* info = info_of(object);
    if (info && info->kind != ObjectInfo::StaticCollider && ray.needsCollision(const_cast<btBroadphaseProxy*>(proxy)))
      test(*object);
  });
  // Hits on moving objects have already shortened the ray, so statics whose bounds begin beyond
  // them are dropped cheaply.
  for (const void* kept_object : cache.statics) test(*static_cast<const btCollisionObject*>(kept_object));
  if (!ray.collider) return std::nullopt;
  return closest_hit(*this, *impl_, ray, origin, dir, reach);
}

std::optional<RayHit> PhysicsWorld::raycast(glm::vec3 origin, glm::vec3 direction, float max_distance,
                                            LayerMask mask, TriggerQuery triggers) const {
  const std::optional<RaySegment> segment = ray_segment(origin, direction, max_distance, triggers, queries_hit_triggers);
  if (!segment) return std::nullopt;
  const auto& [dir, reach, hit_triggers, from, to] = *segment;
  ClosestRay ray(*impl_, mask, hit_triggers);
  // Without a cache, a single broadphase walk covers static and moving objects together.
  ray_test_world(impl_->broadphase, from, to, ray, /*inside_hits=*/false);
  if (!ray.collider) return std::nullopt;
  return closest_hit(*this, *impl_, ray, origin, dir, reach);
}

}  // namespace rr::physics
