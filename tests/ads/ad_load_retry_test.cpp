// Loads asked again after a request cycle in which every network failed: the wait doubles from
// 30 s up to 5 minutes and a fill brings it back to 30 s. Seen where a player meets it: the next
// `ShowAd` (or rewarded video) after the networks came back actually shows an ad.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ad_test_world.h"

namespace rr::testing {
namespace {

SandboxSettings all_failing() {
  auto s = quick_networks();
  for (auto& n : s.networks) n.fill_rate = 0;
  return s;
}

void set_fill(AdWorld& w, Network n, double rate) {
  auto guard = w.sandbox().lock();
  w.sandbox().runtime(n).behaviour.fill_rate = rate;
}

// Runs frames of `dt` real seconds until `seconds` have passed.
void run_at(AdWorld& w, double seconds, float dt) {
  for (double t = 0; t < seconds - 1e-9; t += dt) w.frame(dt);
}

struct RetryCase {
  float dt;
  float time_scale;
  const char* why;
};

TEST(AdLoadRetry, FailedLaunchCycleIsAskedAgainSoALaterShowAdShows) {
  const RetryCase cases[] = {
      {1.0f / 20, 1, "20 fps"},
      {1.0f / 60, 1, "60 fps"},
      {1.0f / 144, 1, "144 fps"},
      {1.0f / 60, 0, "paused game: loading goes on in real time"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    AdWorld w(all_failing(), {1, 4}, {1});
    w.manager->AdDelay = 0;
    run_at(w, 1, c.dt);  // the launch cycle: AdMob, then Facebook, both fail
    ASSERT_EQ(w.lines("-------- Request Admob Interstitial"), 1);
    ASSERT_EQ(w.lines("--------- Request Facebook Interstitial"), 1);
    EXPECT_TRUE(w.log.contains(LogLevel::warning, "No network filled an interstitial; asking again in 30 s"));
    set_fill(w, Network::admob, 1);  // the phone is back on the network
    w.engine.clock().set_time_scale_for_tests(c.time_scale);

    run_at(w, 28, c.dt);
    EXPECT_EQ(w.lines("-------- Request Admob Interstitial"), 1) << "not before the wait is over";
    run_at(w, 2, c.dt);
    EXPECT_EQ(w.lines("---------- Requesting Interstitial Ad again after failed loads"), 1);
    run_at(w, 0.5, c.dt);
    ASSERT_NE(w.controller->AdmobInterstitialAd, nullptr);
    EXPECT_TRUE(w.controller->AdmobInterstitialAd->is_loaded());

    w.engine.clock().resume();
    w.manager->ShowAd();  // the player completes a level
    ASSERT_TRUE(w.sandbox().screen().showing().has_value());
    EXPECT_EQ(w.sandbox().screen().showing()->network, Network::admob);
  }
}

// Every "asking again in N s" line with the real time at which it was written, and the real times
// at which a retry began.
struct RetryLog {
  std::vector<std::pair<int, double>> waits;
  std::vector<double> retries;
};

RetryLog run_logging_retries(AdWorld& w, double seconds, float dt, RetryLog log = {}) {
  const std::string prefix = "------- No network filled an interstitial; asking again in ";
  std::size_t seen = w.mark();
  for (double t = 0; t < seconds - 1e-9; t += dt) {
    w.frame(dt);
    const double now = w.engine.clock().unscaled_time();
    for (const auto& line : w.texts_since(seen)) {
      if (line.rfind(prefix, 0) == 0) log.waits.push_back({std::stoi(line.substr(prefix.size())), now});
      if (line == "---------- Requesting Interstitial Ad again after failed loads") log.retries.push_back(now);
    }
    seen = w.mark();
  }
  return log;
}

TEST(AdLoadRetry, WaitDoublesUpToFiveMinutesAndAFillResetsIt) {
  AdWorld w(all_failing(), {1, 2, 4}, {});
  constexpr float kDt = 0.5f;
  RetryLog log = run_logging_retries(w, 30 + 60 + 120 + 240 + 300 + 300 + 30, kDt);
  std::vector<int> waits;
  for (const auto& [wait, at] : log.waits) waits.push_back(wait);
  EXPECT_EQ(waits, (std::vector<int>{30, 60, 120, 240, 300, 300, 300}));
  ASSERT_GE(log.retries.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(log.retries[i] - log.waits[i].second, log.waits[i].first, kDt + 1e-6);
  }
  EXPECT_LE(w.controller->RequestInterstitialLoopCheckCount, w.controller->possibleInterstitialRequestTypeCount);

  // IronSource fills at the next retry; its ad is shown and closed, and the next cycle fails again:
  // the wait starts over at 30 s.
  set_fill(w, Network::ironsource, 1);
  run_at(w, 301, kDt);
  ASSERT_TRUE(w.sandbox().ironsource().is_interstitial_ready());
  set_fill(w, Network::ironsource, 0);
  w.manager->AdDelay = 0;
  w.manager->ShowAd();
  ASSERT_TRUE(w.sandbox().screen().showing().has_value());
  w.sandbox().screen().close_by_viewer();
  const RetryLog after = run_logging_retries(w, 5, kDt);
  ASSERT_EQ(after.waits.size(), 1u);
  EXPECT_EQ(after.waits[0].first, 30);
}

TEST(AdLoadRetry, FailedRewardedCycleIsAskedAgainSoALaterVideoPays) {
  AdWorld w(all_failing(), {}, {1, 4});
  w.run(1);
  ASSERT_TRUE(w.log.contains(LogLevel::warning, "No network filled a rewarded video; asking again in 30 s"));
  set_fill(w, Network::audience_network, 1);
  run_at(w, 30.5, 0.1f);
  EXPECT_EQ(w.lines("---------- Requesting reward video again after failed loads"), 1);
  EXPECT_TRUE(w.controller->IsFacebookRewardLoaded) << "AdMob fails again, then Facebook fills";
  std::vector<bool> answers;
  w.manager->ShowRewardVideoWithCallback([&](bool rewarded) { answers.push_back(rewarded); });
  w.run(3);
  EXPECT_EQ(answers, std::vector<bool>{true});
}

TEST(AdLoadRetry, ANewCycleInTheMeantimeCancelsTheRetry) {
  AdWorld w(all_failing(), {1}, {});
  w.run(1);
  ASSERT_TRUE(w.log.contains(LogLevel::warning, "asking again in 30 s"));
  set_fill(w, Network::admob, 1);
  w.manager->RequestAd();  // e.g. an ad of another network closed
  run_at(w, 40, 0.25f);
  EXPECT_EQ(w.lines("---------- Requesting Interstitial Ad again after failed loads"), 0);
  EXPECT_EQ(w.lines("-------- Request Admob Interstitial"), 2);
}

}  // namespace
}  // namespace rr::testing
