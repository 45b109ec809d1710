#pragma once
// Game time: scaled and unscaled time, the frame and fixed deltas, and the global playback state
// shared by every page and component (the time scale and the master audio volume).
//
// The time scale has exactly these writers, each through its own call below:
//   pause_for_page()            0    the pause page (GameManager::Pause): physics steps, countdown,
//                                    routines and delayed calls all stop
//   resume()                    1    leaving the pause page or a result page (GameManager's buttons),
//                                    and the start of the level, the menu and the loading page
//   slow_behind_result_page()   0.1  the complete page (CarCollision), the time-up and game-over pages
//                                    (Timer): the level runs on in slow motion behind them
//   set_bus_airborne(bool)      0.5 / 1  the driven bus (BikeControl's wheel contact) at every physics
//                                    step: 0.5 while both wheels are in the air, 1 while one touches
// The bus writes 1 at every grounded step by design: a result page's 0.1 lasts only until the bus
// next touches the ground, and landing from a jump ends the airborne slow motion. A pause holds
// because a time scale of 0 runs no physics step, so the bus cannot overwrite it.

#include <cstdint>

namespace rr {

class Clock {
 public:
  static constexpr float kFixedDelta = 0.02f;
  // A long stall is replayed as at most this much frame time, so physics cannot spiral.
  static constexpr float kMaximumDelta = 1.0f / 3.0f;

  static constexpr float kPausedTimeScale = 0.0f;
  static constexpr float kRunningTimeScale = 1.0f;
  static constexpr float kResultPageTimeScale = 0.1f;
  static constexpr float kAirborneTimeScale = 0.5f;

  // Scaled time runs this many times as fast as real time (0 frozen, 1 normal).
  float time_scale() const { return time_scale_; }
  void pause_for_page() { time_scale_ = kPausedTimeScale; }
  void resume() { time_scale_ = kRunningTimeScale; }
  void slow_behind_result_page() { time_scale_ = kResultPageTimeScale; }
  void set_bus_airborne(bool airborne) { time_scale_ = airborne ? kAirborneTimeScale : kRunningTimeScale; }
  // Any other scale, for tests that check how time follows it; the game uses the calls above.
  void set_time_scale_for_tests(float scale) { time_scale_ = scale; }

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
  float time_scale_ = kRunningTimeScale;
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
