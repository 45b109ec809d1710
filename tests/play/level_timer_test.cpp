// The countdown: the time table, ring bonus time, warning beeps, pause and completion.
#include <gtest/gtest.h>

#include "play_world.h"

namespace rr::testing {
namespace {

// Seconds from now until `done` holds (frame resolution), or -1 within `limit`.
template <class F>
double seconds_until(PlayWorld& world, F done, double limit) {
  // If the condition already holds, no frame runs and the result is 0, so callers test for success
  // with >= 0.
  const double t = world.run_until(done, limit);
  // The time alone cannot tell success on the last frame from running out, so the condition is
  // asked again.
  return done() ? t : -1;
}

TEST(LevelTimer, LevelOneShows125FirstAndRunsOut126SecondsLater) {
  PlayWorld world({.stage = 1});
  world.start();
  world.frame();
  EXPECT_EQ(world.text("Hud/TimeText"), "2:05");
  EXPECT_EQ(world.object("Hud/TimeBar").get_component<UiBar>()->maximum, 125.0f);
  // Time-up mutes at once; the fuel-end page follows one second later.
  const double muted = seconds_until(world, [&] { return world.engine.clock().master_volume == 0.0f; }, 130);
  // Every value from 125 down to 0 is shown for a full second, which makes 126 seconds. The two
  // frames run before measuring shorten this by up to 0.04 s, within the tolerance.
  EXPECT_NEAR(muted, 126.0, 0.05);
  EXPECT_EQ(world.text("Hud/TimeText"), "0:00");
  EXPECT_FALSE(world.active("Hud/GamePad"));
  // The helper adds up the frame steps given to the engine, so this second is unscaled time,
  // whatever the time scale does meanwhile.
  const double page = seconds_until(world, [&] { return world.active("Pages/FuelEndPanel"); }, 3);
  EXPECT_NEAR(page, 1.0, 0.05);
  EXPECT_EQ(world.engine.clock().time_scale, 0.1f);
}

TEST(LevelTimer, TheTimeTableByStage) {
  struct Case {
    int stage, seconds;
  };
  const Case cases[] = {{1, 125}, {2, 225}, {3, 320}, {4, 380}, {5, 450}, {6, 480}, {7, 480},
                        {8, 480}, {9, 500}, {10, 580}, {20, 75},  {30, 90},  {11, 0},  {0, 0}};
  // Stages 11 and 0 stand for those without an entry in the table, which give 0 seconds.
  for (const Case& c : cases) EXPECT_EQ(Timer::level_seconds(c.stage), c.seconds) << "stage " << c.stage;
}

TEST(LevelTimer, TwoRingsAtThirtyMakeTheNextValue39) {
  // The target of 99 keeps two rings far from completing the ring level, so the countdown goes on.
  PlayWorld world({.stage = kStageRingMode, .ring = 1, .ring_target = 99});
  world.start();
  ASSERT_GE(seconds_until(world, [&] { return world.text("Hud/TimeText") == "0:30"; }, 60), 0);
  world.frame();
  world.enter("ARing");
  world.frame();
  world.enter("ARing");
  world.frame();
  // Bonus time does not change the text at once; it appears with the next tick. That tick takes
  // one second off and adds 5 for each ring: 30 - 1 + 10 = 39.
  EXPECT_EQ(world.text("Hud/TimeText"), "0:30");
  ASSERT_GE(seconds_until(world, [&] { return world.text("Hud/TimeText") != "0:30"; }, 2), 0);
  EXPECT_EQ(world.text("Hud/TimeText"), "0:39");
}

TEST(LevelTimer, TwoRingsOnOneFrameEarnOneBonus) {
  PlayWorld world({.stage = kStageRingMode, .ring = 1, .ring_target = 99});
  world.start();
  ASSERT_GE(seconds_until(world, [&] { return world.text("Hud/TimeText") == "0:30"; }, 60), 0);
  world.enter("ARing");
  world.enter("ARing");
  // Both rings arrive before this frame runs, so the tick adds a single bonus: 30 - 1 + 5 = 34.
  world.frame();
  ASSERT_GE(seconds_until(world, [&] { return world.text("Hud/TimeText") != "0:30"; }, 2), 0);
  EXPECT_EQ(world.text("Hud/TimeText"), "0:34");
}

TEST(LevelTimer, WarnsTenTimesBeforeTimeUpAndNotInARunCompletedEarly) {
  {
    PlayWorld world({.stage = 1});
    world.start();
    // One second more than the 126 the countdown takes, so the beep at 0 is included.
    world.run(127);
    EXPECT_EQ(world.plays, 10) << "at 9, 8, ... 0";
  }
  {
    PlayWorld world({.stage = 1});
    world.start();
    // After 110 s the display is at 15, ahead of the first beep at 9, which would come at 116 s.
    // The 20 s after the delivery run past that point and past the time-up.
    world.run(110);
    world.touch(PlayWorld::pick_path(0));
    world.enter(PlayWorld::drop_path(0));
    world.run(20);
    EXPECT_EQ(world.plays, 2) << "only the pick-up and delivery sounds";
  }
}

TEST(LevelTimer, CompletionAtAnyRemainingTimeNeverOpensTheFuelEndPage) {
  struct Case {
    double complete_at;
    const char* why;
  };
  const Case cases[] = {
      {60.0, "with time to spare"},
      {125.2, "while 0 is shown, in the last second"},
      {125.99, "just before the time-up"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PlayWorld world({.stage = 1});
    world.start();
    world.run(c.complete_at);
    world.touch(PlayWorld::pick_path(0));
    world.enter(PlayWorld::drop_path(0));
    // Ten seconds is well beyond the one-second delay between time-up and its page, so a page
    // still on its way would have opened by now.
    world.run(10);
    EXPECT_FALSE(world.active("Pages/FuelEndPanel"));
    EXPECT_TRUE(world.active("Pages/CompletePanel"));
  }
}

TEST(LevelTimer, PauseHoldsTheCountdownAndResumeContinuesFromTheSameValue) {
  PlayWorld world({.stage = 1});
  world.start();
  ASSERT_GE(seconds_until(world, [&] { return world.text("Hud/TimeText") == "0:10"; }, 130), 0);
  world.manager().Pause();
  // From 0:10 the countdown has 11 seconds left, so 30 seconds would use it up if the pause did
  // not hold it.
  world.run(30);
  EXPECT_EQ(world.text("Hud/TimeText"), "0:10");
  EXPECT_EQ(world.engine.clock().master_volume, 0.0f);
  world.manager().Resume();
  EXPECT_TRUE(world.active("Pages/GamePanel"));
  world.run(0.5);
  EXPECT_EQ(world.text("Hud/TimeText"), "0:10") << "the second that was running when paused";
  // Together with the half second before, this makes 1.1 s since resuming, just enough for one
  // tick.
  world.run(0.6);
  EXPECT_EQ(world.text("Hud/TimeText"), "0:09");
  EXPECT_FALSE(world.active("Pages/FuelEndPanel"));
}

}  // namespace
}  // namespace rr::testing
