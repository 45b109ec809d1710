// Soak: 10 000 scripted ad cycles against sandbox networks that fill at random, fail to load and
// to show, and whose viewers close early, with three of the four SDKs delivering on their own
// threads while the main loop runs (no settling between frames, as in the game). Checked after
// every frame: no reward callback answered twice, the loop counters within their bounds. Run
// under ThreadSanitizer by ./test, which also reports any data race on the hand-off.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "ad_test_world.h"

namespace rr::testing {
namespace {

SandboxSettings unruly_networks() {
  SandboxSettings s;
  s.seed = 4242;
  for (auto& n : s.networks) {
    n.delivery = Delivery::own_thread;
    n.init_delay_seconds = 0.01;
    n.fill_rate = 0.7;
    n.load_delay_min_seconds = 0.005;
    n.load_delay_max_seconds = 0.05;
    n.load_error = "sandbox no fill";
    n.retry_seconds = 0.05;
    n.show_failure_rate = 0.1;
    n.early_close_rate = 0.3;
    n.click_rate = 0.1;
    n.interstitial_seconds = 0.04;
    n.rewarded_seconds = 0.06;
    n.reward_validation_rate = 0.8;
  }
  s.of(Network::tavvy).delivery = Delivery::pumping_thread;
  return s;
}

TEST(AdSoak, TenThousandCyclesPayEachRewardAtMostOnce) {
  AdWorld w(unruly_networks(), {1, 2, 3, 4, 1}, {1, 2, 4, 3});
  w.manager->AdDelay = 0;
  std::mt19937 rng(99);
  std::map<int, int> answers_per_callback;
  int next_callback = 0, rewarded_true = 0, interstitial_attempts = 0, frames = 0;
  auto check_bounds = [&] {
    const AdController& c = *w.controller;
    ASSERT_LE(c.RequestInterstitialLoopCheckCount, c.possibleInterstitialRequestTypeCount);
    ASSERT_LE(c.RequestRewardedLoopCheckCount, c.possibleRewardedRequestTypeCount);
  };
  auto frame = [&] {
    w.engine.run_frame(0.02f);  // the controller drains its queues in its frame hook
    ++frames;
    check_bounds();
  };
  for (int i = 0; i < 5; ++i) frame();

  constexpr int kCycles = 10000;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    if (rng() % 2 == 0) {
      ++interstitial_attempts;
      w.manager->ShowAd();
    } else {
      const int id = next_callback++;
      w.manager->ShowRewardVideoWithCallback([&, id](bool rewarded) {
        ++answers_per_callback[id];
        rewarded_true += rewarded;
      });
    }
    // Let the ad play out (or not), then a couple of frames for the next loads.
    for (int f = 0; f < 3 || (w.sandbox().screen().showing() && f < 20); ++f) frame();
    if (::testing::Test::HasFatalFailure()) return;
  }
  w.sandbox().settle();
  w.controller->DrainNotifications();

  for (const auto& [id, count] : answers_per_callback) ASSERT_EQ(count, 1) << "callback " << id;
  // The run really exercised the paths: rewards both ways, fallbacks and load-failure chains.
  EXPECT_GT(rewarded_true, 100);
  EXPECT_GT(static_cast<int>(answers_per_callback.size()) - rewarded_true, 100);
  EXPECT_GT(w.log.count("------ Ads not ready to display"), 0);
  EXPECT_GT(w.log.count("ShowOtherRewardAd currentType="), 0);
  EXPECT_GT(w.log.count("failed to load with error: sandbox no fill"), 0);
  EXPECT_GT(w.log.count("--------- HandleFailedToReceiveAd event received with message: sandbox no fill"), 0);
  EXPECT_GT(interstitial_attempts, 4000);
  std::printf("soak: %d frames, %d rewarded calls (%d rewarded), %d interstitial attempts\n", frames,
              next_callback, rewarded_true, interstitial_attempts);
}

}  // namespace
}  // namespace rr::testing
