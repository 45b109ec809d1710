// The ad network controller: show fallback chains, load-failure chains, reward delivery and the
// per-network adapters, on the sandbox networks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "ad_test_world.h"

namespace rr::testing {
namespace {

using ads_sandbox::Network;

// Matches `wanted` as a subsequence: other lines may stand between the matches, but the order must
// hold. An empty `wanted` list always matches.
bool contains_in_order(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  auto at = lines.begin();
  for (const auto& w : wanted) {
    at = std::find(at, lines.end(), w);
    if (at == lines.end()) return false;
    // Moves past the matched line, so a text listed twice in `wanted` needs two separate
    // occurrences in the log.
    ++at;
  }
  return true;
}

// The arguments run AdMob, IronSource, Facebook, Tavvy, while the rotation lists number Tavvy 3
// and Facebook 4. So fills(0, 0, 1, 0) pairs with rotation {4}, not {3}. Settings other than the
// four fill rates stay as quick_networks() gives them.
SandboxSettings fills(double admob, double ironsource, double facebook, double tavvy) {
  auto s = quick_networks();
  s.of(Network::admob).fill_rate = admob;
  s.of(Network::ironsource).fill_rate = ironsource;
  s.of(Network::audience_network).fill_rate = facebook;
  s.of(Network::tavvy).fill_rate = tavvy;
  return s;
}

// Loads whatever each network will give for interstitials, so the chains have something to find.
void preload_interstitials(AdWorld& w) {
  // Tavvy gets no request here, so a case that wants it ready depends on its fill rate and the
  // frames that are run.
  w.controller->RequestAdmobInterstitial();
  w.controller->RequestIronSourceInterstitialAd();
  w.controller->RequestFacebookInterstitial();
  w.run(0.3);
}

TEST(AdController, AdmobToIronSourceFallbackWithItsLines) {
  AdWorld w(fills(0, 1, 0, 0));  // rotation 1, 2, 3
  w.run(0.2);
  w.controller->RequestIronSourceInterstitialAd();
  w.run(0.2);
  // Taken after the loading, so the exact comparison below sees only the lines that the show call
  // itself writes.
  const auto before = w.mark();
  w.controller->ShowAdmobInterstitial();
  EXPECT_EQ(w.texts_since(before),
            (std::vector<std::string>{"------ ShowAdmobInterstitial",
                                      "------- Admob Interstitial not ready try for other interstitial",
                                      "--------- ShowOtherInterstitial Ad currentType=Admob",
                                      "------ Admob Interstitial not ready, Show IronSource Interstital"}));
  ASSERT_TRUE(w.sandbox().screen().showing().has_value());
  // AdMob was asked to show, yet the ad on screen must belong to IronSource, the one network with
  // a fill rate above 0.
  EXPECT_EQ(w.sandbox().screen().showing()->network, Network::ironsource);
}

// One row of the show-chain table: which networks take part, where the chain starts, what is
// loaded and what must end up on screen.
struct ChainCase {
  std::vector<int> rotation;
  // A pointer to member lets each row pick the network whose show call fails first and so enters
  // the chain.
  void (AdController::*show)();
  std::vector<Network> ready;  // networks with an interstitial loaded
  // Empty when the chain must run out with nothing on screen.
  std::optional<Network> shown;
  // Looked up anywhere among the lines of the show call, so its position is not checked.
  const char* last_line;
  const char* why;
};

TEST(AdController, InterstitialShowChainOrderIsFixed) {
  const ChainCase cases[] = {
      {{1, 2, 3}, &AdController::ShowIronSourceInterstitialAd, {Network::admob}, Network::admob,
       "--------- ShowOtherInterstitial Ad currentType=IronSource", "AdMob first, whoever failed"},
      {{1, 2, 4, 3}, &AdController::ShowTavvyInterstitialAd, {}, std::nullopt,
       "------ Ads not ready to display", "Tavvy chosen, none ready: never Tavvy itself"},
      {{1, 2, 4, 3}, &AdController::ShowAdmobInterstitial, {Network::tavvy}, Network::tavvy,
       "------ Admob Ironsource and Facebook Interstitial not ready, show Tavvy Interstital", "Tavvy last"},
      {{1, 2, 4}, &AdController::ShowAdmobInterstitial, {Network::audience_network, Network::tavvy},
       Network::audience_network, "------ Admob and Ironsource Interstitial not ready, show Facebook Interstital",
       "Facebook before Tavvy"},
      {{1}, &AdController::ShowAdmobInterstitial, {Network::ironsource, Network::tavvy}, std::nullopt,
       "------ Ads not ready to display", "networks outside the rotation are never shown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // `ready` doubles as the fill rates: the bool converts to 1.0 or 0.0. A row with
    // {audience_network, tavvy} gives fills(0, 0, 1, 1), so the two other networks can't load even
    // though they are requested.
    auto has = [&](Network n) { return std::count(c.ready.begin(), c.ready.end(), n) > 0; };
    // A fresh world per row keeps loaded ads and rotation state from one case out of the next.
    AdWorld w(fills(has(Network::admob), has(Network::ironsource), has(Network::audience_network),
                    has(Network::tavvy)),
              c.rotation);
    w.frame();
    preload_interstitials(w);
    const auto before = w.mark();
    (w.controller->*c.show)();
    const auto lines = w.texts_since(before);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.last_line), lines.end());
    const auto on_screen = w.sandbox().screen().showing();
    // Compares presence first, so the network is read only when both sides hold a value. A row
    // with an empty `shown` fails here if any ad is displayed.
    EXPECT_EQ(on_screen.has_value(), c.shown.has_value());
    if (on_screen && c.shown) {
      EXPECT_EQ(on_screen->network, *c.shown);
    }
  }
}

TEST(AdController, FacebookNotLoadedShowLogsFalseAndEntersTheChain) {
  // With Facebook alone in the rotation, the chain has no other network to turn to and must end in
  // the "not ready" line.
  AdWorld w(fills(0, 0, 0, 0), {4});
  w.frame();
  const auto before = w.mark();
  w.controller->ShowFacebookInterstitial();
  EXPECT_EQ(w.texts_since(before),
            (std::vector<std::string>{"-------- Show FacebookInterstitial IsFacebookInterstitialLoaded=False",
                                      "------- Facebook Interstitial not ready try for other interstitial",
                                      "--------- ShowOtherInterstitial Ad currentType=Facebook",
                                      "------ Ads not ready to display"}));
  // The show marker stays on the network that was asked for, even though nothing could be shown.
  EXPECT_EQ(w.controller->CurrentInterstitialAdType_Show, AdType::Facebook);
}

struct LoadFailCase {
  // The first entry is the network requested at start; the later ones follow as each load fails.
  std::vector<int> rotation;
  std::vector<std::string> requests;  // in order, within the first cycle
  // Expected value of the loop counter once the chain has stopped. It can be lower than the
  // rotation's length, as for {1, 3}, where Tavvy is not counted.
  int loop_count;
  const char* why;
};

TEST(AdController, InterstitialLoadFailuresTryEachNetworkOncePerCycle) {
  const LoadFailCase cases[] = {
      {{1, 2, 4},
       {"-------- Request Admob Interstitial", "--------- Request IronSource Interstitial Ad",
        "--------- Request Facebook Interstitial"},
       3, "1, 2, 4: three failures end at 3 of 3"},
      {{1, 3}, {"-------- Request Admob Interstitial"}, 1, "1, 3: Tavvy does not count, one try"},
      {{4, 2}, {"--------- Request Facebook Interstitial", "--------- Request IronSource Interstitial Ad"}, 2,
       "cyclic order after the failed one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    AdWorld w(fills(0, 0, 0, 0), c.rotation);
    // Leaves time for the whole failure chain to play out, and for a surplus request to show up if
    // the chain failed to stop.
    w.run(2);
    std::vector<std::string> requests;
    // Keeps lines that name both a request and an interstitial. A line such as "--------- Request
    // Facebook Rewarded Video" drops out, because rewarded requests run through a chain of their
    // own.
    for (const auto& line : w.texts())
      if (line.find("Request") != std::string::npos && line.find("Interstitial") != std::string::npos &&
          line.rfind("--- Request AdWith", 0) != 0)
        requests.push_back(line);
    // Whole-list equality checks order and count together: for {4, 2}, Facebook must come first,
    // IronSource second, and no second round may follow.
    EXPECT_EQ(requests, c.requests);
    EXPECT_EQ(w.controller->RequestInterstitialLoopCheckCount, c.loop_count);
    // The counter may reach the number of networks that can be requested but must not pass it;
    // that bound is what ends a cycle.
    EXPECT_LE(w.controller->RequestInterstitialLoopCheckCount, w.controller->possibleInterstitialRequestTypeCount);
  }
}

TEST(AdController, TavvyMarkerNeverStartsALoadFailureChain) {
  AdWorld w(fills(0, 0, 0, 0), {1, 2, 4});
  // Lets the failure chain from the start finish first, so its requests can't be mistaken for ones
  // caused by the call below.
  w.run(2);
  // With the counter back at 0, a used-up cycle can't be the reason that no request follows. Only
  // the Tavvy marker set on the next line is left to explain it.
  w.controller->RequestInterstitialLoopCheckCount = 0;
  w.controller->CurrentInterstitialAdType_Request = AdType::Tavvy;
  const auto before = w.mark();
  w.controller->RequestOtherInterstitialAdInLoadFailCase();
  w.run(0.5);
  for (const auto& line : w.texts_since(before)) EXPECT_EQ(line.find("Request"), std::string::npos) << line;
  // The refused chain must not use up a try either.
  EXPECT_EQ(w.controller->RequestInterstitialLoopCheckCount, 0);
}

TEST(AdController, RewardedLoadFailureGoesFromAdmobToFacebookOnce) {
  struct Case {
    double facebook_fill;
    // The same two requests are expected whether or not Facebook fills, since its outcome is known
    // only after it has been asked.
    std::vector<std::string> requests;
    const char* why;
  };
  const Case cases[] = {
      {1, {"-------- RequestAdmob RewardedAd", "--------- Request Facebook Rewarded Video"}, "Facebook fills"},
      {0, {"-------- RequestAdmob RewardedAd", "--------- Request Facebook Rewarded Video"},
       "Facebook fails too: the cycle ends"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // The last list is the rewarded rotation: AdMob first, then Facebook. AdMob's fill rate of 0
    // forces the step to Facebook in both cases.
    AdWorld w(fills(0, 0, c.facebook_fill, 0), {1}, {1, 4});
    w.run(2);
    std::vector<std::string> requests;
    for (const auto& line : w.texts())
      if (line == "-------- RequestAdmob RewardedAd" || line == "--------- Request Facebook Rewarded Video")
        requests.push_back(line);
    EXPECT_EQ(requests, c.requests);
    EXPECT_EQ(w.controller->IsFacebookRewardLoaded, c.facebook_fill > 0);
    // Both cases end at 2. With Facebook failing as well, that equals the length of the rotation
    // {1, 4}, so AdMob is not asked a second time.
    EXPECT_EQ(w.controller->RequestRewardedLoopCheckCount, 2);
  }
}

TEST(AdController, AdmobReadyAlreadyCountsNothing) {
  AdWorld w(fills(1, 0, 0, 0), {1});
  w.run(0.3);
  ASSERT_TRUE(w.controller->AdmobInterstitialAd->is_loaded());
  // Values that differ from what an AdMob request would leave behind: if the early return came
  // after the bookkeeping, the checks below would see the marker or the counter changed.
  w.controller->RequestInterstitialLoopCheckCount = 5;
  w.controller->CurrentInterstitialAdType_Request = AdType::Facebook;
  const auto old = w.controller->AdmobInterstitialAd;
  w.controller->RequestAdmobInterstitial();
  EXPECT_TRUE(w.log.has_line("------ Admob Ad Ready Already(interstitial) so returning"));
  EXPECT_EQ(w.controller->RequestInterstitialLoopCheckCount, 5);
  EXPECT_EQ(w.controller->CurrentInterstitialAdType_Request, AdType::Facebook);
  // The loaded ad object must be the same one, not a newly created replacement.
  EXPECT_EQ(w.controller->AdmobInterstitialAd, old);
}

TEST(AdController, AdmobInterstitialIsDestroyedBeforeTheNextRequest) {
  AdWorld w(fills(1, 0, 0, 0), {1});
  w.run(0.3);
  // Remembers which object was shown, for the identity check at the end.
  const auto shown = w.controller->AdmobInterstitialAd;
  w.controller->ShowAdmobInterstitial();
  w.sandbox().screen().close_by_viewer();
  w.frame();
  EXPECT_TRUE(contains_in_order(w.texts(), {"----------- HandleAdClosed event received",
                                            "--- Request AdWith Delay SessionCount=0",
                                            "-------- Request Admob Interstitial"}));
  // This line would appear if the shown ad were still in place when the next request ran: the
  // request would return early and no new ad would be loaded.
  EXPECT_FALSE(w.log.has_line("------ Admob Ad Ready Already(interstitial) so returning"));
  ASSERT_NE(w.controller->AdmobInterstitialAd, nullptr);
  EXPECT_NE(w.controller->AdmobInterstitialAd, shown) << "a new object was created";
}

// ---- rewarded videos ----

struct RewardCase {
  // The rewarded rotation. Each row names a single network, so the answer can come only from that
  // network's adapter.
  std::vector<int> rewarded_list;
  double early_close_rate;
  double validation_rate;
  // Empty means the callback must not be called at all, which is different from being called with
  // false.
  std::optional<bool> answer;
  const char* why;
};

TEST(AdController, RewardIsAnsweredAtClose) {
  const RewardCase cases[] = {
      {{1}, 0, 1, true, "AdMob watched to the reward"},
      {{1}, 1, 1, false, "AdMob closed early"},
      {{2}, 0, 1, true, "IronSource watched"},
      {{2}, 1, 1, false, "IronSource closed early"},
      {{4}, 0, 1, true, "Facebook validated by the server"},
      {{4}, 0, 0, false, "Facebook not validated"},
      {{4}, 1, 1, false, "Facebook closed early: no validation notification"},
      {{3}, 0, 1, true, "Tavvy finished: answered at the finish"},
      {{3}, 1, 1, std::nullopt, "Tavvy skipped: left pending"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto settings = quick_networks(Delivery::own_thread);
    // The rates go to all networks alike; the row's one-entry rotation decides which network they
    // matter for. The validation rate differs only between Facebook rows.
    for (auto& n : settings.networks) {
      n.early_close_rate = c.early_close_rate;
      n.reward_validation_rate = c.validation_rate;
    }
    AdWorld w(settings, {1}, c.rewarded_list);
    w.run(0.4);
    w.controller->IsVideoRewarded = true;  // left over from an earlier video: must not leak
    std::vector<bool> answers;
    w.manager->ShowRewardVideoWithCallback([&](bool r) { answers.push_back(r); });
    w.run(3);
    if (c.answer) {
      // A list of exactly one element checks the value and also that the callback ran only once.
      EXPECT_EQ(answers, std::vector<bool>{*c.answer});
      // An answered callback must be cleared from the manager, or the next video to close would
      // call it again.
      EXPECT_FALSE(static_cast<bool>(w.manager->RewardSuccessEvent));
    } else {
      EXPECT_TRUE(answers.empty());
      // The skipped Tavvy video leaves the callback registered, so a later close can still answer
      // it.
      EXPECT_TRUE(static_cast<bool>(w.manager->RewardSuccessEvent));
    }
  }
}

TEST(AdController, TavvySkippedRewardRequestsAgainOnTheNextFrame) {
  auto settings = quick_networks();
  settings.of(Network::tavvy).early_close_rate = 1;
  AdWorld w(settings, {1}, {3, 1});
  w.run(0.3);
  // The callback does nothing, because this test follows the request for the next ad and not the
  // answer.
  w.manager->ShowRewardVideoWithCallback([](bool) {});
  w.run(2);
  EXPECT_TRUE(contains_in_order(w.texts(), {"------- OnTavvyAds Did Finish placementID=rewardedVideo",
                                            "------- OnTavvyAds Did Finish showresult is skipped",
                                            "------- Tavvy ad finished Requesting Next reward ad",
                                            "---------- Requesting reward video again from update",
                                            "Reward ad request 111"}));
  // The finish raises this flag and a later frame's update acts on it. False here, together with
  // the request lines above, shows that it was consumed and will not trigger a second request.
  EXPECT_FALSE(w.controller->ReadyToRequestNextRewardVideoAd);
}

TEST(AdController, TavvyInterstitialFinishAsksForTheNextInterstitial) {
  AdWorld w(fills(0, 0, 0, 1), {3});
  w.run(0.3);
  int answered = 0;
  // Registers a pending reward callback without showing a video, so an interstitial's finish has
  // something it could wrongly answer.
  w.manager->RewardSuccessEvent = [&](bool) { ++answered; };
  w.controller->ShowTavvyInterstitialAd();
  w.sandbox().screen().close_by_viewer();  // the scripted viewer would close later
  // Settling and draining by hand delivers the finish without running a frame. The flag can then
  // be seen raised, before the update in the frame below clears it.
  w.sandbox().settle();
  w.controller->DrainNotifications();
  EXPECT_TRUE(w.controller->ReadyToRequestNextInterstitialAd);
  EXPECT_EQ(answered, 0) << "an interstitial never answers a reward callback";
  w.frame();
  EXPECT_TRUE(w.log.has_line("---------- Requesting Interstitial Ad again from update"));
  EXPECT_FALSE(w.controller->ReadyToRequestNextInterstitialAd);
}

TEST(AdController, RewardIsNeverPaidTwice) {
  // After a close has answered, whatever a misbehaving SDK sends next finds nothing pending.
  struct Case {
    // Each action runs after the one legitimate payment and provokes a further reward or close.
    std::function<void(AdWorld&)> misbehave;
    const char* why;
  };
  const Case cases[] = {
      {[](AdWorld& w) { w.controller->ShowAdmobRewardedAd(); }, "another video closes"},
      {[](AdWorld& w) { w.controller->AdmobRewardedAd->on_user_earned_reward({1, "late"}); },
       "a reward notification after the close"},
      {[](AdWorld& w) { w.controller->AdmobRewardedAd->on_closed(); }, "a second close notification"},
      {[](AdWorld& w) { w.manager->VideoWatchedSuccessfully(true); }, "a direct answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    AdWorld w(quick_networks(Delivery::own_thread), {1}, {1});
    w.run(0.3);
    int paid = 0;
    // Adds 1 for true and 0 for false, so `paid` counts payments, not calls.
    w.manager->ShowRewardVideoWithCallback([&](bool r) { paid += r; });
    w.run(3);
    // Without a first payment, the check after the misbehaviour would prove nothing.
    ASSERT_EQ(paid, 1);
    c.misbehave(w);
    w.run(3);
    EXPECT_EQ(paid, 1);
  }
}

TEST(AdController, DirectShowAnswersWhateverIsPending) {
  AdWorld w(fills(0, 1, 0, 0), {1}, {1});  // AdMob never fills; IronSource loads by itself
  w.run(0.4);
  std::vector<bool> answers;
  // AdMob is the only entry in the rewarded rotation and can't fill, so this call leaves its
  // callback waiting.
  w.manager->ShowRewardVideoWithCallback([&](bool r) { answers.push_back(r); });
  w.run(0.3);
  ASSERT_TRUE(answers.empty()) << "IronSource is outside the rewarded rotation: nothing shown";
  w.controller->ShowIronSourceRewardedVideo();  // a test button, outside the rotation
  w.run(3);
  // The callback belongs to the earlier request through the manager, yet the video shown directly
  // on the controller answers it: the pending callback is not tied to a network.
  EXPECT_EQ(answers, std::vector<bool>{true});
}

TEST(AdController, ThrowingRewardCallbackIsLoggedAnsweredOnceAndPreloadGoesOn) {
  AdWorld w(quick_networks(), {1}, {1});
  w.run(0.3);
  int calls = 0;
  w.manager->ShowRewardVideoWithCallback([&](bool) {
    // Counts before throwing, so a call that fails still shows up in the total.
    ++calls;
    throw std::runtime_error("callback broke");
  });
  w.run(3);
  EXPECT_TRUE(w.log.contains(LogLevel::error, "------- Admob Exception e=callback broke"));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(static_cast<bool>(w.manager->RewardSuccessEvent)) << "not paid again by the next close";
  // The order matters here: the next reward request must come after the logged exception, which
  // shows that the close handling went on past it.
  EXPECT_TRUE(contains_in_order(w.texts(), {"------- Admob Exception e=callback broke", "Reward ad request 111"}));
  // A second complete video closes with nothing registered. If the throwing callback had been
  // kept, `calls` would rise to 2.
  w.controller->ShowAdmobRewardedAd();
  w.run(3);
  EXPECT_EQ(calls, 1);
}

TEST(AdController, NotificationFromAReplacedAdIsDropped) {
  auto settings = quick_networks(Delivery::own_thread);
  // Equal bounds fix the load time at half a second, so the first ad is still loading after one
  // frame and the replacement is still loading when the late notification is handed in.
  settings.of(Network::admob).load_delay_min_seconds = settings.of(Network::admob).load_delay_max_seconds = 0.5;
  AdWorld w(settings, {1}, {1});
  w.frame();
  const auto first = w.controller->AdmobInterstitialAd;
  ASSERT_NE(first, nullptr);
  first->destroy();  // a new request replaces it while its load is still on its way
  // Empties the slot by hand, so the request below creates a second object while `first` still
  // refers to the old one.
  w.controller->AdmobInterstitialAd = nullptr;
  w.controller->RequestAdmobInterstitial();
  // Hand the old object's loaded notification in by hand, as a late SDK thread would.
  first->on_loaded();
  w.sandbox().settle();
  w.controller->DrainNotifications();
  EXPECT_TRUE(w.log.contains(LogLevel::warning, "Admob interstitial loaded from an ad object that was replaced"));
  // The old object's notification must stop at the warning and not run the loaded handler, which
  // would mark the replacement as ready too early.
  EXPECT_EQ(w.lines("-------- Admob HandleAdLoaded event received"), 0);
  // Longer than the half-second load delay, so the replacement's own notification arrives in this
  // span.
  w.run(0.6);
  EXPECT_EQ(w.lines("-------- Admob HandleAdLoaded event received"), 1) << "the current object is heard";
}

TEST(AdController, NewFacebookRequestClearsTheLoadedFlag) {
  AdWorld w(fills(0, 0, 1, 0), {4});
  w.run(0.3);
  ASSERT_TRUE(w.controller->IsFacebookInterstitialLoaded);
  w.controller->RequestFacebookInterstitial();  // e.g. the rotation came round to Facebook again
  // No frame runs between the request and this check, so the flag has to be cleared inside the
  // request itself.
  EXPECT_FALSE(w.controller->IsFacebookInterstitialLoaded) << "the new object has not loaded";
  // Facebook is the only network in the rotation, so a show attempt in this gap must come up empty
  // rather than use the earlier load.
  w.controller->ShowFacebookInterstitial();
  EXPECT_TRUE(w.log.has_line("------ Ads not ready to display"));
  w.run(0.3);
  EXPECT_TRUE(w.controller->IsFacebookInterstitialLoaded);
  w.controller->ShowFacebookInterstitial();
  EXPECT_TRUE(w.sandbox().screen().showing().has_value());
}

TEST(AdController, IronSourceInterstitialHandlersOncePerEnable) {
  AdWorld w(fills(0, 1, 0, 0), {2});
  w.run(0.3);
  // Three off-and-on rounds plus the first enable give the four on_enable lines counted below,
  // while only one closed handler may remain subscribed.
  for (int i = 0; i < 3; ++i) {
    w.controller->set_enabled(false);
    w.controller->set_enabled(true);
  }
  EXPECT_EQ(w.sandbox().ironsource().interstitial_closed.size(), 1u);
  EXPECT_EQ(w.log.count("---------- AdController on_enable"), 4);
  w.controller->ShowIronSourceInterstitialAd();
  w.sandbox().screen().close_by_viewer();
  w.frame();
  EXPECT_EQ(w.lines("---------- Ironsource Interstitial ad closed event"), 1);
  // Handlers left over from earlier enables would each schedule a request for the same close and
  // push this above 2.
  EXPECT_EQ(w.lines("--- Request AdWith Delay SessionCount=0"), 2) << "start, then one per close";
}

TEST(AdController, DestroyUnsubscribesAndDisposes) {
  auto w = std::make_unique<AdWorld>(fills(0, 1, 1, 1), std::vector<int>{4}, std::vector<int>{4});
  w->run(0.3);
  // Held across the destruction, so its disposed state can still be asked for after the controller
  // is gone.
  auto facebook = w->controller->FacebookInterstitialAd;
  ASSERT_NE(facebook, nullptr);
  auto& sandbox = w->sandbox();
  w->engine.destroy(w->controller->object());
  // The checks on disposal and unsubscribing come only after a frame has run on the destroy call.
  w->frame();
  EXPECT_TRUE(facebook->disposed());
  // The sandbox outlives the controller in this test, so a subscription left behind would still be
  // counted here.
  EXPECT_EQ(sandbox.tavvy().listener_count(), 0u);
  EXPECT_EQ(sandbox.ironsource().interstitial_ready.size(), 0u);
  EXPECT_EQ(sandbox.ironsource().rewarded_video_closed.size(), 0u);
  EXPECT_TRUE(w->log.contains(LogLevel::error, "---------- AdController on_destroy"));
  EXPECT_EQ(AdController::Instance.get(), nullptr);
}

TEST(AdController, AppPauseReachesIronSource) {
  AdWorld w(quick_networks());
  w.frame();
  // Both directions are checked, since a pause forwarded without its resume would leave the SDK
  // paused.
  w.engine.set_app_paused(true);
  EXPECT_TRUE(w.sandbox().ironsource().paused());
  w.engine.set_app_paused(false);
  EXPECT_FALSE(w.sandbox().ironsource().paused());
}

TEST(AdController, AdmobRewardedNeverCreatedCountsAsNotLoaded) {
  // The empty rewarded rotation leaves the AdMob rewarded ad uncreated, so the show call meets a
  // null object rather than one that failed to load.
  AdWorld w(fills(0, 0, 0, 0), {1}, {});
  w.frame();
  ASSERT_EQ(w.controller->AdmobRewardedAd, nullptr);
  w.controller->ShowAdmobRewardedAd();
  EXPECT_TRUE(w.log.has_line("------- Admob Reward not ready try for other Reward"));
  // The marker is set even though there was no ad object to show.
  EXPECT_EQ(w.controller->CurrentRewardAdType_Show, AdType::Admob);
}

TEST(AdController, EarnedRewardLineUsesAPlainDecimal) {
  AdWorld w(quick_networks(), {1}, {1});
  w.run(0.3);
  w.controller->ShowAdmobRewardedAd();
  w.run(3);
  // The amount must print as "1"; a form such as "1.000000" would be a different line.
  EXPECT_TRUE(w.log.has_line("--------- HandleRewardedAdRewarded event received for 1 Reward"));
}

}  // namespace
}  // namespace rr::testing
