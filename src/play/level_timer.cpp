/*
 * One routine, started with the level, counts down and raises the shared GameOverChecker flag when
 * the time is used up. The frame step picks that flag up, clears it and starts a second routine,
 * which opens the page for the mode. Ring bonuses arrive through another shared flag and change
 * TimeCounter while the countdown sleeps between two ticks. The flags are static, so they outlast
 * the Timer of one scene.
 */
#include "play/level_timer.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/present/audio/audio_system.h"
#include "platform/present/ui/widgets.h"
#include "play/play_helpers.h"

namespace rr {

namespace {
constexpr int kTransportSeconds[kTransportLevels] = {125, 225, 320, 380, 450, 480, 480, 480, 500, 580};
constexpr int kRingSeconds = 75;
constexpr int kIslandSeconds = 90;
constexpr int kWarningFrom = 9;  // the warning sounds at 9, 8, ... 0
constexpr int kLastTransportStage = 19;
}  // namespace

std::string Timer::clock_text(int seconds) {
  seconds = std::max(seconds, 0);
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
  return text;
}

int Timer::level_seconds(int stage) {
  // Stages count from 1 and the table from 0: stage 3 reads entry 2, 320 seconds.
  if (stage >= 1 && stage <= kTransportLevels) return kTransportSeconds[stage - 1];
  if (stage == kStageRingMode) return kRingSeconds;
  if (stage == kStageIslandMode) return kIslandSeconds;
  return 0;
}

void Timer::fields(FieldVisitor& v) {
  v("slider", slider);
  v("Timetxt", Timetxt);
  v("timeEndAudio", timeEndAudio);
  v("GamePad", GamePad);
  v("fuelendPanel", fuelendPanel);
  v("GameOverPanal", GameOverPanal);
  v("loading", loading);
  v("highestScoreText", highestScoreText);
  v("totalScoreText", totalScoreText);
}

void Timer::on_start() {
  // A completed level leaves this flag set, which would end the new countdown before its first
  // display.
  stop = false;
  play::set_active(GameOverPanal, false);
  play::set_active(GamePad, true);
  start_routine(countdown());
}

Routine Timer::countdown() {
  counting_ = true;
  TimeCounter = level_seconds(SelectionState::StageSelection);
  co_await wait_seconds(0.01f);
  slider->maximum = static_cast<float>(TimeCounter);
  if (stop || SelectionState::StageSelection == 0) {
    counting_ = false;
    co_return;
  }
  // Ticks keep to a schedule of whole seconds from the first display: a wait resumes on the first
  // frame at or after its end, and waiting a fresh second from there would let every tick run a
  // frame late (over two seconds in a long level at 50 frames a second).
  double next_tick = engine().clock().time();
  while (TimeCounter >= 0) {
    slider->value = static_cast<float>(TimeCounter);
    Timetxt->text = clock_text(TimeCounter);
    if (TimeCounter <= kWarningFrom) timeEndAudio->Play();
    next_tick += 1.0;
    // If a wait due at 1.00 resumes at 1.02, the next one lasts 0.98 s, so lateness does not add
    // up.
    co_await wait_seconds(static_cast<float>(std::max(0.0, next_tick - engine().clock().time())));
    // Tested before the time-up check, so a level completed during the last second does not also
    // time out.
    if (stop) break;
    // A ring taken while 0 is showing makes the counter 5: no time-up is raised and the next
    // display is 4.
    if (TimeCounter == 0) GameOverChecker = 1;
    --TimeCounter;
  }
  counting_ = false;
}

void Timer::on_frame() {
  if (SelectionState::ringsCounter) {
    TimeCounter += kRingBonusSeconds;
    SelectionState::ringsCounter = false;
  }
  if (SelectionState::StageSelection != 0 && GameOverChecker == 1) {
    start_routine(time_up());
    GameOverChecker = 0;
  }
}

Routine Timer::time_up() {
  engine().clock().master_volume = 0;
  const int stage = SelectionState::StageSelection;
  if (stage <= kLastTransportStage) {
    play::set_active(GamePad, false);
    co_await wait_seconds(1.0f);
    play::set_active(loading, false);
    play::set_active(fuelendPanel, true);
    // Waits run in scaled time, so slowing the clock before the one above would stretch its second
    // to ten.
    engine().clock().time_scale = 0.1f;
    play::show_ad_if_any();
    co_return;
  }
  PreferenceStore& store = engine().store();
  const char* key = stage == kStageRingMode ? keys::kHighScores : keys::kIslandHighScores;
  // These totals rely on CarCollision having banked the time-up score: its frame step is
  // registered at 0, ahead of the Timer's 10.
  highestScoreText->text = "Highest Scores : " + std::to_string(store.get_int(key));
  totalScoreText->text = "Total Scores : " + std::to_string(store.get_int(keys::kTotalScores));
  if (stage == kStageRingMode) log::info("RINGS MODE========");
  play::set_active(GamePad, false);
  co_await wait_seconds(0.1f);
  play::set_active(GameOverPanal, true);
  play::show_ad_if_any();
  engine().clock().time_scale = 0.1f;
}

}  // namespace rr
