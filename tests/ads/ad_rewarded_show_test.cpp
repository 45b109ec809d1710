// Rewarded videos on the sandbox networks: the show fallback chain, the request branches that
// stand in for networks without a pre-load, show failures, and a video whose object is replaced
// by the next pre-load while it plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ad_test_world.h"

namespace rr::testing {
namespace {

// Fill rates are set to 0 or 1, so the case and not chance decides which networks hold a video.
// The rate belongs to the network, so it applies to its interstitials as well.
SandboxSettings ready_on(const std::vector<Network>& ready) {
  auto s = quick_networks();
  for (int n = 0; n < ads_sandbox::kNetworkCount; ++n) {
    const auto network = static_cast<Network>(n);
    s.of(network).fill_rate = std::count(ready.begin(), ready.end(), network) > 0 ? 1 : 0;
  }
  return s;
}

// One show started from a chosen network. The rotation codes are 1 AdMob, 2 IronSource, 3 Tavvy
// and 4 Facebook; an empty `shown` means nothing may be on screen afterwards.
struct RewardChainCase {
  std::vector<int> rotation;
  void (AdController::*show)();
  std::vector<Network> ready;  // networks with a rewarded video loaded
  std::optional<Network> shown;
  // Matched as an ordered subsequence, so other lines may come between; when nothing is shown, the
  // last entry must also be the last line written.
  std::vector<std::string> lines;  // written by the show, in order
  const char* why;
};

// Each case calls one network's show method directly while that network has nothing loaded, which
// forces the fallback. Example: ShowAdmobRewardedAd with IronSource and Facebook ready puts
// IronSource on screen; with Facebook and Tavvy ready it is Facebook.
TEST(AdRewardedShow, FallbackChainOrderSkipAndRewardFlag) {
  const std::string chain_from = "--------- ShowOtherRewardAd currentType=";
  const RewardChainCase cases[] = {
      {{1, 2, 4, 3}, &AdController::ShowIronSourceRewardedVideo, {Network::admob, Network::audience_network},
       Network::admob,
       {"--------- ShowIronSourceRewarded video is available=False",
        "------- Ironsource Reward not ready try for other reward", chain_from + "IronSource"},
       "AdMob first, whichever network failed"},
      {{1, 2, 4, 3}, &AdController::ShowAdmobRewardedAd, {Network::ironsource, Network::audience_network},
       Network::ironsource,
       {"------- Admob Reward not ready try for other Reward", chain_from + "Admob",
        "------ Admob Reward not ready, Show IronSource Reward"},
       "IronSource before Facebook"},
      {{1, 2, 4, 3}, &AdController::ShowAdmobRewardedAd, {Network::audience_network, Network::tavvy},
       Network::audience_network,
       {chain_from + "Admob", "------ Admob and Ironsource Reward not ready, Show Facebook Reward"},
       "Facebook before Tavvy"},
      {{1, 2, 4, 3}, &AdController::ShowFacebookRewardedVideo, {Network::tavvy}, Network::tavvy,
       {"------- Facebook Reward not ready try for other Reward", chain_from + "Facebook"}, "Tavvy last"},
      {{1, 2, 4, 3}, &AdController::ShowTavvyRewardedVideo, {}, std::nullopt,
       {"------- Tavvy Reward not ready try for other Reward", chain_from + "Tavvy"},
       "Tavvy chosen and none ready: the chain skips Tavvy and ends without a line"},
      {{1}, &AdController::ShowAdmobRewardedAd, {Network::ironsource, Network::tavvy}, std::nullopt,
       {chain_from + "Admob"}, "networks outside the rotation are never shown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    AdWorld w(ready_on(c.ready), {1}, c.rotation);
    w.frame();
    // Asked for directly, so that both get a load attempt whatever the launch cycle requested.
    w.controller->RequestAdmobRewardedAd();
    w.controller->RequestFacebookRewardedVideo();
    w.run(0.3);  // IronSource and Tavvy load by themselves
    w.controller->IsVideoRewarded = true;  // left over from an earlier video
    const auto before = w.mark();
    (w.controller->*c.show)();
    const auto lines = w.texts_since(before);
    // `at` moves past each match, so the next wanted line must come later in the log. The break
    // keeps `at` from being advanced beyond the end.
    auto at = lines.begin();
    for (const auto& wanted : c.lines) {
      at = std::find(at, lines.end(), wanted);
      EXPECT_NE(at, lines.end()) << "missing or out of order: " << wanted;
      if (at == lines.end()) break;
      ++at;
    }
    // The type is read after the show and must still name the network the chain was entered from.
    // When IronSource falls back to AdMob, the counted line ends in IronSource; a type changed to
    // AdMob would count 0.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), chain_from + ad_type_name(w.controller->CurrentRewardAdType_Show)), 1)
        << "the chain is entered once";
    EXPECT_FALSE(w.controller->IsVideoRewarded) << "cleared by the show that entered the chain";
    const auto on_screen = w.sandbox().screen().showing();
    EXPECT_EQ(on_screen.has_value(), c.shown.has_value());
    if (on_screen && c.shown) {
      EXPECT_EQ(on_screen->network, *c.shown);
    }
    if (c.shown == Network::audience_network) {
      EXPECT_FALSE(w.controller->IsFacebookRewardLoaded) << "used up by the show";
    }
    // The ordered search accepts extra lines at the end, so the last line is checked separately.
    if (!c.shown) {
      EXPECT_EQ(lines.back(), c.lines.back()) << "a chain that finds nothing writes nothing more";
    }
  }
}

struct RequestBranchCase {
  std::vector<int> interstitials;
  std::vector<int> rewarded;
  std::vector<std::string> requests;  // what the launch asks for
  const char* why;
};

// The first code of a rotation picks the request branch, and the whole list says which networks
// are enabled. Example: {3, 4, 2} takes branch 3, finds AdMob (1) absent and IronSource (2)
// present, and asks IronSource although 4 stands before 2.
TEST(AdRewardedShow, RequestBranchesStandInForNetworksWithoutAPreload) {
  const std::string admob_i = "-------- Request Admob Interstitial";
  const std::string ironsource_i = "--------- Request IronSource Interstitial Ad";
  const std::string facebook_i = "--------- Request Facebook Interstitial";
  const std::string admob_r = "-------- RequestAdmob RewardedAd";
  const std::string facebook_r = "--------- Request Facebook Rewarded Video";
  const RequestBranchCase cases[] = {
      {{3, 4, 2, 1}, {}, {admob_i}, "interstitial code 3: AdMob first when enabled"},
      {{3, 4, 2}, {}, {ironsource_i}, "code 3: then IronSource"},
      {{3, 4}, {}, {facebook_i}, "code 3: then Facebook"},
      {{3}, {}, {}, "code 3 alone: nothing to request"},
      {{}, {2, 4, 1}, {admob_r}, "rewarded code 2: AdMob first when enabled"},
      {{}, {2, 4}, {facebook_r}, "code 2: then Facebook"},
      {{}, {2, 3}, {}, "code 2 with neither: nothing"},
      {{}, {3, 1}, {admob_r}, "rewarded code 3: AdMob when enabled"},
      {{}, {3, 4}, {}, "code 3 never stands in with Facebook"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    AdWorld w(quick_networks(), c.interstitials, c.rewarded);
    w.frame();
    std::vector<std::string> requests;
    // Reads the log from its start, because the requests are made at launch. Lines of both formats
    // are collected, so a request for the format whose rotation is empty fails the comparison too.
    for (const auto& line : w.texts())
      if (line == admob_i || line == ironsource_i || line == facebook_i || line == admob_r || line == facebook_r)
        requests.push_back(line);
    EXPECT_EQ(requests, c.requests);
  }
}

struct ShowFailureCase {
  std::vector<int> rotation;
  Network network;
  const char* why;
};

// The video loads and only its show fails, unlike the chain cases, where the chosen network had
// nothing loaded. The answer is a single false, even where AdMob stands second in the rotation.
TEST(AdRewardedShow, AShowThatFailsAnswersNotRewardedAndPreloadsTheNext) {
  const ShowFailureCase cases[] = {
      {{1}, Network::admob, "AdMob failed-to-show"},
      {{2, 1}, Network::ironsource, "IronSource show failed"},
      {{3, 1}, Network::tavvy, "Tavvy finished with an error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto settings = quick_networks(Delivery::own_thread);
    settings.of(c.network).show_failure_rate = 1;
    AdWorld w(settings, {1}, c.rotation);
    w.run(0.4);
    // If the failure path passed this flag on without clearing it, the stale true would come out
    // as the answer.
    w.controller->IsVideoRewarded = true;
    std::vector<bool> answers;
    const auto requests_before = w.lines("Reward ad request 111");
    w.manager->ShowRewardVideoWithCallback([&](bool rewarded) { answers.push_back(rewarded); });
    w.run(0.5);
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_FALSE(static_cast<bool>(w.manager->RewardSuccessEvent));
    EXPECT_GT(w.lines("Reward ad request 111"), requests_before) << "the next video is asked for";
    w.run(3);
    EXPECT_EQ(answers.size(), 1u) << "answered once";
  }
}

struct ReplacedCase {
  std::vector<int> rotation;
  const char* why;
};

// The video gets 0.4 s to load and 0.5 s to reach the screen; its replacement is requested while
// it plays, and the last 3 s let it finish and close. The answer must follow the object on screen,
// not the one the controller holds by then.
TEST(AdRewardedShow, VideoReplacedWhileItPlaysStillPaysAtItsClose) {
  const ReplacedCase cases[] = {
      {{1}, "AdMob"},
      {{4}, "Facebook"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    AdWorld w(quick_networks(Delivery::own_thread), {1}, c.rotation);
    w.run(0.4);
    std::vector<bool> answers;
    w.manager->ShowRewardVideoWithCallback([&](bool rewarded) { answers.push_back(rewarded); });
    w.run(0.5);
    ASSERT_TRUE(w.sandbox().screen().showing().has_value());
    const auto admob_on_screen = w.controller->AdmobRewardedAd;
    const auto facebook_on_screen = w.controller->FacebookRewardedVideoAd;
    w.manager->RequestRewardVideo();  // a pre-load while the video plays replaces the object
    // Which of the two members changes depends on the rotation. If neither did, the checks below
    // would prove nothing about a replaced video, so the test stops here.
    ASSERT_TRUE(w.controller->AdmobRewardedAd != admob_on_screen ||
                w.controller->FacebookRewardedVideoAd != facebook_on_screen);
    w.run(3);
    EXPECT_EQ(answers, std::vector<bool>{true}) << "the reward and the close of the video on screen are heard";
    EXPECT_FALSE(w.sandbox().screen().showing().has_value());
    if (facebook_on_screen) {
      EXPECT_TRUE(facebook_on_screen->disposed()) << "the video that closed is disposed";
      EXPECT_FALSE(w.controller->FacebookRewardedVideoAd->disposed()) << "not the new one";
    }
  }
}

}  // namespace
}  // namespace rr::testing
