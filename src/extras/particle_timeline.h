#pragma once
// ParticleTimeline: a timed effect spawner. Each entry copies an effect object (a model with
// particle emitters, billboards, material animations) at its time after the timeline starts, at
// an offset and turn from the timeline's object, and frees the copy after its lifetime. The
// timeline runs once or loops every `duration` seconds, in scaled time times `playbackSpeed`, so
// a pause holds it and slow motion slows it; each entry fires once per lap, even when one long
// frame passes several entry times. Copies that are still alive go with the timeline.
//
// Operations: "Play" (from where it stands), "Stop" (no further entries; live copies run out),
// "Restart" (from 0).

#include <cstdint>
#include <vector>

#include "platform/core/component.h"

namespace rr {

struct TimelineEntry {
  float time = 0.0f;       // s after the start of each lap
  ObjectRef effect;        // the object to copy (usually a model)
  Vec3 offset{0};          // m, in the timeline object's frame
  Vec3 rotation{0};        // Euler degrees, relative to the timeline object
  float lifetime = 5.0f;   // s the copy lives; 0 keeps it as long as the timeline
  bool attach = false;     // the copy is a child of the timeline's object and moves with it
  void fields(FieldVisitor& v) {
    v("time", time);
    v("effect", effect);
    v("offset", offset);
    v("rotation", rotation);
    v("lifetime", lifetime);
    v("attach", attach);
  }
};

class ParticleTimeline : public Component {
 public:
  std::vector<TimelineEntry> entries;
  float duration = 5.0f;  // s per lap
  bool loop = false;
  bool playOnStart = true;
  float playbackSpeed = 1.0f;

  float time = 0.0f;  // run time: s into the current lap
  bool playing = false;

  void fields(FieldVisitor& v) override;
  static void operations(OperationTable<ParticleTimeline>& ops);
  void on_start() override;
  void on_frame() override;
  void on_disable() override;
  void on_destroy() override;

  void Play() { playing = true; }
  void Stop() { playing = false; }
  void Restart();

  // Advances by `seconds` of scaled time (the frame does this with its delta time).
  void advance(float seconds);
  size_t live_effects() const { return spawned_.size(); }
  // Copies made so far (for tests and the benchmark).
  uint64_t spawn_count() const { return spawn_count_; }

 private:
  struct Spawned {
    ObjectRef object;
    float remaining;  // s; < 0 never runs out
  };
  void fire(size_t entry);
  void free_effects();

  std::vector<Spawned> spawned_;
  std::vector<uint8_t> fired_;  // per entry, this lap
  uint64_t spawn_count_ = 0;
};

}  // namespace rr
