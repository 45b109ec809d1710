// The rule book: route starts, pick-ups and deliveries, unlocks, banking, rings and water.
#include <gtest/gtest.h>

#include "play_world.h"

namespace rr::testing {
namespace {

TEST(Cargo, EachLevelStartsAtItsRouteEntryWithAnEmptyCounter) {
  struct Case {
    int level, entry;
    const char* counter;
  };
  // Each entry is the previous level's entry plus its number of deliveries, so level 4 starts at 4
  // + 3 = 7 and level 10 at 22 + 4 = 26. Level 2 is the exception: level 1 delivers once from
  // entry 0, yet level 2 starts at 2, so entry 1 is on no level's route.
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
    // Height is dropped before normalising, so the dot product compares headings only. Its limit
    // of 0.999 allows about 2.6 degrees of error.
    toward.y = 0.0f;
    EXPECT_GT(glm::dot(arrow.forward(), glm::normalize(toward)), 0.999f);
    EXPECT_NEAR(arrow.forward().y, 0.0f, 1e-4f) << "level, not tilted toward the marker";
  }
}

// Level 3's route starts at entry 4, which is why that number is written out here. The test
// follows one delivery from the pick-up to the point where entry 5 is ready for its own.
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

  // The delivery is what advances the route index, so from here on the old entry is checked under
  // 4 and the new one under 5.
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
  // Unlike the check at the level start, this direction keeps the marker's height. With a level
  // arrow it passes only while the marker is far off compared with its rise: 1 m of height needs
  // roughly 22 m of distance.
  EXPECT_GT(glm::dot(arrow.forward(), glm::normalize(marker - arrow.position())), 0.999f);
  EXPECT_TRUE(world.log.has_line("BOXDRROP========"));
}

// Plays transport level `level` through its whole route.
void complete_level(PlayWorld& world, int level) {
  // Both tables are indexed from zero while levels count from 1. Level 3 reads slot 2 and plays
  // entries 4, 5 and 6. The world must already be started with this same level.
  const int first = CarCollision::kRouteStart[static_cast<size_t>(level - 1)];
  const int goal = CarCollision::kDeliveryGoal[static_cast<size_t>(level - 1)];
  for (int entry = first; entry < first + goal; ++entry) {
    // The order matters: the cargo is picked up before its drop point is entered, with a frame
    // after each step, and the delivery moves the rules on to the entry that the next pass
    // touches.
    world.touch(PlayWorld::pick_path(entry));
    world.frame();
    world.enter(PlayWorld::drop_path(entry));
    world.frame();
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
    // The save is filled before the start. The stored number decides the outcome: the store rises
    // only when it equals the level played, so 4 becomes 5 after level 4, while 5 stays 5 after
    // level 2.
    world.store().set_int(keys::kUnlockedLevels, c.stored);
    world.start();
    complete_level(world, c.level);
    EXPECT_EQ(world.store().get_int(keys::kUnlockedLevels), c.expected_stored);
    EXPECT_EQ(SelectionState::StageSelection, c.expected_selection);
    EXPECT_TRUE(Timer::stop) << "the countdown ends";
    EXPECT_TRUE(world.car().rotateCamera);
  }
}

TEST(Cargo, CompletingWithTwoRingsBanks1050AfterTwoSeconds) {
  PlayWorld world({.stage = 1});
  world.store().set_int(keys::kTotalScores, 300);
  world.start();
  // Nothing in this test switches the ring off after a hit, so the same object can be entered
  // twice and counts twice: 2 * 250 = 500.
  world.enter("ARing");
  world.frame();
  world.enter("ARing");
  world.frame();
  EXPECT_EQ(world.text("Hud/Score"), "500");
  complete_level(world, 1);
  // The two runs bracket the 2 s delay, with the page still closed after 1.9 s and open by 2.1 s.
  // The coins are banked with the page, not at the last delivery: 500 for the rings plus 550 for
  // completing the level.
  world.run(1.9);
  EXPECT_FALSE(world.active("Pages/CompletePanel")) << "the camera orbits first";
  EXPECT_EQ(world.store().get_int(keys::kTotalScores), 300);
  world.run(0.2);
  EXPECT_TRUE(world.active("Pages/CompletePanel"));
  EXPECT_FALSE(world.active("Pages/GamePanel"));
  EXPECT_EQ(world.store().get_int(keys::kTotalScores), 300 + 1050);
  EXPECT_EQ(world.text("Pages/CompleteTotal"), "Total Scores : 1350");
  EXPECT_EQ(world.engine.clock().time_scale, 0.1f);
  EXPECT_EQ(world.engine.clock().master_volume, 0.0f);
  // The earned score's text is filled in one frame after the page opens, so it can't be checked
  // together with the total.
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
      // Skipping the frame after the ninth ring (i == 8) puts rings nine and ten between the same
      // two frames. A check made once per frame then sees the count jump from 8 to 10.
      if (!(c.same_frame && i == 8)) world.frame();
    }
    world.frame();  // the extra ring of the same-frame case
    EXPECT_TRUE(world.log.has_line("RINGS COLLECTED======10"));
    EXPECT_EQ(world.text("RingLevels/Ring1/Remaining"), "10/10");
    EXPECT_EQ(world.store().get_int(keys::kUnlockedRingLevels), 2);
    EXPECT_EQ(SelectionState::RingSelection, 2);
    // Frames already run since the tenth ring use up part of the 0.1 s margin before the page is
    // due, so adding more frames above could open it too early for this check.
    world.run(2.4);
    EXPECT_FALSE(world.active("Pages/CompletePanel"));
    world.run(0.2);
    EXPECT_TRUE(world.active("Pages/CompletePanel"));
    // The ten rings earn 2500 and the completion bonus another 250, on top of the 1000 saved
    // earlier.
    EXPECT_EQ(world.store().get_int(keys::kTotalScores), 1000 + 10 * 250 + 250);
    EXPECT_EQ(world.text("Pages/CompleteTotal"), "Total Scores : 3750");
    // A completed ring level ends its countdown: time-up never banks it a second time.
    world.run(80);
    EXPECT_EQ(world.store().get_int(keys::kTotalScores), 3750);
    EXPECT_FALSE(world.active("Pages/GameOverPanel"));
  }
}

TEST(Rings, TheLastRingLevelKeepsTheSelectionOnALevelThatExists) {
  // This world's last ring level is 3, and a target of 1 lets a single ring complete it. The store
  // still moves on to 4, as it does after the last transport level, but the selection must not
  // follow.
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
    // Writing the counter directly stands for six rings (6 * 250) without raising the ring count,
    // so the level can't complete and the countdown is what ends it.
    world.car().currentScoresCounter = 1500;
    world.run(Timer::level_seconds(c.stage) + 1.5);
    EXPECT_EQ(world.store().get_int(c.key), c.expected_high);
    EXPECT_EQ(world.store().get_int(keys::kTotalScores), 1600) << "banked exactly once";
    EXPECT_TRUE(world.active("Pages/GameOverPanel"));
    EXPECT_FALSE(world.active("Pages/FuelEndPanel"));
    EXPECT_EQ(world.text("Pages/HighestText"), "Highest Scores : " + std::to_string(c.expected_high));
    EXPECT_EQ(world.text("Pages/GameOverTotal"), "Total Scores : 1600");
    // Comparing with the mode checks both ways: the line must appear in ring mode and must be
    // absent in island mode.
    EXPECT_EQ(world.log.has_line("RINGS MODE========"), c.stage == kStageRingMode);
  }
}

TEST(Rings, ATransportTimeUpBanksNothing) {
  PlayWorld world({.stage = 1});
  world.store().set_int(keys::kTotalScores, 100);
  world.start();
  world.car().currentScoresCounter = 750;
  // This fixed time has to outlast level 1's countdown and the wait for the page, so a longer
  // countdown needs a larger number here.
  world.run(128);
  EXPECT_TRUE(world.active("Pages/FuelEndPanel"));
  EXPECT_FALSE(world.active("Pages/Loading"));
  EXPECT_EQ(world.store().get_int(keys::kTotalScores), 100);
}

TEST(Rings, ARingShowsItsPopupForTwoSecondsAndSwitchesItselfOff) {
  PlayWorld world({.stage = kStageIslandMode});
  world.start();
  world.object("ARing").add_component<RingSwitchOff>();
  world.frame();
  Collider& bus = *world.object("Buses/Bus0").get_component<Collider>();
  // The ring's own component is told about the bus first, then the bus's rules about the ring. The
  // ring must still score its 250 in that order.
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
  // Only the upper limit is checked: the splash shows after one frame and must be gone by 1.1 s.
  world.run(1.1);
  EXPECT_FALSE(world.active("Splash"));
}

}  // namespace
}  // namespace rr::testing
