// AdController: life cycle, notification hand-off, the show and load-failure chains and reward
// delivery. The per-network requests, shows and SDK handlers are in ad_controller_<network>.cpp.
#include "ads/ad_controller.h"

#include <exception>
#include <thread>

#include "ads/ad_controller_internal.h"
#include "ads/ad_log.h"
#include "ads/ad_manager.h"
#include "ads/ad_sandbox_system.h"
#include "platform/core/engine.h"

namespace rr {

// Ad requests come from the scheduler, and their outcome comes back as SDK events, which go into
// one queue per SDK. on_frame drains the queues on the main thread, where the handlers move flags,
// counters and the current-network markers. A failed load asks the next enabled network until the
// cycle limit is reached, then a timed retry goes back to the scheduler. A closed or failed
// rewarded video answers the scheduler's callback and pre-loads the next one. on_create must run
// first, since subscribing needs both the queues and the sandbox pointer.
Ref<AdController> AdController::Instance;

// The Tavvy SDK wants a listener object; this one only hands the notifications to the
// controller's Tavvy queue, so a notification still on its way never touches a gone controller.
class AdController::TavvyRelay final : public ads_sandbox::TavvyListener {
 public:
  // The relay shares ownership of the queue but only borrows the controller, so an SDK call
  // arriving after on_destroy still has a live queue object to post to.
  TavvyRelay(AdController& controller, std::shared_ptr<NotificationQueue> queue)
      : controller_(controller), queue_(std::move(queue)) {}
  void on_ready(const std::string& id) override {
    // The id is captured by value because the reference may be gone by the time the queue runs the
    // notification.
    queue_->post([c = &controller_, id] { c->OnTavvyAdsReady(id); });
  }
  void on_did_error(const std::string& message) override {
    queue_->post([c = &controller_, message] { c->OnTavvyAdsDidError(message); });
  }
  void on_did_start(const std::string& id) override {
    queue_->post([c = &controller_, id] { c->OnTavvyAdsDidStart(id); });
  }
  void on_did_finish(const std::string& id, ads_sandbox::TavvyShowResult result) override {
    queue_->post([c = &controller_, id, result] { c->OnTavvyAdsDidFinish(id, result); });
  }

 private:
  AdController& controller_;
  std::shared_ptr<NotificationQueue> queue_;
};

// Looked up afresh on each call instead of being cached, as the scheduler is a separate object
// with its own lifetime. The result can be null, so callers must test it.
AdManager* AdController::scheduler() const {
  AdManager* manager = AdManager::Instance.get();
  if (!manager) ad_log.write(LogLevel::error, "------- AdController: no AdManager in the scene; request skipped");
  return manager;
}

void AdController::drop_stale(const char* network, const char* notification) const {
  ad_log.write(LogLevel::warning, std::string("------- ") + network + " " + notification +
                                    " from an ad object that was replaced or disposed; dropped");
}

// ---- engine hooks ----

void AdController::on_create() {
  Instance = this;
  const auto main_thread = std::this_thread::get_id();
  // Each controller makes its own queues, so closing them in on_destroy leaves those of another
  // controller alone. The thread running on_create is taken as the main thread, so this hook must
  // run there.
  for (auto& queue : queues_) queue = std::make_shared<NotificationQueue>(main_thread);
  sandbox_ = &AdSandboxSystem::ensure(engine()).sandbox();
  // Must come after the queues are made, because the relay copies the Tavvy queue pointer when it
  // is constructed.
  tavvy_relay_ = std::make_shared<TavvyRelay>(*this, queues_[kTavvyQueue]);
}

void AdController::on_enable() {
  ad_log.write(LogLevel::error, "---------- AdController on_enable");
  SubscribeIronSourceInterstitial();
}

// Only the interstitial handlers are detached here; the rewarded-video ones stay attached until
// on_destroy.
void AdController::on_disable() { UnsubscribeIronSourceInterstitial(); }

void AdController::on_start() {
  ad_log.write(LogLevel::error, "---------- AdController Start");
  sandbox_->admob().initialize(on_main(kAdmobQueue, &AdController::HandleInitCompleteAction));
  // The listener is in place before initialize, so a notification sent during initialisation
  // already has a receiver.
  sandbox_->tavvy().add_listener(tavvy_relay_);
  sandbox_->tavvy().initialize(TavvyID, testMode);
  sandbox_->ironsource().init(IronSourceID, ads_sandbox::IronSourceAdUnit::rewarded_video);
  sandbox_->ironsource().init(IronSourceID, ads_sandbox::IronSourceAdUnit::interstitial);
  auto& is = sandbox_->ironsource();
  // Tokens are stored in subscription order and on_destroy removes them by position. An event
  // added, dropped or moved here needs the same change there, including its check for 8 tokens.
  ironsource_rewarded_tokens_ = {
      is.rewarded_video_opened.add(on_main(kIronSourceQueue, &AdController::RewardedVideoAdOpenedEvent)),
      is.rewarded_video_clicked.add(on_main(kIronSourceQueue, &AdController::RewardedVideoAdClickedEvent)),
      is.rewarded_video_closed.add(on_main(kIronSourceQueue, &AdController::RewardedVideoAdClosedEvent)),
      is.rewarded_video_availability_changed.add(
          on_main(kIronSourceQueue, &AdController::RewardedVideoAvailabilityChangedEvent)),
      is.rewarded_video_started.add(on_main(kIronSourceQueue, &AdController::RewardedVideoAdStartedEvent)),
      is.rewarded_video_ended.add(on_main(kIronSourceQueue, &AdController::RewardedVideoAdEndedEvent)),
      is.rewarded_video_rewarded.add(on_main(kIronSourceQueue, &AdController::RewardedVideoAdRewardedEvent)),
      is.rewarded_video_show_failed.add(
          on_main(kIronSourceQueue, &AdController::RewardedVideoAdShowFailedEvent)),
  };
}

void AdController::SubscribeIronSourceInterstitial() {
  // Added when enabled and removed when disabled, so an object that is switched off and on again
  // holds one set of handlers, not one per enable (each set would request a new ad per close).
  if (!ironsource_interstitial_tokens_.empty()) return;
  auto& is = sandbox_->ironsource();
  // The order of these seven tokens must match the removals in UnsubscribeIronSourceInterstitial,
  // which walks the list by position.
  ironsource_interstitial_tokens_ = {
      is.interstitial_ready.add(on_main(kIronSourceQueue, &AdController::InterstitialAdReadyEvent)),
      is.interstitial_load_failed.add(on_main(kIronSourceQueue, &AdController::InterstitialAdLoadFailedEvent)),
      is.interstitial_show_succeeded.add(
          on_main(kIronSourceQueue, &AdController::InterstitialAdShowSucceededEvent)),
      is.interstitial_show_failed.add(on_main(kIronSourceQueue, &AdController::InterstitialAdShowFailedEvent)),
      is.interstitial_clicked.add(on_main(kIronSourceQueue, &AdController::InterstitialAdClickedEvent)),
      is.interstitial_opened.add(on_main(kIronSourceQueue, &AdController::InterstitialAdOpenedEvent)),
      is.interstitial_closed.add(on_main(kIronSourceQueue, &AdController::InterstitialAdClosedEvent)),
  };
}

void AdController::UnsubscribeIronSourceInterstitial() {
  // Makes a second call harmless: on_destroy also calls this, and on_disable may already have
  // emptied the list.
  if (ironsource_interstitial_tokens_.empty()) return;
  auto& is = sandbox_->ironsource();
  auto token = ironsource_interstitial_tokens_.begin();
  is.interstitial_ready.remove(*token++);
  is.interstitial_load_failed.remove(*token++);
  is.interstitial_show_succeeded.remove(*token++);
  is.interstitial_show_failed.remove(*token++);
  is.interstitial_clicked.remove(*token++);
  is.interstitial_opened.remove(*token++);
  is.interstitial_closed.remove(*token++);
  // The empty list is also what lets the next on_enable subscribe again, as
  // SubscribeIronSourceInterstitial returns early while it holds tokens.
  ironsource_interstitial_tokens_.clear();
}

void AdController::DrainNotifications() {
  // Queues are drained in the order of the Sdk enum, AdMob first and Tavvy last. Send order
  // therefore holds within one SDK, not between two of them.
  for (auto& queue : queues_) queue->drain();
}

void AdController::on_frame() {
  // Draining comes first so that a flag raised by a handler is acted on in this same frame, and
  // the retries below are judged after the latest fills and failures.
  DrainNotifications();
  if (ReadyToRequestNextRewardVideoAd) {
    ad_log.write(LogLevel::info, "---------- Requesting reward video again from update");
    if (AdManager* manager = scheduler()) manager->RequestRewardVideo();
    // Cleared even when there is no scheduler, so the request is skipped once instead of logging
    // an error every frame.
    ReadyToRequestNextRewardVideoAd = false;
  }
  if (ReadyToRequestNextInterstitialAd) {
    ad_log.write(LogLevel::info, "---------- Requesting Interstitial Ad again from update");
    if (AdManager* manager = scheduler()) manager->RequestAd();
    ReadyToRequestNextInterstitialAd = false;
  }
  retry_failed_cycles();
}

void AdController::retry_failed_cycles() {
  // Unscaled time must be used here and in the two cycle_failed methods alike: the due time is set
  // on one clock and compared on the same one, independent of the game's time scale.
  const double now = engine().clock().unscaled_time();
  if (rewarded_retry_.take_due(now)) {
    ad_log.write(LogLevel::info, "---------- Requesting reward video again after failed loads");
    // The retry goes to the scheduler, not straight to a network, because the scheduler is what
    // begins a new request cycle.
    if (AdManager* manager = scheduler()) manager->RequestRewardVideo();
  }
  if (interstitial_retry_.take_due(now)) {
    ad_log.write(LogLevel::info, "---------- Requesting Interstitial Ad again after failed loads");
    if (AdManager* manager = scheduler()) manager->RequestAd();
  }
}

namespace {
// The cast drops the fraction, so 30.0 gives "30 s" and 59.9 gives "59 s".
std::string seconds_text(double seconds) { return std::to_string(static_cast<int>(seconds)) + " s"; }
}  // namespace

void AdController::interstitial_cycle_failed() {
  // Cycles that keep failing wait 30, 60, 120, 240 and then 300 seconds, where the doubling is
  // capped. Only a positive wait is logged.
  const double wait = interstitial_retry_.schedule(engine().clock().unscaled_time());
  if (wait > 0) {
    ad_log.write(LogLevel::warning, "------- No network filled an interstitial; asking again in " + seconds_text(wait));
  }
}

void AdController::rewarded_cycle_failed() {
  // Rewarded videos have a LoadRetry of their own, so failing interstitials do not lengthen this
  // wait.
  const double wait = rewarded_retry_.schedule(engine().clock().unscaled_time());
  if (wait > 0) {
    ad_log.write(LogLevel::warning,
                 "------- No network filled a rewarded video; asking again in " + seconds_text(wait));
  }
}

void AdController::on_app_pause(bool paused) { sandbox_->ironsource().on_application_pause(paused); }

void AdController::on_destroy() {
  ad_log.write(LogLevel::error, "---------- AdController on_destroy");
  // Closed before anything else is taken down, so that a notification caused by the steps below
  // cannot reach a controller that is going away.
  for (auto& queue : queues_) queue->close();
  sandbox_->tavvy().remove_listener(tavvy_relay_);
  if (FacebookInterstitialAd) FacebookInterstitialAd->dispose();
  if (FacebookRewardedVideoAd) FacebookRewardedVideoAd->dispose();
  // The IronSource handlers point at this controller: they go with it (the queues are closed, but
  // the SDK would otherwise keep calling into them for the rest of the process).
  UnsubscribeIronSourceInterstitial();
  auto& is = sandbox_->ironsource();
  // A controller destroyed before on_start has no rewarded tokens, and stepping through an empty
  // list would be undefined behaviour. The number must equal the count of subscriptions made in
  // on_start.
  if (ironsource_rewarded_tokens_.size() == 8) {
    auto token = ironsource_rewarded_tokens_.begin();
    is.rewarded_video_opened.remove(*token++);
    is.rewarded_video_clicked.remove(*token++);
    is.rewarded_video_closed.remove(*token++);
    is.rewarded_video_availability_changed.remove(*token++);
    is.rewarded_video_started.remove(*token++);
    is.rewarded_video_ended.remove(*token++);
    is.rewarded_video_rewarded.remove(*token++);
    is.rewarded_video_show_failed.remove(*token++);
  }
  ironsource_rewarded_tokens_.clear();
  // A later controller may already have put itself into Instance in its on_create. If A is
  // created, then B, destroying A must leave Instance pointing at B.
  if (Instance.get() == this) Instance = nullptr;
}

// ---- show fallback chains ----

void AdController::ShowOtherInterstitialAd() {
  ad_log.write(LogLevel::info, std::string("--------- ShowOtherInterstitial Ad currentType=") +
                                 ad_type_name(CurrentInterstitialAdType_Show));
  // The caller stores the network that had nothing to show in this marker before calling. The
  // order stays fixed and does not rotate: with Facebook skipped, AdMob is still tried first, then
  // IronSource, then Tavvy. The first ready network ends the search.
  const AdType skip = CurrentInterstitialAdType_Show;
  if (skip != AdType::Admob && IsEnableAdmobInterstitial && AdmobInterstitialAd &&
      AdmobInterstitialAd->is_loaded()) {
    AdmobInterstitialAd->show();
    return;
  }
  if (skip != AdType::IronSource && IsEnableIronSourceInterstitial &&
      sandbox_->ironsource().is_interstitial_ready()) {
    ad_log.write(LogLevel::info, "------ Admob Interstitial not ready, Show IronSource Interstital");
    sandbox_->ironsource().show_interstitial();
    return;
  }
  if (skip != AdType::Facebook && IsEnableFacebookInterstitial && IsFacebookInterstitialLoaded) {
    ad_log.write(LogLevel::info,
               "------ Admob and Ironsource Interstitial not ready, show Facebook Interstital");
    if (FacebookInterstitialAd) FacebookInterstitialAd->show();
    // Facebook readiness is tracked by this flag, not by asking the ad object, so it has to be
    // cleared once the ad is used or the next pass would pick the same ad again.
    IsFacebookInterstitialLoaded = false;
    return;
  }
  // Interstitials use the Tavvy calls without a placement, whereas the rewarded chain names
  // myPlacementId in both is_ready and show.
  if (skip != AdType::Tavvy && IsEnableTavvyInterstitial && sandbox_->tavvy().is_initialized() &&
      sandbox_->tavvy().is_ready()) {
    ad_log.write(LogLevel::info,
               "------ Admob Ironsource and Facebook Interstitial not ready, show Tavvy Interstital");
    sandbox_->tavvy().show();
    return;
  }
  ad_log.write(LogLevel::info, "------ Ads not ready to display");
}

void AdController::ShowOtherRewardAd() {
  ad_log.write(LogLevel::info, std::string("--------- ShowOtherRewardAd currentType=") +
                                 ad_type_name(CurrentRewardAdType_Show));
  // This chain leaves IsVideoRewarded as it is, so the reset must happen before it is entered, as
  // ShowAdmobRewardedAd does.
  const AdType skip = CurrentRewardAdType_Show;
  if (skip != AdType::Admob && IsEnableAdmobReward && AdmobRewardedAd &&
      AdmobRewardedAd->is_loaded()) {
    // Stored before show, because a pre-load made while the video plays replaces AdmobRewardedAd.
    // Without this second reference the events of the playing video would count as stale and its
    // reward would be lost.
    admob_rewarded_on_screen_ = AdmobRewardedAd;
    AdmobRewardedAd->show();
    return;
  }
  if (skip != AdType::IronSource && IsEnableIronSourceReward &&
      sandbox_->ironsource().is_rewarded_video_available()) {
    ad_log.write(LogLevel::info, "------ Admob Reward not ready, Show IronSource Reward");
    sandbox_->ironsource().show_rewarded_video();
    return;
  }
  if (skip != AdType::Facebook && IsEnableFacebookReward && IsFacebookRewardLoaded) {
    ad_log.write(LogLevel::info, "------ Admob and Ironsource Reward not ready, Show Facebook Reward");
    // The same hold as for AdMob above: the playing video must stay known after a new request
    // replaces the current object.
    facebook_rewarded_on_screen_ = FacebookRewardedVideoAd;
    if (FacebookRewardedVideoAd) FacebookRewardedVideoAd->show();
    IsFacebookRewardLoaded = false;
    return;
  }
  if (skip != AdType::Tavvy && IsEnableTavvyReward && sandbox_->tavvy().is_initialized() &&
      sandbox_->tavvy().is_ready(myPlacementId)) {
    sandbox_->tavvy().show(myPlacementId);
  }
}

// ---- load-failure chains ----

void AdController::RequestOtherInterstitialAdInLoadFailCase() {
  // The counter holds the loads started in this cycle. With a limit of 3, a failure at count 1 or
  // 2 asks another network and a failure at 3 ends the cycle. With a limit of 0 the first failure
  // ends it.
  if (RequestInterstitialLoopCheckCount >= possibleInterstitialRequestTypeCount) {
    interstitial_cycle_failed();
    return;
  }
  // The first enabled of two candidates; none: the cycle has nobody left to ask.
  auto first_enabled = [this](bool first_on, void (AdController::*first)(), bool second_on,
                              void (AdController::*second)()) {
    // The requests are passed as member pointers so that only the chosen one runs. After a
    // Facebook failure with AdMob off and IronSource on, IronSource is asked.
    if (first_on) {
      (this->*first)();
    } else if (second_on) {
      (this->*second)();
    } else {
      interstitial_cycle_failed();
    }
  };
  // The candidates form a ring: AdMob, IronSource, Facebook, then AdMob again. The marker names
  // the network that was asked last, so repeated failures walk around it. With three enabled, a
  // limit of 3 and IronSource first, the order is IronSource, Facebook, AdMob, stop.
  switch (CurrentInterstitialAdType_Request) {
    case AdType::Admob:
      first_enabled(IsEnableIronSourceInterstitial, &AdController::RequestIronSourceInterstitialAd,
                    IsEnableFacebookInterstitial, &AdController::RequestFacebookInterstitial);
      break;
    case AdType::IronSource:
      first_enabled(IsEnableFacebookInterstitial, &AdController::RequestFacebookInterstitial,
                    IsEnableAdmobInterstitial, &AdController::RequestAdmobInterstitial);
      break;
    case AdType::Facebook:
      first_enabled(IsEnableAdmobInterstitial, &AdController::RequestAdmobInterstitial,
                    IsEnableIronSourceInterstitial, &AdController::RequestIronSourceInterstitialAd);
      break;
    case AdType::Tavvy:
      break;  // Tavvy never starts a load of its own, so it never ends a cycle either
  }
}

void AdController::RequestOtherRewardAdInLoadFailCase() {
  // Only AdMob and Facebook take part, as the controller has no rewarded request for IronSource or
  // Tavvy. With a limit of 2, an AdMob failure at count 1 asks Facebook, and a failure there at
  // count 2 ends the cycle.
  if (RequestRewardedLoopCheckCount >= possibleRewardedRequestTypeCount) {
    rewarded_cycle_failed();
    return;
  }
  if (CurrentRewardAdType_Request == AdType::Admob && IsEnableFacebookReward) {
    RequestFacebookRewardedVideo();
  } else if (CurrentRewardAdType_Request == AdType::Facebook && IsEnableAdmobReward) {
    RequestAdmobRewardedAd();
  } else {
    // Reached when the other network is disabled, so the cycle goes to the timed retry before its
    // limit is used up.
    rewarded_cycle_failed();
  }
}

// ---- reward delivery ----

void AdController::DeliverReward(const char* failure_prefix) {
  AdManager* manager = scheduler();
  // The pending callback is stored in the scheduler, so without one there is nothing to answer and
  // nobody to ask for the next video.
  if (!manager) return;
  try {
    // The callback leaves the scheduler before it runs: one that throws is answered once and
    // never paid again by a later close.
    if (manager->RewardSuccessEvent) {
      RewardVideoCallback callback = std::move(manager->RewardSuccessEvent);
      // A moved-from std::function has an unspecified value, so it is emptied explicitly. Doing
      // this before the call also means that a callback set from inside the running one is kept.
      manager->RewardSuccessEvent = nullptr;
      callback(IsVideoRewarded);
    }
  } catch (const std::exception& e) {
    ad_log.write(LogLevel::error, std::string(failure_prefix) + e.what());
  } catch (...) {
    // Also catches thrown values not derived from std::exception, which would otherwise escape
    // into the queue drain and the frame hook and skip the pre-load below.
    ad_log.write(LogLevel::error, std::string(failure_prefix) + "unknown exception");
  }
  // The next rewarded video is pre-loaded even when the callback failed; otherwise no rewarded
  // video would load again until the scheduler is reset.
  manager->RequestRewardVideo();
}

void AdController::AnswerFailedRewardedShow(const char* failure_prefix) {
  IsVideoRewarded = false;  // nothing was watched, whatever a late notification says
  // DeliverReward hands the flag to the callback, so the reset has to come before this call.
  DeliverReward(failure_prefix);
}

// ---- scene description ----

void AdController::fields(FieldVisitor& v) {
  // The strings are the names used by the scene description, so they must keep their spelling even
  // if a member is renamed.
  v("AdmobInterstialID", AdmobInterstialID);
  v("AdmobRewardedID", AdmobRewardedID);
  v("IronSourceID", IronSourceID);
  v("FacebookInterstitialID", FacebookInterstitialID);
  v("FacebookRewardedID", FacebookRewardedID);
  v("TavvyID", TavvyID);
  v("IsEnableAdmobInterstitial", IsEnableAdmobInterstitial);
  v("IsEnableIronSourceInterstitial", IsEnableIronSourceInterstitial);
  v("IsEnableTavvyInterstitial", IsEnableTavvyInterstitial);
  v("IsEnableFacebookInterstitial", IsEnableFacebookInterstitial);
  v("IsEnableAdmobReward", IsEnableAdmobReward);
  v("IsEnableIronSourceReward", IsEnableIronSourceReward);
  v("IsEnableTavvyReward", IsEnableTavvyReward);
  v("IsEnableFacebookReward", IsEnableFacebookReward);
  v("possibleInterstitialRequestTypeCount", possibleInterstitialRequestTypeCount);
  v("possibleRewardedRequestTypeCount", possibleRewardedRequestTypeCount);
  v("RequestInterstitialLoopCheckCount", RequestInterstitialLoopCheckCount);
  v("RequestRewardedLoopCheckCount", RequestRewardedLoopCheckCount);
}

void AdController::operations(OperationTable<AdController>& ops) {
  // Operations are found by these strings, so renaming a method must leave its string alone. Each
  // entry is a method without parameters.
  ops.add("RequestAdmobInterstitial", &AdController::RequestAdmobInterstitial)
      .add("ShowAdmobInterstitial", &AdController::ShowAdmobInterstitial)
      .add("RequestAdmobRewardedAd", &AdController::RequestAdmobRewardedAd)
      .add("ShowAdmobRewardedAd", &AdController::ShowAdmobRewardedAd)
      .add("RequestIronSourceInterstitialAd", &AdController::RequestIronSourceInterstitialAd)
      .add("ShowIronSourceInterstitialAd", &AdController::ShowIronSourceInterstitialAd)
      .add("ShowIronSourceRewardedVideo", &AdController::ShowIronSourceRewardedVideo)
      .add("ValidateIronSource", &AdController::ValidateIronSource)
      .add("RequestFacebookInterstitial", &AdController::RequestFacebookInterstitial)
      .add("ShowFacebookInterstitial", &AdController::ShowFacebookInterstitial)
      .add("RequestFacebookRewardedVideo", &AdController::RequestFacebookRewardedVideo)
      .add("ShowFacebookRewardedVideo", &AdController::ShowFacebookRewardedVideo)
      .add("ShowTavvyInterstitialAd", &AdController::ShowTavvyInterstitialAd)
      .add("ShowTavvyRewardedVideo", &AdController::ShowTavvyRewardedVideo)
      .add("RequestOtherInterstitialAdInLoadFailCase",
           &AdController::RequestOtherInterstitialAdInLoadFailCase)
      .add("RequestOtherRewardAdInLoadFailCase", &AdController::RequestOtherRewardAdInLoadFailCase);
}

}  // namespace rr
