#include "play/car_collision.h"

#include <algorithm>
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
#include "vehicle/bus_sounds.h"
#include "progress/level_table.h"

namespace rr {

namespace {

constexpr float kRingPopupSeconds = 2.0f;
constexpr float kSplashSeconds = 1.0f;
constexpr float kCompleteDelaySeconds = 2.0f;
constexpr float kOrbitDegreesPerSecond = 30.0f;

bool is_transport(int stage) { return stage >= 1 && stage <= kTransportLevels; }

// Completing transport level `stage`: its unlock, its coins and its best stars in one transaction. The stage
// selection is capped at the last level: the stored unlock value may pass the last level, but a
// selection beyond it would start a level that does not exist.
void bank_transport(int stage, int score, const StarsEarned& stars) {
  int& selection = SelectionState::StageSelection;
  bool unlocked = false;
  bank_completed_level(engine().store(), keys::kUnlockedLevels, stage, selection, score, unlocked,
                       stars.key.empty() ? nullptr : stars.key.c_str(), stars.best);
  if (unlocked) selection = std::min(selection, kTransportLevels);
}

}  // namespace

int CarCollision::time_left() {
  const Timer* timer = rr::engine().find_object_of_type<Timer>();
  if (!timer) return 0;
  // A ring taken this frame has its bonus still to come: it belongs to the time left.
  return std::max(timer->TimeCounter, 0) + (ringsCounter ? Timer::kRingBonusSeconds : 0);
}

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

void CarCollision::on_start() {
  Instance = this;
  player = engine().find_with_tag("Player");
  const int stage = SelectionState::StageSelection;
  play::set_active(bikeArrow, stage <= 19);
  ringsCounter = false;
  play::set_active(CompeletPanel, false);
  play::set_active(WaterSplash, false);
  if (is_transport(stage)) {
    const TransportLevelRow& row = *level_table::transport_level(stage);
    index = row.route_start;
    targetCheckPoints = row.goal;
    CheckPointCheckLeft = 0;
  }
  if (stage != 0) refresh_counter();
}

void CarCollision::refresh_counter() {
  CheckPointLeftText->text = std::to_string(CheckPointCheckLeft) + "/" + std::to_string(targetCheckPoints);
}

void CarCollision::play_collect_sound() { ringCollectAudio->Play(); }

// The bus opens its doors for the cargo to go on or off.
void CarCollision::play_door_sound() {
  if (BusSounds* sounds = object().get_component<BusSounds>()) sounds->PlayDoor();
}

void CarCollision::on_frame() {
  ScoresManager();
  if (SelectionState::StageSelection > 19) return;
  if (rotateCamera) {
    if (const ComponentType* chase = registry().find("BikeCamera"))
      if (Component* camera = mainCamera->get_component(*chase)) camera->set_enabled(false);
    mainCamera->transform().rotate_around(player->transform().position(), Vec3(0, 1, 0),
                                          kOrbitDegreesPerSecond * engine().clock().delta_time());
    return;
  }
  // The search walks the whole scene: keep the marker found while it stays on and tagged.
  const char* tag = arrowSwitch ? "PickUpArrow" : "DropArrow";
  SceneObject* marker = marker_.get();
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
  if (shown_score_ != currentScoresCounter) {
    const std::string text = std::to_string(currentScoresCounter);
    earnedScoreText->text = text;
    currentScoresText->text = text;
    shown_score_ = currentScoresCounter;
  }
  const int stage = SelectionState::StageSelection;
  if (Timer::GameOverChecker == 1 && (stage == kStageRingMode || stage == kStageIslandMode)) {
    const char* key = stage == kStageRingMode ? keys::kHighScores : keys::kIslandHighScores;
    bank_time_up(engine().store(), key, currentScoresCounter);
    scoreFinal = true;
  }
}

void CarCollision::on_contact_begin(const Contact& contact) {
  if (!contact.other_object) return;
  const SceneObject& other = *contact.other_object;
  if (other.compare_tag("BoxPick") || other.compare_tag("BoxPickFinal")) {
    pick_up();
  } else {
    count_crash(contact);
  }
}

void CarCollision::on_physics_step() {
  if (const auto* body = object().get_component<RigidBody>()) velocity_before_step_ = body->velocity();
}

// A hard crash: the bus meets something other than the cargo or the ground fast enough to hurt:
// it drove into it (its speed along the contact normal before the step that met it), or was hit
// (the closing speed left after the step). Scraping along a wall begins many contacts; a second
// within one second is the same crash.
void CarCollision::count_crash(const Contact& contact) {
  const SceneObject& other = *contact.other_object;
  if (other.compare_tag("street") || other.compare_tag("grass") || other.compare_tag("sand")) return;
  const float driven_in = std::abs(glm::dot(velocity_before_step_, contact.normal));
  if (std::max(driven_in, glm::length(contact.relative_velocity)) < kHardCrashSpeed) return;
  const double now = engine().clock().time();
  if (now - last_crash_time_ < 1.0) return;
  last_crash_time_ = now;
  ++hardCrashes;
}

void CarCollision::pick_up() {
  play::entry(pickUpBoxes, index, "pickUpBoxes").set_active(false);
  play::entry(pickUpArrows, index, "pickUpArrows").set_active(false);
  play::entry(dropBoxes, index, "dropBoxes").set_active(true);
  play::entry(dropArrows, index, "dropArrows").set_active(true);
  play::set_active(bikeBox, true);
  arrowSwitch = false;
  play_collect_sound();
  play_door_sound();
}

void CarCollision::on_trigger_enter(Component& other_collider) {
  const SceneObject& other = other_collider.object();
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

Routine CarCollision::collect_ring() {
  LevelData* level = LevelData::Instance.get();
  // A ring level counts no ring past its target: two rings in one step would otherwise show 5/4.
  if (scoreFinal || (level && SelectionState::StageSelection == kStageRingMode && level->RingCount >= level->targetRings))
    co_return;
  if (level) ++level->RingCount;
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

void CarCollision::deliver() {
  log::info("BOXDRROP========");
  SceneObject& drop = play::entry(dropBoxes, index, "dropBoxes");
  if (auto* trigger = drop.get_component<CapsuleCollider>()) trigger->set_enabled(false);
  play::entry(dropArrows, index, "dropArrows").set_active(false);
  play::set_active(bikeBox, false);
  play_collect_sound();
  play_door_sound();
  if (SceneObject* delivered = drop.child(0)) delivered->set_active(true);
  ++index;
  SceneObject& next_box = play::entry(pickUpBoxes, index, "pickUpBoxes");
  if (auto* box = next_box.get_component<BoxCollider>()) box->set_enabled(true);
  play::entry(pickUpArrows, index, "pickUpArrows").set_active(true);
  arrowSwitch = true;
  ++CheckPointCheckLeft;
  if (SelectionState::StageSelection != 0) refresh_counter();
}

Routine CarCollision::deliver_final() {
  SceneObject& drop = play::entry(dropBoxes, index, "dropBoxes");
  if (auto* trigger = drop.get_component<CapsuleCollider>()) trigger->set_enabled(false);
  play::entry(dropArrows, index, "dropArrows").set_active(false);
  play::set_active(bikeBox, false);
  Timer::stop = true;
  scoreFinal = true;
  play_collect_sound();
  play_door_sound();
  if (SceneObject* delivered = drop.child(0)) delivered->set_active(true);
  ++index;
  arrowSwitch = true;
  rotateCamera = true;
  ++CheckPointCheckLeft;
  const int stage = SelectionState::StageSelection;
  if (stage != 0) refresh_counter();
  // The coins are banked now, with the unlock and the stars, so that nothing in the delay (a
  // restart, the menu, the app being closed) can keep the one without the other; the page shows
  // them afterwards.
  stars = rate_completion(engine().store(), stage, 0, time_left(), hardCrashes);
  banked_score_ = currentScoresCounter + kTransportCompleteScore;
  bank_transport(stage, banked_score_, stars);

  co_await wait_seconds(kCompleteDelaySeconds);
  play::set_active(bikeArrow, false);
  play::set_active(GamePanel, false);
  engine().clock().master_volume = 0;
  currentScoresCounter += kTransportCompleteScore;
  // Rings taken while the camera orbited are banked now.
  const std::int64_t balance = bank_more(engine().store(), currentScoresCounter - banked_score_);
  banked_score_ = currentScoresCounter;
  totalScoreText->text = "Total Scores : " + std::to_string(balance);
  play::set_active(CompeletPanel, true);
  play::show_ad_if_any();
  engine().clock().slow_behind_result_page();
}

}  // namespace rr
