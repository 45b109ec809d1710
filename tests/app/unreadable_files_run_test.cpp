// The real executable meets files that are not plain files of sane size where it reads the
// settings and a recording: it says which file and goes on (settings) or refuses (a replay),
// and never hangs on a FIFO or reads an endless device.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "app/game_runs.h"

namespace rr {
namespace {

TEST(UnreadableFiles, ASettingsFileThatIsAFifoIsReportedAndTheGameStartsWithDefaults) {
  TempFolder folder("fifo_settings");
  std::filesystem::create_directories(folder.at("data"));
  const std::string settings = folder.at("data") + "/settings.json";
  ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
  const GameRun run = run_game("--headless --seconds 0.5 --data-dir " + folder.at("data"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find(settings + ": not a regular file (a FIFO); not read; using the defaults"),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(std::filesystem::is_fifo(settings)) << "left as it is";
}

TEST(UnreadableFiles, ARecordingThatIsNotAPlainFileIsRefused) {
  TempFolder folder("fifo_replay");
  const std::string fifo = folder.at("run.txt");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    const GameRun run = run_game("--headless --replay " + path);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("--replay " + path + ": not a regular file"), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace rr
