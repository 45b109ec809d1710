// The scripted player itself: it reaches the menu from the start scene, presses what a player can
// press on the level scene's pages, and cannot press what is covered, hidden or gone.
#include <gtest/gtest.h>

#include "flow/game_session.h"
#include "platform/device/phone_services.h"
#include "platform/present/ui/ui_system.h"
#include "progress/progress_keys.h"

namespace rr::flow {
namespace {

// Build indices as the scene manager numbers them; the start scene is 0.
constexpr int kMenuScene = 1;
constexpr int kLevelScene = 2;

// Follows the automatic way from scene 0 to the menu without any touch, checking the loading page
// at both ends and the session count in the store.
TEST(FlowHarness, StartSceneOpensTheMenuBehindItsLoadingPage) {
  TempDataDir data;
  GameSession game(data.path());
  ASSERT_TRUE(game.started()) << game.start_error();
  EXPECT_EQ(game.scene_index(), 0);
  game.frame();
  EXPECT_TRUE(game.shown("AdObject/LoadingPage"));
  ASSERT_TRUE(game.wait_for_scene(kMenuScene, 5.0)) << game.last_failure();
  // The time includes the single frame above and the two settle frames of wait_for_scene.
  EXPECT_GE(game.seconds_run(), 3.0) << "the start scene waits 3 s before it opens the menu";
  EXPECT_FALSE(game.shown("AdObject/LoadingPage")) << "the loading page goes once the menu is there";
  EXPECT_EQ(game.store().get_int(keys::kSessionCount), 1);
}

// A transport level entered as from the menu (its instructions due), for the page tests.
class LevelPages : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on a level
  // that is loaded and has settled.
  void SetUp() override {
    ASSERT_TRUE(game.started()) << game.start_error();
    ASSERT_TRUE(game.wait_for_scene(kMenuScene, 5.0)) << game.last_failure();
    // Needed before wait_out_ad, which returns true at once when no ad is up yet; the ad would
    // then appear later and cover the buttons.
    game.run_seconds(1.0);  // the first start's interstitial comes up over the menu
    ASSERT_TRUE(game.wait_out_ad()) << game.last_failure();
    // Stands in for the taps through the menu's pages. Both values are set before the load so that
    // they are in place when the level scene starts.
    SelectionState::StageSelection = 1;
    SelectionState::instPanel = true;
    game.engine().scenes().load(kLevelScene);
    ASSERT_TRUE(game.wait_for_scene(kLevelScene, 1.0)) << game.last_failure();
  }
  float time_scale() { return game.engine().clock().time_scale(); }

  // Declared before the game because members are destroyed in reverse: the session ends first,
  // then its folder is removed.
  TempDataDir data;
  GameSession game{data.path()};
};

// Uses click, not press, because press would wait for a clear view and touch nothing, and here the
// touch has to land to show that it does no harm.
TEST_F(LevelPages, CoveredAndHiddenButtonsAreNotPressed) {
  ASSERT_TRUE(game.shown("Canvas/TransportInstructions"));

  // The instruction page lies over the pause button.
  ClickOutcome covered = game.click("Canvas/GamePlay/Pause");
  EXPECT_TRUE(covered.found);
  EXPECT_TRUE(covered.shown);
  EXPECT_FALSE(covered.reached) << covered.describe();
  // rfind with position 0 is a starts-with test: it gives 0 for the page or anything under it, and
  // npos otherwise, also when the touch landed on nothing.
  EXPECT_EQ(covered.landed_on.rfind("Canvas/TransportInstructions", 0), 0u) << covered.describe();
  EXPECT_FALSE(game.shown("Canvas/PausePanel")) << "a covered pause button paused the level";

  // The pause page's buttons are not shown yet.
  ClickOutcome hidden = game.click("Canvas/PausePanel/Restart");
  EXPECT_FALSE(hidden.shown);
  EXPECT_FALSE(hidden.reached) << hidden.describe();
  // Gives a restart that starts after a delay 30 frames to show itself as a pending load.
  game.run_seconds(0.5);
  EXPECT_FALSE(game.scene_load_pending()) << "a hidden restart button reloaded the level";

  // With no widget there is no point to aim at, so this click only runs its one frame of looking.
  ClickOutcome missing = game.click("Canvas/NoSuchPage/Button");
  EXPECT_FALSE(missing.found);
  EXPECT_FALSE(missing.reached);

  ClickOutcome ok = game.click("Canvas/TransportInstructions/Ok");
  EXPECT_TRUE(ok.reached) << ok.describe();
  EXPECT_FALSE(game.shown("Canvas/TransportInstructions"));
  EXPECT_FLOAT_EQ(time_scale(), 1.0f);
}

// Goes through the pause page's three buttons in one level, pausing anew before each.
TEST_F(LevelPages, PausePageResumesRestartsAndGoesToTheMenu) {
  ASSERT_TRUE(game.click("Canvas/TransportInstructions/Ok").reached);

  ClickOutcome first_pause = game.click("Canvas/GamePlay/Pause");
  ASSERT_TRUE(first_pause.reached) << first_pause.describe();
  EXPECT_TRUE(game.shown("Canvas/PausePanel"));
  // Time scale 0 stops game time but not the frames, so the clicks below still work on the paused
  // level.
  EXPECT_FLOAT_EQ(time_scale(), 0.0f);
  // Paused, the gameplay page is gone: its pause button is not there to press twice.
  EXPECT_FALSE(game.click("Canvas/GamePlay/Pause").reached);

  ASSERT_TRUE(game.click("Canvas/PausePanel/Resume").reached);
  EXPECT_FALSE(game.shown("Canvas/PausePanel"));
  EXPECT_FLOAT_EQ(time_scale(), 1.0f);

  ClickOutcome pause = game.click("Canvas/GamePlay/Pause");
  ASSERT_TRUE(pause.reached) << pause.describe();
  // Taken before the press: the scene index is 2 before and after a restart, so only this count
  // tells a reload from no load.
  const int loads = game.scene_loads();
  ASSERT_TRUE(game.click("Canvas/PausePanel/Restart").reached);
  ASSERT_TRUE(game.wait_for_scene(kLevelScene, 1.0)) << game.last_failure();
  EXPECT_EQ(game.scene_loads(), loads + 1) << "Restart did not load the level again";
  EXPECT_FALSE(game.shown("Canvas/TransportInstructions")) << "a restart shows no instructions again";

  ClickOutcome pause_again = game.click("Canvas/GamePlay/Pause");
  ASSERT_TRUE(pause_again.reached) << pause_again.describe();
  ASSERT_TRUE(game.click("Canvas/PausePanel/Menu").reached);
  const double pressed_at = game.seconds_run();
  // wait_until adds no settle frames, so the measured time ends at the first check that sees the
  // menu. The limit of 8 s leaves 2 s beyond the expected 6.
  ASSERT_TRUE(game.wait_until([&] { return game.scene_index() == kMenuScene; }, 8.0, "the menu")) << game.last_failure();
  EXPECT_GE(game.seconds_run() - pressed_at, 6.0)
      << "the menu button waits a second of game time, then the run's first loading page 5 s";
}

TEST_F(LevelPages, FingerAndMouseBothPressButtons) {
  ASSERT_TRUE(game.click("Canvas/TransportInstructions/Ok").reached);
  // Each pass ends with the pause page closed, so the mouse starts from the same state as the
  // finger.
  for (Hand hand : {Hand::finger, Hand::mouse}) {
    SCOPED_TRACE(hand == Hand::finger ? "finger" : "mouse");
    ASSERT_TRUE(game.press("Canvas/GamePlay/Pause", 1.0, hand).reached) << game.last_failure();
    EXPECT_TRUE(game.shown("Canvas/PausePanel"));
    ASSERT_TRUE(game.press("Canvas/PausePanel/Resume", 1.0, hand).reached) << game.last_failure();
    EXPECT_FALSE(game.shown("Canvas/PausePanel"));
  }
}

TEST_F(LevelPages, AutopilotTakesTheWheel) {
  ASSERT_TRUE(game.click("Canvas/TransportInstructions/Ok").reached);
  // A copy of the position, so it stays at the starting point while the bus moves.
  const Vec3 start = game.engine().find_with_tag("Player")->transform().position();
  ASSERT_TRUE(game.enable_autopilot());
  game.run_seconds(8.0);
  const Vec3 now = game.engine().find_with_tag("Player")->transform().position();
  // This is the straight line between the two points, not the distance driven.
  EXPECT_GT(glm::length(now - start), 10.0f) << "the bus did not leave its start";
}

}  // namespace
}  // namespace rr::flow
