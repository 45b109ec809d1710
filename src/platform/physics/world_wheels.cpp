// The wheel part of PhysicsWorld's interface: creating and removing wheels, their settings,
// inputs and reports, and the poses of their visible wheels.

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "platform/physics/world_impl.h"

namespace rr::physics {

// ---- PhysicsWorld: wheels -----------------------------------------------------------------

WheelId PhysicsWorld::create_wheel(BodyId body_id, const Pose& mount, const WheelSettings& settings) {
  BodySlot* b = impl_->body(body_id);
  if (!b) return {};
  // The generation stamped on the slot here also goes into the returned id, so the id names this
  // wheel and not just its slot.
  const Impl::SlotKey key = impl_->wheels.insert(WheelSlot{}, impl_->next_generation++);
  const std::uint32_t slot = key.index;
  impl_->wake(*b);
  WheelSlot& w = impl_->wheels.at(slot);
  w.self = slot;
  w.body_slot = body_id.slot;
  w.mount = safe_pose(mount);
  w.settings = settings;
  // The terms are worked out from the settings, so the two must change together; apply_settings()
  // keeps the same pairing.
  w.terms = WheelTerms::of(settings);
  b->wheels.push_back(slot);
  // The mass split is only marked stale here; sprung_mass() redoes it when somebody asks.
  b->sprung_dirty = true;
  return {slot, key.generation};
}

void PhysicsWorld::destroy_wheel(WheelId id) {
  WheelSlot* w = impl_->wheel(id);
  if (!w) return;
  BodySlot& b = impl_->bodies.at(w->body_slot);
  impl_->wake(b);
  // The body lists bare slot numbers without a generation, so the entry has to go along with the
  // wheel; a leftover would name a slot that no longer holds it.
  b.wheels.erase(std::remove(b.wheels.begin(), b.wheels.end(), id.slot), b.wheels.end());
  b.sprung_dirty = true;
  impl_->wheels.remove({id.slot, id.generation});
}

bool PhysicsWorld::alive(WheelId id) const { return impl_->wheel(id) != nullptr; }

const WheelSettings& PhysicsWorld::settings(WheelId id) const {
  static const WheelSettings none;
  const WheelSlot* w = impl_->wheel(id);
  return w ? w->settings : none;
}
const WheelReport& WheelSlot::full_report() const {
  // The ground contact is converted on the first read after it was flagged, and later reads return
  // the stored copy. This is why the report must be reached through here and not through the
  // field.
  if (hit_pending) {
    hit_pending = false;
    WheelHit& h = report.hit;
    h.point = to_glm(ground.point);
    h.normal = to_glm(ground.normal);
    h.forwardDir = to_glm(ground.forward);
    h.sidewaysDir = to_glm(ground.sideways);
    // The average force over the step: an impulse of 60 over 0.02 s gives 3000.
    h.force = ground.impulse / ground.dt;
    h.forwardSlip = ground.forward_slip;
    h.sidewaysSlip = ground.sideways_slip;
    h.collider_id = ground.collider;
  }
  return report;
}

// New settings wake a sleeping body (they may no longer hold it) and a moved centre re-spreads
// its sprung mass.
void PhysicsWorld::Impl::apply_settings(WheelSlot& w, const WheelSettings& settings) {
  BodySlot& body = bodies.at(w.body_slot);
  // Both comparisons need the old settings, so they come before the assignment. The first one
  // compares raw bytes, so any differing byte wakes a sleeping body.
  if (body.asleep && std::memcmp(&w.settings, &settings, sizeof settings) != 0) wake(body);
  if (w.settings.center != settings.center) body.sprung_dirty = true;
  w.settings = settings;
  w.terms = WheelTerms::of(settings);
}

void PhysicsWorld::set_settings(WheelId id, const WheelSettings& settings) {
  if (WheelSlot* w = impl_->wheel(id)) impl_->apply_settings(*w, settings);
}
WheelInput& PhysicsWorld::input(WheelId id) {
  WheelSlot* w = impl_->wheel(id);
  // The caller gets a writable reference into the slot, so there is no shared default to fall back
  // on: the id must be alive.
  assert(w && "input() of a dead wheel");
  return w->input;
}
const WheelReport& PhysicsWorld::report(WheelId id) const {
  static const WheelReport none;
  const WheelSlot* w = impl_->wheel(id);
  return w ? w->full_report() : none;
}
const Pose& PhysicsWorld::wheel_mount(WheelId id) const {
  static const Pose none;
  const WheelSlot* w = impl_->wheel(id);
  return w ? w->mount : none;
}
void PhysicsWorld::set_mount(WheelId id, const Pose& mount) {
  WheelSlot* w = impl_->wheel(id);
  if (!w) return;
  // Compared before the mount is overwritten. Turning the mount in place leaves the mass split
  // alone, but still wakes the body.
  if (w->mount.position != mount.position) impl_->bodies.at(w->body_slot).sprung_dirty = true;
  impl_->wake(impl_->bodies.at(w->body_slot));
  w->mount = safe_pose(mount);
}
void PhysicsWorld::set_wheel_enabled(WheelId id, bool on) {
  WheelSlot* w = impl_->wheel(id);
  if (!w || w->enabled == on) return;
  impl_->wake(impl_->bodies.at(w->body_slot));
  w->enabled = on;
  if (!on) {
    w->report.isGrounded = false;
    // A pending hit must be dropped too, or the next full_report() would write the old contact
    // back over the blank one.
    w->hit_pending = false;
    w->report.hit = WheelHit{};
    w->report.compression = 0.0f;
  }
  impl_->bodies.at(w->body_slot).sprung_dirty = true;
}
void PhysicsWorld::update_wheel(WheelId id, const WheelSettings* settings, bool on, const WheelInput& input) {
  WheelSlot* w = impl_->wheel(id);
  if (!w) return;
  if (settings) impl_->apply_settings(*w, *settings);
  w->input = input;
  // Goes through the setter only on a change, which wakes the body and marks its mass split stale.
  if (w->enabled != on) set_wheel_enabled(id, on);
}

bool PhysicsWorld::wheel_enabled(WheelId id) const {
  const WheelSlot* w = impl_->wheel(id);
  return w && w->enabled;
}
float PhysicsWorld::sprung_mass(WheelId id) {
  WheelSlot* w = impl_->wheel(id);
  if (!w) return 0.0f;
  BodySlot& b = impl_->bodies.at(w->body_slot);
  if (b.sprung_dirty) impl_->update_sprung_masses(b);
  return w->sprung_mass;
}

Pose PhysicsWorld::wheel_body_pose(WheelId id) const {
  const WheelSlot* w = impl_->wheel(id);
  if (!w) return {};
  const glm::quat& rotation = w->mount.rotation;
  const glm::vec3 top = w->mount.position + rotation * w->settings.center;
  // How far the wheel hangs below its top point: with a suspension distance of 0.3 and a
  // compression of 0.1 it sits 0.2 down the mount's own axis. A disabled wheel has zero
  // compression and hangs at full length.
  const float extension = std::max(0.0f, w->settings.suspensionDistance) - w->report.compression;
  Pose pose;
  pose.position = top - rotation * glm::vec3(0, 1, 0) * extension;
  // The input is written directly by callers, so a steer angle that is NaN or infinite counts as
  // straight ahead and does not spoil the rotation.
  const float steer = std::isfinite(w->input.steerAngle) ? w->input.steerAngle : 0.0f;
  pose.rotation = wheel_turn(rotation, steer, w->report.spinAngle);
  return pose;
}

Pose PhysicsWorld::wheel_world_pose(WheelId id) const {
  const WheelSlot* w = impl_->wheel(id);
  if (!w) return {};
  const Pose origin = impl_->origin_pose(impl_->bodies.at(w->body_slot));
  const Pose local = wheel_body_pose(id);
  // The wheel's offset is turned by the body's rotation before the body's position is added.
  return {origin.position + origin.rotation * local.position, origin.rotation * local.rotation};
}

}  // namespace rr::physics
