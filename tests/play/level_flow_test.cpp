// The level controller: bus choice, mode setup, instruction panels and the page buttons.
#include <gtest/gtest.h>

#include "play_world.h"

namespace rr::testing {
namespace {

// Each row gets a fresh world, and the stored number is written before start(), so the bus choice
// made at the start already sees it. Out-of-range values clamp to the nearer end: 10 gives bus 9,
// -3 gives bus 0.
TEST(LevelFlow, ActivatesExactlyTheStoredBusAndFallsBackToTheNearest) {
  struct Case {
    int stored;
    int expected_active;
    bool logs_fallback;
    const char* why;
  };
  const Case cases[] = {
      {4, 4, false, "the stored bus of ten"},
      {9, 9, false, "the last bus"},
      {10, 9, true, "one past the garage: the last bus, as the garage shows it"},
      {-3, 0, true, "a negative value from a broken store: the first bus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PlayWorld world({.stage = 1, .buses = 10});
    world.store().set_int(keys::kSelectBus, c.stored);
    world.start();
    // All ten buses are checked, so a second bus left on fails the row as surely as a wrong
    // choice.
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(world.active("Buses/Bus" + std::to_string(i)), i == c.expected_active) << "bus " << i;
    EXPECT_EQ(world.log.contains("not one of the 10 buses"), c.logs_fallback);
    // Compares addresses: player has to be the very object that was switched on, also after a
    // fallback.
    EXPECT_EQ(world.manager().player.get(), &world.object("Buses/Bus" + std::to_string(c.expected_active)));
  }
}

TEST(LevelFlow, EnteringRingLevelTwoFromTheMenu) {
  PlayWorld world({.stage = kStageRingMode, .ring = 2, .inst_panel = true});
  world.start();
  EXPECT_TRUE(world.active("Pages/RingInstructions"));
  EXPECT_FALSE(world.active("Pages/TransportInstructions"));
  EXPECT_EQ(world.engine.clock().master_volume, 0.0f) << "the instruction panel mutes";
  EXPECT_EQ(world.engine.clock().time_scale(), 1.0f) << "but does not pause";
  // The request for the panel is used up by showing it; a later start in the same session then
  // finds it false.
  EXPECT_FALSE(SelectionState::instPanel);
  EXPECT_FALSE(world.active("RingLevels/Ring1"));
  EXPECT_TRUE(world.active("RingLevels/Ring2"));
  EXPECT_FALSE(world.active("RingLevels/Ring3"));
  EXPECT_TRUE(world.active("Hud/RingCount"));
  // The bus takes the ring start pose, turned to face 180 degrees, and the camera is expected at
  // the same point on the first look, not trailing behind.
  const Vec3 bus = world.object("Buses/Bus0").transform().position();
  EXPECT_NEAR(glm::distance(bus, Vec3(-200, 1, -300)), 0.0f, 1e-4f);
  EXPECT_NEAR(world.object("Buses/Bus0").transform().euler_angles().y, 180.0f, 1e-3f);
  EXPECT_NEAR(glm::distance(world.object("MainCamera").transform().position(), Vec3(-200, 1, -300)), 0.0f, 1e-4f);
}

// Every row states all the groups, the hidden ones too, so a group left on from another mode
// fails. The ring number is 1 throughout, which must not bring ring groups into the other two
// modes.
TEST(LevelFlow, ModeSetupSwitchesTheGroupsOfEachMode) {
  struct Case {
    int stage;
    bool cart, time_bar, checkpoints, timer, score, ring_map, island_map, ring_count;
    const char* why;
  };
  const Case cases[] = {
      {3, true, true, true, false, false, false, false, false, "transport level 3"},
      {kStageRingMode, false, false, false, true, true, true, false, true, "ring mode"},
      {kStageIslandMode, false, false, false, true, true, false, true, false, "island mode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PlayWorld world({.stage = c.stage, .ring = 1});
    world.start();
    EXPECT_EQ(world.active("Buses/Bus0/Cart"), c.cart);
    EXPECT_EQ(world.active("Hud/TimeBarGroup"), c.time_bar);
    EXPECT_EQ(world.active("Hud/CheckPointGroup"), c.checkpoints);
    EXPECT_EQ(world.active("Hud/TimerGroup"), c.timer);
    EXPECT_EQ(world.active("Hud/ScoreGroup"), c.score);
    for (const char* group : {"RingBoundary", "RingRings", "RingRamps"}) EXPECT_EQ(world.active(group), c.ring_map);
    for (const char* group : {"IslandRings", "IslandRamps"}) EXPECT_EQ(world.active(group), c.island_map);
    EXPECT_EQ(world.active("Hud/RingCount"), c.ring_count);
    EXPECT_FALSE(world.active("Pages/PausePanel"));
    EXPECT_FALSE(world.active("Pages/FailPanel"));
  }
}

TEST(LevelFlow, TransportLevelStartsAtItsRootPose) {
  PlayWorld world({.stage = 3});
  world.start();
  EXPECT_TRUE(world.active("Levels/Level3"));
  // Samples both neighbours of level 3 and both ends of the range.
  for (int level : {1, 2, 4, 10}) EXPECT_FALSE(world.active(PlayWorld::level_path(level)));
  const Transform& bus = world.object("Buses/Bus0").transform();
  EXPECT_NEAR(glm::distance(bus.position(), Vec3(300, 0, 50)), 0.0f, 1e-4f);
  EXPECT_NEAR(bus.euler_angles().y, 90.0f, 1e-3f);
  EXPECT_TRUE(world.log.has_line("Transport Levels+++++++++++++"));
}

// Ring 4 matches no level root, so no start pose applies. The bus staying at the origin proves
// this, since the ring start lies hundreds of metres away.
TEST(LevelFlow, AStageOfNoModeLeavesTheBusWhereTheSceneHasIt) {
  PlayWorld world({.stage = kStageRingMode, .ring = 4});  // three ring levels only
  world.start();
  for (int r = 1; r <= PlayWorld::kRingLevels; ++r) EXPECT_FALSE(world.active("RingLevels/Ring" + std::to_string(r)));
  EXPECT_NEAR(glm::length(world.object("Buses/Bus0").transform().position()), 0.0f, 1e-5f);
}

TEST(LevelFlow, RestartKeepsTheSelectionAndShowsNoInstructionPanelAgain) {
  PlayWorld world({.stage = 2, .inst_panel = true});
  world.start();
  EXPECT_TRUE(world.active("Pages/TransportInstructions"));
  world.manager().Restart();
  world.frame();  // the load happens at the end of this frame
  // The second frame runs the freshly loaded scene, so the checks below see its start and not the
  // old level.
  world.frame();
  EXPECT_EQ(world.engine.scenes().active_build_index(), 2);
  EXPECT_FALSE(world.active("Pages/TransportInstructions"));
  EXPECT_TRUE(world.active("Levels/Level2"));
  // An open instruction panel mutes the sound; full volume here shows that the mute does not
  // outlive the reload.
  EXPECT_EQ(world.engine.clock().master_volume, 1.0f);
}

// Pausing sets the time scale to 0, at which a wait counted in game time would never end.
// BackToMenu therefore has to restore 1 at once, before any frame runs.
TEST(LevelFlow, BackToMenuWhilePausedStillReachesTheMenuAfterOneSecond) {
  PlayWorld world({.stage = 1});
  world.start();
  world.manager().Pause();
  EXPECT_EQ(world.engine.clock().time_scale(), 0.0f);
  EXPECT_TRUE(world.active("Pages/PausePanel"));
  EXPECT_FALSE(world.active("Pages/GamePanel"));
  world.manager().BackToMenu();
  EXPECT_EQ(world.engine.clock().time_scale(), 1.0f);
  // 0.9 s and then 0.3 s more bracket the one-second delay, with room for the frame steps. Build
  // index 2 is the level, 1 the menu.
  world.run(0.9);
  EXPECT_EQ(world.engine.scenes().active_build_index(), 2) << "not before one second";
  world.run(0.3);
  EXPECT_EQ(world.engine.scenes().active_build_index(), 1);
}

TEST(LevelFlow, BackToMenuGoesThroughTheLoadingPageWhenTheSceneNamesOne) {
  PlayWorld world({.stage = 1});
  world.engine.scenes().add_named("Loading", std::make_shared<FunctionSceneSource>([](Engine&) {}));
  world.start();
  // With this name left unset, as in the test above, the same call ends at build index 1. The
  // loading scene is checked by name because it was registered by name.
  world.manager().menuLoadingScene = "Loading";
  world.manager().Pause();
  world.manager().BackToMenu();
  world.run(0.9);
  EXPECT_EQ(world.engine.scenes().active_build_index(), 2) << "not before one second";
  world.run(0.3);
  EXPECT_EQ(world.engine.scenes().active().name, "Loading");
}

TEST(LevelFlow, NextOpensTheMenuAndWritesLc) {
  PlayWorld world({.stage = 1});
  world.start();
  world.manager().Next();
  // Read before any frame runs, so the value must come from Next() itself and not from the menu
  // scene. The menu then opens within one frame, without the delay of BackToMenu.
  EXPECT_EQ(world.store().get_int(keys::kLastLevelContinued), 1);
  world.frame();
  EXPECT_EQ(world.engine.scenes().active_build_index(), 1);
}

}  // namespace
}  // namespace rr::testing
