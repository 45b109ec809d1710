/*
 * Fills a result page at the moment it is switched on, and puts the state of the level into words
 * for a caller that asks. Both read the live CarCollision, which may be absent: the page then
 * leaves its score text as it is, and the description counts 0.
 */
#include "play/result_page.h"

#include "platform/core/engine.h"
#include "play/car_collision.h"
#include "play/level_timer.h"
#include "play/star_row.h"

namespace rr {

namespace {

}  // namespace

void ResultPage::fields(FieldVisitor& v) {
  v("outcome", outcome);
  v("instructionPanels", instructionPanels);
  v("stars", stars);
  v("timeLeftText", timeLeftText);
  v("scoreText", scoreText);
}

void ResultPage::on_enable() {
  for (const ObjectRef& panel : instructionPanels)
    if (SceneObject* open = panel.get()) open->set_active(false);
  const CarCollision* car = CarCollision::Instance.get();
  // The score is copied once, so the counter must be final before the page is switched on.
  // LevelData::DelayInLc keeps that order: it adds its 250 first, then activates the panel.
  if (scoreText && car) scoreText->text = std::to_string(car->currentScoresCounter);
  if (outcome != LevelOutcome::completed) return;
  if (car)
    if (StarRow* row = stars.get()) row->Show(car->stars.earned);
  if (timeLeftText) timeLeftText->text = std::to_string(CarCollision::time_left()) + " s";
}

std::string ResultPage::describe() const {
  const CarCollision* car = CarCollision::Instance.get();
  const int score = car ? car->currentScoresCounter : 0;
  const std::string coins = std::to_string(score) + " coins banked";
  switch (outcome) {
    case LevelOutcome::completed:
      return "level completed, " + coins + ", " + std::to_string(CarCollision::time_left()) + " s left, " +
             std::to_string(car ? car->stars.earned : 0) + " stars";
    case LevelOutcome::failed:
      return "level failed, no coins banked, 0 s left";
    case LevelOutcome::timeUp:
      return "time up, " + coins;
  }
  return "";
}

std::string describe_level_state(Engine& engine) {
  // An open page is looked for first, because the Timer can still exist behind it and would have
  // the level reported as running.
  if (const ResultPage* page = engine.find_object_of_type<ResultPage>()) return page->describe();  // an open one
  if (engine.find_object_of_type<Timer>()) return "level running, " + std::to_string(CarCollision::time_left()) + " s left";
  return "not in a level";
}

}  // namespace rr
