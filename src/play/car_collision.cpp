/*
 * Turns what the bus touches into level progress. A contact or trigger is sorted by tag into
 * loading, delivering, ring or splash, and these share `index`, which names the current route
 * entry, and `arrowSwitch`, which says whether a pick-up or a drop comes next. The frame step
 * reads that state to refresh the score texts and aim the arrow, or to orbit the camera once the
 * final delivery has set `rotateCamera`. Effects that end after a delay run as routines, while
 * loading and ordinary deliveries finish in one call.
 */
#include "play/car_collision.h"

#include <string>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics_components.h"
#include "platform/present/audio/audio_system.h"
#include "platform/present/ui/widgets.h"
#include "play/game_manager.h"
#include "play/level_data.h"
#include "play/level_timer.h"
#include "play/play_helpers.h"

namespace rr {

namespace {

constexpr float kRingPopupSeconds = 2.0f;
constexpr float kSplashSeconds = 1.0f;
constexpr float kCompleteDelaySeconds = 2.0f;
// A full turn round the bus takes 360 / 30 = 12 seconds of clock time.
constexpr float kOrbitDegreesPerSecond = 30.0f;

// Guards the lookups by `stage - 1`: stage 0 would otherwise become a huge index once cast to
// `size_t`.
bool is_transport(int stage) { return stage >= 1 && stage <= kTransportLevels; }

// The stage selection after completing transport level `stage`, capped at the last level: the
// stored unlock value may pass the last level, but a selection beyond it would start a level that
// does not exist.
void unlock_transport(int stage) {
  int& selection = SelectionState::StageSelection;
  if (apply_unlock_rule(engine().store(), keys::kUnlockedLevels, stage, selection))
    selection = std::min(selection, kTransportLevels);
}

}  // namespace

void CarCollision::fields(FieldVisitor& v) {
  v("pickUpBoxes", pickUpBoxes);
  v("pickUpArrows", pickUpArrows);
  v("dropBoxes", dropBoxes);
  v("dropArrows", dropArrows);
  v("bikeBox", bikeBox);
  v("bikeArrow", bikeArrow);
  v("mainCamera", mainCamera);
  v("scoreText", scoreText);
  v("WaterSplash", WaterSplash);
  v("GamePanel", GamePanel);
  v("CompeletPanel", CompeletPanel);
  v("CheckPointLeftText", CheckPointLeftText);
  v("earnedScoreText", earnedScoreText);
  v("currentScoresText", currentScoresText);
  v("totalScoreText", totalScoreText);
  v("ringCollectAudio", ringCollectAudio);
}

void CarCollision::operations(OperationTable<CarCollision>& ops) {
  ops.add("ScoresManager", &CarCollision::ScoresManager);
}

// `index` is static and outlives a bus, so a transport level sets it afresh here. Stage 3, for
// example, reads element 2 of both tables; a stage outside the transport range leaves `index` as
// it was.
void CarCollision::on_start() {
  Instance = this;
  player = engine().find_with_tag("Player");
  const int stage = SelectionState::StageSelection;
  play::set_active(bikeArrow, stage <= 19);
  ringsCounter = false;
  play::set_active(CompeletPanel, false);
  play::set_active(WaterSplash, false);
  if (is_transport(stage)) {
    index = kRouteStart[static_cast<size_t>(stage - 1)];
    targetCheckPoints = kDeliveryGoal[static_cast<size_t>(stage - 1)];
    CheckPointCheckLeft = 0;
  }
  if (stage != 0) refresh_counter();
}

void CarCollision::refresh_counter() {
  CheckPointLeftText->text = std::to_string(CheckPointCheckLeft) + "/" + std::to_string(targetCheckPoints);
}

void CarCollision::play_collect_sound() { ringCollectAudio->Play(); }

// The score step comes before both early returns, so the texts and the time-up check go on running
// while the arrow is unused or the camera orbits.
void CarCollision::on_frame() {
  ScoresManager();
  if (SelectionState::StageSelection > 19) return;
  // The chase camera has to be off while orbiting, or two pieces of code would move the same
  // camera. It is looked up by its registered name, and a missing type or component is simply
  // passed over.
  if (rotateCamera) {
    if (const ComponentType* chase = registry().find("BikeCamera"))
      if (Component* camera = mainCamera->get_component(*chase)) camera->set_enabled(false);
    mainCamera->transform().rotate_around(player->transform().position(), Vec3(0, 1, 0),
                                          kOrbitDegreesPerSecond * engine().clock().delta_time());
    return;
  }
  // The search walks the whole scene: keep the marker found while it stays on and tagged.
  const char* tag = arrowSwitch ? "PickUpArrow" : "DropArrow";
  // A change of cargo state ends the use of the cached marker by itself: after a pick-up `tag`
  // becomes "DropArrow", the kept "PickUpArrow" marker fails the comparison, and a new search runs
  // once.
  GameObject* marker = marker_.get();
  if (!marker || !marker->active_in_hierarchy() || !marker->compare_tag(tag)) {
    marker = engine().find_with_tag(tag);
    marker_ = marker;
  }
  if (marker) {
    // Level with the arrow, so it turns only about the vertical and stays flat and readable.
    Transform& arrow = bikeArrow->transform();
    Vec3 aim = marker->transform().position();
    aim.y = arrow.position().y;
    arrow.look_at(aim);
  }
}

void CarCollision::ScoresManager() {
  // `shown_score_` starts at -1, so a score of 0 still differs on the first frame and gets
  // written.
  if (shown_score_ != currentScoresCounter) {
    const std::string text = std::to_string(currentScoresCounter);
    earnedScoreText->text = text;
    currentScoresText->text = text;
    shown_score_ = currentScoresCounter;
  }
  const int stage = SelectionState::StageSelection;
  if (Timer::GameOverChecker == 1 && (stage == kStageRingMode || stage == kStageIslandMode)) {
    PreferenceStore& store = engine().store();
    // The two modes keep separate best scores, and only a strictly higher result replaces the
    // stored one.
    const char* key = stage == kStageRingMode ? keys::kHighScores : keys::kIslandHighScores;
    if (currentScoresCounter > store.get_int(key)) store.set_int(key, currentScoresCounter);
    store.set_int(keys::kTotalScores, store.get_int(keys::kTotalScores) + currentScoresCounter);
  }
}

// Both box tags load cargo the same way; what makes a delivery the last one is the tag of the drop
// point.
void CarCollision::on_contact_begin(const Contact& contact) {
  if (!contact.other_object) return;
  const GameObject& other = *contact.other_object;
  if (other.compare_tag("BoxPick") || other.compare_tag("BoxPickFinal")) pick_up();
}

// `index` stays put here, because a pick-up and its drop share one route entry. It moves on at the
// delivery.
void CarCollision::pick_up() {
  play::entry(pickUpBoxes, index, "pickUpBoxes").set_active(false);
  play::entry(pickUpArrows, index, "pickUpArrows").set_active(false);
  play::entry(dropBoxes, index, "dropBoxes").set_active(true);
  play::entry(dropArrows, index, "dropArrows").set_active(true);
  play::set_active(bikeBox, true);
  arrowSwitch = false;
  play_collect_sound();
}

void CarCollision::on_trigger_enter(Component& other_collider) {
  const GameObject& other = other_collider.object();
  if (other.compare_tag("Rings")) {
    start_routine(collect_ring());
  } else if (other.compare_tag("Water")) {
    start_routine(splash());
  } else if (other.compare_tag("BoxDrop")) {
    deliver();
  } else if (other.compare_tag("BoxDropFinal")) {
    start_routine(deliver_final());
  }
}

// The ring count and score change before the wait, so only hiding the popup is delayed. Without a
// LevelData instance the ring still scores.
Routine CarCollision::collect_ring() {
  if (LevelData* level = LevelData::Instance.get()) ++level->RingCount;
  play_collect_sound();
  ringsCounter = true;
  currentScoresCounter += kRingScore;
  play::set_active(scoreText, true);
  co_await wait_seconds(kRingPopupSeconds);
  play::set_active(scoreText, false);
}

Routine CarCollision::splash() {
  play::set_active(WaterSplash, true);
  co_await wait_seconds(kSplashSeconds);
  play::set_active(WaterSplash, false);
}

// Closes the current entry and opens the next, so the place of `++index` matters: with `index` at
// 4, drop 4 is shut and pick-up 5 opened. This needs a following entry, which is why the last drop
// of a level goes through `deliver_final` instead.
void CarCollision::deliver() {
  log::info("BOXDRROP========");
  GameObject& drop = play::entry(dropBoxes, index, "dropBoxes");
  // Disabled first, so that driving through the same drop point again cannot deliver twice.
  if (auto* trigger = drop.get_component<CapsuleCollider>()) trigger->set_enabled(false);
  play::entry(dropArrows, index, "dropArrows").set_active(false);
  play::set_active(bikeBox, false);
  play_collect_sound();
  if (GameObject* delivered = drop.child(0)) delivered->set_active(true);
  ++index;
  GameObject& next_box = play::entry(pickUpBoxes, index, "pickUpBoxes");
  // Only the collider is switched on; the box object itself is not activated here.
  if (auto* box = next_box.get_component<BoxCollider>()) box->set_enabled(true);
  play::entry(pickUpArrows, index, "pickUpArrows").set_active(true);
  arrowSwitch = true;
  ++CheckPointCheckLeft;
  if (SelectionState::StageSelection != 0) refresh_counter();
}

// Runs in two halves. Before the wait it settles the delivery, stops the timer, starts the camera
// orbit and applies the unlock, which therefore does not depend on the second half being reached.
// After it come the banking and the result panel.
Routine CarCollision::deliver_final() {
  GameObject& drop = play::entry(dropBoxes, index, "dropBoxes");
  if (auto* trigger = drop.get_component<CapsuleCollider>()) trigger->set_enabled(false);
  play::entry(dropArrows, index, "dropArrows").set_active(false);
  play::set_active(bikeBox, false);
  Timer::stop = true;
  play_collect_sound();
  if (GameObject* delivered = drop.child(0)) delivered->set_active(true);
  ++index;
  arrowSwitch = true;
  rotateCamera = true;
  ++CheckPointCheckLeft;
  const int stage = SelectionState::StageSelection;
  if (stage != 0) refresh_counter();
  unlock_transport(stage);

  co_await wait_seconds(kCompleteDelaySeconds);
  play::set_active(bikeArrow, false);
  play::set_active(GamePanel, false);
  engine().clock().master_volume = 0;
  currentScoresCounter += kTransportCompleteScore;
  PreferenceStore& store = engine().store();
  // The balance includes the completion bonus added just above: a stored 1200 and a level score of
  // 0 give 1200 + 550 = 1750, both shown and saved.
  const int balance = store.get_int(keys::kTotalScores) + currentScoresCounter;
  totalScoreText->text = "Total Scores : " + std::to_string(balance);
  store.set_int(keys::kTotalScores, balance);
  play::set_active(CompeletPanel, true);
  play::show_ad_if_any();
  // A tenth rather than zero, so the scene keeps moving slowly behind the panel.
  engine().clock().time_scale = 0.1f;
}

}  // namespace rr
