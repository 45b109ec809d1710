// The physics system: world sync, stepping, write-back and event delivery (physics_system.h), the
// Physics queries, and the registration of components, mesh assets and scene settings.

#include "platform/physics/physics_system.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/component_type.h"
#include "platform/core/log.h"
#include "platform/scene/scene_extensions.h"

namespace rr {

namespace {

// Scale is left out, as a pose has none; the colliders bake it into their shape and centre
// instead.
physics::Pose pose_of(const Transform& t) { return {t.position(), t.rotation()}; }

// `child` seen from `parent`.
physics::Pose relative(const physics::Pose& parent, const physics::Pose& child) {
  // Undoes the parent's rotation on the offset. With the parent at (10, 0, 0) turned 90 degrees
  // about y and the child at (10, 0, 1), the offset (0, 0, 1) becomes (-1, 0, 0) in the parent's
  // frame.
  glm::quat inverse = glm::inverse(parent.rotation);
  return {inverse * (child.position - parent.position), inverse * child.rotation};
}

bool same_pose(const physics::Pose& a, const physics::Pose& b) {
  // Exact on purpose: this is only the cheap first test. A rotation and its negated quaternion
  // count as different here, and sync_collider sorts that out with a tolerance for colliders on a
  // body.
  return a.position == b.position && a.rotation == b.rotation;
}

bool same_shape(const physics::ShapeDesc& a, const physics::ShapeDesc& b) {
  // The vertex and index lists would make this slow for meshes, so sync_collider uses it only for
  // the other shapes.
  return a.kind == b.kind && a.half_extents == b.half_extents && a.radius == b.radius && a.height == b.height &&
         a.axis == b.axis && a.vertices == b.vertices && a.indices == b.indices;
}

// The nearest body in the world on the object or above it.
RigidBody* body_above(SceneObject& object, physics::PhysicsWorld& world) {
  for (SceneObject* at = &object; at; at = at->parent()) {
    for (const auto& component : at->components()) {
      if (component->type().type != typeid(RigidBody)) continue;  // RigidBody is final: no cast needed
      auto* body = static_cast<RigidBody*>(component.get());
      if (body->is_active_and_enabled() && world.alive(body->body_id())) return body;
    }
  }
  return nullptr;
}

// Removes the item and keeps the order of the rest. An item that is not in the list changes
// nothing.
template <typename T>
void erase(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

PhysicsSystem& PhysicsSystem::of(Engine& engine) {
  // At most one system is made per engine: later calls return the one already there.
  if (PhysicsSystem* existing = engine.system<PhysicsSystem>()) return *existing;
  return engine.add_system(std::make_unique<PhysicsSystem>());
}

PhysicsSystem::~PhysicsSystem() {
  // Components that outlive the system (systems removed first) must not call into it.
  for (const std::vector<RigidBody*>* list : {&bodies_, &parked_bodies_})
    for (RigidBody* b : *list) b->system_ = nullptr;
  for (const std::vector<Collider*>* list : {&colliders_, &parked_colliders_})
    for (Collider* c : *list) c->system_ = nullptr;
  for (const std::vector<WheelCollider*>* list : {&wheels_, &parked_wheels_})
    for (WheelCollider* w : *list) w->system_ = nullptr;
  for (CharacterController* c : characters_) c->system_ = nullptr;
}

template <typename T>
void PhysicsSystem::track(std::vector<T*>& live, T& item) {
  dirty_ = true;
  if (item.sync_slot_.order != 0) return;  // held already
  item.sync_slot_ = {++created_, false};
  live.push_back(&item);
}

template <typename T>
void PhysicsSystem::untrack(std::vector<T*>& live, std::vector<T*>& parked, T& item) {
  dirty_ = true;
  erase(item.sync_slot_.parked ? parked : live, &item);
  item.sync_slot_ = {};
}

template <typename T>
void PhysicsSystem::unpark(std::vector<T*>& live, std::vector<T*>& parked, T& item) {
  dirty_ = true;
  if (!item.sync_slot_.parked) return;
  item.sync_slot_.parked = false;
  erase(parked, &item);
  auto at = std::lower_bound(live.begin(), live.end(), item.sync_slot_.order,
                             [](const T* x, std::uint64_t order) { return x->sync_slot_.order < order; });
  live.insert(at, &item);
}

void PhysicsSystem::switched_on(RigidBody& body) { unpark(bodies_, parked_bodies_, body); }
void PhysicsSystem::switched_on(Collider& collider) { unpark(colliders_, parked_colliders_, collider); }
void PhysicsSystem::switched_on(WheelCollider& wheel) { unpark(wheels_, parked_wheels_, wheel); }

void PhysicsSystem::add(RigidBody& body) {
  ++body_epoch_;
  track(bodies_, body);
}
void PhysicsSystem::add(Collider& collider) { track(colliders_, collider); }
void PhysicsSystem::add(WheelCollider& wheel) { track(wheels_, wheel); }
void PhysicsSystem::add(CharacterController& character) {
  dirty_ = true;
  if (std::find(characters_.begin(), characters_.end(), &character) == characters_.end()) characters_.push_back(&character);
}

void PhysicsSystem::remove(RigidBody& body) {
  ++body_epoch_;
  untrack(bodies_, parked_bodies_, body);
  world_.destroy_body(body.body_);  // its colliders stay as static ones until their own sync
  body.body_ = {};
  remove_body(body.drawn_slot_);
  body.drawn_slot_ = kNone;
}
void PhysicsSystem::remove(Collider& collider) {
  untrack(colliders_, parked_colliders_, collider);
  world_.destroy_collider(collider.collider_);
  collider.collider_ = {};
}
void PhysicsSystem::remove(WheelCollider& wheel) {
  untrack(wheels_, parked_wheels_, wheel);
  world_.destroy_wheel(wheel.wheel_);
  wheel.wheel_ = {};
}
void PhysicsSystem::remove(CharacterController& character) {
  dirty_ = true;
  erase(characters_, &character);
  world_.destroy_character(character.character_);
  character.character_ = {};
}

Component* PhysicsSystem::component_of(physics::ColliderId collider) const {
  // Relies on `user` being set to the component itself when the collider is created. Collider
  // derives from Component alone, so the address is the same under both types; a second base class
  // placed first would break this.
  return static_cast<Component*>(world_.user(collider));
}

RigidBody* PhysicsSystem::body_component(physics::BodyId body) const {
  // The matching pointer is set in sync_body, where `desc.user` is the RigidBody.
  return static_cast<RigidBody*>(world_.user(body));
}

// ---- Sync -----------------------------------------------------------------------------------------

namespace {

// Asks for the cache lines of an object's layer and transform (its version, and the flag that says
// whether the version is stale, at the far end).
void prefetch_object(const SceneObject& object) {
  __builtin_prefetch(&object.layer);
  const auto* transform = reinterpret_cast<const char*>(&object.transform());
  __builtin_prefetch(transform);
  __builtin_prefetch(transform + sizeof(Transform) - 1);
}

// Runs `sync` on every component of `list` in order, fetching ahead what its quick "nothing changed"
// test reads: the walk over thousands of components scattered over the heap waits on memory far
// more than it computes. `fetch` asks for a component's own lines; a few components later, once
// those have arrived, its object's lines are asked for too. A component for which `sync` answers
// true (switched off and out of the world, and marked parked) moves to `parked`; the others keep
// their order.
template <typename T, typename Fetch, typename Sync>
void sync_all(std::vector<T*>& list, std::vector<T*>& parked, Fetch&& fetch, Sync&& sync) {
  constexpr std::size_t kOwnAhead = 8, kObjectAhead = 4;
  const std::size_t count = list.size();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kOwnAhead < count) fetch(*list[i + kOwnAhead]);
    if (i + kObjectAhead < count) prefetch_object(list[i + kObjectAhead]->object());
    T* item = list[i];
    if (sync(*item)) {
      parked.push_back(item);
    } else {
      list[kept++] = item;  // never ahead of i: what is still to come stays in place
    }
  }
  list.resize(kept);
}

}  // namespace

void PhysicsSystem::sync() {
  dirty_ = false;
  // Only the cache is touched ahead: every component is still synced, in creation order.
  sync_all(bodies_, parked_bodies_, [](const RigidBody& b) {
    __builtin_prefetch(&b);
    __builtin_prefetch(&b.applied_);
  }, [this](RigidBody& b) {
    sync_body(b);
    return b.sync_slot_.parked = !world_.alive(b.body_) && !b.is_active_and_enabled();
  });
  sync_all(colliders_, parked_colliders_, [](const Collider& c) {
    __builtin_prefetch(&c);
    __builtin_prefetch(&c.center);
    __builtin_prefetch(&c.applied_layer_);
    __builtin_prefetch(&c.placed_);
  }, [this](Collider& c) {
    sync_collider(c);
    return c.sync_slot_.parked =
               !c.is_active_and_enabled() && (!world_.alive(c.collider_) || (c.built_once_ && !c.applied_enabled_));
  });
  sync_all(wheels_, parked_wheels_, [](const WheelCollider& w) {
    __builtin_prefetch(&w);
    __builtin_prefetch(&w.placed_);
  }, [this](WheelCollider& w) {
    sync_wheel(w);
    return w.sync_slot_.parked = !world_.alive(w.wheel_) && !w.is_active_and_enabled();
  });
  for (CharacterController* character : characters_) sync_character(*character);
}

void PhysicsSystem::sync_body(RigidBody& b) {
  const bool want = b.is_active_and_enabled();
  if (!want) {
    if (world_.alive(b.body_)) {
      world_.destroy_body(b.body_);
      b.body_ = {};
      ++body_epoch_;
      remove_body(b.drawn_slot_);
      b.drawn_slot_ = kNone;
    }
    return;
  }
  const int layer = std::clamp(b.object().layer, 0, physics::kLayerCount - 1);
  RigidBody::Applied now{b.mass,        b.drag,        b.angularDrag, b.useGravity, b.isKinematic,
                         b.centerOfMass, b.constraints, layer,         b.mayRest};
  auto constraint = [](RigidbodyConstraints c) {
    return c == RigidbodyConstraints::FreezeRotationZ ? physics::RotationConstraint::FreezeRoll
                                                       : physics::RotationConstraint::None;
  };
  if (!world_.alive(b.body_)) {
    if (!(b.mass > 0.0f) || !std::isfinite(b.mass)) {
      log::warning("physics: {} has mass {}; using 1", b.object().path(), b.mass);
      b.mass = 1.0f;
      now.mass = 1.0f;
    }
    physics::BodyDesc desc;
    desc.pose = pose_of(b.transform());
    desc.mass = b.mass;
    desc.kinematic = b.isKinematic;
    desc.use_gravity = b.useGravity;
    desc.center_of_mass = b.centerOfMass;
    desc.layer = layer;
    desc.drag = b.drag;
    desc.angular_drag = b.angularDrag;
    desc.constraint = constraint(b.constraints);
    desc.user = &b;
    desc.name = b.object().path();
    b.body_ = world_.create_body(desc);
    world_.set_may_rest(b.body_, b.mayRest);
    ++body_epoch_;
    b.applied_ = now;
    b.synced_version_ = b.transform().version();
    remove_body(b.drawn_slot_);
    b.drawn_slot_ = add_body(b.object(), desc.pose.position, desc.pose.rotation);
    return;
  }
  RigidBody::Applied& was = b.applied_;
  if (now.mass != was.mass) world_.set_mass(b.body_, now.mass);  // it drops (and says) a broken one
  if (now.drag != was.drag) world_.set_drag(b.body_, now.drag);
  if (now.angularDrag != was.angularDrag) world_.set_angular_drag(b.body_, now.angularDrag);
  if (now.useGravity != was.useGravity) world_.set_use_gravity(b.body_, now.useGravity);
  if (now.isKinematic != was.isKinematic) world_.set_kinematic(b.body_, now.isKinematic);
  if (now.centerOfMass != was.centerOfMass) world_.set_center_of_mass(b.body_, now.centerOfMass);
  if (now.constraints != was.constraints) world_.set_constraint(b.body_, constraint(now.constraints));
  if (now.layer != was.layer) world_.set_layer(b.body_, now.layer);
  if (now.mayRest != was.mayRest) world_.set_may_rest(b.body_, now.mayRest);
  was = now;

  if (b.transform().version() != b.synced_version_) {
    // Game code moved the object: a kinematic body travels there during the step (pushing what is in
    // the way), a dynamic one is teleported.
    physics::Pose target = pose_of(b.transform());
    if (b.isKinematic) {
      world_.move_position(b.body_, target.position);
      world_.move_rotation(b.body_, target.rotation);
    } else {
      world_.set_pose(b.body_, target);
      placed(b.drawn_slot_, target.position, target.rotation);  // a jump is not drawn as motion
    }
    b.synced_version_ = b.transform().version();
  }
}

physics::Placement PhysicsSystem::placement(const SceneObject& object, const SceneObject* body_object) const {
  const std::uint64_t above = body_object ? body_object->transform().version() : 0;
  return {object.transform().version() - above, body_epoch_};
}

void PhysicsSystem::sync_collider(Collider& c) {
  const bool want = c.is_active_and_enabled();
  // Switched off and not in the world (another level's pick-up points, a barrier that has not
  // stood yet): nothing to build or switch off. It is built in full once it is wanted.
  if (!want && !world_.alive(c.collider_)) return;
  // Switched off and off in the world already (a far traffic car's hull): nothing to follow until
  // it is wanted again, when it is synced in full.
  if (!want && c.built_once_ && !c.applied_enabled_) return;
  const int layer = std::clamp(c.object().layer, 0, physics::kLayerCount - 1);
  // Most colliders stand still (streets, buildings) or ride their body unmoved (car bodies): when
  // nothing the collider is built from changed since its last full sync, there is nothing to do.
  // Its body can only have changed with the body epoch; its place only with its transform chain
  // (up to its body, which carries it); its size with its fields or its scale.
  // A static collider's stamp covers its whole chain, so its scale (part of every transform's
  // version) is unchanged with it; one on a body is carried by the body, whose own parents may
  // scale it. The resolved body pointer stands as long as the body epoch does.
  if (c.built_once_ && want == c.applied_enabled_ && c.isTrigger == c.applied_trigger_ && layer == c.applied_layer_ &&
      c.center == c.applied_center_ && c.placed_.epoch == body_epoch_ && c.shape_fields() == c.applied_shape_fields_ &&
      c.mesh_source() == c.built_mesh_ && world_.alive(c.collider_)) {
    RigidBody* held = c.held_;
    if (c.placed_ == placement(c.object(), held ? &held->object() : nullptr) &&
        (!held || glm::abs(c.transform().lossy_scale()) == c.built_scale_)) {
      return;
    }
  }
  RigidBody* body = body_above(c.object(), world_);
  const Vec3 scale = glm::abs(c.transform().lossy_scale());
  const void* mesh_source = nullptr;
  auto* mesh_collider = dynamic_cast<MeshCollider*>(&c);
  if (mesh_collider) mesh_source = mesh_collider->mesh.get();
  // A mesh is only rebuilt when its asset or scale changes, not copied every step.
  physics::ShapeDesc shape;
  bool shape_changed;
  if (mesh_collider) {
    shape_changed = mesh_source != c.built_mesh_ || scale != c.built_scale_;
    if (shape_changed || !c.built_once_) shape = c.shape(scale);
  } else {
    shape = c.shape(scale);
    shape_changed = !same_shape(shape, c.built_);
  }
  physics::Pose own = pose_of(c.transform());
  own.position += own.rotation * (c.center * scale);
  physics::Pose pose = body ? relative(pose_of(body->transform()), own) : own;
  c.placed_ = placement(c.object(), body ? &body->object() : nullptr);
  c.applied_enabled_ = want;
  c.applied_center_ = c.center;

  bool rebuild = !c.built_once_ || !world_.alive(c.collider_) || body != c.body_.get() ||
                 (body && world_.body_of(c.collider_) != body->body_id()) || (!body && world_.body_of(c.collider_).valid()) ||
                 shape_changed;
  if (rebuild) {
    if (mesh_collider && !shape_changed && c.built_once_) shape = c.shape(scale);  // moved to another body
    world_.destroy_collider(c.collider_);
    physics::ColliderDesc desc;
    desc.shape = shape;
    desc.body = body ? body->body_id() : physics::BodyId{};
    desc.pose = pose;
    desc.trigger = c.isTrigger;
    desc.enabled = want;
    desc.layer = layer;
    desc.user = &c;
    c.collider_ = world_.create_collider(desc);
    c.body_ = body;
    c.held_ = body;
    c.applied_shape_fields_ = c.shape_fields();
    if (!mesh_collider) c.built_ = std::move(shape);
    c.built_mesh_ = mesh_source;
    c.built_scale_ = scale;
    c.applied_pose_ = pose;
    c.applied_trigger_ = c.isTrigger;
    c.applied_layer_ = layer;
    c.built_once_ = true;
    if (mesh_collider && !mesh_collider->mesh && want) {
      log::warning("physics: MeshCollider on {} has no mesh; it collides with nothing", c.object().path());
    }
    return;
  }
  c.held_ = body;
  c.applied_shape_fields_ = c.shape_fields();
  if (!mesh_collider) c.built_scale_ = scale;  // the same shape (not rebuilt) at this scale
  world_.set_enabled(c.collider_, want);
  if (c.applied_trigger_ != c.isTrigger) {
    world_.set_trigger(c.collider_, c.isTrigger);
    c.applied_trigger_ = c.isTrigger;
  }
  if (c.applied_layer_ != layer) {
    world_.set_collider_layer(c.collider_, layer);
    c.applied_layer_ = layer;
  }
  if (!same_pose(c.applied_pose_, pose)) {
    // On a body the pose only changes when the collider's object moves within the vehicle; the
    // last bits of float noise from the body's own motion are not worth a rebuild.
    bool moved = !body || glm::length(c.applied_pose_.position - pose.position) > 1e-4f ||
                 std::fabs(std::fabs(glm::dot(c.applied_pose_.rotation, pose.rotation)) - 1.0f) > 1e-6f;
    if (moved) {
      world_.set_collider_pose(c.collider_, pose);
      c.applied_pose_ = pose;
    }
  }
}

void PhysicsSystem::sync_wheel(WheelCollider& w) {
  const bool want = w.is_active_and_enabled();
  // Switched off and not in the world (the wheels of a far traffic car): built once it is wanted.
  if (!want && !world_.alive(w.wheel_)) return;
  // The wheel's body and mount change only with the body epoch or the wheel's transform chain up
  // to its body; otherwise only the settings and the inputs are passed on.
  RigidBody* body = w.placed_.epoch == body_epoch_ ? w.held_ : w.body_.get();
  // No body above it at the last look, and neither the bodies nor its chain changed since (a
  // wheel of a bus that is not in play): still none.
  if (!body && w.placed_.epoch == body_epoch_ && w.placed_ == placement(w.object(), nullptr)) return;
  const bool same_place = body && w.placed_ == placement(w.object(), &body->object()) && world_.alive(w.wheel_);
  if (!same_place) {
    body = body_above(w.object(), world_);
    if (!body || body != w.body_.get() || !world_.alive(w.wheel_)) {
      world_.destroy_wheel(w.wheel_);
      w.wheel_ = {};
      w.body_ = body;
      w.held_ = nullptr;
      if (!body) {
        w.placed_ = placement(w.object(), nullptr);
        return;
      }
    }
  }
  const physics::WheelSettings& s = w.settings_;
  if (!same_place) {
    physics::Pose mount = relative(pose_of(body->transform()), pose_of(w.transform()));
    if (!world_.alive(w.wheel_)) {
      w.wheel_ = world_.create_wheel(body->body_id(), mount, s);
      w.settings_changed_ = false;
    } else {
      // The mount moves only when the wheel object moves within the vehicle.
      const physics::Pose& was = world_.wheel_mount(w.wheel_);
      if (glm::length(was.position - mount.position) > 1e-4f ||
          std::fabs(std::fabs(glm::dot(was.rotation, mount.rotation)) - 1.0f) > 1e-6f) {
        world_.set_mount(w.wheel_, mount);
      }
    }
    w.placed_ = placement(w.object(), &body->object());
    w.held_ = body;
  }
  world_.update_wheel(w.wheel_, w.settings_changed_ ? &s : nullptr, want, {w.motorTorque, w.brakeTorque, w.steerAngle});
  w.settings_changed_ = false;
}

void PhysicsSystem::sync_character(CharacterController& c) {
  const bool want = c.is_active_and_enabled();
  if (!want) {
    if (world_.alive(c.character_)) {
      world_.destroy_character(c.character_);
      c.character_ = {};
    }
    return;
  }
  physics::CharacterSettings s;
  s.height = c.height;
  s.radius = c.radius;
  s.center = c.center;
  s.step_offset = c.stepOffset;
  s.slope_limit = c.slopeLimit;
  s.skin_width = c.skinWidth;
  s.layer = std::clamp(c.object().layer, 0, physics::kLayerCount - 1);
  if (!world_.alive(c.character_)) {
    c.character_ = world_.create_character(s, c.transform().position(), &c);
    c.synced_version_ = c.transform().version();
    return;
  }
  world_.settings(c.character_) = s;
  if (c.transform().version() != c.synced_version_) {
    world_.set_position(c.character_, c.transform().position());
    c.synced_version_ = c.transform().version();
  }
}

// ---- Step -----------------------------------------------------------------------------------------

void PhysicsSystem::write_back() {
  // Kinematic bodies too: one moved by move_position takes its object along.
  for (RigidBody* b : bodies_) {
    if (!world_.alive(b->body_)) continue;
    if (world_.resting(b->body_)) {  // asleep: where it was written last
      still(b->drawn_slot_);
      continue;
    }
    physics::Pose pose = world_.pose(b->body_);
    const Transform& t = b->transform();
    if (b->isKinematic && t.position() == pose.position && t.rotation() == pose.rotation) {
      still(b->drawn_slot_);
      continue;
    }
    b->transform().set_position_and_rotation(pose.position, pose.rotation);
    b->synced_version_ = b->transform().version();
    stepped(b->drawn_slot_, pose.position, pose.rotation);
  }
}

void PhysicsSystem::on_physics_step(Engine& engine, float dt) {
  // Not tied to the dirty mark: fields and transforms can change without setting it, so a step
  // looks at everything.
  sync();
  world_.step(dt);
  // Before the events, so handlers find the transforms already at the result of this step.
  write_back();
  // Contact-begin events first, then trigger entries; each in the world's stable order.
  // The callback captures one pointer, so std::function keeps it inline: no allocation per step.
  struct Delivery {
    PhysicsSystem* system;
    Engine* engine;
    physics::EventKind kind;
  };
  for (physics::EventKind kind : {physics::EventKind::ContactBegin, physics::EventKind::TriggerEnter}) {
    // The callback refers to this local, so it must not be kept after deliver_events returns.
    Delivery delivery{this, &engine, kind};
    world_.deliver_events([&delivery](const physics::ContactEvent& e) {
      // The events are walked once per kind and those of the other kind are skipped; this is what
      // puts contacts before triggers.
      if (e.kind == delivery.kind) delivery.system->deliver(*delivery.engine, e);
    });
  }
}

void PhysicsSystem::deliver(Engine& engine, const physics::ContactEvent& e) {
  // A collider switched off, or destroyed (queued) by an earlier event of this step, gets nothing.
  Component* a = component_of(e.a);
  Component* b = component_of(e.b);
  if (!a || !b || !a->is_active_and_enabled() || !b->is_active_and_enabled()) return;
  if (a->destroy_pending() || b->destroy_pending()) return;
  Ref<Component> collider_a(a), collider_b(b);
  auto body_object = [&](physics::ColliderId id) -> SceneObject* {
    RigidBody* body = body_component(world_.body_of(id));
    return body ? &body->object() : nullptr;
  };
  struct Side {
    Ref<Component> own, other;
    ObjectRef object, body_object, other_object, other_body_object;
    float sign;
  };
  SceneObject* a_body = body_object(e.a);
  SceneObject* b_body = body_object(e.b);
  Side sides[2] = {
      {collider_a, collider_b, ObjectRef(&a->object()), ObjectRef(a_body), ObjectRef(&b->object()), ObjectRef(b_body), 1.0f},
      {collider_b, collider_a, ObjectRef(&b->object()), ObjectRef(b_body), ObjectRef(&a->object()), ObjectRef(a_body), -1.0f},
  };
  for (const Side& side : sides) {
    ObjectRef targets[2] = {side.object, side.body_object == side.object ? ObjectRef() : side.body_object};
    for (const ObjectRef& target : targets) {
      SceneObject* object = target.get();
      if (!object) continue;
      // The receivers are held in one buffer kept between events, each event on its own stretch
      // of it (a handler may add or remove components, and an event may be delivered inside one).
      const std::size_t first = receivers_.size();
      for (const auto& component : object->components()) receivers_.emplace_back(component.get());
      const std::size_t end = receivers_.size();
      for (std::size_t i = first; i < end; ++i) {
        Component* component = receivers_[i].get();
        Component* other = side.other.get();
        if (!component || !other || !component->is_active_and_enabled()) continue;
        if (e.kind == physics::EventKind::TriggerEnter) {
          engine.guarded(*component, "on_trigger_enter", [&] { component->on_trigger_enter(*other); });
        } else {
          Contact contact;
          contact.other_collider = other;
          contact.other_object = side.other_object.get();
          contact.other_body_object = side.other_body_object.get();
          contact.point = e.point;
          contact.normal = e.normal * side.sign;
          contact.relative_velocity = e.relative_velocity * side.sign;
          engine.guarded(*component, "on_contact_begin", [&] { component->on_contact_begin(contact); });
        }
      }
      receivers_.resize(first);
    }
  }
}

// ---- Queries ----------------------------------------------------------------------------------------

namespace {

bool cast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float max_distance, physics::LayerMask layer_mask,
          QueryTriggerInteraction triggers, physics::RayCache* cache) {
  // Reset first, so a miss or a missing engine leaves a default hit and not old data.
  hit = RaycastHit{};
  Engine* engine = Engine::current();
  if (!engine) return false;
  PhysicsSystem& system = PhysicsSystem::of(*engine);
  // Components added, removed or switched since the last sync are brought into the world now, so a
  // ray can meet a collider created in this frame without waiting for a step.
  if (system.dirty()) system.sync();
  physics::TriggerQuery query = triggers == QueryTriggerInteraction::Ignore    ? physics::TriggerQuery::Ignore
                                : triggers == QueryTriggerInteraction::Collide ? physics::TriggerQuery::Collide
                                                                               : physics::TriggerQuery::UseWorldDefault;
  auto found = cache ? system.world().raycast(origin, direction, max_distance, layer_mask, query, *cache)
                     : system.world().raycast(origin, direction, max_distance, layer_mask, query);
  if (!found) return false;
  hit.point = found->point;
  hit.normal = found->normal;
  hit.distance = found->distance;
  hit.collider = system.component_of(found->collider);
  // Null when the collider that was hit is static.
  hit.rigidbody = system.body_component(found->body);
  hit.object = hit.collider ? &hit.collider->object() : nullptr;
  return true;
}

}  // namespace

bool Physics::raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float max_distance,
                      physics::LayerMask layer_mask, QueryTriggerInteraction triggers) {
  return cast(origin, direction, hit, max_distance, layer_mask, triggers, nullptr);
}

bool Physics::raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float max_distance,
                      physics::LayerMask layer_mask, QueryTriggerInteraction triggers, physics::RayCache& cache) {
  // The caller owns the cache and passes the same one to later casts; the overload without it
  // casts with none.
  return cast(origin, direction, hit, max_distance, layer_mask, triggers, &cache);
}

bool Physics::raycast(const Vec3& origin, const Vec3& direction, float max_distance, physics::LayerMask layer_mask,
                      QueryTriggerInteraction triggers) {
  // For callers that only need yes or no; the details are thrown away.
  RaycastHit hit;
  return raycast(origin, direction, hit, max_distance, layer_mask, triggers);
}

void Physics::ignore_layer_collision(int a, int b, bool ignore) {
  if (Engine* engine = Engine::current()) {
    auto& world = PhysicsSystem::of(*engine).world();
    // The matrix stores which layers collide, so the ignore flag goes in negated.
    world.collision_matrix().set(a, b, !ignore);
    // Needed after a change to the matrix, as the settings section does too, so the world takes up
    // the new filter.
    world.refresh_collision_filter();
  }
}

bool Physics::get_ignore_layer_collision(int a, int b) {
  Engine* engine = Engine::current();
  // With no current engine nothing counts as ignored and the answer is false.
  return engine && !PhysicsSystem::of(*engine).world().collision_matrix().collides(a, b);
}

void Physics::set_queries_hit_triggers(bool hit) {
  if (Engine* engine = Engine::current()) PhysicsSystem::of(*engine).world().queries_hit_triggers = hit;
}

// ---- Registration ------------------------------------------------------------------------------------

namespace {

int layer_from(const nlohmann::json& value, const std::string& where) {
  // The type is checked before the number is read, so 1.5 or "3" gives an error that names the
  // place. Scene settings are refused when out of range, whereas an object's layer is clamped in
  // the sync.
  if (!value.is_number_integer()) throw SceneError(where + ": a layer must be a whole number from 0 to 31");
  int layer = value.get<int>();
  if (layer < 0 || layer >= physics::kLayerCount) {
    throw SceneError(where + ": layer " + std::to_string(layer) + " is outside 0 to 31");
  }
  return layer;
}

void check_physics_settings(const nlohmann::json& section) {
  if (!section.is_object()) throw SceneError("physics settings must be an object");
  for (const auto& [key, value] : section.items()) {
    if (key == "ignore_layer_collisions") {
      if (!value.is_array()) throw SceneError("physics.ignore_layer_collisions must be an array of [layer, layer] pairs");
      for (std::size_t i = 0; i < value.size(); ++i) {
        std::string where = "physics.ignore_layer_collisions[" + std::to_string(i) + "]";
        if (!value[i].is_array() || value[i].size() != 2) throw SceneError(where + ": expected a pair [layer, layer]");
        // Called only for the error it throws on a bad layer; the number is read again when the
        // settings are applied.
        layer_from(value[i][0], where);
        layer_from(value[i][1], where);
      }
    } else if (key == "queries_hit_triggers") {
      if (!value.is_boolean()) throw SceneError("physics.queries_hit_triggers must be true or false");
    } else {
      // Unknown keys are refused, so a misspelt setting stops with an error and is not silently
      // ignored.
      throw SceneError("physics: unknown setting \"" + key + "\"");
    }
  }
}

std::shared_ptr<Asset> load_collision_mesh(const std::string& name, const nlohmann::json& d, Engine&) {
  auto mesh = std::make_shared<CollisionMesh>();
  mesh->name = name;
  // `where` names the entry in the error, for example vertices[12].
  auto vec3 = [&](const nlohmann::json& v, const std::string& where) {
    if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number()) {
      throw SceneError("collision_mesh " + name + ": " + where + " must be [x, y, z]");
    }
    return Vec3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
  };
  if (!d.is_object()) throw SceneError("collision_mesh " + name + ": expected an object");
  // A grid takes precedence: when it is present, any vertices and triangles beside it are not
  // read.
  if (d.contains("grid")) {
    const auto& grid = d["grid"];
    if (!grid.is_object() || !grid.contains("size") || !grid["size"].is_array() || grid["size"].size() != 2) {
      throw SceneError("collision_mesh " + name + ": grid needs \"size\": [width, depth]");
    }
    float width = grid["size"][0].get<float>(), depth = grid["size"][1].get<float>();
    // Without "cells" the grid is one cell: four vertices and two triangles.
    int nx = 1, nz = 1;
    if (grid.contains("cells")) {
      const auto& cells = grid["cells"];
      if (!cells.is_array() || cells.size() != 2 || !cells[0].is_number_integer() || !cells[1].is_number_integer()) {
        throw SceneError("collision_mesh " + name + ": grid \"cells\" must be [nx, nz]");
      }
      nx = cells[0].get<int>();
      nz = cells[1].get<int>();
    }
    // The negated tests also refuse NaN. The cap of 1024 cells a side limits a grid to 1025 x 1025
    // vertices, which keeps the indices well inside 32 bits.
    if (!(width > 0) || !(depth > 0) || nx < 1 || nz < 1 || nx > 1024 || nz > 1024) {
      throw SceneError("collision_mesh " + name + ": grid size must be positive and cells 1 to 1024");
    }
    // Centred on the origin at height 0, one row of x after another: width 10 with two cells gives
    // x at -5, 0 and 5. There is one more vertex than cells along each side.
    for (int z = 0; z <= nz; ++z)
      for (int x = 0; x <= nx; ++x)
        mesh->vertices.emplace_back(width * (float(x) / float(nx) - 0.5f), 0.0f, depth * (float(z) / float(nz) - 0.5f));
    // Matches the order above: with nx = 2 a row holds three vertices, so (1, 1) is vertex 1 * 3 +
    // 1 = 4.
    auto index = [&](int x, int z) { return uint32_t(z * (nx + 1) + x); };
    for (int z = 0; z < nz; ++z) {
      for (int x = 0; x < nx; ++x) {
        // The cell is cut along the diagonal from (x, z) to (x + 1, z + 1). Both triangles wind so
        // that their normal points to +y; a single cell gives 0, 2, 3 and 0, 3, 1. Changing the
        // order would turn the faces over.
        mesh->triangles.insert(mesh->triangles.end(), {index(x, z), index(x, z + 1), index(x + 1, z + 1)});
        mesh->triangles.insert(mesh->triangles.end(), {index(x, z), index(x + 1, z + 1), index(x + 1, z)});
      }
    }
    return mesh;
  }
  if (!d.contains("vertices") || !d["vertices"].is_array() || !d.contains("triangles") || !d["triangles"].is_array()) {
    throw SceneError("collision_mesh " + name + ": needs \"vertices\" and \"triangles\", or \"grid\"");
  }
  // Read before the triangles, whose indices are checked against the number of vertices.
  for (std::size_t i = 0; i < d["vertices"].size(); ++i) mesh->vertices.push_back(vec3(d["vertices"][i], "vertices[" + std::to_string(i) + "]"));
  const auto& triangles = d["triangles"];
  if (triangles.size() % 3 != 0) throw SceneError("collision_mesh " + name + ": triangles must come in threes");
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    // Compared as a wide signed number before the conversion to unsigned, so -1 is refused and
    // does not turn into a huge index. With four vertices the highest index accepted is 3.
    if (!triangles[i].is_number_integer() || triangles[i].get<long long>() < 0 ||
        triangles[i].get<long long>() >= static_cast<long long>(mesh->vertices.size())) {
      throw SceneError("collision_mesh " + name + ": triangles[" + std::to_string(i) + "] is not a vertex index");
    }
    mesh->triangles.push_back(triangles[i].get<uint32_t>());
  }
  return mesh;
}

}  // namespace

void register_physics_components() {
  registry().add<RigidBody>("RigidBody");
  registry().add<BoxCollider>("BoxCollider");
  registry().add<SphereCollider>("SphereCollider");
  registry().add<CapsuleCollider>("CapsuleCollider");
  registry().add<MeshCollider>("MeshCollider");
  registry().add<WheelCollider>("WheelCollider");
  registry().add<CharacterController>("CharacterController");
  register_asset_kind("collision_mesh", &load_collision_mesh);
  SettingsSection section;
  section.validate = [](const nlohmann::json& s, Engine&) { check_physics_settings(s); };
  section.apply = [](const nlohmann::json& s, Engine& engine) {
    auto& world = PhysicsSystem::of(engine).world();
    // Starts from the default matrix, so pairs ignored by earlier settings or by game code do not
    // carry over.
    world.collision_matrix() = physics::CollisionMatrix{};
    if (s.contains("ignore_layer_collisions")) {
      // Reads the pairs without checks of its own and counts on check_physics_settings having
      // passed them.
      for (const auto& pair : s["ignore_layer_collisions"]) world.collision_matrix().set(pair[0].get<int>(), pair[1].get<int>(), false);
    }
    // When the key is absent the flag goes back to true, whatever it was before.
    world.queries_hit_triggers = s.value("queries_hit_triggers", true);
    // Once at the end, after the whole matrix is in place.
    world.refresh_collision_filter();
  };
  register_settings_section("physics", section);
}

}  // namespace rr
