// PhysicsWorld: creating, switching, moving and changing colliders.

#include "platform/physics/physics_world.h"

#include <algorithm>

#include "platform/physics/world_impl.h"

namespace rr::physics {

// ---- Colliders --------------------------------------------------------------------------------

ColliderId PhysicsWorld::create_collider(const ColliderDesc& desc) {
  // Without a valid id, or when the lookup gives null, the collider is created as a static one.
  BodySlot* b = desc.body.valid() ? impl_->body(desc.body) : nullptr;
  const Impl::SlotKey key = impl_->colliders.insert(ColliderSlot{}, impl_->next_generation++);
  const std::uint32_t slot = key.index;
  // The reference is taken after the insert because growing the table moves its records.
  ColliderSlot& c = impl_->colliders.at(slot);
  c.self = slot;
  // Added entries are 0, which marks a free slot. With 3 entries, slot 5 grows the table to 6 and
  // leaves slots 3 and 4 free.
  if (impl_->collider_generations.size() <= slot) impl_->collider_generations.resize(slot + 1, 0);
  impl_->collider_generations[slot] = key.generation;
  c.desc = desc.shape;
  c.pose = safe_pose(desc.pose);
  c.trigger = desc.trigger;
  c.enabled = desc.enabled;
  c.layer = desc.layer;
  c.user = desc.user;
  if (b) {
    c.body_slot = int(desc.body.slot);
    b->colliders.push_back(slot);
    impl_->rebuild_body(*b);
  } else {
    impl_->make_static_object(c);
  }
  return impl_->collider_id(slot);
}

void PhysicsWorld::destroy_collider(ColliderId id) {
  ColliderSlot* c = impl_->collider(id);
  if (!c) return;
  // The object leaves Bullet's world before it is freed, since the world holds only a plain
  // pointer to it.
  impl_->remove_collider_object(*c);
  c->object.reset();
  // From here alive() turns down the old handle.
  impl_->collider_generations[id.slot] = 0;
  if (c->body_slot >= 0) {
    BodySlot& b = impl_->bodies.at(std::uint32_t(c->body_slot));
    // The slot leaves the body's list before the rebuild, so the new compound is made without it.
    // The shape is freed only afterwards, because a Bullet compound points at its child shapes
    // without owning them.
    b.colliders.erase(std::remove(b.colliders.begin(), b.colliders.end(), id.slot), b.colliders.end());
    impl_->rebuild_body(b);
  }
  c->shape.reset();
  impl_->colliders.remove({id.slot, id.generation});
}

bool PhysicsWorld::alive(ColliderId id) const {
  const std::vector<std::uint32_t>& live = impl_->collider_generations;
  // Slots are reused, so the generation must match as well: a handle with generation 4 is dead
  // once its slot holds generation 9. The test against 0 keeps a free slot from matching a handle
  // whose generation is 0.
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
  // Setting the same state again returns here and spares the body a rebuild.
  if (!c || c->enabled == on) return;
  c->enabled = on;
  if (c->body_slot >= 0) {
    impl_->rebuild_body(impl_->bodies.at(std::uint32_t(c->body_slot)));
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
    impl_->rebuild_body(impl_->bodies.at(std::uint32_t(c->body_slot)));
    return;
  }
  // This is read before the removal, so that a collider outside the world, such as a disabled one,
  // gets its new flags without being put in.
  bool was_in = c->in_world;
  impl_->remove_collider_object(*c);
  // Only the contact response bit changes, and the object's other collision flags are carried
  // over.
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
    impl_->rebuild_body(impl_->bodies.at(std::uint32_t(c->body_slot)));
  } else if (c->object) {
    if (c->in_world) impl_->note_static_change(*c->object, c->layer);  // where it was
    c->object->setWorldTransform(to_bt(p));
    if (c->in_world) impl_->note_static_change(*c->object, c->layer);  // and where it is
    // Bullet's broadphase keeps its own copy of the bounds, and moving the object does not update
    // it.
    if (c->in_world) impl_->world->updateSingleAabb(c->object.get());
  }
}
void PhysicsWorld::set_collider_layer(ColliderId id, int layer) {
  ColliderSlot* c = impl_->collider(id);
  if (!c || c->layer == layer) return;
  c->layer = layer;
  if (c->body_slot >= 0) {
    impl_->rebuild_body(impl_->bodies.at(std::uint32_t(c->body_slot)));
    return;
  }
  c->info->layer = layer;
  // A static object holds one collider, so its union of layers is a single bit. Casts filter on
  // this copy, not on the slot's layer.
  c->info->cast_layers = layer_bit(layer);
  if (c->in_world) {
    // The layer fields already hold the new value, and a kept cast list whose mask has only the
    // old layer would not notice a change recorded under the new one. -1 counts for any layer.
    impl_->note_static_change(*c->object, -1);  // it leaves its old layer
    impl_->remove_collider_object(*c);
    impl_->add_collider_object(*c);
  }
}

}  // namespace rr::physics
