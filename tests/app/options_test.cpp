// The command line: good values set the options, every wrong or conflicting one is refused with
// exit status 2 and a message that names the flag.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/options.h"

namespace rr {
namespace {

// Each test hands a list of words to parse, which lays them out as an argument vector and returns
// the exit status, the message and the filled options in one value. An empty status means the
// parser lets the run go ahead; a refusal carries a status and a message. Accepted cases compare
// the option fields, while refused cases look for a fragment of the message. Two helpers put a
// real file and a real folder in the temporary directory, because --replay and --data-dir are
// checked against the disk.
struct Parsed {
  std::optional<int> status;
  std::string error;
  Options options;
};

// Takes the words by value because it puts a program name in front of them: the caller lists only
// flags and values, and a parser that follows the argv convention starts at index 1.
Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "ringroad");
  std::vector<char*> argv;
  // The pointers are taken only after the insert above. Growing args later could move the strings
  // and leave argv pointing at freed memory.
  for (std::string& arg : args) argv.push_back(arg.data());
  Parsed out;
  out.status = parse_options(static_cast<int>(argv.size()), argv.data(), out.options, &out.error);
  return out;
}

// A file that exists, for --replay (the option checks that before anything else).
std::string existing_file() {
  // The static runs its initialiser on the first call only, so the tables below can call this in
  // many rows and get the same path without writing the file again.
  static const std::string path = [] {
    auto file = std::filesystem::temp_directory_path() / "ringroad_options_test_replay.txt";
    // One line of text is enough: the accepted --replay case passes with it, so the option check
    // does not depend on a valid recording.
    std::ofstream(file) << "x\n";
    return file.string();
  }();
  return path;
}

// A folder of this test's own: a fixed name in the shared temporary folder may be anything.
std::string existing_folder() {
  static const std::string path = [] {
    auto folder = std::filesystem::temp_directory_path() / "ringroad_options_test_data";
    // A folder left by an earlier run is no problem, as create_directories accepts one that
    // already exists.
    std::filesystem::create_directories(folder);
    return folder.string();
  }();
  return path;
}

TEST(Options, DirectStartValuesAreTaken) {
  struct Case {
    std::vector<std::string> args;
    int level, ring;
    bool island;
    int bus;
    std::string controls;
    bool direct;
  };
  // Fields whose flag is absent keep their unset value: 0 for level and ring, -1 for the bus, an
  // empty string for controls. The bus needs -1 because 0 is a real bus, as the "--bus 0" row
  // shows. The last column is true exactly in the rows that name a level, a ring or the island.
  const Case cases[] = {
      {{"--level", "1"}, 1, 0, false, -1, "", true},
      {{"--level", "10"}, 10, 0, false, -1, "", true},   // the last transport level
      {{"--ring", "3"}, 0, 3, false, -1, "", true},       // the upper bound comes from the scene
      {{"--island", "--bus", "9"}, 0, 0, true, 9, "", true},
      {{"--bus", "0"}, 0, 0, false, 0, "", false},        // a bus alone starts no level
      {{"--controls", "keys"}, 0, 0, false, -1, "keys", false},
      {{"--controls", "gamepad"}, 0, 0, false, -1, "gamepad", false},
      {{"--controls", "touch", "--level", "4", "--autopilot"}, 4, 0, false, -1, "touch", true},
  };
  for (const Case& c : cases) {
    const Parsed parsed = parse(c.args);
    // The label joins the first two words, such as "--level 10"; the size test keeps a row with a
    // single flag from reading past its end.
    SCOPED_TRACE(c.args.front() + " " + (c.args.size() > 1 ? c.args[1] : ""));
    // This tests whether a status is present, not its value, so even a status of 0 would fail
    // here: a run that may go ahead has none at all.
    ASSERT_FALSE(parsed.status) << parsed.error;
    EXPECT_EQ(parsed.options.level, c.level);
    EXPECT_EQ(parsed.options.ring, c.ring);
    EXPECT_EQ(parsed.options.island, c.island);
    EXPECT_EQ(parsed.options.bus, c.bus);
    EXPECT_EQ(parsed.options.controls, c.controls);
    EXPECT_EQ(parsed.options.direct_level(), c.direct);
  }
  EXPECT_TRUE(parse({"--level", "2", "--autopilot"}).options.autopilot);
  EXPECT_EQ(parse({"--record", "/tmp/run.txt"}).options.record, "/tmp/run.txt");
  // Headless mode and a data folder say how and where to run, not what was recorded, so they may
  // accompany --replay, unlike the flags refused further down.
  EXPECT_FALSE(parse({"--replay", existing_file(), "--headless", "--data-dir", existing_folder()}).status);
}

TEST(Options, HeadlessFrameRateAndDataFolderAreTaken) {
  const Parsed standard = parse({"--headless"});
  EXPECT_FALSE(standard.status);
  EXPECT_EQ(standard.options.fps, 60);
  // 1 and 1000 are the two ends of the accepted range, so a bound that is off by one fails here.
  for (int fps : {1, 20, 144, 1000}) {
    const Parsed parsed = parse({"--headless", "--fps", std::to_string(fps)});
    ASSERT_FALSE(parsed.status) << parsed.error;
    EXPECT_EQ(parsed.options.fps, fps);
  }
  // A folder that exists, and one still to be made inside it, both hold a save.
  const auto folder = std::filesystem::temp_directory_path();
  // The second path has two levels that this test never creates; parsing must accept it and keep
  // the text exactly as given.
  for (const std::string& dir : {folder.string(), (folder / "ringroad_options_test_new" / "data").string()}) {
    const Parsed parsed = parse({"--data-dir", dir});
    ASSERT_FALSE(parsed.status) << parsed.error;
    EXPECT_EQ(parsed.options.data_dir, dir);
  }
}

TEST(Options, WrongAndConflictingValuesAreRefusedWithStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // a part of the message
    const char* why;
  };
  // Each row should break one rule only, so that its message can come from nothing else. The rows
  // with a bad --fps value therefore add --headless, and the --replay conflicts use a file that
  // exists, since a missing one is refused for its own reason.
  const Case cases[] = {
      {{"--level", "0"}, "a transport level from 1 to 10, not '0'", "below the first level"},
      {{"--level", "11"}, "a transport level from 1 to 10, not '11'", "past the last level"},
      {{"--level", "two"}, "not 'two'", "not a number"},
      {{"--level", "3.5"}, "not '3.5'", "not a whole number"},
      {{"--ring", "0"}, "a ring level from 1", "ring levels count from 1"},
      {{"--bus", "-1"}, "a bus of the garage from 0 to 9", "below the first bus"},
      {{"--bus", "10"}, "a bus of the garage from 0 to 9, not '10'", "past the last bus"},
      {{"--controls", "mouse"}, "keys, keyboard, gamepad or touch, not 'mouse'", "no such controls"},
      {{"--level", "1", "--ring", "1"}, "exclude each other", "two modes"},
      {{"--ring", "2", "--island"}, "exclude each other", "two modes"},
      {{"--level", "5", "--island"}, "exclude each other", "two modes"},
      {{"--record", "a.txt", "--replay", existing_file()}, "--record and --replay exclude each other", "both"},
      {{"--replay", existing_file(), "--level", "2"}, "leave out --level", "the recording has its mode"},
      {{"--replay", existing_file(), "--bus", "1"}, "leave out --bus", "the recording has its bus"},
      {{"--replay", existing_file(), "--autopilot"}, "leave out --autopilot", "the recording has its pilot"},
      {{"--replay", existing_file(), "--seed", "4"}, "leave out --seed", "the recording has its seed"},
      {{"--replay", existing_file(), "--scene", "demo"}, "leave out --scene", "the recording has its scene"},
      {{"--replay", existing_file(), "--seconds", "3"}, "leave out --seconds", "it runs as long as recorded"},
      {{"--replay", existing_file(), "--frames", "30"}, "--frames goes only with --screenshot", "cut short"},
      {{"--replay", "/nonexistent/run.txt"}, "/nonexistent/run.txt", "no such file"},
      {{"--fullscreen", "--windowed"}, "exclude each other", "two window modes"},
      {{"--data-dir", ""}, "--data-dir must name a folder", "empty: it would mean the player's own save"},
      {{"--data-dir", existing_file()}, "not a folder", "a file, not a folder"},
      {{"--data-dir", existing_file() + "/data"}, "is not a folder", "under a file: it cannot be made"},
      {{"--headless", "--fps", "0"}, "a frame rate from 1 to 1000, not '0'", "no frames at all"},
      {{"--headless", "--fps", "29.97"}, "not '29.97'", "frames per second are whole"},
      {{"--fps", "30"}, "add --headless", "the window runs in real time"},
      {{"--replay", existing_file(), "--headless", "--fps", "30"}, "leave out --fps", "the recording has its steps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Parsed parsed = parse(c.args);
    // Stops the test when there is no status, because the next line dereferences the optional.
    ASSERT_TRUE(parsed.status);
    EXPECT_EQ(*parsed.status, 2);
    EXPECT_NE(parsed.error.find(c.message), std::string::npos) << parsed.error;
  }
}

}  // namespace
}  // namespace rr
