// Direct starts of the real executable into the level scene: the mode and bus the flags chose are
// what the level starts with, and a stored bus outside the garage falls back to the nearest bus,
// as the garage shows it.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "app/game_runs.h"
#include "platform/core/preference_store.h"

namespace rr {
namespace {

TEST(DirectStart, TheFlagsChooseTheLevelTheBusAndThePilot) {
  TempFolder folder("direct");
  struct Case {
    std::string args;
    std::string line;  // a log line the level writes when it starts that mode
    const char* why;
  };
  const Case cases[] = {
      {"--level 3", "Transport Levels+++++++++++++", "a transport level"},
      {"--ring 2", "RingLEVELS+++++++++++++", "a ring level"},
      {"--island --autopilot", "autopilot: driving in scene level", "the pilot switched on in the level"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const GameRun run = run_game("--headless --seconds 0.5 --data-dir " + folder.at("data") + " " + c.args);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(c.line), std::string::npos) << run.output;
  }
  const GameRun run = run_game("--headless --seconds 0.5 --bus 6 --level 1 --data-dir " + folder.at("data"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(PreferenceStore(PreferenceStore::path_in(folder.at("data"))).get_int("SelectBus"), 6);
}

// The autopilot drives a bus in touch control through the on-screen pedals and steering, as it
// drives one on the keys: level 1 is completed either way.
TEST(DirectStart, TheAutopilotCompletesALevelInTouchControl) {
  TempFolder folder("touch");
  const GameRun run =
      run_game("--headless --level 1 --autopilot --controls touch --seconds 240 --data-dir " + folder.at("data"));
  ASSERT_EQ(run.status, 0) << run.output;
  const PreferenceStore store(PreferenceStore::path_in(folder.at("data")));
  EXPECT_EQ(store.get_int("UnlockedLevels", 1), 2) << "level 1 was not completed\n" << run.output;
  EXPECT_GT(store.get_int("TotalScores", 0), 0) << run.output;
}

// A headless run's summary line ends with how the level stands: completed (with the coins it
// banked, the seconds left and the stars, as the save holds them), failed, or still running.
TEST(DirectStart, TheSummaryLineTellsTheLevelsOutcome) {
  TempFolder folder("outcome");
  const std::string data = " --data-dir " + folder.at("data");
  const GameRun running = run_game("--headless --level 1 --seconds 2" + data);
  ASSERT_EQ(running.status, 0) << running.output;
  EXPECT_NE(line_after(running.output, "headless run: ").find("; level running, 124 s left"), std::string::npos)
      << running.output;

  const GameRun failed = run_game("--headless --level 1 --seconds 130" + data);
  ASSERT_EQ(failed.status, 0) << failed.output;
  EXPECT_NE(line_after(failed.output, "headless run: ").find("; level failed, no coins banked, 0 s left"), std::string::npos)
      << failed.output;

  const GameRun completed = run_game("--headless --level 1 --autopilot --seconds 140" + data);
  ASSERT_EQ(completed.status, 0) << completed.output;
  const std::string summary = line_after(completed.output, "headless run: ");
  PreferenceStore save(PreferenceStore::path_in(folder.at("data")));
  const size_t at = summary.find("; level completed, 550 coins banked, ");
  ASSERT_NE(at, std::string::npos) << summary;
  EXPECT_EQ(save.get_int("TotalScores"), 550);
  const std::string stars = " s left, " + std::to_string(save.get_int("LevelStars1")) + " stars";
  EXPECT_NE(summary.find(stars, at), std::string::npos) << summary << " (the save holds " << stars << ")";
}

TEST(DirectStart, AStoredBusOutsideTheGarageFallsBackToTheNearestWithALogLine) {
  TempFolder folder("bus");
  for (const auto& [stored, used] : {std::pair{12, 9}, std::pair{-1, 0}}) {
    PreferenceStore(PreferenceStore::path_in(folder.at("data"))).set_int("SelectBus", stored);
    const GameRun run = run_game("--headless --level 1 --seconds 0.5 --data-dir " + folder.at("data"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("stored SelectBus " + std::to_string(stored) + " is not one of the 10 buses; using bus " +
                              std::to_string(used)),
              std::string::npos)
        << run.output;
  }
}

}  // namespace
}  // namespace rr
