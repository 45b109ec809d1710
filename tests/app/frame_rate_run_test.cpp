// The real executable at other frame rates: the game plays the same at 20, 30, 60 and 144 fps, so
// the autopilot completes level 1 within its time at each (the traffic once slowed below 50 fps).
#include <gtest/gtest.h>

#include <string>

#include "app/game_runs.h"
#include "platform/core/preference_store.h"
#include "progress/progress_keys.h"

namespace rr {
namespace {

TEST(FrameRate, TheAutopilotCompletesLevelOneAtEveryFrameRate) {
  for (int fps : {20, 30, 60, 144}) {
    SCOPED_TRACE(std::to_string(fps) + " fps");
    TempFolder folder("fps" + std::to_string(fps));
    // The level's own 125 s: a run that fails its countdown unlocks nothing.
    const GameRun run = run_game("--headless --fps " + std::to_string(fps) +
                                 " --level 1 --autopilot --seconds 125 --data-dir " + folder.at("data"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("headless run: " + std::to_string(125 * fps) + " frames, 125.00 simulated seconds"),
              std::string::npos)
        << run.output;
    PreferenceStore store(PreferenceStore::path_in(folder.at("data")));
    EXPECT_EQ(store.get_int(keys::kUnlockedLevels), 2) << "level 1 completed, level 2 unlocked";
    EXPECT_GT(store.get_int(keys::kTotalScores), 0) << "its coins banked";
  }
}

}  // namespace
}  // namespace rr
