// Whole runs of the real executable on the real level scene: a recorded run and its replay end
// with the same bus transform, to the bit, and the same save; a replay that does not come out as
// recorded says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/game_runs.h"
#include "platform/core/preference_store.h"

namespace rr {
namespace {

class ReplayRun : public ::testing::Test {
 protected:
  std::string at(const std::string& name) const { return folder.at(name); }
  TempFolder folder{"replay"};
};

TEST_F(ReplayRun, ALevelRunAndItsReplayEndTheSameToTheBit) {
  // Level 1 with the autopilot on bus 4 through the traffic, long enough to complete it. The save
  // starts with progress of its own, which the replay must start from too.
  {
    PreferenceStore seed_store(PreferenceStore::path_in(at("recorded")));
    seed_store.set_int("TotalScores", 300);
    seed_store.set_int("HighScores", 41);
    seed_store.set_int("BusStatus5", 1);
  }
  const std::string recording = at("run.txt");
  const GameRun recorded = run_game("--headless --level 1 --bus 4 --autopilot --seconds 90 --seed 77 --data-dir " +
                                at("recorded") + " --record " + recording);
  ASSERT_EQ(recorded.status, 0) << recorded.output;
  const GameRun replayed = run_game("--headless --replay " + recording + " --data-dir " + at("replayed"));
  ASSERT_EQ(replayed.status, 0) << replayed.output;

  const std::string transform = line_after(recorded.output, "recorded: ");
  ASSERT_NE(transform.find("bus at ("), std::string::npos) << recorded.output;
  EXPECT_EQ(line_after(replayed.output, "replayed: "), transform);
  EXPECT_NE(replayed.output.find("replay: the run came out as recorded"), std::string::npos) << replayed.output;

  PreferenceStore after_recording(PreferenceStore::path_in(at("recorded")));
  PreferenceStore after_replay(PreferenceStore::path_in(at("replayed")));
  EXPECT_EQ(after_replay.entries(), after_recording.entries());
  EXPECT_EQ(after_recording.get_int("SelectBus"), 4);
  EXPECT_EQ(after_replay.get_int("HighScores"), 41);
  if (after_recording.get_int("UnlockedLevels", 1) < 2)
    std::printf("note: the autopilot did not complete level 1 in 90 s; the saves compared hold no unlock\n");

  // A replay into a folder that already has a save would overwrite it: refused.
  const GameRun again = run_game("--headless --replay " + recording + " --data-dir " + at("replayed"));
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.output.find("already holds one"), std::string::npos) << again.output;

  // One steering value changed half way through: the replay notices it did not come out the same.
  // The value turns to full right, or to full left where the bus was steering full right already.
  std::ifstream in(recording);
  std::stringstream text;
  text << in.rdbuf();
  std::string changed = text.str();
  const size_t frame = changed.find("axis=Horizontal,", changed.size() / 2);
  ASSERT_NE(frame, std::string::npos);
  const bool full_right = changed.compare(frame + 16, 8, "3f800000") == 0;
  changed.replace(frame + 16, 8, full_right ? "bf800000" : "3f800000");
  std::ofstream(at("changed.txt")) << changed;
  const GameRun diverged = run_game("--headless --replay " + at("changed.txt"));
  EXPECT_EQ(diverged.status, 1) << diverged.output;
  EXPECT_NE(diverged.output.find("replay: the run came out differently"), std::string::npos) << diverged.output;
  // The once-a-second check finds the first second after the change.
  const auto frames_start = changed.begin() + static_cast<long>(changed.find("\nframes\n") + 8);
  const long changed_frame = std::count(frames_start, changed.begin() + static_cast<long>(frame), '\n');
  const std::string reported = line_after(diverged.output, "replay: the bus first stood elsewhere at frame ");
  ASSERT_FALSE(reported.empty()) << diverged.output;
  EXPECT_GT(std::stol(reported), changed_frame);
  EXPECT_LE(std::stol(reported), changed_frame + 2 * 60);
}

}  // namespace
}  // namespace rr
