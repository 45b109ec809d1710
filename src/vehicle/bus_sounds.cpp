/*
 * Plays the horn, air brake and door sounds of the bus whose BikeControl sits on the same object.
 * Each frame the horn follows its held input, while braking at speed arms the air brake, which
 * then sounds once the bus is nearly at rest. The door waits for a PlayDoor call.
 */
#include "vehicle/bus_sounds.h"

#include <glm/glm.hpp>

#include "platform/core/engine.h"
#include "platform/physics/physics_components.h"
#include "vehicle/bike_control.h"
#include "vehicle/touch_controls.h"

namespace rr {

void BusSounds::fields(FieldVisitor& v) {
  v("horn", horn);
  v("airBrake", airBrake);
  v("door", door);
}

void BusSounds::operations(OperationTable<BusSounds>& ops) { ops.add("PlayDoor", &BusSounds::PlayDoor); }

void BusSounds::on_create() { bus_ = object().get_component<BikeControl>(); }

void BusSounds::PlayDoor() {
  if (AudioSource* source = door.get()) source->Play();
}

void BusSounds::on_frame() {
  const bool driven = bus_ && bus_->activeControl;
  update_horn(driven);
  if (driven) {
    update_air_brake();
  } else {
    // A stop begun under control must not sound after control was lost and regained.
    armed_ = false;
  }
}

void BusSounds::update_horn(bool driven) {
  AudioSource* source = horn.get();
  if (!source) return;
  const InputState& input = engine().input();
  const bool held = driven && (input.axis_raw("Horn") > 0.0f || input.control_held(touch_controls::kHorn));
  if (held && !source->isPlaying()) source->Play();
  if (!held && source->isPlaying()) source->Stop();
}

// The player asks the bus to slow down: the brake (or hand brake) button, or the pedal against
// the direction it rolls.
bool BusSounds::braking() const {
  if (bus_->brake) return true;
  RigidBody* body = bus_->myRigidbody.get();
  if (!body || bus_->accel == 0.0f) return false;
  const float rolling = glm::dot(body->velocity(), object().transform().forward());
  // Opposite signs mean braking: accel 1 at -3 m/s gives -3, while zero velocity gives 0 and does
  // not count.
  return bus_->accel * rolling < 0.0f;
}

void BusSounds::update_air_brake() {
  const double now = engine().clock().time();
  if (bus_->speed > kMovingSpeed && braking()) {
    armed_ = true;
    last_braking_time_ = now;
  } else if (braking()) {
    last_braking_time_ = now;
  }
  if (!armed_ || bus_->speed >= kRestSpeed) return;
  // Cleared before the time test, so each arming yields at most one sound.
  armed_ = false;
  if (now - last_braking_time_ > kBrakeMemorySeconds) return;  // it rolled to a stop on its own
  if (AudioSource* source = airBrake.get()) source->Play();
}

}  // namespace rr
