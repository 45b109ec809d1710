// The ad scheduler: start-up, the delay gate, the rotation and the enable counts.
#include <gtest/gtest.h>

#include "ad_test_world.h"

namespace rr::testing {
namespace {

// The scheduler is tested together with the controller: AdManager holds one list of network codes
// and one position for interstitials and another pair for rewarded videos, and AdController holds
// the enable flags and counts built from those lists. The first frame performs the start-up, so
// lists, delay and stored values are set before it. After that, an accepted show uses the code at
// the current position and moves on, wrapping at the end, while a refused one leaves position and
// time alone. Results are read from public fields and from exact log texts, so changing the
// wording of a line breaks these tests.
TEST(AdScheduler, StartCountsTheSessionAndIssuesTheFirstRequests) {
  AdWorld w(quick_networks());
  w.frame();
  EXPECT_EQ(w.engine.store().get_int("SessionCount"), 1);
  EXPECT_EQ(w.manager->SessionCount, 0);
  EXPECT_EQ(w.manager->AdIndexAtRAdsList, 0);
  EXPECT_EQ(w.manager->AdIndexAtVideoRAdsList, 0);
  EXPECT_EQ(w.lines("------- SetInitialAdIndex"), 1);
  EXPECT_EQ(w.lines("--- Request AdWith Delay SessionCount=0"), 1);
  EXPECT_EQ(w.lines("-------- Request Admob Interstitial"), 1);
  EXPECT_EQ(w.lines("Reward ad request 111"), 1);
  EXPECT_EQ(w.lines("-------- RequestAdmob RewardedAd"), 1);
  EXPECT_TRUE(w.log.contains(LogLevel::error, "---------- AdController Start"));
}

TEST(AdScheduler, SessionCountAfterNStarts) {
  // Each world has its own engine and store, so this object stands in for the saved file: the
  // count is copied in before the first frame, which raises it, and copied out afterwards.
  PreferenceStore shared;  // one store, several app starts
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE(start);
    AdWorld w(quick_networks());
    w.engine.store().set_int("SessionCount", shared.get_int("SessionCount"));
    w.frame();
    shared.set_int("SessionCount", w.engine.store().get_int("SessionCount"));
    EXPECT_EQ(w.engine.store().get_int("SessionCount"), start);
    EXPECT_EQ(w.manager->SessionCount, start - 1);
  }
}

TEST(AdScheduler, FirstShowAdPassesAndASecondTooSoonWaits) {
  AdWorld w(quick_networks());
  // Set before the first frame, because the start-up derives the last shown time from it. With -30
  // as that time, a show at 0.5 s already counts as 30.5 s of waiting and passes.
  w.manager->AdDelay = 30;
  w.run(0.5);  // the first interstitial loads
  // The clock is still below the delay, so the first show can pass only through its negative
  // starting time.
  ASSERT_EQ(w.engine.clock().time() < 30, true);
  w.manager->ShowAd();
  EXPECT_EQ(w.lines("----- Show Admobe Interstitial Ad"), 1) << "LastAdShownTime starts at -AdDelay";
  EXPECT_EQ(w.manager->AdIndexAtRAdsList, 1);
  const float taken = w.manager->LastAdShownTime;
  // 29 s after the accepted show is still too early; the further 1.1 s below makes 30.1 s, which
  // passes. Had the refused attempt restarted the wait, that last show would fail as well.
  w.run(29);
  w.manager->ShowAd();
  EXPECT_EQ(w.lines("------- Wait for addelay or Ads Not Activated"), 1);
  EXPECT_EQ(w.manager->AdIndexAtRAdsList, 1) << "a refused attempt does not advance";
  EXPECT_EQ(w.manager->LastAdShownTime, taken) << "... and takes no time";
  w.run(1.1);
  w.manager->ShowAd();
  EXPECT_EQ(w.lines("----- Show IronSource interstitial Ad"), 1);
}

TEST(AdScheduler, GateRunsOnScaledGameTime) {
  AdWorld w(quick_networks());
  w.manager->AdDelay = 2;
  w.frame();
  w.manager->ShowAd();
  w.engine.clock().slow_behind_result_page();  // a result page's slow motion
  // Three seconds of frames are longer than the 2 s delay, but at a tenth of the speed only 0.3 s
  // of game time passes. A gate on unscaled time would let the second show through.
  w.run(3);                             // 0.3 s of game time
  w.manager->ShowAd();
  EXPECT_EQ(w.lines("------- Wait for addelay or Ads Not Activated"), 1);
}

TEST(AdScheduler, DefaultRotationPicksInOrderAndWraps) {
  AdWorld w(quick_networks());
  // A zero delay opens the gate on each pass, so only the rotation decides what is shown.
  w.manager->AdDelay = 0;
  w.frame();
  const char* expected[] = {"----- Show Admobe Interstitial Ad", "----- Show IronSource interstitial Ad",
                            "----- Show Tavvy interstitial Ad", "----- Show Admobe Interstitial Ad"};
  for (const char* line : expected) {
    SCOPED_TRACE(line);
    // The Admob line is expected twice, on the first and the fourth pass, so each pass compares
    // with the count just before it instead of with 1.
    const auto before = w.lines(line);
    w.run(0.3);
    w.manager->ShowAd();
    EXPECT_EQ(w.lines(line), before + 1);
    // The ad is closed by hand so that the screen is free for the next pass.
    w.sandbox().screen().close_by_viewer();
  }
}

// The rows below fill these fields by position, so a new field in the middle would shift the
// values of each row. The suffixes _i and _r separate the interstitial flags from the rewarded
// ones.
struct ListCase {
  std::vector<int> interstitial;
  std::vector<int> rewarded;
  int interstitial_count;
  int rewarded_count;
  bool admob_i, ironsource_i, tavvy_i, facebook_i, admob_r, ironsource_r, tavvy_r, facebook_r;
  const char* why;
};

TEST(AdScheduler, EnableFlagsAndCountsFromTheLists) {
  // Codes 1 to 4 stand for Admob, IronSource, Tavvy and Facebook. A flag says that a code is in
  // the list, while the count covers only those that can be requested: interstitials {1, 2, 3} set
  // three flags but count 2, and the same rewarded list counts only Admob, giving 1.
  const ListCase cases[] = {
      {{1, 2, 3}, {1, 2, 3}, 2, 1, true, true, true, false, true, true, true, false, "defaults"},
      {{4, 4, 1}, {4, 4, 1}, 2, 2, true, false, false, true, true, false, false, true,
       "a repeated code counts once"},
      {{3, 3}, {2, 3}, 0, 0, false, false, true, false, false, true, true, false,
       "Tavvy and rewarded IronSource never count"},
      {{7, 0, -1}, {9}, 0, 0, false, false, false, false, false, false, false, false,
       "codes outside 1 to 4 enable nothing"},
      {{}, {}, 0, 0, false, false, false, false, false, false, false, false, "empty lists"},
      {{1, 2, 4}, {1, 4}, 3, 2, true, true, false, true, true, false, false, true, "every requestable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    AdWorld w(quick_networks(), c.interstitial, c.rewarded);
    // The flags and counts are worked out during this first frame, from the lists given to the
    // constructor.
    w.frame();
    const AdController& a = *w.controller;
    EXPECT_EQ(a.possibleInterstitialRequestTypeCount, c.interstitial_count);
    EXPECT_EQ(a.possibleRewardedRequestTypeCount, c.rewarded_count);
    EXPECT_EQ(a.IsEnableAdmobInterstitial, c.admob_i);
    EXPECT_EQ(a.IsEnableIronSourceInterstitial, c.ironsource_i);
    EXPECT_EQ(a.IsEnableTavvyInterstitial, c.tavvy_i);
    EXPECT_EQ(a.IsEnableFacebookInterstitial, c.facebook_i);
    EXPECT_EQ(a.IsEnableAdmobReward, c.admob_r);
    EXPECT_EQ(a.IsEnableIronSourceReward, c.ironsource_r);
    EXPECT_EQ(a.IsEnableTavvyReward, c.tavvy_r);
    EXPECT_EQ(a.IsEnableFacebookReward, c.facebook_r);
  }
}

TEST(AdScheduler, EmptyListsRefuseEveryShowAndKeepTheCallback) {
  AdWorld w(quick_networks(), {}, {});
  w.frame();
  EXPECT_EQ(w.manager->AdIndexAtRAdsList, 0);
  for (int i = 0; i < 2; ++i) w.manager->ShowAd();
  EXPECT_EQ(w.lines("------- Wait for addelay or Ads Not Activated"), 2);
  int answered = 0;
  w.manager->ShowRewardVideoWithCallback([&](bool) { ++answered; });
  // The callback is stored even though no ad can be shown, and the three seconds below confirm
  // that nothing answers it.
  EXPECT_TRUE(static_cast<bool>(w.manager->RewardSuccessEvent));
  EXPECT_EQ(w.manager->AdIndexAtVideoRAdsList, 0);
  w.run(3);
  EXPECT_EQ(answered, 0);
}

TEST(AdScheduler, CodeOutsideTheTableTakesTheTimeAndAdvances) {
  // Code 7 comes first so that the start-up requests and the first show both meet it; the 1 behind
  // it gives the position somewhere to move to.
  AdWorld w(quick_networks(), {7, 1}, {7, 1});
  w.frame();
  EXPECT_EQ(w.lines("-------- Request Admob Interstitial"), 0) << "code 7 requests nothing";
  EXPECT_EQ(w.lines("-------- RequestAdmob RewardedAd"), 0);
  w.manager->ShowAd();
  EXPECT_TRUE(w.log.contains(LogLevel::error, "----------- Ads Not Activated"));
  EXPECT_EQ(w.manager->AdIndexAtRAdsList, 1);
  // The field is a float and the clock is cast to match, so the comparison allows for rounding.
  EXPECT_FLOAT_EQ(w.manager->LastAdShownTime, static_cast<float>(w.engine.clock().time()));
  const auto before = w.mark();
  w.manager->ShowRewardVideoWithCallback([](bool) {});
  EXPECT_EQ(w.manager->AdIndexAtVideoRAdsList, 1);
  EXPECT_EQ(w.texts_since(before).size(), 1u) << "only the opening line for an unknown code";
}

TEST(AdScheduler, SetInitialAdIndexAgainResetsAndRebuilds) {
  // Both values of the flag must reset and rebuild in the same way; only the extra log line
  // differs.
  for (bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "with remote data" : "without remote data");
    AdWorld w(quick_networks());
    w.manager->AdDelay = 0;
    w.run(0.3);
    w.manager->ShowAd();
    w.manager->ShowRewardVideoWithCallback([](bool) {});
    w.sandbox().screen().close_by_viewer();
    w.run(0.3);
    // A position that has moved is needed here, or the check for 0 after the reset would prove
    // nothing.
    ASSERT_EQ(w.manager->AdIndexAtRAdsList, 1);
    // Replacing a list does not touch the controller's flags by itself; they follow when
    // SetInitialAdIndex runs.
    w.manager->RotationAdsList = {4};  // the lists changed
    w.manager->RotationVideoAdsList = {4};
    const auto before = w.mark();
    w.manager->SetInitialAdIndex(remote);
    EXPECT_EQ(w.manager->AdIndexAtRAdsList, 0);
    EXPECT_EQ(w.manager->AdIndexAtVideoRAdsList, 0);
    EXPECT_FALSE(w.controller->IsEnableAdmobInterstitial) << "old flags cleared";
    EXPECT_TRUE(w.controller->IsEnableFacebookInterstitial);
    EXPECT_EQ(w.controller->possibleInterstitialRequestTypeCount, 1);
    EXPECT_EQ(w.controller->possibleRewardedRequestTypeCount, 1);
    const auto lines = w.texts_since(before);
    // This searches only the lines written after the mark, so requests from the start-up can't
    // satisfy the checks.
    auto has = [&](const char* text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
    EXPECT_TRUE(has("--------- Request Facebook Interstitial"));
    EXPECT_TRUE(has("--------- Request Facebook Rewarded Video"));
    EXPECT_EQ(has("----- Set Initial AdIndex Got xml data"), remote);
    if (remote) {
      EXPECT_TRUE(w.log.contains(LogLevel::error, "----- Set Initial AdIndex Got xml data"));
    }
  }
}

TEST(AdScheduler, PositionPastTheEndOfAShrunkListIsCaught) {
  AdWorld w(quick_networks(), {1, 2, 3}, {1, 2, 3});
  w.manager->AdDelay = 0;
  w.frame();
  // Position 2 is the last valid one in a list of three and lies outside the list of one assigned
  // next.
  w.manager->AdIndexAtRAdsList = 2;
  w.manager->AdIndexAtVideoRAdsList = 2;
  w.manager->RotationAdsList = {1};  // shrank under the positions
  w.manager->RotationVideoAdsList = {1};
  w.manager->RequestAd();
  w.manager->RequestRewardVideo();
  // Each of the two requests logs the problem once and returns normally, so the exception doesn't
  // reach the caller.
  EXPECT_EQ(w.log.count("Request Ad With Delay exception=position 2 is outside"), 2);
  w.manager->ShowAd();
  EXPECT_TRUE(w.log.contains(LogLevel::error, "------- ShowAd exception=position 2 is outside RotationAdsList"));
  // One step on from 2 is 3, past the end of a one-item list, so the position becomes 0 and the
  // next call is back in range.
  EXPECT_EQ(w.manager->AdIndexAtRAdsList, 0) << "the advance wraps it back into the list";
  w.manager->ShowRewardVideoWithCallback([](bool) {});
  EXPECT_TRUE(w.log.contains(LogLevel::error, "------- ShowRewardVideoWithCallback exception=position 2"));
  EXPECT_EQ(w.manager->AdIndexAtVideoRAdsList, 0);
}

TEST(AdScheduler, PageEventsOnlyLog) {
  AdWorld w(quick_networks());
  w.frame();
  const auto before = w.mark();
  const int index = w.manager->AdIndexAtRAdsList;
  // The third argument, 999, does not appear in the logged line; only the page type and the level
  // number do.
  w.manager->RunActions(PageType::LC, 4, 999);
  w.manager->RunActions(PageType::Settings, 1, 0);
  EXPECT_EQ(w.texts_since(before), (std::vector<std::string>{"------- RunActions pageType=LC Currentlevelnumber4",
                                                             "------- RunActions pageType=Settings Currentlevelnumber1"}));
  EXPECT_TRUE(w.log.contains(LogLevel::error, "------- RunActions pageType=LC"));
  EXPECT_EQ(w.manager->AdIndexAtRAdsList, index);
  w.manager->ShowToast("hello");
  EXPECT_TRUE(w.log.has_line("ShowToast msg=hello"));
}

TEST(AdScheduler, VideoWatchedSuccessfullyAnswersOnce) {
  AdWorld w(quick_networks());
  w.frame();
  w.manager->VideoWatchedSuccessfully(true);  // nothing pending: nothing happens
  std::vector<bool> answers;
  w.manager->RewardSuccessEvent = [&](bool r) { answers.push_back(r); };
  w.manager->VideoWatchedSuccessfully(true);
  w.manager->VideoWatchedSuccessfully(false);
  // A single true means that the call made before a callback was set left nothing behind, and that
  // the first answer cleared the event, so the later false reached nobody.
  EXPECT_EQ(answers, std::vector<bool>{true});
}

}  // namespace
}  // namespace rr::testing
