/*
 * Spawns copies of effect objects at set times along a timeline and destroys them when their
 * lifetimes end. Each frame, advance first ages the live copies, then moves the time on and fires
 * the entries that came due. One flag per entry stops it firing twice in a lap; the flags are
 * cleared when a lap ends or on Restart.
 */
#include "extras/particle_timeline.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace rr {
namespace {

// A long stall cannot make a looping timeline spin through more laps than this in one frame.
constexpr int kMaxLapsPerAdvance = 4;
// Frame times summed in floats land a hair short of round entry times (5 x 0.02 < 0.1).
constexpr float kTimeSlack = 1e-5f;

}  // namespace

void ParticleTimeline::fields(FieldVisitor& v) {
  v("entries", entries);
  v("duration", duration);
  v("loop", loop);
  v("playOnStart", playOnStart);
  v("playbackSpeed", playbackSpeed);
}

void ParticleTimeline::operations(OperationTable<ParticleTimeline>& ops) {
  ops.add("Play", &ParticleTimeline::Play);
  ops.add("Stop", &ParticleTimeline::Stop);
  ops.add("Restart", &ParticleTimeline::Restart);
}

void ParticleTimeline::on_start() {
  fired_.assign(entries.size(), 0);
  spawned_.reserve(entries.size() * 2);
  time = 0.0f;
  playing = playOnStart;
}

// Copies already spawned are left alone and run out their lifetimes.
void ParticleTimeline::Restart() {
  fired_.assign(entries.size(), 0);
  time = 0.0f;
  playing = true;
}

void ParticleTimeline::on_frame() { advance(engine().clock().delta_time()); }

void ParticleTimeline::advance(float seconds) {
  if (seconds < 0.0f) seconds = 0.0f;
  // Copies age in scaled time whether or not the timeline plays.
  for (size_t i = 0; i < spawned_.size();) {
    Spawned& s = spawned_[i];
    SceneObject* copy = s.object.get();
    if (copy && s.remaining >= 0.0f) {
      s.remaining -= seconds;
      if (s.remaining <= 0.0f) {
        engine().destroy(*copy);
        copy = nullptr;
      }
    }
    if (!copy) {
      // The last copy fills the gap and i stays put, so the moved copy is checked in this same
      // pass.
      spawned_[i] = spawned_.back();
      spawned_.pop_back();
    } else {
      ++i;
    }
  }
  if (!playing) return;
  if (fired_.size() != entries.size()) fired_.assign(entries.size(), 0);

  float until = time + seconds * std::max(0.0f, playbackSpeed);
  for (int lap = 0; lap < kMaxLapsPerAdvance; ++lap) {
    for (size_t e = 0; e < entries.size(); ++e) {
      // In a loop, an entry at or past duration never fires, because the lap ends first.
      if (!fired_[e] && entries[e].time <= until + kTimeSlack && (!loop || entries[e].time < duration)) fire(e);
    }
    if (!loop || duration <= 0.0f || until < duration) break;
    // With a duration of 5, reaching 5.2 finishes this lap, then the next pass fires entries up to
    // 0.2.
    until -= duration;
    fired_.assign(entries.size(), 0);
  }
  // Reached when the lap limit ran out; the whole laps left over are dropped without firing.
  if (loop && duration > 0.0f && until >= duration) until = math::repeat(until, duration);
  time = until;
  // An entry timed after duration keeps a single run going until it has fired.
  if (!loop && until >= duration) {
    bool all_fired = true;
    for (uint8_t f : fired_) all_fired = all_fired && f;
    if (all_fired) playing = false;  // done; its copies run out on their own
  }
}

void ParticleTimeline::fire(size_t index) {
  // Marked before the model is checked, so a missing effect is logged once per lap, not every
  // frame.
  fired_[index] = 1;
  const TimelineEntry& entry = entries[index];
  SceneObject* model = entry.effect.get();
  if (!model) {
    log::error("ParticleTimeline {}: entry {} has no effect object; skipped", object().path(), index);
    return;
  }
  const Vec3 position = transform().transform_point(entry.offset);
  const Quat rotation = transform().rotation() * math::euler(entry.rotation);
  SceneObject& copy = engine().copy_from_model(*model, position, rotation, entry.attach ? &object() : nullptr);
  if (!copy.active_self()) copy.set_active(true);
  ++spawn_count_;
  // A lifetime of 0 or less is stored as -1, which the ageing loop never counts down.
  spawned_.push_back({copy.ref(), entry.lifetime > 0.0f ? entry.lifetime : -1.0f});
}

void ParticleTimeline::free_effects() {
  for (Spawned& s : spawned_) {
    if (SceneObject* copy = s.object.get()) engine().destroy(*copy);
  }
  // Emptying the list makes a second call, from on_destroy after on_disable, do nothing.
  spawned_.clear();
}

void ParticleTimeline::on_disable() { free_effects(); }
void ParticleTimeline::on_destroy() { free_effects(); }

}  // namespace rr
