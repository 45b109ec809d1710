// Character controller (character.h): capsule sweeps with slide, step-up and ground snap.
//
// One move: (1) rise by the step offset (when walking on ground) plus any upward motion,
// (2) slide the horizontal motion along what it meets, up to four times, walls flattened so they
// cannot be climbed, (3) come down by what was risen plus any downward motion (and, when it stood
// on ground, by the step offset again to stay on a downward slope), landing on walkable ground.

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/physics/world_impl.h"

namespace rr::physics {

namespace {

// Keeps the closest hit of a convex sweep, leaving out the character itself, triggers, layers
// outside the mask and surfaces the motion is leaving.
struct Sweep : btCollisionWorld::ClosestConvexResultCallback {
  const btCollisionObject* self;
  LayerMask layers;
  btVector3 motion;
  Sweep(const btVector3& from, const btVector3& to, const btCollisionObject* s, LayerMask l)
      : ClosestConvexResultCallback(from, to), self(s), layers(l), motion(to - from) {}

  // Replaces Bullet's own group and mask test, so the layer mask alone decides which solid
  // colliders count. Objects without an ObjectInfo are passed through.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (object == self) return false;
    const ObjectInfo* info = info_of(object);
    return info && !info->trigger && (layers & layer_bit(info->layer));
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
    btVector3 n = normal_in_world ? r.m_hitNormalLocal : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    // Returning the current closest fraction leaves the search as it was, so a capsule already
    // touching a surface can still move off it.
    if (n.dot(motion) > 0) return m_closestHitFraction;  // moving away from it
    return ClosestConvexResultCallback::addSingleResult(r, true);
  }
};

// The normal means something only when hit is true; otherwise it keeps its upward default.
struct SweepResult {
  bool hit = false;
  float travelled = 0.0f;  // m actually moved
  glm::vec3 normal{0.0f, 1.0f, 0.0f};
};

// The gap left between the capsule and what stopped it: an eighth of the skin width, so the next
// sweep starts clear of the surface (a sweep that starts touching reports a hit at once).
float contact_gap(float skin_width) { return std::clamp(skin_width * 0.125f, 0.002f, 0.02f); }

SweepResult sweep(btCollisionWorld& world, const btConvexShape& shape, const btCollisionObject* self, LayerMask layers,
                  glm::vec3 center, glm::vec3 motion, float gap) {
  SweepResult result;
  float length = glm::length(motion);
  // Too short to sweep: reported as no hit and no distance, so the caller stays where it is.
  if (length < 1e-6f) return result;
  btTransform from(btQuaternion::getIdentity(), to_bt(center));
  btTransform to(btQuaternion::getIdentity(), to_bt(center + motion));
  Sweep callback(from.getOrigin(), to.getOrigin(), self, layers);
  world.convexSweepTest(&shape, from, to, callback, 0.0f);
  if (!callback.hasHit()) {
    result.travelled = length;
    return result;
  }
  result.hit = true;
  // The gap is taken off along the motion. A 1 m sweep hit at fraction 0.5 with a gap of 0.01
  // travels 0.49 m; a hit closer than the gap gives 0 rather than a step back.
  result.travelled = std::max(0.0f, callback.m_closestHitFraction * length - gap);
  result.normal = glm::normalize(to_glm(callback.m_hitNormalWorld));
  return result;
}

}  // namespace

CharacterId PhysicsWorld::create_character(const CharacterSettings& settings, glm::vec3 position, void* user) {
  const Impl::SlotKey key = impl_->characters.insert(CharacterSlot{}, impl_->next_generation++);
  CharacterSlot& ch = impl_->characters.at(key.index);
  ch.settings = settings;
  ch.position = position;

  ColliderDesc desc;
  // The height is the capsule's full height, caps included, so it cannot be less than two radii:
  // radius 0.5 with height 0.6 becomes height 1.
  desc.shape = ShapeDesc::capsule(std::max(0.01f, settings.radius), std::max(settings.height, 2.0f * settings.radius));
  desc.pose = Pose{position + settings.center, {}};
  desc.layer = settings.layer;
  desc.user = user;
  ColliderId collider = create_collider(desc);
  ColliderSlot& c = impl_->colliders.at(collider.slot);
  // Out of the world while its flags and info change, then added again, so that it is registered
  // as a kinematic character and not as the plain collider create_collider made.
  impl_->remove_collider_object(c);
  c.object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
  // Keeps Bullet from putting the object to sleep while the character stands still.
  c.object->setActivationState(DISABLE_DEACTIVATION);
  c.info->kind = ObjectInfo::Character;
  c.info->moving = true;
  impl_->add_collider_object(c);
  ch.collider_slot = collider.slot;
  return {key.index, key.generation};
}

void PhysicsWorld::destroy_character(CharacterId id) {
  CharacterSlot* ch = impl_->character(id);
  if (!ch) return;
  // The collider goes first, because its slot number is read from the character's entry, which the
  // next line clears.
  destroy_collider(impl_->collider_id(ch->collider_slot));
  impl_->characters.remove({id.slot, id.generation});
}

bool PhysicsWorld::alive(CharacterId id) const { return impl_->character(id) != nullptr; }

// The id must be alive; only the assert checks it. Settings written through the reference are read
// by the next move, and a changed center shifts the capsule while the position stays.
CharacterSettings& PhysicsWorld::settings(CharacterId id) {
  CharacterSlot* ch = impl_->character(id);
  assert(ch && "settings() of a dead character");
  return ch->settings;
}

glm::vec3 PhysicsWorld::position(CharacterId id) const {
  const CharacterSlot* ch = impl_->character(id);
  return ch ? ch->position : glm::vec3(0.0f);
}

// A teleport: nothing is swept, so the capsule may end up inside something. The fall starts again
// from zero, while grounded keeps its value until the next move.
void PhysicsWorld::set_position(CharacterId id, glm::vec3 p) {
  CharacterSlot* ch = impl_->character(id);
  if (!ch) return;
  ch->position = p;
  ch->fall_speed = 0.0f;
  ColliderSlot& c = impl_->colliders.at(ch->collider_slot);
  c.object->setWorldTransform(btTransform(btQuaternion::getIdentity(), to_bt(p + ch->settings.center)));
  // Refreshes the broadphase box at once, so that sweeps and queries made before the next step
  // find the capsule at its new place.
  if (c.in_world) impl_->world->updateSingleAabb(c.object.get());
}

bool PhysicsWorld::is_grounded(CharacterId id) const {
  const CharacterSlot* ch = impl_->character(id);
  return ch && ch->grounded;
}

// The velocity measured by the last simple_move; move alone leaves it unchanged.
glm::vec3 PhysicsWorld::character_velocity(CharacterId id) const {
  const CharacterSlot* ch = impl_->character(id);
  return ch ? ch->velocity : glm::vec3(0.0f);
}

ColliderId PhysicsWorld::collider_of(CharacterId id) const {
  const CharacterSlot* ch = impl_->character(id);
  return ch ? impl_->collider_id(ch->collider_slot) : ColliderId{};
}

CollisionFlags PhysicsWorld::move(CharacterId id, glm::vec3 motion) {
  CharacterSlot* ch = impl_->character(id);
  // One infinite or NaN component makes the sum non-finite, so a single test covers all three. The
  // character's state, grounded included, is then left alone.
  if (!ch || !std::isfinite(motion.x + motion.y + motion.z)) return kCollidedNone;
  ColliderSlot& c = impl_->colliders.at(ch->collider_slot);
  // A changed size takes effect at the next move.
  const CharacterSettings& s = ch->settings;
  float radius = std::max(0.01f, s.radius);
  float height = std::max(s.height, 2.0f * radius);
  // Compared after clamping, with the same limits that the rebuilt shape gets.
  if (c.desc.radius != radius || c.desc.height != height) {
    impl_->remove_collider_object(c);
    c.desc = ShapeDesc::capsule(radius, height);
    // The object still points at the old shape until the next line, which is why it leaves the
    // world before the swap.
    c.shape = impl_->make_shape(c, false);
    c.object->setCollisionShape(c.shape.get());
    impl_->add_collider_object(c);
  }
  const auto& shape = static_cast<const btConvexShape&>(*c.shape);
  btCollisionWorld& world = *impl_->world;
  const LayerMask layers = matrix_.row(s.layer);
  const glm::vec3 up(0, 1, 0);
  const float gap = contact_gap(s.skin_width);
  // The y of a unit normal is the cosine of the slope. A limit of 45 degrees gives about 0.707, so
  // a 30 degree slope (0.866) can be walked and a 60 degree one (0.5) counts as a wall.
  const float walkable = std::cos(glm::radians(std::clamp(s.slope_limit, 0.0f, 90.0f)));
  glm::vec3 center = ch->position + s.center;
  std::uint32_t flags = kCollidedNone;

  float vertical = glm::dot(motion, up);
  glm::vec3 horizontal = motion - up * vertical;
  // Uses the ground state left by the previous move, so a character in the air gets no step up.
  bool walking = ch->grounded && glm::length(horizontal) > 1e-6f;

  // 1. Rise.
  float step = walking ? std::max(0.0f, s.step_offset) : 0.0f;
  float rise_wanted = step + std::max(0.0f, vertical);
  float risen = 0.0f;
  if (rise_wanted > 0.0f) {
    SweepResult r = sweep(world, shape, c.object.get(), layers, center, up * rise_wanted, gap);
    risen = r.travelled;
    center += up * risen;
    // A ceiling met only by the step-up is not reported, since the caller asked for no upward
    // motion.
    if (r.hit && vertical > 0.0f) flags |= kCollidedAbove;
  }

  // 2. Slide across.
  glm::vec3 remaining = horizontal;
  for (int i = 0; i < 4 && glm::length(remaining) > 1e-6f; ++i) {
    SweepResult r = sweep(world, shape, c.object.get(), layers, center, remaining, gap);
    float length = glm::length(remaining);
    glm::vec3 direction = remaining / length;
    center += direction * r.travelled;
    if (!r.hit) break;
    glm::vec3 n = r.normal;
    if (n.y < walkable) {
      flags |= kCollidedSides;
      n.y = 0.0f;  // a wall: slide along it, never up it
      // A ceiling's straight-down normal flattens to nothing and gives no direction to slide in,
      // so the motion ends here.
      if (glm::length(n) < 1e-6f) break;
      n = glm::normalize(n);
    }
    remaining = direction * (length - r.travelled);
    // Removes the part of the motion that goes into the surface. With 0.6 m left along x and a
    // wall normal of (-0.707, 0, 0.707), what remains is (0.3, 0, 0.3).
    remaining -= n * glm::dot(remaining, n);
  }

  // 3. Come down.
  float snap = (ch->grounded && vertical <= 0.0f) ? std::max(0.0f, s.step_offset) : 0.0f;
  // Only the step's share of the rise is given back: a step of 0.3 plus upward motion of 0.5, with
  // nothing overhead, comes down 0.3 and ends 0.5 higher.
  float drop = std::min(risen, step) + std::max(0.0f, -vertical);
  bool grounded = false;
  // Ground is found only by this downward sweep, so a move with nothing to come down leaves the
  // character not grounded.
  if (drop + snap > 0.0f) {
    SweepResult r = sweep(world, shape, c.object.get(), layers, center, -up * (drop + snap), gap);
    // Walkable ground anywhere within drop plus snap is landed on, which keeps the character on
    // stairs and slopes leading down.
    if (r.hit && r.normal.y >= walkable) {
      center -= up * r.travelled;
      grounded = true;
      flags |= kCollidedBelow;
    } else if (r.hit && r.travelled < drop) {
      // Steep ground under us: stop on it, but it does not hold us.
      center -= up * r.travelled;
      flags |= kCollidedSides;
    } else {
      // No ground to stand on within reach: the snap distance is not used, so walking off a ledge
      // does not jerk the character down.
      center -= up * drop;
    }
  }

  ch->grounded = grounded;
  ch->position = center - s.center;
  c.object->setWorldTransform(btTransform(btQuaternion::getIdentity(), to_bt(center)));
  if (c.in_world) impl_->world->updateSingleAabb(c.object.get());
  return CollisionFlags(flags);
}

// Moves at the given horizontal speed under gravity and ignores speed.y. Returns whether the
// character ended on ground.
bool PhysicsWorld::simple_move(CharacterId id, glm::vec3 speed, float dt) {
  CharacterSlot* ch = impl_->character(id);
  if (!ch || !(dt > 0.0f) || !std::isfinite(speed.x + speed.z)) return false;
  glm::vec3 start = ch->position;
  if (ch->grounded) ch->fall_speed = 0.0f;
  // Added even on the ground, so the motion has a downward part and move sweeps for the ground
  // again. fall_speed counts downward, hence the minus sign in the motion.
  ch->fall_speed += kGravity * dt;
  glm::vec3 motion(speed.x * dt, -ch->fall_speed * dt, speed.z * dt);
  move(id, motion);
  if (ch->grounded) ch->fall_speed = 0.0f;
  // Measured from the distance really covered, so a character held by a wall shows no speed into
  // it.
  ch->velocity = (ch->position - start) / dt;
  return ch->grounded;
}

}  // namespace rr::physics
