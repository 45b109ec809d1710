#pragma once
// GameSession: the whole game in-process, set up the way the executable sets itself up headless
// (every component registered, the backend systems, the scene catalogue, a preference store in a
// data folder of its own, the seed), started at build index 0 and run in fixed 1/60 s frames.
//
// It plays the game the way a person at the screen would: `click` puts a finger (or the mouse) down
// at the centre of where a widget was last laid out and lifts it on the next frame, through the
// engine's input state and the UI's own hit test. Whatever is on top at that point gets the touch,
// so a button under a lock image, under another page or not shown at all is not pressed; `click`
// reports what the finger landed on so a test can say why. `press` is the patient form: it waits
// for a clear view first (an ad or a loading page on top) and touches nothing if none comes.
// `drag` draws a finger across the screen, `back_key` presses and releases Escape, the desktop's
// back key, and `wait_until` runs frames until a condition holds or a game-time limit passes.
// Nothing here changes the time scale: a level takes as long as it takes a player.
//
// The set-up follows main() in src/app: when the executable's start changes, change it here too.
// The log is captured (and kept off the console); a failed wait names the condition, the scene,
// the game time and the last log lines.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace rr {
class UiSystem;
class UiWidget;
class PhoneServices;
}  // namespace rr

namespace rr::flow {

// A data folder made fresh for one test and removed with it (unless RINGROAD_KEEP_FLOW_DATA is
// set, for looking at the store afterwards).
class TempDataDir {
 public:
  TempDataDir();
  ~TempDataDir();
  TempDataDir(const TempDataDir&) = delete;
  TempDataDir& operator=(const TempDataDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// What a scripted click met.
struct ClickOutcome {
  std::string target;        // the path asked for
  bool found = false;        // the object exists in the scene (shown or not)
  bool shown = false;        // the widget was active and laid out when the finger went down
  std::string landed_on;     // the path of the topmost pointer target under the finger, or ""
  bool reached = false;      // ... and it was the target or a widget inside it

  // "clicked X" or why X could not be reached, for assertion messages.
  std::string describe() const;
};

// How a scripted click reaches the screen: a finger on the touch screen, or the mouse's left button.
enum class Hand { finger, mouse };

class GameSession {
 public:
  static constexpr float kFrame = 1.0f / 60.0f;

  // Starts the game with its store in `data_dir` (which may already hold a save).
  explicit GameSession(const std::filesystem::path& data_dir, uint64_t seed = 1);
  ~GameSession();
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;

  // False when the start scene could not be loaded; `start_error()` says why.
  bool started() const { return started_; }
  const std::string& start_error() const { return start_error_; }

  Engine& engine() { return *engine_; }
  PreferenceStore& store() { return engine_->store(); }
  UiSystem& ui();
  PhoneServices& phone();
  const LogCapture& log() const { return log_; }

  // --- time ---
  void frame();
  void run_seconds(double game_seconds);
  // Runs frames until `done` holds (checked before each frame) or `max_seconds` of frames have
  // run; true when it held. On a time-out `last_failure()` names `what` and the state.
  bool wait_until(const std::function<bool()>& done, double max_seconds, std::string_view what);
  const std::string& last_failure() const { return last_failure_; }
  // Frames run since the start, in seconds of 1/60 s frames (not scaled by the time scale).
  double seconds_run() const { return frames_run_ * static_cast<double>(kFrame); }

  // --- what is on screen ---
  int scene_index() const;
  // Scene loads completed since the start (the start scene counts), to tell a reload from no load.
  int scene_loads() const { return scene_loads_; }
  // A load asked for and not yet done (the scene manager's, or one a timed routine will ask for).
  bool scene_load_pending() const;
  // Waits until scene `build_index` is loaded and has run `settle_frames` frames.
  bool wait_for_scene(int build_index, double max_seconds, int settle_frames = 2);
  SceneObject* find(std::string_view path) const;  // inactive objects included
  bool shown(std::string_view path) const;        // exists and is active in the hierarchy
  // An interstitial or rewarded video covers the screen (the persistent ad overlay is up).
  bool ad_showing() const { return shown("AdObject/AdOverlay/Screen"); }
  // Waits for an ad on screen to be closed by the sandbox's viewer; true at once without one.
  bool wait_out_ad(double max_seconds = 30.0);

  // --- the player's hands ---
  // Looks at the screen for a frame, then touches the widget's centre, whatever lies on top.
  ClickOutcome click(std::string_view path, Hand hand = Hand::finger);
  // Waits (up to `max_seconds`) until the widget is shown and nothing covers its centre (an ad, a
  // loading page, a page on its way out), then touches it. Nothing is touched when it never gets
  // there; the outcome then says what was in the way, and `last_failure()` the state.
  ClickOutcome press(std::string_view path, double max_seconds = 10.0, Hand hand = Hand::finger);
  // As `press`, but the finger stays down for `seconds` of frames before it lifts (an on-screen
  // pedal or steering button).
  ClickOutcome hold(std::string_view path, double seconds, double max_seconds = 10.0);
  // A finger put down at `from` and drawn to `to` (screen pixels from the top left) over
  // `seconds`, moving every frame, then lifted there (turning the garage's turntable).
  void drag(Vec2 from, Vec2 to, double seconds);
  void back_key();
  // Switches on the level scene's autopilot; false when the current scene has none.
  bool enable_autopilot();

  // The last `count` log lines, one per line (failure messages).
  std::string log_tail(size_t count = 25) const;

 private:
  struct Aim {
    ClickOutcome outcome;
    Vec2 at{0.0f};  // the widget's centre, screen pixels from the top left
  };
  Aim aim(std::string_view path);
  // Runs frames until the widget can be reached; false (with last_failure_ set) when it cannot.
  bool wait_for_clear_view(std::string_view path, double max_seconds, Aim& aimed);
  void touch(Vec2 screen_top_left, Hand hand, double held_seconds = 0.0);

  LogMute mute_;
  LogCapture log_;
  std::unique_ptr<Engine> engine_;
  bool started_ = false;
  std::string start_error_;
  std::string last_failure_;
  uint64_t frames_run_ = 0;
  int scene_loads_ = 0;
  int next_finger_ = 1;
};

}  // namespace rr::flow
