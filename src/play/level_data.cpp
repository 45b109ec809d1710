#include "play/level_data.h"

#include <string>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics_components.h"
#include "platform/present/ui/widgets.h"
#include "play/car_collision.h"
#include "play/game_manager.h"
#include "play/level_timer.h"
#include "play/play_helpers.h"

namespace rr {

void LevelData::fields(FieldVisitor& v) {
  v("RingCount", RingCount);
  v("targetRings", targetRings);
  v("RingLc", RingLc);
  v("RemainingRings", RemainingRings);
}

void LevelData::operations(OperationTable<LevelData>& ops) { ops.add("DelayInLc", &LevelData::DelayInLc); }

void LevelData::on_start() {
  Instance = this;
  RingLc = false;
}

void LevelData::on_frame() {
  RemainingRings->text = std::to_string(RingCount) + "/" + std::to_string(targetRings);
  GameManager* manager = GameManager::instance.get();
  const int ring = SelectionState::RingSelection;
  const bool known_level = manager && ring >= 1 && static_cast<size_t>(ring) <= manager->RingLevels.size();
  // At or above the target: two rings taken between two frames must still complete the level.
  if (!known_level || RingCount < targetRings || RingLc) return;
  call_after("DelayInLc", kCompletePageDelay);
  log::info("RINGS COLLECTED======{}", RingCount);
  // The coins are banked now, with the unlock and the stars; the page only shows them after the
  // delay.
  int banked_score = kCompleteScore;
  StarsEarned stars;
  if (CarCollision* car = CarCollision::Instance.get()) {
    banked_score += car->currentScoresCounter;
    car->scoreFinal = true;
    car->stars = stars = rate_completion(engine().store(), kStageRingMode, ring, CarCollision::time_left(), car->hardCrashes);
  }
  banked_score_ = banked_score;
  if (ring == engine().store().get_int(keys::kUnlockedRingLevels, keys::kUnlockedRingLevelsAbsent))
    log::info("Increase Levels======{}", ring);
  int& selection = SelectionState::RingSelection;
  bool unlocked = false;
  bank_completed_level(engine().store(), keys::kUnlockedRingLevels, ring, selection, banked_score, unlocked,
                       stars.key.empty() ? nullptr : stars.key.c_str(), stars.best);
  // The stored value may pass the last ring level; the selection stays on one that exists.
  if (unlocked) selection = std::min(selection, static_cast<int>(manager->RingLevels.size()));
  // A completed ring level ends its countdown, so a later time-up cannot bank the score again.
  Timer::stop = true;
  RingLc = true;
}

void LevelData::DelayInLc() {
  CarCollision& car = *CarCollision::Instance;
  car.currentScoresCounter += kCompleteScore;
  // Rings taken during the delay are banked now; the rest was banked at the target.
  const std::int64_t balance = bank_more(engine().store(), car.currentScoresCounter - banked_score_);
  banked_score_ = car.currentScoresCounter;
  car.totalScoreText->text = "Total Scores : " + std::to_string(balance);
  play::set_active(car.CompeletPanel, true);
  play::show_ad_if_any();
}

void CheckPointAnimate::on_frame() {
  transform().rotate(Vec3(0, 0, kDegreesPerSecond * engine().clock().delta_time()));
}

void RingSwitchOff::operations(OperationTable<RingSwitchOff>& ops) { ops.add("SwitchOff", &RingSwitchOff::SwitchOff); }

void RingSwitchOff::SwitchOff() { object().set_active(false); }

void RingSwitchOff::on_trigger_enter(Component& other_collider) {
  // The bus's colliders may sit on child objects; the tag is on the bus itself. The ring goes off
  // after the physics pass, so every trigger event of this step is still delivered.
  const SceneObject& other = other_collider.object();
  const auto* collider = dynamic_cast<const Collider*>(&other_collider);
  const RigidBody* body = collider ? collider->attached_rigidbody() : nullptr;
  if (play::has_tag_up(other, "Player") || (body && play::has_tag_up(body->object(), "Player")))
    call_after("SwitchOff", 0.0f);
}

}  // namespace rr
