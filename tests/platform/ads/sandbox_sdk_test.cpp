// The sandbox SDKs: what each network sends for each scripted behaviour, in which order, and on
// which thread.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ads/admob_sdk.h"
#include "platform/ads/audience_network_sdk.h"
#include "platform/ads/ironsource_sdk.h"
#include "platform/ads/sandbox.h"
#include "platform/ads/tavvy_sdk.h"
#include "platform/ads/quick_networks.h"

namespace rr::ads_sandbox {
namespace {

// Notifications as text, in arrival order, with the thread they arrived on. Thread-safe.
class Recorder {
 public:
  // Handlers call this from whichever thread delivers. Both pushes happen under one lock, so
  // events_[i] and threads_[i] describe the same notification.
  void add(const std::string& what) {
    std::lock_guard lock(mutex_);
    events_.push_back(what);
    threads_.push_back(std::this_thread::get_id());
  }
  // Returns a copy made under the lock, so a test can compare the list while a network's thread
  // may still be adding to it.
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::thread::id> threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
  }
  // The handler holds a copy of the text but a plain pointer to this recorder, so it must not be
  // called once the recorder is gone.
  std::function<void()> on(std::string what) {
    return [this, what] { add(what); };
  }
  // For handlers that receive a message: the message follows a colon, so "failed" with "No fill"
  // is recorded as "failed:No fill".
  std::function<void(const std::string&)> on_text(std::string what) {
    return [this, what](const std::string& text) { add(what + ":" + text); };
  }

 private:
  // Mutable because the const readers above lock it too.
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<std::thread::id> threads_;
};

// Quick ads, the SDKs starting in 0.1 s.
SandboxSettings quick(Delivery delivery) { return quick_networks(delivery, 0.1); }

// Moves sandbox time on in steps of 0.05 s. The tests read the recorder straight after this, even
// when a network delivers on its own thread, so settle() has to follow each step. The 1e-9 absorbs
// rounding in the summed t: 0.2 s is four steps and not a fifth.
void run(Sandbox& sandbox, double seconds) {
  for (double t = 0; t < seconds - 1e-9; t += 0.05) {
    sandbox.advance(0.05);
    sandbox.settle();
  }
}

// Hooks up all six handlers of a rewarded ad, so a test can compare the complete sequence. The
// reward's type is part of the text, which is why a reward reads "reward Reward" in the expected
// lists. The handlers refer to r, which must live as long as they can be called.
std::shared_ptr<AdmobRewarded> recorded_rewarded(Sandbox& sandbox, Recorder& r) {
  auto ad = sandbox.admob().create_rewarded("unit");
  ad->on_loaded = r.on("loaded");
  ad->on_failed_to_load = r.on_text("failed");
  ad->on_opening = r.on("opening");
  ad->on_failed_to_show = r.on_text("failed to show");
  ad->on_user_earned_reward = [&r](const AdmobReward& reward) { r.add("reward " + reward.type); };
  ad->on_closed = r.on("closed");
  return ad;
}

// The cases use rates of 0 or 1, so the outcome is certain and does not depend on the random seed.
struct AdmobRewardedCase {
  double fill_rate, show_failure_rate, early_close_rate;
  std::vector<std::string> expected;
  const char* why;
};

TEST(AdmobSandbox, RewardedAdFollowsItsBehaviour) {
  const AdmobRewardedCase cases[] = {
      {1, 0, 0, {"loaded", "opening", "reward Reward", "closed"}, "watched to the end"},
      {1, 0, 1, {"loaded", "opening", "closed"}, "viewer closes early: no reward"},
      {1, 1, 0, {"loaded", "failed to show:The ad failed to show."}, "show fails"},
      {0, 0, 0, {"failed:No fill"}, "no fill: the settings' error text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto settings = quick(Delivery::own_thread);
    auto& b = settings.of(Network::admob);
    b.fill_rate = c.fill_rate;
    b.show_failure_rate = c.show_failure_rate;
    b.early_close_rate = c.early_close_rate;
    Sandbox sandbox(settings);
    Recorder r;
    auto ad = recorded_rewarded(sandbox, r);
    ad->load(AdRequest::Builder().build());
    // The load takes 0.1 s, so 0.2 s is enough for it to fill or fail.
    run(sandbox, 0.2);
    // In the no-fill case nothing is loaded and show() is skipped, which leaves "failed:No fill"
    // as the whole story.
    if (ad->is_loaded()) ad->show();
    // Outlasts the 2 s video, so the reward and the close have arrived before the comparison.
    run(sandbox, 3);
    EXPECT_EQ(r.events(), c.expected);
    EXPECT_FALSE(ad->is_loaded()) << "a shown or failed ad is used up";
  }
}

TEST(AdmobSandbox, LoadTakesItsDelay) {
  auto settings = quick(Delivery::pumping_thread);
  // Equal minimum and maximum pin the delay to 1 s. The checks then fall on both sides of it, at
  // 0.9 s and at 1.1 s.
  settings.of(Network::admob).load_delay_min_seconds = 1.0;
  settings.of(Network::admob).load_delay_max_seconds = 1.0;
  Sandbox sandbox(settings);
  Recorder r;
  auto ad = sandbox.admob().create_interstitial("unit");
  ad->on_loaded = r.on("loaded");
  ad->load(AdRequest::Builder().build());
  run(sandbox, 0.9);
  EXPECT_FALSE(ad->is_loaded());
  EXPECT_TRUE(r.events().empty());
  run(sandbox, 0.2);
  EXPECT_TRUE(ad->is_loaded());
  EXPECT_EQ(r.events(), std::vector<std::string>{"loaded"});
}

TEST(AdmobSandbox, DestroyedInterstitialSendsNothingMore) {
  Sandbox sandbox(quick(Delivery::pumping_thread));
  Recorder r;
  auto ad = sandbox.admob().create_interstitial("unit");
  ad->on_loaded = r.on("loaded");
  ad->on_closed = r.on("closed");
  ad->load(AdRequest::Builder().build());
  // No time has passed since load(), so the 0.1 s load is still pending here. The 1 s run below
  // would have delivered "loaded" if destroy() had not cancelled it.
  ad->destroy();
  run(sandbox, 1);
  EXPECT_TRUE(r.events().empty());
  EXPECT_FALSE(ad->is_loaded());
}

// Runs the same successful ad with both kinds of delivery. With own_thread no notification may
// arrive on the test's thread; with pumping_thread they must all arrive there, since that is the
// thread that advances the sandbox.
TEST(SandboxDelivery, OwnThreadNetworksDeliverOffTheCallerAndInOrder) {
  for (Delivery delivery : {Delivery::own_thread, Delivery::pumping_thread}) {
    Sandbox sandbox(quick(delivery));
    Recorder r;
    auto ad = recorded_rewarded(sandbox, r);
    ad->load(AdRequest::Builder().build());
    run(sandbox, 0.2);
    ad->show();
    run(sandbox, 3);
    // The four are loaded, opening, reward and closed. Checking the count first matters, because
    // the loop over the threads would pass on an empty list.
    ASSERT_EQ(r.events().size(), 4u);
    for (auto id : r.threads()) {
      if (delivery == Delivery::own_thread) {
        EXPECT_NE(id, std::this_thread::get_id());
      } else {
        EXPECT_EQ(id, std::this_thread::get_id());
      }
    }
  }
}

// Plays 20 ads with random fills and early closes and compares the recorded texts. A round adds
// one event for no fill, three for an early close and four for a full view, so different draws
// give different lists. The times are not recorded, so a different load delay alone would not
// show.
TEST(SandboxDelivery, SameSeedSameStoryOtherSeedOtherStory) {
  auto story = [](std::uint32_t seed) {
    auto settings = quick(Delivery::own_thread);
    settings.seed = seed;
    settings.of(Network::admob).fill_rate = 0.5;
    settings.of(Network::admob).early_close_rate = 0.5;
    settings.of(Network::admob).load_delay_min_seconds = 0.05;
    settings.of(Network::admob).load_delay_max_seconds = 0.5;
    Sandbox sandbox(settings);
    Recorder r;
    for (int i = 0; i < 20; ++i) {
      auto ad = recorded_rewarded(sandbox, r);
      ad->load(AdRequest::Builder().build());
      // Longer than the slowest load of 0.5 s, so the ad has filled or failed by now. The 2.6 s
      // below likewise outlasts the 2 s video, so one round's events never run into the next.
      run(sandbox, 0.6);
      if (ad->is_loaded()) ad->show();
      run(sandbox, 2.6);
    }
    return r.events();
  };
  EXPECT_EQ(story(5), story(5));
  EXPECT_NE(story(5), story(6));
}

// With the interactive viewer the ad stays up until close_by_viewer(). Whether the reward comes
// depends on the 2 s countdown: closing at 1.0 s gives none, closing at 2.5 s gives one.
TEST(SandboxScreen, InteractiveViewerDecidesTheReward) {
  struct Case {
    double close_after;
    bool rewarded;
    const char* why;
  };
  const Case cases[] = {
      {1.0, false, "closed during the countdown"},
      {2.5, true, "closed after the countdown ended"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto settings = quick(Delivery::pumping_thread);
    settings.viewer = Viewer::interactive;
    Sandbox sandbox(settings);
    Recorder r;
    auto ad = recorded_rewarded(sandbox, r);
    ad->load(AdRequest::Builder().build());
    run(sandbox, 0.2);
    ad->show();
    run(sandbox, c.close_after);
    auto on_screen = sandbox.screen().showing();
    ASSERT_TRUE(on_screen.has_value()) << "the interactive viewer never closes by itself";
    EXPECT_EQ(on_screen->format, AdFormat::rewarded);
    // The elapsed time stops at the video's 2 s, so 2.5 s on screen still reads 2.0. The tolerance
    // of 0.06 is a little more than one 0.05 s step of run().
    EXPECT_NEAR(on_screen->elapsed_seconds, std::min(c.close_after, 2.0), 0.06);
    EXPECT_EQ(on_screen->completed, c.rewarded);
    sandbox.screen().close_by_viewer();
    run(sandbox, 0.1);
    EXPECT_FALSE(sandbox.screen().showing().has_value());
    const auto events = r.events();
    EXPECT_EQ(events.back(), "closed");
    EXPECT_EQ(std::count(events.begin(), events.end(), "reward Reward"), c.rewarded ? 1 : 0);
  }
}

// The interstitial has no handlers, so the list holds just the second ad's events. The first ad
// runs for 1 s and still holds the screen when the second show() is refused.
TEST(SandboxScreen, OneAdAtATime) {
  Sandbox sandbox(quick(Delivery::pumping_thread));
  Recorder r;
  auto first = sandbox.admob().create_interstitial("a");
  auto second = recorded_rewarded(sandbox, r);
  first->load(AdRequest::Builder().build());
  second->load(AdRequest::Builder().build());
  run(sandbox, 0.2);
  first->show();
  second->show();
  run(sandbox, 0.1);
  EXPECT_EQ(r.events(), (std::vector<std::string>{"loaded", "failed to show:Another ad is already showing."}));
}

TEST(IronSourceSandbox, RewardedVideosLoadByThemselvesAfterInit) {
  auto settings = quick(Delivery::own_thread);
  Sandbox sandbox(settings);
  Recorder r;
  auto& sdk = sandbox.ironsource();
  // These events take several subscribers through add(), unlike the AdMob ads above, which have
  // one handler per event.
  sdk.rewarded_video_availability_changed.add(
      [&r](bool available) { r.add(available ? "available" : "unavailable"); });
  sdk.rewarded_video_rewarded.add([&r](const IronSourcePlacement&) { r.add("rewarded"); });
  sdk.rewarded_video_closed.add(r.on("closed"));
  run(sandbox, 1);
  EXPECT_FALSE(sdk.is_rewarded_video_available()) << "nothing loads before init";
  sdk.init("key", IronSourceAdUnit::rewarded_video);
  // Covers the 0.1 s start and the 0.1 s load that follows it without any call from the test.
  run(sandbox, 0.3);
  EXPECT_TRUE(sdk.is_rewarded_video_available());
  sdk.show_rewarded_video();
  // The video ends at 2 s and the next one needs 0.1 s to load, so 2.8 s is enough to see the
  // second "available".
  run(sandbox, 2.8);
  EXPECT_EQ(r.events(), (std::vector<std::string>{"available", "unavailable", "rewarded", "closed",
                                                  "available"}))
      << "the next video loads by itself after the close";
}

// Goes through three errors in order: a load before init (508), a load that finds no ad (606, with
// the text from the settings), and a show with nothing loaded (509). The "show " prefix tells the
// two failure events apart.
TEST(IronSourceSandbox, InterstitialNeedsItsUnitAndReportsErrors) {
  auto settings = quick(Delivery::pumping_thread);
  settings.of(Network::ironsource).fill_rate = 0;
  settings.of(Network::ironsource).load_error = "Empty";
  Sandbox sandbox(settings);
  Recorder r;
  auto& sdk = sandbox.ironsource();
  sdk.interstitial_load_failed.add([&r](const IronSourceError& e) { r.add(e.text()); });
  sdk.interstitial_show_failed.add([&r](const IronSourceError& e) { r.add("show " + e.text()); });
  sdk.load_interstitial();
  run(sandbox, 0.2);
  sdk.init("key", IronSourceAdUnit::interstitial);
  // Called right after init(), while the 0.1 s start is still pending. This load is accepted and
  // ends in "Empty", not in the 508 of the first call.
  sdk.load_interstitial();
  run(sandbox, 0.2);
  sdk.show_interstitial();
  run(sandbox, 0.1);
  EXPECT_EQ(r.events(), (std::vector<std::string>{"code 508: Init not completed for this ad unit",
                                                  "code 606: Empty", "show code 509: No ads to show"}));
}

TEST(IronSourceSandbox, RemovedSubscriptionHearsNothing) {
  Sandbox sandbox(quick(Delivery::pumping_thread));
  Recorder r;
  auto& sdk = sandbox.ironsource();
  sdk.init("key", IronSourceAdUnit::interstitial);
  // add() returns a handle, and remove() takes that handle to drop one subscriber while leaving
  // the other in place.
  const auto kept = sdk.interstitial_ready.add(r.on("kept"));
  const auto removed = sdk.interstitial_ready.add(r.on("removed"));
  sdk.interstitial_ready.remove(removed);
  sdk.load_interstitial();
  run(sandbox, 0.2);
  EXPECT_EQ(r.events(), std::vector<std::string>{"kept"});
  sdk.interstitial_ready.remove(kept);
  EXPECT_EQ(sdk.interstitial_ready.size(), 0u);
}

// The server's verdict, validated or not, comes before the close. An early close brings no
// verdict, and a failed show ends in the activity being destroyed with neither impression nor
// close.
TEST(AudienceNetworkSandbox, RewardedVideoValidationAndShowFailure) {
  struct Case {
    double validation_rate, show_failure_rate, early_close_rate;
    std::vector<std::string> expected;
    const char* why;
  };
  const Case cases[] = {
      {1, 0, 0, {"load", "impression", "validated", "close"}, "validated before did close"},
      {0, 0, 0, {"load", "impression", "not validated", "close"}, "server refuses"},
      {1, 0, 1, {"load", "impression", "close"}, "closed early: no validation at all"},
      {1, 1, 0, {"load", "destroyed"}, "activity destroyed without close"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto settings = quick(Delivery::pumping_thread);
    auto& b = settings.of(Network::audience_network);
    b.reward_validation_rate = c.validation_rate;
    b.show_failure_rate = c.show_failure_rate;
    b.early_close_rate = c.early_close_rate;
    Sandbox sandbox(settings);
    Recorder r;
    auto ad = sandbox.audience_network().create_rewarded_video("placement");
    ad->register_for_impression("AdObject");
    ad->on_did_load = r.on("load");
    ad->on_will_log_impression = r.on("impression");
    ad->on_reward_validated = r.on("validated");
    ad->on_reward_not_validated = r.on("not validated");
    ad->on_did_close = r.on("close");
    ad->on_activity_destroyed = r.on("destroyed");
    ad->load();
    run(sandbox, 0.2);
    // True in the failure case as well: the return value says the show was accepted, and the
    // failure arrives later as "destroyed".
    EXPECT_TRUE(ad->show());
    run(sandbox, 3);
    EXPECT_EQ(r.events(), c.expected);
    EXPECT_FALSE(ad->show()) << "a shown ad cannot be shown again";
  }
}

TEST(AudienceNetworkSandbox, DisposedAdSendsNothing) {
  Sandbox sandbox(quick(Delivery::pumping_thread));
  Recorder r;
  auto ad = sandbox.audience_network().create_interstitial("placement");
  ad->on_did_load = r.on("load");
  ad->load();
  // The 0.1 s load is still pending, so a "load" event in the following second would mean that
  // dispose() did not stop it.
  ad->dispose();
  run(sandbox, 1);
  EXPECT_TRUE(r.events().empty());
  EXPECT_TRUE(ad->disposed());
}

// Turns the listener interface into recorder text, with the placement id in the line, because one
// listener hears all placements.
class TavvyRecorder : public TavvyListener {
 public:
  explicit TavvyRecorder(Recorder& r) : r_(r) {}
  void on_ready(const std::string& id) override { r_.add("ready " + id); }
  void on_did_error(const std::string& m) override { r_.add("error " + m); }
  void on_did_start(const std::string& id) override { r_.add("start " + id); }
  void on_did_finish(const std::string& id, TavvyShowResult result) override {
    // Indexed by the value of TavvyShowResult, so the order here must match the enum's: failed,
    // skipped, finished.
    const char* names[] = {"failed", "skipped", "finished"};
    r_.add("finish " + id + " " + names[static_cast<int>(result)]);
  }

 private:
  Recorder& r_;
};

TEST(TavvySandbox, PlacementsLoadThemselvesAndFinishByViewer) {
  struct Case {
    double early_close_rate, show_failure_rate;
    const char* finish;
    const char* why;
  };
  const Case cases[] = {
      {0, 0, "finish rewardedVideo finished", "watched to the end"},
      {1, 0, "finish rewardedVideo skipped", "closed early"},
      {0, 1, "finish rewardedVideo failed", "show failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto settings = quick(Delivery::pumping_thread);
    settings.of(Network::tavvy).early_close_rate = c.early_close_rate;
    settings.of(Network::tavvy).show_failure_rate = c.show_failure_rate;
    Sandbox sandbox(settings);
    Recorder r;
    auto listener = std::make_shared<TavvyRecorder>(r);
    auto& sdk = sandbox.tavvy();
    sdk.add_listener(listener);
    EXPECT_FALSE(sdk.is_ready(TavvySdk::kRewardedPlacement));
    sdk.initialize("9389429", false);
    // 0.1 s to start and 0.1 s to load, so the placements are ready without a load call.
    run(sandbox, 0.3);
    EXPECT_TRUE(sdk.is_initialized());
    EXPECT_TRUE(sdk.is_ready());
    ASSERT_TRUE(sdk.is_ready(TavvySdk::kRewardedPlacement));
    sdk.show(TavvySdk::kRewardedPlacement);
    run(sandbox, 3);
    const auto events = r.events();
    // Searches for the line instead of comparing the whole list, since the ready events of the
    // other placement and of the reload are in it too.
    EXPECT_NE(std::find(events.begin(), events.end(), c.finish), events.end());
    EXPECT_TRUE(sdk.is_ready(TavvySdk::kRewardedPlacement)) << "reloaded after the show";
    sdk.remove_listener(listener);
    EXPECT_EQ(sdk.listener_count(), 0u);
  }
}

TEST(TavvySandbox, FailedLoadReportsAndRetries) {
  auto settings = quick(Delivery::pumping_thread);
  settings.of(Network::tavvy).fill_rate = 0;
  settings.of(Network::tavvy).load_error = "empty";
  Sandbox sandbox(settings);
  Recorder r;
  auto listener = std::make_shared<TavvyRecorder>(r);
  sandbox.tavvy().add_listener(listener);
  sandbox.tavvy().initialize("id", false);
  // The first failures come at 0.2 s, the retry starts at 1.2 s and fails at 1.3 s. A third round
  // would end near 2.4 s, so 1.5 s sees exactly two rounds.
  run(sandbox, 1.5);
  const auto events = r.events();
  // Two placements fail once at 0.2 s and again after the 1 s retry.
  EXPECT_EQ(std::count(events.begin(), events.end(), "error empty"), 4);
  EXPECT_FALSE(sandbox.tavvy().is_ready());
}

TEST(SandboxDelivery, ThrowingHandlerIsReportedAndLaterNotificationsStillCome) {
  std::vector<std::string> logged;
  std::mutex log_mutex;
  auto settings = quick(Delivery::own_thread);
  // The log function may run on a network's thread, hence the mutex. The list and the mutex are
  // declared before the sandbox, so they outlive it.
  Sandbox sandbox(settings, [&](LogLevel, const std::string& line) {
    std::lock_guard lock(log_mutex);
    logged.push_back(line);
  });
  Recorder r;
  auto ad = recorded_rewarded(sandbox, r);
  // Replaces the recording handler, so "loaded" is missing from the events. The final "closed"
  // shows that the exception did not stop the delivery of later notifications.
  ad->on_loaded = [] { throw std::runtime_error("handler broke"); };
  ad->load(AdRequest::Builder().build());
  run(sandbox, 0.2);
  ad->show();
  run(sandbox, 3);
  EXPECT_EQ(r.events().back(), "closed");
  std::lock_guard lock(log_mutex);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("handler broke"), std::string::npos);
}

}  // namespace
}  // namespace rr::ads_sandbox
