#pragma once
// Game time. The time scale and the master audio volume are global playback state shared by every
// page and component: pause writes 0 and 0, resume 1 and 1, a result page 0.1 and 0.

#include <cstdint>

namespace rr {

class Clock {
 public:
  static constexpr float kFixedDelta = 0.02f;
  // A long stall is replayed as at most this much frame time, so physics cannot spiral.
  static constexpr float kMaximumDelta = 1.0f / 3.0f;

  float time_scale = 1.0f;
  float master_volume = 1.0f;
  int target_frame_rate = 60;

  // Scaled seconds since the app started (the fixed-step time inside a physics step).
  double time() const { return in_physics_step_ ? fixed_time_ : time_; }
  double unscaled_time() const { return unscaled_time_; }
  // Scaled frame time (the fixed step inside a physics step).
  float delta_time() const { return in_physics_step_ ? kFixedDelta : delta_time_; }
  float unscaled_delta_time() const { return unscaled_delta_time_; }
  float fixed_delta_time() const { return kFixedDelta; }
  // Scaled seconds since the current scene finished loading.
  double time_since_scene_load() const { return time() - scene_load_time_; }
  uint64_t frame_count() const { return frame_count_; }
  // How far this frame is from the last physics step to the next one, 0 to 1 (drawing only).
  float step_fraction() const { return static_cast<float>(physics_accumulator_ / kFixedDelta); }
  bool in_physics_step() const { return in_physics_step_; }

 private:
  friend class Engine;
  double time_ = 0.0;
  double fixed_time_ = 0.0;
  double unscaled_time_ = 0.0;
  double scene_load_time_ = 0.0;
  double physics_accumulator_ = 0.0;
  float delta_time_ = 0.0f;
  float unscaled_delta_time_ = 0.0f;
  uint64_t frame_count_ = 0;
  bool in_physics_step_ = false;
};

}  // namespace rr
