// The desktop settings file: round trip, defaults when absent, broken files moved aside.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/log.h"
#include "progress/desktop_settings.h"

namespace rr {
namespace {
namespace fs = std::filesystem;

// Gives each test an empty folder and a settings path inside it that does not exist yet, so a test
// that never calls write() runs the missing-file case. The process id in the folder name keeps
// test processes running side by side out of each other's files, and the remove_all before
// creation clears what a killed run with the same id may have left.
class DesktopSettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("ringroad-settings-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    path_ = (folder_ / "settings.json").string();
  }
  void TearDown() override { fs::remove_all(folder_); }
  void write(const std::string& text) { std::ofstream(path_) << text; }
  // Looks for the marker anywhere in the name, so the rest of the name a moved file gets does not
  // matter here.
  size_t corrupt_files() const {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder_))
      if (entry.path().filename().string().find(".corrupt-") != std::string::npos) ++count;
    return count;
  }
  fs::path folder_;
  std::string path_;
};

TEST_F(DesktopSettingsFile, MissingFileGivesDefaultsAndSavedSettingsReadBack) {
  DesktopSettings read;
  std::string error;
  ASSERT_TRUE(load_desktop_settings(path_, read, error));
  EXPECT_EQ(read, DesktopSettings{});
  DesktopSettings changed{ControlsChoice::touch, 50, false, false, false};
  ASSERT_TRUE(save_desktop_settings(path_, changed, error)) << error;
  ASSERT_TRUE(load_desktop_settings(path_, read, error)) << error;
  EXPECT_EQ(read, changed);
  // The settings must be in place under their final name, with no file left beside them under the
  // temporary one.
  EXPECT_FALSE(fs::exists(path_ + ".tmp"));
}

TEST_F(DesktopSettingsFile, BrokenFilesAreReportedMovedAsideAndGiveDefaults) {
  struct Case {
    const char* text;
    const char* why;
  };
  const Case cases[] = {
      {"{\"controls\": \"keyboard\"", "truncated JSON"},
      {"[1, 2]", "not an object"},
      {"{\"controls\": \"joystick\"}", "unknown controls"},
      {"{\"render_scale\": 60}", "scale not 50, 75 or 100"},
      {"{\"shadows\": 1}", "shadows not a boolean"},
      {"{\"anti_aliasing\": \"on\"}", "anti-aliasing not a boolean"},
  };
  LogMute quiet;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    write(c.text);
    // Files moved aside by earlier cases stay in the folder until TearDown, so each case checks
    // for one more than before: the third case goes from 2 to 3.
    size_t before = corrupt_files();
    // The object goes in already filled, so the comparison with DesktopSettings{} below checks
    // that a failed load resets it, not just that it reports the failure.
    DesktopSettings read{ControlsChoice::touch, 50, false, false};
    std::string error;
    EXPECT_FALSE(load_desktop_settings(path_, read, error));
    EXPECT_NE(error.find("settings.json"), std::string::npos) << error;
    EXPECT_EQ(read, DesktopSettings{});
    EXPECT_FALSE(fs::exists(path_));
    EXPECT_EQ(corrupt_files(), before + 1);
  }
}

// The step lies between two and three processors: 2 gives 75 percent without anti-aliasing, 3
// gives 100 percent with it. Zero stands for an unknown count and must not be taken for a small
// machine.
TEST_F(DesktopSettingsFile, SmallMachinesStartAtThreeQuartersUntilThePlayerChooses) {
  EXPECT_EQ(first_start_settings(1).render_scale_percent, 75);
  EXPECT_EQ(first_start_settings(2).render_scale_percent, 75);
  EXPECT_EQ(first_start_settings(3).render_scale_percent, 100);
  EXPECT_EQ(first_start_settings(0).render_scale_percent, 100) << "count not known";
  EXPECT_FALSE(first_start_settings(2).anti_aliasing);
  EXPECT_TRUE(first_start_settings(3).anti_aliasing);
  EXPECT_GE(usable_cpu_count(), 1u);

  struct Case {
    const char* text;  // nullptr: no file
    int expected;
    const char* why;
  };
  const Case cases[] = {
      {nullptr, 75, "first start"},
      {"{\"controls\": \"touch\"}", 75, "saved without a scale"},
      {"{\"render_scale\": 100}", 100, "the player's full resolution wins"},
      {"{\"render_scale\": 50}", 50, "the player's half resolution wins"},
      {"{\"render_scale\": 60}", 75, "broken file"},
  };
  LogMute quiet;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The nullptr case needs the path to be empty; remove() on a path that does not exist does
    // nothing, so this also works in the first round.
    fs::remove(path_);
    if (c.text) write(c.text);
    DesktopSettings read;
    std::string error;
    // The last argument supplies what the file does not. For two processors that is 75, which
    // shows through with no file, with a file lacking render_scale and with the rejected 60, while
    // a valid 100 or 50 replaces it. The result is not checked because the broken case is among
    // these.
    load_desktop_settings(path_, read, error, first_start_settings(2));
    EXPECT_EQ(read.render_scale_percent, c.expected);
  }
}

// The override and the current settings are shared by the whole process and are written through
// the references these functions return. The test therefore clears both again, or its choices
// would carry over into later tests in the same run.
TEST(DesktopSettings, CommandLineOverrideWinsWithoutChangingTheSavedChoice) {
  DesktopSettings::current().controls = ControlsChoice::gamepad;
  DesktopSettings::controls_override() = parse_controls_name("touch");
  EXPECT_EQ(DesktopSettings::effective_controls(), ControlsChoice::touch);
  EXPECT_EQ(DesktopSettings::current().controls, ControlsChoice::gamepad);
  DesktopSettings::controls_override().reset();
  EXPECT_EQ(DesktopSettings::effective_controls(), ControlsChoice::gamepad);
  EXPECT_EQ(parse_controls_name("keys"), ControlsChoice::keyboard);
  EXPECT_EQ(parse_controls_name("mouse"), std::nullopt);
  DesktopSettings::current() = {};
}

}  // namespace
}  // namespace rr
