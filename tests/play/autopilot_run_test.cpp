// End to end on the real level scene, headless: the autopilot drives each transport level to its
// end within its time (printing the seconds left), completes a ring level, and lets the island's
// time run out; afterwards the store holds the banked coins, the high scores and the unlocks.
//
// The traffic draws from the engine's random numbers, so a run depends on the seed: the runs use
// kTrafficSeed unless AUTOPILOT_SEED names another. AUTOPILOT_TRACE=1 prints the bus every 2 s.
// Each case is its own ctest test (see CMakeLists.txt), so the levels run side by side.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "level_world.h"
#include "play/autopilot.h"
#include "play/car_collision.h"
#include "play/game_manager.h"
#include "play/level_data.h"
#include "play/level_timer.h"
#include "play/star_row.h"
#include "progress/level_stars.h"
#include "traffic/traffic_car.h"

namespace rr::testing {
namespace {

constexpr uint64_t kTrafficSeed = 4;

struct DriveResult {
  bool complete = false;
  int seconds_left = -1;  // on the countdown when the level was completed
  double seconds = 0;     // simulated
};

void trace(LevelSceneWorld& world, double t) {
  const SceneObject* bus = world.engine.find_with_tag("Player");
  const Autopilot& pilot = *world.object("Autopilot").get_component<Autopilot>();
  float nearest = 1e9f;
  const TrafficCar* near_car = nullptr;
  for (const TrafficCar* car : world.engine.find_objects_of_type<TrafficCar>()) {
    const float d = glm::distance(car->object().transform().position(), bus->transform().position());
    if (d < nearest) {
      nearest = d;
      near_car = car;
    }
  }
  const Vec3 car_at = near_car ? near_car->object().transform().position() : Vec3(0);
  std::printf("  t %5.0f index %d at %6.1f %6.1f yaw %4.0f throttle %5.2f steer %5.2f target %4.1f car %5.1f m at %6.1f %6.1f"
              " yaw %4.0f km/h %4.1f brake %5.0f\n",
              t, CarCollision::index, bus->transform().position().x, bus->transform().position().z,
              bus->transform().euler_angles().y, pilot.throttle, pilot.steering, pilot.targetSpeed, nearest, car_at.x,
              car_at.z, near_car ? near_car->object().transform().euler_angles().y : 0.0f,
              near_car ? near_car->speed : 0.0f, near_car ? near_car->brake : 0.0f);
}

// Drives until `done` or the countdown's time plus a margin has passed.
template <class Done>
DriveResult drive(LevelSceneWorld& world, int stage, Done done) {
  world.object("Autopilot").get_component<Autopilot>()->set_enabled(true);
  Timer& timer = *world.object("Timer").get_component<Timer>();
  const bool tracing = std::getenv("AUTOPILOT_TRACE") != nullptr;
  DriveResult run;
  int frame = 0;
  while (run.seconds < Timer::level_seconds(stage) + 120 && !done()) {
    world.engine.run_frame(LevelSceneWorld::kFrame);
    run.seconds += LevelSceneWorld::kFrame;
    if (Timer::stop && run.seconds_left < 0) run.seconds_left = timer.TimeCounter;
    if (tracing && ++frame % 120 == 0) trace(world, run.seconds);
  }
  return run;
}

std::string text_of(LevelSceneWorld& world, const std::string& path) {
  const UiText* text = world.object(path).get_component<UiText>();
  return text ? text->text : "<no text at " + path + ">";
}

// What the complete page shows against what the save holds: the level score as banked, the
// balance, the seconds left and the stars, which are the best kept under the level's key.
void expect_complete_page_as_saved(LevelSceneWorld& world, int banked, int seconds_left, const std::string& stars_key) {
  world.engine.run_frame(LevelSceneWorld::kFrame);  // the score texts follow on the next frame
  PreferenceStore& store = world.engine.store();
  EXPECT_EQ(text_of(world, "Canvas/CompletePanel/Earned"), std::to_string(banked));
  EXPECT_EQ(text_of(world, "Canvas/CompletePanel/Total"), "Total Scores : " + std::to_string(store.get_int(keys::kTotalScores)));
  EXPECT_EQ(text_of(world, "Canvas/CompletePanel/TimeLeft"), std::to_string(seconds_left) + " s");
  const StarRow& stars = *world.object("Canvas/CompletePanel/Stars").get_component<StarRow>();
  EXPECT_EQ(stars.shown(), CarCollision::Instance->stars.earned);
  EXPECT_GE(stars.shown(), 1);
  EXPECT_EQ(store.get_int(stars_key), stars.shown()) << "a first completion saves its stars as the best";
}

uint64_t traffic_seed() {
  const char* seed = std::getenv("AUTOPILOT_SEED");
  return seed ? std::strtoull(seed, nullptr, 10) : kTrafficSeed;
}

class AutopilotLevel : public ::testing::TestWithParam<int> {};

TEST_P(AutopilotLevel, CompletesTheLevelWithinItsTime) {
  const int level = GetParam();
  LevelSceneWorld world(level, 1, /*with_ui=*/true, /*bus=*/-1, traffic_seed());
  ASSERT_TRUE(world.loaded);
  PreferenceStore& store = world.engine.store();
  store.set_int(keys::kUnlockedLevels, level);  // the level just unlocked: completing it unlocks the next
  SceneObject& complete = world.object("Canvas/CompletePanel");
  SceneObject& fuel_end = world.object("Canvas/FuelEndPanel");
  const DriveResult run = drive(world, level, [&] { return complete.active_self() || fuel_end.active_self(); });
  const int time = Timer::level_seconds(level);
  std::printf("level %2d: %s, %d s of %d left (%.0f %%), %d stars, %d hard crashes, route entry %d, %d standoffs\n", level,
              complete.active_self() ? "complete" : "NOT complete", run.seconds_left, time,
              100.0 * run.seconds_left / time, CarCollision::Instance->stars.earned, CarCollision::Instance->hardCrashes,
              CarCollision::index, world.object("Autopilot").get_component<Autopilot>()->standoffs);
  std::fflush(stdout);
  ASSERT_TRUE(complete.active_self()) << "ran out of time at route entry " << CarCollision::index;
  EXPECT_GT(run.seconds_left, 0);
  EXPECT_FALSE(fuel_end.active_self());
  // Banked once: the delivery bonus, no rings on a transport level.
  EXPECT_EQ(store.get_int(keys::kTotalScores), CarCollision::kTransportCompleteScore);
  EXPECT_EQ(store.get_int(keys::kUnlockedLevels), level + 1);
  EXPECT_EQ(SelectionState::StageSelection, std::min(level + 1, kTransportLevels)) << "the selection stops at 10";
  EXPECT_EQ(store.get_int(keys::kHighScores), 0);
  expect_complete_page_as_saved(world, CarCollision::kTransportCompleteScore, run.seconds_left, keys::best_level_stars(level));
}

INSTANTIATE_TEST_SUITE_P(TransportLevels, AutopilotLevel, ::testing::Range(1, 11));

// Ring levels from their own start: ring level R unlocked last, so completing it unlocks the next.
class AutopilotRing : public ::testing::TestWithParam<int> {};

TEST_P(AutopilotRing, CompletesTheRingLevelAndItsCountdownEnds) {
  const int ring = GetParam();
  LevelSceneWorld world(kStageRingMode, ring, /*with_ui=*/true, /*bus=*/-1, traffic_seed());
  ASSERT_TRUE(world.loaded);
  PreferenceStore& store = world.engine.store();
  store.set_int(keys::kUnlockedRingLevels, ring);
  const LevelData& level = *LevelData::Instance;
  const int target = level.targetRings;
  const int ring_levels = static_cast<int>(GameManager::instance->RingLevels.size());
  SceneObject& complete = world.object("Canvas/CompletePanel");
  SceneObject& game_over = world.object("Canvas/GameOverPanel");
  const DriveResult run = drive(world, kStageRingMode, [&] { return complete.active_self() || game_over.active_self(); });
  std::printf("ring level %d: %s after %.0f s, %d of %d rings, %d s left, %d stars\n", ring,
              complete.active_self() ? "complete" : "NOT complete", run.seconds, level.RingCount, target,
              CarCollision::time_left(), CarCollision::Instance->stars.earned);
  std::fflush(stdout);
  ASSERT_TRUE(complete.active_self());
  const int banked = store.get_int(keys::kTotalScores);
  EXPECT_EQ(level.RingCount, target) << "no ring counts past the target";
  EXPECT_EQ(text_of(world, "Canvas/GamePlay/RingCount/Value"), std::to_string(target) + "/" + std::to_string(target));
  EXPECT_EQ(banked, target * CarCollision::kRingScore + CarCollision::kRingScore) << "rings plus the bonus";
  expect_complete_page_as_saved(world, banked, CarCollision::time_left(), keys::best_ring_stars(ring));
  EXPECT_EQ(store.get_int(keys::kUnlockedRingLevels), ring + 1);
  EXPECT_EQ(SelectionState::RingSelection, std::min(ring + 1, ring_levels));
  // The countdown ended with the level: its time running out later banks nothing a second time.
  world.run(Timer::level_seconds(kStageRingMode) + 10.0);
  EXPECT_EQ(store.get_int(keys::kTotalScores), banked);
  EXPECT_FALSE(game_over.active_self());
  EXPECT_EQ(store.get_int(keys::kHighScores), 0);
}

INSTANTIATE_TEST_SUITE_P(RingLevels, AutopilotRing, ::testing::Range(1, 5));

TEST(AutopilotIsland, TimeRunsOutAndTheScoreIsBanked) {
  LevelSceneWorld world(kStageIslandMode, 1, /*with_ui=*/true, /*bus=*/-1, traffic_seed());
  ASSERT_TRUE(world.loaded);
  PreferenceStore& store = world.engine.store();
  store.set_int(keys::kTotalScores, 100);   // coins from earlier play
  store.set_int(keys::kIslandHighScores, 250);  // a best score to beat
  SceneObject& game_over = world.object("Canvas/GameOverPanel");
  const DriveResult run = drive(world, kStageIslandMode, [&] { return game_over.active_self(); });
  const int score = CarCollision::Instance->currentScoresCounter;
  std::printf("island: time up after %.0f s with %d points\n", run.seconds, score);
  std::fflush(stdout);
  ASSERT_TRUE(game_over.active_self());
  EXPECT_GE(score, 2 * CarCollision::kRingScore) << "the autopilot collects rings on the way";
  EXPECT_EQ(store.get_int(keys::kTotalScores), 100 + score) << "banked once";
  EXPECT_EQ(store.get_int(keys::kIslandHighScores), std::max(250, score));
  EXPECT_EQ(store.get_int(keys::kHighScores), 0) << "the ring mode's best stays";
  EXPECT_EQ(store.get_int(keys::kUnlockedLevels, keys::kUnlockedLevelsAbsent), keys::kUnlockedLevelsAbsent);
}

}  // namespace
}  // namespace rr::testing
