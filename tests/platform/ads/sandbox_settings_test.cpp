// Reading the sandbox settings: good values apply, bad ones are reported by place and replaced by
// their defaults without losing the rest of the file.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/ads/sandbox_settings.h"

namespace rr::ads_sandbox {
namespace {

// Sets each network key to a usable value and reads a selection back. The pair in
// load_delay_seconds becomes two fields: [0.1, 0.3] gives a minimum of 0.1 and a maximum of 0.3.
TEST(SandboxSettings, ReadsEveryKeyOfANetwork) {
  const auto result = parse_sandbox_settings(R"({
    "seed": 42, "viewer": "interactive",
    "networks": { "ironsource": {
      "delivery": "pumping_thread", "init_delay_seconds": 1, "fill_rate": 0.25,
      "load_delay_seconds": [0.1, 0.3], "load_error": "Server down", "retry_seconds": 2,
      "show_failure_rate": 0.5, "early_close_rate": 0.75, "click_rate": 0.1,
      "interstitial_seconds": 3, "rewarded_seconds": 9, "reward_validation_rate": 0.6 } } })",
                                             "test.json");
  // Unknown keys count as errors, so an empty list also proves that each key in the text was
  // recognised.
  EXPECT_TRUE(result.errors.empty());
  const auto& s = result.settings;
  EXPECT_EQ(s.seed, 42u);
  EXPECT_EQ(s.viewer, Viewer::interactive);
  const auto& b = s.of(Network::ironsource);
  EXPECT_EQ(b.delivery, Delivery::pumping_thread);
  EXPECT_DOUBLE_EQ(b.fill_rate, 0.25);
  EXPECT_DOUBLE_EQ(b.load_delay_min_seconds, 0.1);
  EXPECT_DOUBLE_EQ(b.load_delay_max_seconds, 0.3);
  EXPECT_EQ(b.load_error, "Server down");
  EXPECT_DOUBLE_EQ(b.show_failure_rate, 0.5);
  EXPECT_DOUBLE_EQ(b.early_close_rate, 0.75);
  EXPECT_DOUBLE_EQ(b.rewarded_seconds, 9);
  EXPECT_DOUBLE_EQ(b.reward_validation_rate, 0.6);
  // Networks the file does not name keep their defaults.
  EXPECT_EQ(s.of(Network::admob).delivery, Delivery::own_thread);
  EXPECT_DOUBLE_EQ(s.of(Network::tavvy).fill_rate, 1.0);
}

// A settings text with a single fault, and the words its error must contain so that a person can
// find the place.
struct BadCase {
  const char* text;
  const char* where;  // must appear in the error line
  const char* why;
};

// Wrong values and unknown names are located by their dotted path, such as
// networks.admob.fill_rate. Broken JSON has no such path and is located by byte, and a text that
// is not an object by "top level".
const BadCase kBadCases[] = {
    {R"({"networks": {"admob": {"fill_rate": 1.5}}})", "networks.admob.fill_rate", "rate above 1"},
    {R"({"networks": {"admob": {"fill_rate": "high"}}})", "networks.admob.fill_rate", "not a number"},
    {R"({"networks": {"admob": {"load_delay_seconds": [2, 1]}}})",
     "networks.admob.load_delay_seconds", "range upside down"},
    {R"({"networks": {"admob": {"delivery": "sideways"}}})", "networks.admob.delivery",
     "unknown delivery"},
    {R"({"networks": {"admob": {"fil_rate": 0.5}}})", "networks.admob.fil_rate", "misspelt key"},
    {R"({"networks": {"unity": {}}})", "networks.unity", "unknown network"},
    {R"({"seed": -3})", "seed", "negative seed"},
    {R"({"viewer": "robot"})", "viewer", "unknown viewer"},
    {R"({"networks": [1, 2]})", "networks", "networks not an object"},
    {R"({"seed": 3,)", "byte", "broken JSON"},
    {R"([1])", "top level", "not an object"},
};

// Each text must give exactly one error, naming both the source and the place. The admob values
// are then compared with a default-constructed SandboxSettings, so a rejected 1.5 or "sideways"
// must not leak into the result.
TEST(SandboxSettings, BadValuesAreReportedByPlaceAndDefaultsKept) {
  const SandboxSettings defaults;
  for (const auto& c : kBadCases) {
    SCOPED_TRACE(c.why);
    const auto result = parse_sandbox_settings(c.text, "bad.json");
    // An assertion that stops the test, because the lines below read errors[0].
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_NE(result.errors[0].find("bad.json"), std::string::npos) << result.errors[0];
    EXPECT_NE(result.errors[0].find(c.where), std::string::npos) << result.errors[0];
    EXPECT_DOUBLE_EQ(result.settings.of(Network::admob).fill_rate,
                     defaults.of(Network::admob).fill_rate);
    EXPECT_EQ(result.settings.of(Network::admob).delivery, defaults.of(Network::admob).delivery);
  }
}

// The fill_rate of 7 is above 1 and costs one error, yet the seed beside the networks and the
// load_error beside it in the same network still apply.
TEST(SandboxSettings, OneBadValueKeepsTheRestOfTheFile) {
  const auto result = parse_sandbox_settings(
      R"({"seed": 9, "networks": {"tavvy": {"fill_rate": 7, "load_error": "Nope"}}})", "f.json");
  EXPECT_EQ(result.errors.size(), 1u);
  EXPECT_EQ(result.settings.seed, 9u);
  EXPECT_EQ(result.settings.of(Network::tavvy).load_error, "Nope");
}

// A file that cannot be read is reported like a bad value: the caller gets usable defaults and one
// error with the path, not an exception.
TEST(SandboxSettings, MissingFileGivesDefaultsAndOneError) {
  const auto result = load_sandbox_settings("/nonexistent/sandbox.json");
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_NE(result.errors[0].find("/nonexistent/sandbox.json"), std::string::npos);
  EXPECT_EQ(result.settings.seed, SandboxSettings{}.seed);
}

// Guards the settings files in the assets folder: a misspelt key or a rate out of range in either
// would show up here as an error. The path starts from the source folder set at build time, so the
// working directory does not matter.
TEST(SandboxSettings, ShippedSettingsFilesReadCleanly) {
  const std::string dir = std::string(RINGROAD_SOURCE_DIR) + "/assets/ads/";
  for (const char* name : {"sandbox.json", "sandbox_interactive.json"}) {
    SCOPED_TRACE(name);
    const auto result = load_sandbox_settings(dir + name);
    EXPECT_TRUE(result.errors.empty()) << (result.errors.empty() ? "" : result.errors[0]);
  }
}

}  // namespace
}  // namespace rr::ads_sandbox
