// The rule book: route starts, pick-ups and deliveries, unlocks, banking, rings and water.
#include <gtest/gtest.h>

#include <cstdint>

#include "play_world.h"

namespace rr::testing {
namespace {

TEST(Cargo, EachLevelStartsAtItsRouteEntryWithAnEmptyCounter) {
  struct Case {
    int level, entry;
    const char* counter;
  };
  const Case cases[] = {
      {1, 0, "0/1"}, {2, 2, "0/2"}, {3, 4, "0/3"}, {4, 7, "0/3"},  {5, 10, "0/3"},
      {6, 13, "0/3"}, {7, 16, "0/3"}, {8, 19, "0/3"}, {9, 22, "0/4"}, {10, 26, "0/4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    PlayWorld world({.stage = c.level});
    world.start();
    EXPECT_EQ(CarCollision::index, c.entry);
    EXPECT_EQ(world.text("Hud/Deliveries"), c.counter);
    // The guidance arrow turns toward the level's first pick-up marker, and only about the
    // vertical: it stays level (the marker floats higher), so it reads from the chase camera.
    const Transform& arrow = world.object("Buses/Bus0/Arrow").transform();
    Vec3 toward = world.object(PlayWorld::pick_arrow_path(c.entry)).transform().position() - arrow.position();
    toward.y = 0.0f;
    EXPECT_GT(glm::dot(arrow.forward(), glm::normalize(toward)), 0.999f);
    EXPECT_NEAR(arrow.forward().y, 0.0f, 1e-4f) << "level, not tilted toward the marker";
  }
}

TEST(Cargo, PickUpThenDeliveryMovesToTheNextEntry) {
  PlayWorld world({.stage = 3});
  world.start();
  world.touch(PlayWorld::pick_path(4));
  world.frame();
  EXPECT_FALSE(world.active(PlayWorld::pick_path(4)));
  EXPECT_TRUE(world.active(PlayWorld::drop_path(4)));
  EXPECT_TRUE(world.active(PlayWorld::drop_arrow_path(4)));
  EXPECT_TRUE(world.active("Buses/Bus0/Box"));
  EXPECT_FALSE(world.car().arrowSwitch);

  world.enter(PlayWorld::drop_path(4));
  world.frame();
  EXPECT_EQ(CarCollision::index, 5);
  EXPECT_EQ(world.text("Hud/Deliveries"), "1/3");
  EXPECT_FALSE(world.active("Buses/Bus0/Box"));
  EXPECT_FALSE(world.active(PlayWorld::drop_arrow_path(4)));
  EXPECT_TRUE(world.active(PlayWorld::drop_path(4) + "/Cargo")) << "the delivered cargo shows";
  EXPECT_FALSE(world.object(PlayWorld::drop_path(4)).get_component<CapsuleCollider>()->enabled())
      << "a drop point delivers once";
  EXPECT_TRUE(world.object(PlayWorld::pick_path(5)).get_component<BoxCollider>()->enabled());
  EXPECT_TRUE(world.active(PlayWorld::pick_arrow_path(5)));
  const Transform& arrow = world.object("Buses/Bus0/Arrow").transform();
  const Vec3 marker = world.object(PlayWorld::pick_arrow_path(5)).transform().position();
  EXPECT_GT(glm::dot(arrow.forward(), glm::normalize(marker - arrow.position())), 0.999f);
  EXPECT_TRUE(world.log.has_line("BOXDRROP========"));
}

// Plays transport level `level` through its whole route.
void complete_level(PlayWorld& world, int level) {
  const int first = level_table::transport_level(level)->route_start;
  const int goal = level_table::transport_level(level)->goal;
  for (int entry = first; entry < first + goal; ++entry) {
    world.touch(PlayWorld::pick_path(entry));
    world.frame();
    world.enter(PlayWorld::drop_path(entry));
    world.frame();
  }
}

// Stars from the time left when the last cargo is delivered, one fewer for ten hard crashes on the
// way (a crash is a fast contact with anything but the cargo; one scrape is one crash), saved as
// the level's best with its banking.
TEST(Cargo, TheCompletionEarnsStarsAndTheBestIsSavedWithTheCoins) {
  struct Case {
    int crashes;          // contacts, 1.1 s apart
    float closing_speed;  // m/s
    double wait;          // seconds idled before the route
    int stars;
    const char* why;
  };
  const StarSeconds level1 = level_table::transport_level(1)->stars;
  const Case cases[] = {
      {0, 0, 0, 3, "a quick clean run"},
      {10, 8.0f, 0, 2, "ten hard crashes take a star"},
      {10, 3.0f, 0, 3, "ten soft bumps are no crashes"},
      {0, 0, 125.0 - level1.three + 2.0, 2, "two seconds short of the third star"},
      {0, 0, 125.0 - level1.two + 2.0, 1, "... and of the second"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PlayWorld world({.stage = 1});
    world.start();
    world.run(c.wait);
    for (int k = 0; k < c.crashes; ++k) {
      Contact crash;
      crash.other_object = &world.object("Timer");
      crash.relative_velocity = Vec3(0, 0, c.closing_speed);
      world.car().on_contact_begin(crash);
      world.car().on_contact_begin(crash);  // the same scrape a moment later
      world.run(1.1);
    }
    complete_level(world, 1);
    EXPECT_EQ(world.car().stars.earned, c.stars);
    EXPECT_EQ(world.store().get_int(keys::best_level_stars(1)), c.stars) << "saved with the unlock and the coins, at once";
    world.run(2.1);
    ASSERT_TRUE(world.active("Pages/CompletePanel"));
    EXPECT_EQ(world.store().get_int(keys::best_level_stars(1)), c.stars);
    EXPECT_EQ(world.store().get_int(keys::kTotalScores), CarCollision::kTransportCompleteScore) << "coins do not depend on stars";
  }
}

TEST(Cargo, TheUnlockRuleRaisesOnlyForTheHighestLevelAndStaysOnTheLastLevel) {
  struct Case {
    int level, stored, expected_stored, expected_selection;
    const char* why;
  };
  const Case cases[] = {
      {4, 4, 5, 5, "the highest unlocked level unlocks the next"},
      {2, 5, 5, 2, "an older level changes nothing"},
      {10, 10, 11, 10, "after the last level the store moves on, the selection stays on level 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PlayWorld world({.stage = c.level});
    world.store().set_int(keys::kUnlockedLevels, c.stored);
    world.start();
    complete_level(world, c.level);
    EXPECT_EQ(world.store().get_int(keys::kUnlockedLevels), c.expected_stored);
    EXPECT_EQ(SelectionState::StageSelection, c.expected_selection);
    EXPECT_TRUE(Timer::stop) << "the countdown ends";
    EXPECT_TRUE(world.car().rotateCamera);
  }
}

TEST(Cargo, CompletingWithTwoRingsBanks1050AtOnceAndShowsItAfterTwoSeconds) {
  PlayWorld world({.stage = 1});
  world.store().set_int(keys::kTotalScores, 300);
  world.start();
  world.enter("ARing");
  world.frame();
  world.enter("ARing");
  world.frame();
  EXPECT_EQ(world.text("Hud/Score"), "500");
  complete_level(world, 1);
  world.run(1.9);
  EXPECT_FALSE(world.active("Pages/CompletePanel")) << "the camera orbits first";
  EXPECT_EQ(world.store().get_int(keys::kTotalScores), 300 + 1050) << "banked with the unlock, at completion";
  EXPECT_EQ(world.text("Hud/Score"), "500") << "the score shown counts up only with the page";
  world.run(0.2);
  EXPECT_TRUE(world.active("Pages/CompletePanel"));
  EXPECT_FALSE(world.active("Pages/GamePanel"));
  EXPECT_EQ(world.store().get_int(keys::kTotalScores), 300 + 1050);
  EXPECT_EQ(world.text("Pages/CompleteTotal"), "Total Scores : 1350");
  EXPECT_EQ(world.engine.clock().time_scale(), 0.1f);
  EXPECT_EQ(world.engine.clock().master_volume, 0.0f);
  world.frame();
  EXPECT_EQ(world.text("Pages/EarnedScore"), "1050");
}

TEST(Rings, RingTargetCompletesThePage2Point5SecondsLater) {
  struct Case {
    bool same_frame;  // the last two rings arrive between two frames
    const char* why;
  };
  const Case cases[] = {
      {false, "one ring per frame: the tenth ring meets the target"},
      {true, "two rings between frames carry the count past nothing: still complete"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PlayWorld world({.stage = kStageRingMode, .ring = 1, .ring_target = 10});
    world.store().set_int(keys::kTotalScores, 1000);
    world.start();
    for (int i = 0; i < 10; ++i) {
      world.enter("ARing");
      if (!(c.same_frame && i == 8)) world.frame();
    }
    world.frame();  // the extra ring of the same-frame case
    EXPECT_TRUE(world.log.has_line("RINGS COLLECTED======10"));
    EXPECT_EQ(world.text("RingLevels/Ring1/Remaining"), "10/10");
    EXPECT_EQ(world.store().get_int(keys::kUnlockedRingLevels), 2);
    EXPECT_EQ(SelectionState::RingSelection, 2);
    world.run(2.4);
    EXPECT_FALSE(world.active("Pages/CompletePanel"));
    world.run(0.2);
    EXPECT_TRUE(world.active("Pages/CompletePanel"));
    EXPECT_EQ(world.store().get_int(keys::kTotalScores), 1000 + 10 * 250 + 250);
    EXPECT_EQ(world.text("Pages/CompleteTotal"), "Total Scores : 3750");
    // A completed ring level ends its countdown: time-up never banks it a second time.
    world.run(80);
    EXPECT_EQ(world.store().get_int(keys::kTotalScores), 3750);
    EXPECT_FALSE(world.active("Pages/GameOverPanel"));
  }
}

// Rings past the target, in the step that reaches it or before the page opens, count no more: the
// counter stops at the target and the page's score is what was banked.
TEST(Rings, NoRingCountsPastTheTarget) {
  struct Case {
    bool same_step;  // the extra ring comes in the step of the last one, before any frame
    const char* why;
  };
  const Case cases[] = {{true, "two rings in the step that reaches the target"},
                        {false, "a ring driven through while the page is on its way"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PlayWorld world({.stage = kStageRingMode, .ring = 1, .ring_target = 4});
    world.start();
    for (int i = 0; i < 4; ++i) {
      world.enter("ARing");
      if (i < 3 || !c.same_step) world.frame();
    }
    world.enter("ARing");
    world.frame();
    world.run(0.5);
    world.enter("ARing");
    world.run(2.2);
    ASSERT_TRUE(world.active("Pages/CompletePanel"));
    EXPECT_EQ(LevelData::Instance->RingCount, 4);
    EXPECT_EQ(world.text("RingLevels/Ring1/Remaining"), "4/4");
    EXPECT_EQ(world.store().get_int(keys::kTotalScores), 4 * 250 + 250);
    world.frame();
    EXPECT_EQ(world.text("Pages/EarnedScore"), "1250") << "the level score shown is the one banked";
    EXPECT_EQ(world.text("Pages/CompleteTotal"), "Total Scores : 1250");
  }
}

TEST(Rings, TheLastRingLevelKeepsTheSelectionOnALevelThatExists) {
  PlayWorld world({.stage = kStageRingMode, .ring = 3, .ring_target = 1});
  world.store().set_int(keys::kUnlockedRingLevels, 3);
  world.start();
  world.enter("ARing");
  world.frame();
  EXPECT_EQ(world.store().get_int(keys::kUnlockedRingLevels), 4);
  EXPECT_EQ(SelectionState::RingSelection, 3);
}

TEST(Rings, TimeUpBanksTheScoreAndKeepsTheHigherHighScore) {
  struct Case {
    int stage;
    const char* key;
    int stored_high, expected_high;
    const char* why;
  };
  const Case cases[] = {
      {kStageRingMode, keys::kHighScores, 1200, 1500, "ring mode: a better score replaces the high score"},
      {kStageRingMode, keys::kHighScores, 1500, 1500, "ring mode: an equal score leaves it"},
      {kStageIslandMode, keys::kIslandHighScores, 2000, 2000, "island mode: a lower score leaves it"},
      {kStageIslandMode, keys::kIslandHighScores, 0, 1500, "island mode: its own key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PlayWorld world({.stage = c.stage, .ring = 1, .ring_target = 99});
    world.store().set_int(c.key, c.stored_high);
    world.store().set_int(keys::kTotalScores, 100);
    world.start();
    world.car().currentScoresCounter = 1500;
    world.run(Timer::level_seconds(c.stage) + 1.5);
    EXPECT_EQ(world.store().get_int(c.key), c.expected_high);
    EXPECT_EQ(world.store().get_int(keys::kTotalScores), 1600) << "banked exactly once";
    EXPECT_TRUE(world.active("Pages/GameOverPanel"));
    EXPECT_FALSE(world.active("Pages/FuelEndPanel"));
    EXPECT_EQ(world.text("Pages/HighestText"), "Highest Scores : " + std::to_string(c.expected_high));
    EXPECT_EQ(world.text("Pages/GameOverTotal"), "Total Scores : 1600");
    EXPECT_EQ(world.log.has_line("RINGS MODE========"), c.stage == kStageRingMode);
  }
}

TEST(Rings, ATransportTimeUpBanksNothing) {
  PlayWorld world({.stage = 1});
  world.store().set_int(keys::kTotalScores, 100);
  world.start();
  world.car().currentScoresCounter = 750;
  world.run(128);
  EXPECT_TRUE(world.active("Pages/FuelEndPanel"));
  EXPECT_FALSE(world.active("Pages/Loading"));
  EXPECT_EQ(world.store().get_int(keys::kTotalScores), 100);
}

// The coins of a completed level are banked together with its unlock, at the moment it completes:
// whatever ends the level scene during the complete page's delay, both are in the store.
TEST(Banking, ACompletedLevelKeepsItsCoinsWhenLeftDuringTheDelay) {
  struct Case {
    int stage;
    void (GameManager::*leave)();
    const char* unlock_key;
    int expected_balance;
    const char* why;
  };
  const Case cases[] = {
      {1, &GameManager::Restart, keys::kUnlockedLevels, 300 + 250 + 550, "transport level: pause, then Restart"},
      {1, &GameManager::BackToMenu, keys::kUnlockedLevels, 300 + 250 + 550, "transport level: pause, then Menu"},
      {kStageRingMode, &GameManager::Restart, keys::kUnlockedRingLevels, 300 + 3 * 250 + 250,
       "ring level: pause, then Restart (as the R key does)"},
      {kStageRingMode, &GameManager::BackToMenu, keys::kUnlockedRingLevels, 300 + 3 * 250 + 250,
       "ring level: pause, then Menu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PlayWorld world({.stage = c.stage, .ring = 1, .ring_target = 3});
    world.store().set_int(keys::kTotalScores, 300);
    world.start();
    for (int ring = 0; ring < (c.stage == 1 ? 1 : 3); ++ring) {
      world.enter("ARing");
      world.frame();
    }
    if (c.stage == 1) complete_level(world, 1);
    world.frame();
    EXPECT_EQ(world.store().get_int(c.unlock_key), 2);
    world.run(1.0);
    EXPECT_FALSE(world.active("Pages/CompletePanel")) << "still in the delay";
    world.manager().Pause();
    (world.manager().*c.leave)();
    world.run(1.5);  // the scene is gone
    EXPECT_EQ(world.store().get_int(keys::kTotalScores), c.expected_balance);
    EXPECT_EQ(world.store().get_int(c.unlock_key), 2);
  }
}

// Balances past what 32 bits hold: every way coins are banked adds without wrapping.
TEST(Banking, ABalanceNearTheTopOf32BitsGrowsPastIt) {
  constexpr std::int64_t kNearTop = 2147483647 - 100;
  struct Case {
    int stage;
    std::int64_t earned;
    const char* why;
  };
  const Case cases[] = {
      {1, 550, "transport level complete"},
      {kStageRingMode, 250 + 250, "ring level complete (one ring of one)"},
      {kStageIslandMode, 1500, "island time-up"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PlayWorld world({.stage = c.stage, .ring = 1, .ring_target = 1});
    world.store().set_int(keys::kTotalScores, static_cast<int>(kNearTop));
    world.start();
    if (c.stage == 1) complete_level(world, 1);
    if (c.stage == kStageRingMode) world.enter("ARing");
    if (c.stage == kStageIslandMode) world.car().currentScoresCounter = 1500;
    world.run(c.stage == kStageIslandMode ? Timer::level_seconds(c.stage) + 1.5 : 3.0);
    const std::int64_t balance = world.store().get_int(keys::kTotalScores);
    EXPECT_EQ(balance, kNearTop + c.earned);
    const char* page_total = c.stage == kStageIslandMode ? "Pages/GameOverTotal" : "Pages/CompleteTotal";
    EXPECT_EQ(world.text(page_total), "Total Scores : " + std::to_string(kNearTop + c.earned));
  }
}

TEST(Rings, ARingShowsItsPopupForTwoSecondsAndSwitchesItselfOff) {
  PlayWorld world({.stage = kStageIslandMode});
  world.start();
  world.object("ARing").add_component<RingSwitchOff>();
  world.frame();
  Collider& bus = *world.object("Buses/Bus0").get_component<Collider>();
  world.object("ARing").get_component<RingSwitchOff>()->on_trigger_enter(bus);
  world.enter("ARing");
  world.frame();
  EXPECT_FALSE(world.active("ARing"));
  EXPECT_TRUE(world.active("Hud/RingPopup"));
  EXPECT_EQ(world.car().currentScoresCounter, 250) << "island rings score without a ring level";
  world.run(2.1);
  EXPECT_FALSE(world.active("Hud/RingPopup"));
}

TEST(Rings, WaterSplashesForOneSecond) {
  PlayWorld world({.stage = 1});
  world.start();
  world.enter("Water");
  world.frame();
  EXPECT_TRUE(world.active("Splash"));
  world.run(1.1);
  EXPECT_FALSE(world.active("Splash"));
}

}  // namespace
}  // namespace rr::testing
