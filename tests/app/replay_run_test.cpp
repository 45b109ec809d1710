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

// In touch control the autopilot presses the on-screen controls, which a recording does not
// keep: the replay presses them again, and the run comes out the same.
TEST_F(ReplayRun, ATouchControlRunReplaysTheSame) {
  const std::string recording = at("touch.txt");
  const GameRun recorded = run_game("--headless --level 1 --autopilot --controls touch --seconds 30 --seed 5 --data-dir " +
                                    at("touch-recorded") + " --record " + recording);
  ASSERT_EQ(recorded.status, 0) << recorded.output;
  const GameRun replayed = run_game("--headless --replay " + recording + " --data-dir " + at("touch-replayed"));
  ASSERT_EQ(replayed.status, 0) << replayed.output;
  EXPECT_NE(replayed.output.find("replay: the run came out as recorded"), std::string::npos) << replayed.output;
  EXPECT_EQ(line_after(replayed.output, "replayed: "), line_after(recorded.output, "recorded: "));
}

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
  // Half way or later, inside a second in which the bus is on the move (the once-a-second positions
  // at its ends differ): a bus standing in traffic need not feel one frame of steering.
  size_t frame = std::string::npos;
  auto position_at = [&](size_t check) { return changed.substr(check, changed.find('\n', check) - check); };
  for (size_t check = changed.find(" at=", changed.size() / 2); check != std::string::npos;) {
    const size_t next = changed.find(" at=", check + 1);
    if (next == std::string::npos) break;
    const size_t candidate = changed.find("axis=Horizontal,", check);
    if (position_at(check) != position_at(next) && candidate < next) {
      frame = candidate;
      break;
    }
    check = next;
  }
  ASSERT_NE(frame, std::string::npos) << "the bus never moved in the second half";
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
