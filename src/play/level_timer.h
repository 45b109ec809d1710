#pragma once
// Timer: the level's countdown in whole seconds. It takes the level's time from the time table,
// shows the remaining time as minutes:seconds and as a bar, beeps over the last ten seconds, adds
// 5 s per collected ring, and at time-up raises GameOverChecker and plays the failure sequence: the
// fuel-end page in transport levels, the game-over page with the high score in ring and island
// mode. A completed level ends the countdown through `stop`.
//
// The countdown shows N, N - 1, ... 0 one scaled second apart and raises time-up one second after
// showing 0 (N + 1 s after the first display), unless `stop` was set meanwhile.
#include <string>

#include "platform/core/component.h"
#include "platform/present/audio/audio_system.h"
#include "platform/present/ui/widgets.h"
#include "progress/progress_keys.h"

namespace rr {


class Timer : public Component {
 public:
  static inline int& GameOverChecker = SelectionState::GameOverChecker;  // 1: time-up not handled
  static inline bool& stop = SelectionState::stop;                       // the countdown must end
  static constexpr int kRingBonusSeconds = 5;

  // Seconds of a stage (1 to 10, 20 ring, 30 island); 0 for any other.
  static int level_seconds(int stage);
  // How the remaining time reads on screen: minutes:seconds ("2:05" for 125).
  static std::string clock_text(int seconds);

  int TimeCounter = 0;  // remaining seconds

  Ref<UiBar> slider;
  Ref<UiText> Timetxt;
  Ref<AudioSource> timeEndAudio;
  ObjectRef GamePad, fuelendPanel, GameOverPanal, loading;
  Ref<UiText> highestScoreText, totalScoreText;

  bool counting() const { return counting_; }

  void on_start() override;
  void on_frame() override;
  void fields(FieldVisitor& v) override;

 private:
  Routine countdown();
  Routine time_up();
  bool counting_ = false;
};

}  // namespace rr
