// The wheel model of wheel.h: casts, suspension, tyre and spin, run once per fixed step.

#include <algorithm>
#include <cassert>
#include <cmath>
#include <new>

#include "platform/physics/world_impl.h"

namespace rr::physics {

namespace {

constexpr float kLowSpeed = 1.0f;    // m/s: slip denominators never fall below this
constexpr float kStickSpeed = 0.1f;  // m/s: slower slides within the peak grip are stopped outright
constexpr float kTwoPi = 6.28318530718f;

float smoothstep01(float t) { return t * t * (3.0f - 2.0f * t); }

// Effective mass of a body at a point along a direction (how hard it is to push it there).
[[gnu::always_inline]] inline float effective_mass(const btRigidBody& body, const btVector3& rel, const btVector3& dir) {
  btVector3 arm = rel.cross(dir);
  float inv = body.getInvMass() + arm.dot(body.getInvInertiaTensorWorld() * arm);
  return inv > 1e-12f ? 1.0f / inv : 0.0f;
}

// Closest hit of one wheel ray among the candidates of its body.
struct WheelRay : btCollisionWorld::RayResultCallback {
  const btCollisionObject* object = nullptr;
  int child = 0;
  btVector3 normal{0, 1, 0};
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
    take(*r.m_collisionObject, r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0,
         normal_in_world ? r.m_hitNormalLocal : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal,
         r.m_hitFraction);
    return r.m_hitFraction;
  }
  void take(const btCollisionObject& hit, int hit_child, const btVector3& hit_normal, btScalar fraction) {
    m_closestHitFraction = fraction;
    object = &hit;
    m_collisionObject = &hit;
    child = hit_child;
    normal = hit_normal;
  }
};

// Collects what a body's wheel rays may hit: solid, not the body itself, on a layer the body's layer
// collides with; only static colliders, or only the rest.
struct CandidateCollector : btBroadphaseAabbCallback {
  std::vector<WheelCandidate>& out;
  int body_slot;
  LayerMask layers;
  bool statics;
  CandidateCollector(std::vector<WheelCandidate>& o, int b, LayerMask l, bool s)
      : out(o), body_slot(b), layers(l), statics(s) {}
  // When set, only objects whose own bounds (not the broadphase tree's looser ones, which reach
  // ahead of moving objects) overlap this box are taken; planes always are.
  const btVector3* exact_min = nullptr;
  const btVector3* exact_max = nullptr;
  bool process(const btBroadphaseProxy* proxy) override {
    auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    const ObjectInfo* info = info_of(object);
    if (!info || info->trigger || info->body_slot == body_slot) return true;
    if ((info->kind == ObjectInfo::StaticCollider) != statics) return true;
    if (!(layers & layer_bit(info->layer))) return true;
    const bool plane = object->getCollisionShape()->getShapeType() == STATIC_PLANE_PROXYTYPE;
    if (exact_min && !plane && !TestAabbAgainstAabb2(proxy->m_aabbMin, proxy->m_aabbMax, *exact_min, *exact_max))
      return true;
    out.push_back({proxy->m_aabbMin, proxy->m_aabbMax, object, plane});
    return true;
  }
};

// Calls the collector for every leaf of `tree` whose bounds overlap `bounds`, with a kept stack.
void walk(btDbvt& tree, const btVector3& min, const btVector3& max, btAlignedObjectArray<const btDbvtNode*>& stack,
          btBroadphaseAabbCallback& callback) {
  struct Leaves : btDbvt::ICollide {
    btBroadphaseAabbCallback& callback;
    explicit Leaves(btBroadphaseAabbCallback& c) : callback(c) {}
    void Process(const btDbvtNode* leaf) override { callback.process(static_cast<btBroadphaseProxy*>(leaf->data)); }
  } leaves(callback);
  tree.collideTVNoStackAlloc(tree.m_root, btDbvtVolume::FromMM(min, max), stack, leaves);
}

// How far around its wheels a body's list of static colliders reaches: it is gathered again when
// the wheels leave that box (or a static collider changes anywhere).
constexpr float kStaticReach = 4.0f;

// Rest: below these speeds, with every wheel braked and held, for kRestSteps steps in a row.
constexpr float kRestSpeed = 0.05f;  // m/s
constexpr float kRestSpin = 0.05f;   // rad/s
constexpr int kRestSteps = int(PhysicsWorld::kRestTime / 0.02f + 0.5f);
// A wheel holds its body at rest while its brake outweighs its drive by this much.
constexpr float kHoldMargin = 1.1f;

bool brake_holds(const WheelInput& input) {
  const float brake = input.brakeTorque, motor = input.motorTorque;
  return std::isfinite(brake) && std::isfinite(motor) && brake > 0.0f && brake >= kHoldMargin * std::fabs(motor);
}

}  // namespace

float FrictionCurve::evaluate(float slip) const {
  float s = std::fabs(slip);
  if (!std::isfinite(s)) s = 1e6f;
  float value;
  float es = std::max(extremumSlip, 1e-4f);
  if (s <= es) {
    float t = s / es;
    value = extremumValue * (1.0f - (1.0f - t) * (1.0f - t));  // rises steeply, flat at the peak
  } else if (s < asymptoteSlip) {
    float t = (s - es) / std::max(asymptoteSlip - es, 1e-4f);
    value = extremumValue + (asymptoteValue - extremumValue) * smoothstep01(t);
  } else {
    value = asymptoteValue;
  }
  return std::max(0.0f, value * std::max(0.0f, stiffness));
}

WheelTerms WheelTerms::of(const WheelSettings& s) {
  WheelTerms t;
  t.radius = std::max(1e-3f, s.radius);
  t.inertia = std::max(1e-3f, 0.5f * std::max(0.0f, s.mass) * t.radius * t.radius);
  t.radius2_inertia = t.radius * t.radius / t.inertia;
  t.travel = std::max(0.0f, s.suspensionDistance);
  t.rest = (1.0f - std::clamp(s.suspensionSpring.targetPosition, 0.0f, 1.0f)) * t.travel;
  t.spring = std::max(0.0f, s.suspensionSpring.spring);
  t.damper = std::max(0.0f, s.suspensionSpring.damper);
  t.ray_length = t.travel + t.radius;
  t.forward_peak = s.forwardFriction.extremumValue * std::max(0.0f, s.forwardFriction.stiffness);
  t.sideways_peak = s.sidewaysFriction.extremumValue * std::max(0.0f, s.sidewaysFriction.stiffness);
  return t;
}

namespace {

// One tyre direction, solved implicitly: the impulse P whose end-of-step slip s gives exactly that
// impulse on the curve, P = curve(s) · load · dt, where s = s0 − k·P (s0: the slip this tyre would
// have if it pushed nothing, k: slip removed per unit impulse). Of the possible answers the one
// with the least final slip is taken (a tyre grips when it can). Returns the signed impulse.
struct TyreSolution {
  float impulse = 0.0f;
  float slip = 0.0f;
};

// Inlined into the sweeps: a call there spills the running motion of the body every time.
[[gnu::always_inline]] inline TyreSolution solve_tyre(const FrictionCurve& curve, float s0, float k, float load_dt, float stick_slip) {
  TyreSolution out;
  const float sign = s0 < 0 ? -1.0f : 1.0f;
  const float slip0 = std::fabs(s0);
  const float stiffness = std::max(0.0f, curve.stiffness);
  const float peak = std::max(0.0f, curve.extremumValue) * stiffness * load_dt;
  if (!(slip0 > 0.0f) || !(k > 0.0f) || !(load_dt > 0.0f) || !std::isfinite(slip0)) {
    out.slip = std::isfinite(s0) ? s0 : 0.0f;
    return out;
  }
  // Static grip: a tyre that slides slower than kStickSpeed sticks, when its peak grip can stop it.
  if (slip0 <= stick_slip && slip0 / k <= peak) {
    out.impulse = sign * slip0 / k;
    return out;
  }
  const float es = std::max(curve.extremumSlip, 1e-4f);
  // Rising branch, P = peak·(2u − u²) with u = s/es: a quadratic in u.
  const float a = peak * k;
  float s = -1.0f;
  if (a < 1e-9f) {
    s = slip0;
  } else {
    float b = 2.0f * a + es;
    float disc = b * b - 4.0f * a * slip0;
    if (disc >= 0.0f) {
      float u = (b - std::sqrt(disc)) / (2.0f * a);
      if (u <= 1.0f) s = std::max(0.0f, u * es);
    }
  }
  if (s < 0.0f) {
    const float as = std::max(curve.asymptoteSlip, es);
    const float flat = std::max(0.0f, curve.asymptoteValue) * stiffness * load_dt;
    float s_flat = slip0 - flat * k;
    if (s_flat >= as) {
      s = s_flat;
    } else {
      // Falling branch between the extremum and the asymptote: bisect h(s) = curve(s)·load·dt − (s0 − s)/k.
      float lo = es, hi = std::min(as, slip0);
      for (int i = 0; i < 14; ++i) {
        float mid = 0.5f * (lo + hi);
        float h = curve.evaluate(mid) * load_dt - (slip0 - mid) / k;
        (h < 0.0f ? lo : hi) = mid;
      }
      s = hi;
    }
  }
  out.slip = sign * s;
  out.impulse = sign * (slip0 - s) / k;
  return out;
}

}  // namespace

// What a wheel ray may hit that moves, from the broadphase's dynamic tree. A walk of the tree for
// each body found almost always nothing but the body itself: one sorted list answers that for
// every body. When it finds two or more, the walk is made, so they come in the tree's order (on
// a tie the first one hit counts).
// Returns the widest mover's width in x (BT_LARGE_FLOAT when the list cannot answer).
float PhysicsWorld::Impl::gather_movers() {
  movers.clear();
  float widest = 0.0f;
  for (int stage = 0; stage < btDbvtBroadphase::STAGECOUNT; ++stage) {
    for (const btDbvtProxy* proxy = broadphase.m_stageRoots[stage]; proxy; proxy = proxy->links[1]) {
      auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      const ObjectInfo* info = info_of(object);
      if (!info || info->trigger || info->kind == ObjectInfo::StaticCollider) continue;
      if (!std::isfinite(proxy->m_aabbMin.x() + proxy->m_aabbMin.y() + proxy->m_aabbMin.z() + proxy->m_aabbMax.x() +
                         proxy->m_aabbMax.y() + proxy->m_aabbMax.z())) {
        widest = BT_LARGE_FLOAT;  // broken bounds cannot be sorted: the walks take over
        continue;
      }
      const bool plane = object->getCollisionShape()->getShapeType() == STATIC_PLANE_PROXYTYPE;
      if (plane) {
        widest = BT_LARGE_FLOAT;  // bounds say nothing about a plane: every search walks the tree
      } else {
        widest = std::max(widest, proxy->m_aabbMax.x() - proxy->m_aabbMin.x());
      }
      movers.push_back({{proxy->m_aabbMin, proxy->m_aabbMax, object, plane}, info->body_slot, info->layer});
    }
  }
  movers_by_x.clear();
  for (std::uint32_t i = 0; i < movers.size(); ++i) {
    const WheelCandidate& c = movers[i].candidate;
    movers_by_x.push_back({c.min.x(), i, c.min.z(), c.max.z()});
  }
  std::sort(movers_by_x.begin(), movers_by_x.end(), [](const MoverKey& a, const MoverKey& b) {
    return a.min_x != b.min_x ? a.min_x < b.min_x : a.index < b.index;
  });
  return widest;
}

// What a body's wheel rays may hit within the box around them, into `candidates`: its kept list of
// static colliders (gathered again when the wheels leave its box) and what moves in the box.
[[gnu::always_inline]] inline void PhysicsWorld::Impl::gather_candidates(BodySlot& b, const btVector3& box_min, const btVector3& box_max, float widest,
                                           bool movers_hold) {
  // Static colliders (streets, kerbs, buildings) from the body's kept list, gathered from both
  // broadphase trees with some reach; what moves from the broadphase's dynamic tree each step,
  // where every body, body trigger and character stays (they refresh their bounds every step,
  // which keeps them there). Walking the fixed tree, full of long street boxes, was the
  // costliest part of a traffic car's step.
  const LayerMask layers = owner.matrix_.row(b.layer);
  const bool inside = !static_changed(b.statics_serial, b.statics_min, b.statics_max, layers) &&
                      box_min.x() >= b.statics_min.x() &&
                      box_min.y() >= b.statics_min.y() && box_min.z() >= b.statics_min.z() &&
                      box_max.x() <= b.statics_max.x() && box_max.y() <= b.statics_max.y() &&
                      box_max.z() <= b.statics_max.z();
  if (!inside) {
    const btVector3 reach(kStaticReach, kStaticReach, kStaticReach);
    b.statics_min = box_min - reach;
    b.statics_max = box_max + reach;
    b.statics.clear();
    CandidateCollector gather(b.statics, int(b.self), layers, true);
    for (btDbvt& tree : broadphase.m_sets) walk(tree, b.statics_min, b.statics_max, broadphase_stack, gather);
  }
  b.statics_serial = change_serial;
  for (const WheelCandidate& kept : b.statics) {
    assert(kept.object->getBroadphaseHandle()->m_aabbMin == kept.min &&
           kept.object->getBroadphaseHandle()->m_aabbMax == kept.max && "a kept static collider moved unrecorded");
    if (TestAabbAgainstAabb2(kept.min, kept.max, box_min, box_max)) candidates.push_back(kept);
  }
  std::size_t found = 0;
  const WheelCandidate* only = nullptr;
  if (movers_hold) {
    // Movers that reach the box start no further left than its left side less the widest.
    const float from = box_min.x() - widest - 1.0f;
    auto at = std::lower_bound(movers_by_x.begin(), movers_by_x.end(), from,
                               [](const MoverKey& m, float x) { return m.min_x < x; });
    for (; at != movers_by_x.end() && at->min_x <= box_max.x() && found < 2; ++at) {
      if (at->min_z > box_max.z() || at->max_z < box_min.z()) continue;  // misses the box in z
      const Mover& mover = movers[at->index];
      if (mover.body_slot == int(b.self) || !(layers & layer_bit(mover.layer))) continue;
      if (!TestAabbAgainstAabb2(mover.candidate.min, mover.candidate.max, box_min, box_max)) continue;
      assert(mover.candidate.object->getBroadphaseHandle()->m_aabbMin == mover.candidate.min &&
             mover.candidate.object->getBroadphaseHandle()->m_aabbMax == mover.candidate.max);
      only = &mover.candidate;
      ++found;
    }
  }
  if (movers_hold && found < 2) {
    if (only) candidates.push_back(*only);
  } else {
    CandidateCollector moving(candidates, int(b.self), layers, false);
    moving.exact_min = &box_min;
    moving.exact_max = &box_max;
    walk(broadphase.m_sets[0], box_min, box_max, broadphase_stack, moving);
  }
}

namespace {

// Casts one wheel ray against the body's wheel candidates, or through the broadphase when they are
// many, skipping the body itself and the layers it does not collide with.
[[gnu::always_inline]] inline void cast_wheel(const std::vector<WheelCandidate>& candidates, btBroadphaseInterface& broadphase, int body_slot,
                LayerMask layers, const btVector3& from, const btVector3& to, WheelRay& hit) {
  if (candidates.size() <= 64) {
    for (const WheelCandidate& candidate : candidates) {
      if (candidate.plane) {
        // The ground plane of most worlds, tested here rather than through the general call.
        btVector3 normal;
        btScalar fraction;
        const auto* shape = candidate.object->getCollisionShape();
        if (shape->getShapeType() == STATIC_PLANE_PROXYTYPE) {
          if (segment_plane(from, to, *static_cast<const btStaticPlaneShape*>(shape), candidate.object->getWorldTransform(),
                            normal, fraction) &&
              fraction < hit.m_closestHitFraction)
            hit.take(*candidate.object, 0, normal, fraction);
          continue;
        }
      } else {
        btScalar lambda = hit.m_closestHitFraction;
        btVector3 aabb_normal;
        if (!btRayAabb(from, to, candidate.min, candidate.max, lambda, aabb_normal)) continue;
      }
      ray_test_object(from, to, *candidate.object, hit, /*inside_hits=*/true);
    }
  } else {
    // Crowded: let the world's broadphase walk the ray itself.
    struct Filtered : WheelRay {
      int body_slot;
      LayerMask layers;
      bool needsCollision(btBroadphaseProxy* proxy) const override {
        const ObjectInfo* info = info_of(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return info && !info->trigger && info->body_slot != body_slot && (layers & layer_bit(info->layer));
      }
    } filtered;
    filtered.body_slot = body_slot;
    filtered.layers = layers;
    ray_test_world(broadphase, from, to, filtered, /*inside_hits=*/true);
    hit.object = filtered.object;
    hit.child = filtered.child;
    hit.normal = filtered.normal;
    hit.m_closestHitFraction = filtered.m_closestHitFraction;
  }
}

}  // namespace

namespace {

constexpr std::size_t kMaxWheels = 16;  // wheels solved per body

struct Contact {
  bool grounded = false;
  btVector3 rel, normal, forward, sideways, ground_velocity;
  const btRigidBody* ground = nullptr;  // set when dynamic
  btVector3 point;
  float load_dt = 0.0f, normal_impulse = 0.0f;
  float radius = 0.0f, inertia = 1.0f, denominator = 1.0f;
  float mass_forward = 0.0f, mass_sideways = 0.0f;
  float forward_impulse = 0.0f, sideways_impulse = 0.0f;
  float forward_slip = 0.0f, sideways_slip = 0.0f;
  bool locked = false;  // held by its brake: it does not turn while the brake holds
  float hold = 0.0f;    // angular impulse the brake can still hold against, N·m·s
  bool on_static = false;  // the ground is a static collider
};

struct Ray {
  btVector3 from, to, up;
  glm::quat rotation;
  float length;
};

// Running copy of a body's motion within the wheel step, with this step's gravity already in: the
// tyres then hold against gravity within the step instead of a step late. Each stage works on a
// local copy, so the motion stays in registers through the sweeps.
struct Motion {
  btVector3 v, omega_body;
  const btMatrix3x3* inv_inertia;
  float inv_mass;
  void apply(const btVector3& impulse, const btVector3& rel) {
    v += impulse * inv_mass;
    omega_body += *inv_inertia * rel.cross(impulse);
  }
  btVector3 velocity_at(const btVector3& rel) const { return v + omega_body.cross(rel); }
};

// One body's wheels within a step, handed from stage to stage. The stages are inlined into the
// body's step: as calls they would keep the running motion and the contacts in memory.
struct BodyStep {
  // The rays and contacts are left to the stages to fill: only `count` of them are used.
  BodyStep(BodySlot& slot, btRigidBody& rigid, float step_dt, bool pushes_body, std::size_t wheel_count)
      : b(slot), body(rigid), dt(step_dt), pushes(pushes_body), count(wheel_count) {
    for (std::size_t i = 0; i < count; ++i) new (&contacts[i]) Contact;  // its own defaults, nothing zeroed first
  }
  BodySlot& b;
  btRigidBody& body;
  float dt;
  bool pushes;
  std::size_t count;
  btVector3 gravity_step, com;
  float gravity = 0.0f;
  Motion motion{};
  Ray rays[kMaxWheels];
  WheelSlot* wheels[kMaxWheels];  // the body's wheels, in the order of b.wheels
  // Room for kMaxWheels; only the first `count` are made, at the start of the step.
  union {
    Contact contacts[kMaxWheels];
  };
};

// A wheel's own spin: the motor's torque, then the brake; a brake that stops the wheel this step
// holds it for the tyre solve.
void turn(WheelSlot& w, Contact& c, float dt) {
  c.radius = w.terms.radius;
  c.inertia = w.terms.inertia;
  const float motor = std::isfinite(w.input.motorTorque) ? w.input.motorTorque : 0.0f;
  w.omega += motor * dt / c.inertia;
  const float brake = std::isfinite(w.input.brakeTorque) ? std::max(0.0f, w.input.brakeTorque) : 0.0f;
  const float stop = brake * dt / c.inertia;
  if (std::fabs(w.omega) <= stop) {
    c.locked = brake > 0.0f;
    c.hold = (stop - std::fabs(w.omega)) * c.inertia;
    w.omega = 0.0f;
  } else {
    w.omega -= std::copysign(stop, w.omega);
  }
}
void lift(WheelSlot& w) {
  // A wheel that was not grounded has a clear report already (only a grounded step writes one).
  if (!w.report.isGrounded) return;
  w.report.isGrounded = false;
  w.report.compression = 0.0f;
  w.report.hit = WheelHit{};
  w.hit_pending = false;
}
// The spin the wheel reports: rpm and the integrated angle for visible wheels.
void report_spin(WheelSlot& w, float dt) {
  if (!std::isfinite(w.omega)) w.omega = 0.0f;
  w.report.rpm = w.omega * 60.0f / kTwoPi;
  float spin = std::fmod(w.report.spinAngle + glm::degrees(w.omega * dt), 360.0f);
  if (spin < 0) spin += 360.0f;
  w.report.spinAngle = spin;
}

// Casts each wheel's ray; on ground, the suspension's push and the bump stop, and the tyre's frame;
// the motor's torque and the brake into the spin.
[[gnu::always_inline]] inline void cast_and_suspend(PhysicsWorld::Impl& impl, BodyStep& step, LayerMask layers) {
  BodySlot& b = step.b;
  btRigidBody& body = step.body;
  const float dt = step.dt;
  const bool pushes = step.pushes;
  const std::size_t count = step.count;
  const Ray* rays = step.rays;
  Contact* contacts = step.contacts;
  const btVector3 com = step.com;
  const float gravity = step.gravity;
  Motion m = step.motion;
  // Pass 1: casts, suspension and bump stops, tyre frames; motor torque into the spin.
  for (std::size_t i = 0; i < count; ++i) {
    WheelSlot& w = *step.wheels[i];
    WheelReport& report = w.report;
    Contact& c = contacts[i];
    const WheelTerms& terms = w.terms;
    const float travel = terms.travel;
    turn(w, c, dt);

    WheelRay hit;
    if (w.enabled) cast_wheel(impl.candidates, impl.broadphase, int(b.self), layers, rays[i].from, rays[i].to, hit);
    if (!hit.object) {
      lift(w);
      continue;
    }

    const float distance = hit.m_closestHitFraction * rays[i].length;
    const btVector3 up = rays[i].up;
    btVector3 normal = hit.normal.safeNormalize();
    if (normal.dot(up) < 0) normal = -normal;
    c.grounded = true;
    c.normal = normal;
    c.point = rays[i].from - up * distance;
    c.rel = c.point - com;
    const float compression = travel + c.radius - distance;  // > travel: on the bump stop

    const btRigidBody* ground = btRigidBody::upcast(hit.object);
    const ObjectInfo* ground_info = info_of(hit.object);
    c.on_static = ground_info && ground_info->kind == ObjectInfo::StaticCollider;
    c.ground_velocity = btVector3(0, 0, 0);
    if (ground) c.ground_velocity = ground->getVelocityInLocalPoint(c.point - ground->getCenterOfMassPosition());
    if (ground && !ground->isStaticOrKinematicObject() && ground->getInvMass() > 0) c.ground = ground;

    // Suspension: its rate from the body's motion before this step's gravity.
    const btVector3 v_actual = body.getLinearVelocity() + body.getAngularVelocity().cross(c.rel);
    const float compression_rate = -(v_actual - c.ground_velocity).dot(up);
    const float rest = terms.rest, spring = terms.spring, damper = terms.damper;
    float force = w.sprung_mass * gravity + spring * (std::min(compression, travel) - rest) + damper * compression_rate;
    force = std::isfinite(force) ? std::max(0.0f, force) : 0.0f;
    c.normal_impulse = force * dt;
    if (pushes) {
      m.apply(normal * c.normal_impulse, c.rel);
      if (compression > travel) {
        // Bump stop: no further approach along the normal, and push out what went too far.
        float approach = (m.velocity_at(c.rel) - c.ground_velocity).dot(normal);
        float mass_n = effective_mass(body, c.rel, normal);
        float bump = std::max(0.0f, -approach * mass_n + (compression - travel) * 0.2f / dt * mass_n);
        m.apply(normal * bump, c.rel);
        c.normal_impulse += bump;
      }
    }
    c.load_dt = c.normal_impulse;

    // Tyre frame on the ground plane, steered.
    const float steer = std::isfinite(w.input.steerAngle) ? glm::radians(w.input.steerAngle) : 0.0f;
    // An unsteered wheel (every rear wheel) needs no turn of its own.
    const btVector3 wheel_forward =
        steer == 0.0f ? to_bt(rays[i].rotation * glm::vec3(0, 0, 1))
                      : to_bt(rays[i].rotation * glm::angleAxis(steer, glm::vec3(0, 1, 0)) * glm::vec3(0, 0, 1));
    btVector3 forward = wheel_forward - normal * wheel_forward.dot(normal);
    if (forward.length2() < 1e-8f) forward = normal.cross(btVector3(1, 0, 0)).cross(normal);
    c.forward = forward.normalized();
    c.sideways = normal.cross(c.forward);  // right of forward, seen from above
    c.denominator = std::max(std::fabs((v_actual - c.ground_velocity).dot(c.forward)), kLowSpeed);
    c.mass_forward = effective_mass(body, c.rel, c.forward);
    c.mass_sideways = effective_mass(body, c.rel, c.sideways);

    report.isGrounded = true;
    report.compression = std::clamp(compression, 0.0f, travel);
    WheelSlot::Ground& g = w.ground;
    g.point = c.point;
    g.normal = normal;
    g.forward = c.forward;
    g.sideways = c.sideways;
    g.impulse = c.normal_impulse;
    g.dt = dt;
    // Named now: the collider may be gone by the time the hit is read.
    auto slot = impl.collider_slot_of(hit.object, hit.child);
    g.collider = slot ? ColliderId{*slot, impl.collider_generations[*slot]} : ColliderId{};
    w.hit_pending = true;
  }
  step.motion = m;
}

[[gnu::always_inline]] inline void solve_tyres(BodyStep& step) {
  const bool pushes = step.pushes;
  const std::size_t count = step.count;
  Contact* contacts = step.contacts;
  Motion m = step.motion;
  // Pass 2: tyre impulses, two sweeps over the wheels, one each way, each wheel solving for its
  // total impulse given what the others push now. The solve runs for every wheel of every car
  // each step, and two sweeps hold a car's few wheels as the vehicle tests ask. What does not
  // change between sweeps is worked out once.
  struct Tyre {
    const FrictionCurve* forward_curve;
    const FrictionCurve* sideways_curve;
    float forward_k_turning, forward_k_locked, sideways_k;
    float stick, peak_f, peak_s;
  } tyres[kMaxWheels];
  for (std::size_t i = 0; i < count; ++i) {
    const Contact& c = contacts[i];
    if (!c.grounded || c.load_dt <= 0.0f) continue;
    const WheelSlot& w = *step.wheels[i];
    Tyre& t = tyres[i];
    t.forward_curve = &w.settings.forwardFriction;
    t.sideways_curve = &w.settings.sidewaysFriction;
    const float wheel_term = w.terms.radius2_inertia;
    if (pushes) {
      const float inverse_forward = 1.0f / std::max(c.mass_forward, 1e-6f);
      t.forward_k_turning = (inverse_forward + wheel_term) / c.denominator;
      t.forward_k_locked = (inverse_forward + 0.0f) / c.denominator;
      t.sideways_k = (1.0f / std::max(c.mass_sideways, 1e-6f)) / c.denominator;
    } else {
      t.forward_k_turning = wheel_term / c.denominator;  // only the wheel moves
      t.forward_k_locked = 0.0f / c.denominator;
      t.sideways_k = 0.0f;
    }
    t.stick = kStickSpeed / c.denominator;
    t.peak_f = std::max(1e-9f, w.terms.forward_peak * c.load_dt);
    t.peak_s = std::max(1e-9f, w.terms.sideways_peak * c.load_dt);
  }
  constexpr int kSweeps = 2;
  for (int sweep = 0; sweep < kSweeps; ++sweep) {
    for (std::size_t n = 0; n < count; ++n) {
      std::size_t i = (sweep % 2 == 0) ? n : count - 1 - n;
      Contact& c = contacts[i];
      if (!c.grounded || c.load_dt <= 0.0f) continue;
      WheelSlot& w = *step.wheels[i];
      const Tyre& t = tyres[i];
      const btVector3 slide = m.velocity_at(c.rel) - c.ground_velocity;
      const float forward_k = c.locked ? t.forward_k_locked : t.forward_k_turning;
      const float sideways_k = t.sideways_k;
      // Slip as if this tyre pushed nothing this step.
      float s_forward = ((w.omega * c.radius - slide.dot(c.forward)) + c.forward_impulse * forward_k * c.denominator) / c.denominator;
      float s_sideways = (slide.dot(c.sideways) - c.sideways_impulse * sideways_k * c.denominator) / c.denominator;
      TyreSolution f = solve_tyre(*t.forward_curve, s_forward, forward_k, c.load_dt, t.stick);
      TyreSolution l = pushes ? solve_tyre(*t.sideways_curve, s_sideways, sideways_k, c.load_dt, t.stick)
                              : TyreSolution{0.0f, s_sideways};
      float total_forward = f.impulse, total_sideways = -l.impulse;
      // Friction ellipse: both directions share one peak grip.
      const float peak_f = t.peak_f, peak_s = t.peak_s;
      float combined = (total_forward / peak_f) * (total_forward / peak_f) + (total_sideways / peak_s) * (total_sideways / peak_s);
      if (combined > 1.0f) {
        float scale = 1.0f / std::sqrt(combined);
        total_forward *= scale;
        total_sideways *= scale;
      }
      float delta_forward = total_forward - c.forward_impulse;
      float delta_sideways = total_sideways - c.sideways_impulse;
      c.forward_impulse = total_forward;
      c.sideways_impulse = total_sideways;
      if (pushes) m.apply(c.forward * delta_forward + c.sideways * delta_sideways, c.rel);
      if (!c.locked) {
        w.omega -= delta_forward * c.radius / c.inertia;
      } else if (std::fabs(total_forward) * c.radius > c.hold) {
        c.locked = false;  // the tyre overpowers the brake: the wheel turns from the next sweep on
      }
      c.forward_slip = s_forward - total_forward * forward_k;
      c.sideways_slip = s_sideways - (-total_sideways) * sideways_k;
    }
  }
  step.motion = m;
}

[[gnu::always_inline]] inline void react_and_rest(PhysicsWorld::Impl& impl, BodyStep& step) {
  BodySlot& b = step.b;
  btRigidBody& body = step.body;
  const float dt = step.dt;
  const bool pushes = step.pushes;
  const std::size_t count = step.count;
  Contact* contacts = step.contacts;
  const btVector3& v = step.motion.v;
  const btVector3& omega_body = step.motion.omega_body;
  const btVector3& gravity_step = step.gravity_step;
  // Pass 3: reactions on dynamic ground, brakes, reports.
  for (std::size_t i = 0; i < count; ++i) {
    WheelSlot& w = *step.wheels[i];
    Contact& c = contacts[i];
    if (c.grounded) {
      if (c.ground && pushes) {
        if (const ObjectInfo* info = info_of(c.ground); info && info->kind == ObjectInfo::Body) impl.wake(impl.bodies.at(info->slot));
        btVector3 total = c.normal * c.normal_impulse + c.forward * c.forward_impulse + c.sideways * c.sideways_impulse;
        const_cast<btRigidBody*>(c.ground)->applyImpulse(-total, c.point - c.ground->getCenterOfMassPosition());
      }
      w.ground.forward_slip = c.forward_slip;
      w.ground.sideways_slip = c.sideways_slip;
    }
    report_spin(w, dt);
  }
  if (pushes) {
    body.setLinearVelocity(v - gravity_step);
    body.setAngularVelocity(omega_body);
  }

  // Rest: `v` is the body's motion at the end of the step (its gravity already in).
  if (b.may_rest && pushes) {
    bool resting = v.length2() < kRestSpeed * kRestSpeed && omega_body.length2() < kRestSpin * kRestSpin;
    bool any = false;
    for (std::size_t i = 0; i < count && resting; ++i) {
      const WheelSlot& w = *step.wheels[i];
      if (!w.enabled) continue;
      any = true;
      const Contact& c = contacts[i];
      resting = c.grounded && c.on_static && c.locked && brake_holds(w.input);
    }
    b.rest_steps = resting && any && count == b.wheels.size() ? b.rest_steps + 1 : 0;
    if (b.rest_steps >= kRestSteps) {
      body.setLinearVelocity(btVector3(0, 0, 0));
      body.setAngularVelocity(btVector3(0, 0, 0));
      body.forceActivationState(ISLAND_SLEEPING);
      b.asleep = true;
    }
  }
}

}  // namespace

// One body's wheels: their rays and what they may hit, then the stages.
[[gnu::always_inline]] inline void PhysicsWorld::Impl::update_body_wheels(BodySlot& b, std::size_t count, float dt, float widest, bool movers_hold) {
  btRigidBody& body = *b.rigid;
  const Pose origin = origin_pose(b);
  const bool pushes = !b.kinematic && body.getInvMass() > 0;
  BodyStep step(b, body, dt, pushes, count);
  Ray* rays = step.rays;

  // One broadphase query for all the body's wheels: the box around their rays.
  btVector3 box_min(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), box_max = -box_min;
  for (std::size_t i = 0; i < count; ++i) {
    WheelSlot& w = wheels.at(b.wheels[i]);
    step.wheels[i] = &w;
    glm::quat rotation = origin.rotation * w.mount.rotation;
    glm::vec3 from = origin.position + origin.rotation * w.mount.position + rotation * w.settings.center;
    glm::vec3 up = rotation * glm::vec3(0, 1, 0);
    const float length = w.terms.ray_length;
    rays[i] = {to_bt(from), to_bt(from - up * length), to_bt(up), rotation, length};
    if (!w.enabled) continue;
    box_min.setMin(rays[i].from);
    box_min.setMin(rays[i].to);
    box_max.setMax(rays[i].from);
    box_max.setMax(rays[i].to);
  }
  candidates.clear();
  if (box_min.x() <= box_max.x()) gather_candidates(b, box_min, box_max, widest, movers_hold);

  step.gravity_step = pushes ? body.getGravity() * dt : btVector3(0, 0, 0);
  step.motion = {body.getLinearVelocity() + step.gravity_step, body.getAngularVelocity(), &body.getInvInertiaTensorWorld(),
                 body.getInvMass()};
  step.com = body.getCenterOfMassPosition();
  step.gravity = body.getGravity().length();
  cast_and_suspend(*this, step, owner.matrix_.row(b.layer));
  solve_tyres(step);
  react_and_rest(*this, step);
}

void PhysicsWorld::Impl::update_wheels(float dt) {
  // A sleeping body stays asleep while nothing about it changed: Bullet did not wake it (a touch,
  // or a moving body's bounds reaching it), every wheel still holds it, and no static collider its
  // wheels could meet changed near them.
  auto stays_asleep = [&](BodySlot& b) {
    if (b.kinematic || !b.may_rest || b.rigid->getActivationState() != ISLAND_SLEEPING) return false;
    if (static_changed(b.statics_serial, b.statics_min, b.statics_max, owner.matrix_.row(b.layer))) return false;
    b.statics_serial = change_serial;  // what changed since was nothing its wheels meet
    bool any = false;
    for (std::uint32_t w : b.wheels) {
      const WheelSlot& wheel = wheels.at(w);
      if (!wheel.enabled) continue;
      any = true;
      if (!brake_holds(wheel.input)) return false;
    }
    return any;
  };
  const float widest = gather_movers();  // the widest mover in x, to know where a body's search starts
  // A sleeping body whose entry went over to the broadphase's fixed tree comes back to the dynamic
  // one when its bounds are refreshed below: the list then misses it and the walks take over.
  bool movers_hold = widest < BT_LARGE_FLOAT;

  // Bodies with wheels, in slot order.
  bodies.for_each([&](SlotKey, BodySlot& b) {
    if (b.wheels.empty()) return;
    if (b.asleep) {
      if (stays_asleep(b)) {
        // Its bounds are refreshed though unchanged: the broadphase moves an object whose bounds
        // go unrefreshed into its tree of fixed objects, where casts look only for static colliders.
        if (b.in_world) {
          const auto* proxy = static_cast<const btDbvtProxy*>(b.rigid->getBroadphaseHandle());
          if (proxy && proxy->stage == btDbvtBroadphase::STAGECOUNT) movers_hold = false;
          world->updateSingleAabb(b.rigid.get());
        }
        return;
      }
      wake(b);
    }
    if (b.sprung_dirty) update_sprung_masses(b);
    const std::size_t count = std::min(b.wheels.size(), kMaxWheels);
    // A kinematic body whose wheels are all switched off (a traffic car far from every camera
    // drives so): its wheels only turn with their own torques, nothing is cast and the body is
    // left alone.
    if (b.kinematic && std::none_of(b.wheels.begin(), b.wheels.begin() + std::ptrdiff_t(count),
                                    [&](std::uint32_t w) { return wheels.at(w).enabled; })) {
      for (std::size_t i = 0; i < count; ++i) {
        WheelSlot& w = wheels.at(b.wheels[i]);
        Contact c;
        turn(w, c, dt);
        lift(w);
        report_spin(w, dt);
      }
      return;
    }
    update_body_wheels(b, count, dt, widest, movers_hold);
  });
}

}  // namespace rr::physics
