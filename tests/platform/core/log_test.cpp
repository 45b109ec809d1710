// The log's one path: the game's lines and a named logger's lines reach the same console and
// captures, and the console marks a named logger's lines with its name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/log.h"

namespace rr {
namespace {

// Runs `write` with the process's stderr sent to a file, and returns what reached it.
template <class Write>
std::string console_output(Write write) {
  const auto path = std::filesystem::temp_directory_path() / ("ringroad_log_" + std::to_string(::getpid()));
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  std::FILE* file = std::fopen(path.c_str(), "w");
  ::dup2(::fileno(file), STDERR_FILENO);
  write();
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::fclose(file);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::filesystem::remove(path);
  return text.str();
}

TEST(Log, ANamedLoggerIsMarkedOnTheConsoleAndTheGamesLinesAreNot) {
  constexpr log::Logger kNetwork{"network"};
  LogCapture capture;
  const std::string out = console_output([&] {
    log::error("scene level.json:3:1: no such object; scene not loaded");
    kNetwork.error("------- a diagnostic line of its own");
    kNetwork.info("------- and another {}", 2);
    log::warning("save: busy; kept in memory");
  });
  EXPECT_EQ(out,
            "[error] scene level.json:3:1: no such object; scene not loaded\n"
            "[network] [error] ------- a diagnostic line of its own\n"
            "[network] [info] ------- and another 2\n"
            "[warning] save: busy; kept in memory\n")
      << "and the game's lines keep their form after a named logger wrote";

  const std::vector<LogLine> lines = capture.lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].logger, log::kGameLogger);
  EXPECT_EQ(lines[1].logger, "network");
  EXPECT_EQ(lines[1].text, "------- a diagnostic line of its own") << "kept word for word";
  EXPECT_EQ(capture.count("network", LogLevel::error), 1);
  EXPECT_EQ(capture.count(log::kGameLogger, LogLevel::error), 1);
  EXPECT_EQ(capture.count(LogLevel::error), 2) << "a capture sees every logger";
  EXPECT_EQ(lines[3].logger, log::kGameLogger);
}

TEST(Log, AMuteSilencesEveryLoggerButCapturesStillSeeThem) {
  LogCapture capture;
  const std::string out = console_output([&] {
    LogMute mute;
    log::error("deliberate");
    log::Logger("network").error("------- deliberate too");
  });
  EXPECT_EQ(out, "");
  EXPECT_EQ(capture.count(LogLevel::error), 2);
}

}  // namespace
}  // namespace rr
