#pragma once
// AdController: the one object that talks to the four ad SDKs (AdMob, IronSource, Facebook
// Audience Network, Tavvy). It lives on the persistent ad object of the start scene, next to the
// scheduler `AdManager`, and is reached through `Instance`.
//
// It keeps the app's identifiers at each network, which networks the scheduler's rotation lists
// enabled, the live ad objects and loaded flags, the bookkeeping of the current request cycle and
// whether the rewarded video on screen earned its reward. Per network it requests and shows ads
// (the adapter units ad_controller_<network>.cpp); when the chosen network has nothing to show,
// the show fallback chains try the others in the fixed order AdMob, IronSource, Facebook, Tavvy;
// when a load fails, the load-failure chains ask the next network, at most once each per cycle.
// When a whole cycle has failed, it is asked again after a wait that doubles from 30 s up to
// 5 minutes (LoadRetry); a fill brings the wait back to 30 s.
//
// Threads: SDK notifications may arrive on SDK threads. Every handler is first passed through the
// SDK's NotificationQueue and runs on the main thread, in the SDK's send order, so the fields below
// are only ever touched by the main thread. A notification of an ad object that has been replaced
// or disposed since is dropped.
//
// Sections: fields (settings, ad objects, flags, counters, markers) · operations · chains ·
// engine hooks · SDK handlers (private).
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "ads/ad_types.h"
#include "ads/load_retry.h"
#include "ads/notification_queue.h"
#include "platform/ads/admob_sdk.h"
#include "platform/ads/audience_network_sdk.h"
#include "platform/ads/ironsource_sdk.h"
#include "platform/ads/sandbox.h"
#include "platform/ads/tavvy_sdk.h"
#include "platform/core/component.h"

namespace rr {

class AdManager;

class AdController : public Component {
 public:
  static Ref<AdController> Instance;

  // ---- settings (scene) ----
  std::string AdmobInterstialID;
  std::string AdmobRewardedID;
  std::string IronSourceID;
  std::string FacebookInterstitialID;
  std::string FacebookRewardedID;
  std::string TavvyID = "9389429";
  static constexpr const char* myPlacementId = "rewardedVideo";
  static constexpr bool testMode = false;

  // ---- ad objects; each request replaces the reference ----
  std::shared_ptr<ads_sandbox::AdmobInterstitial> AdmobInterstitialAd;
  std::shared_ptr<ads_sandbox::AdmobRewarded> AdmobRewardedAd;
  std::shared_ptr<ads_sandbox::AudienceInterstitial> FacebookInterstitialAd;
  std::shared_ptr<ads_sandbox::AudienceRewardedVideo> FacebookRewardedVideoAd;

  // ---- flags ----
  bool IsFacebookInterstitialLoaded = false;
  bool IsFacebookInterstitialDidClose = false;
  bool IsFacebookRewardLoaded = false;
  bool IsFacebookRewardDidClose = false;
  bool IsEnableAdmobInterstitial = false;
  bool IsEnableIronSourceInterstitial = false;
  bool IsEnableTavvyInterstitial = false;
  bool IsEnableFacebookInterstitial = false;
  bool IsEnableAdmobReward = false;
  bool IsEnableIronSourceReward = false;
  bool IsEnableTavvyReward = false;
  bool IsEnableFacebookReward = false;
  bool IsVideoRewarded = false;
  bool ReadyToRequestNextRewardVideoAd = false;
  bool ReadyToRequestNextInterstitialAd = false;

  // ---- counters ----
  int possibleInterstitialRequestTypeCount = 0;
  int possibleRewardedRequestTypeCount = 0;
  int RequestInterstitialLoopCheckCount = 0;
  int RequestRewardedLoopCheckCount = 0;

  // ---- network markers ----
  AdType CurrentInterstitialAdType_Request = AdType::Admob;
  AdType CurrentRewardAdType_Request = AdType::Admob;
  AdType CurrentInterstitialAdType_Show = AdType::Admob;
  AdType CurrentRewardAdType_Show = AdType::Admob;

  // ---- requests and shows, per network ----
  void RequestAdmobInterstitial();
  void ShowAdmobInterstitial();
  void RequestAdmobRewardedAd();
  void ShowAdmobRewardedAd();
  void RequestIronSourceInterstitialAd();
  void ShowIronSourceInterstitialAd();
  void ShowIronSourceRewardedVideo();
  void ValidateIronSource();
  void RequestFacebookInterstitial();
  void ShowFacebookInterstitial();
  void RequestFacebookRewardedVideo();
  void ShowFacebookRewardedVideo();
  void ShowTavvyInterstitialAd();
  void ShowTavvyRewardedVideo();

  // ---- load-failure chains ----
  void RequestOtherInterstitialAdInLoadFailCase();
  void RequestOtherRewardAdInLoadFailCase();

  // ---- request cycles ----
  // The scheduler begins a new interstitial (rewarded) request cycle: a retry still waiting for a
  // failed cycle is no longer needed.
  void interstitial_cycle_started() { interstitial_retry_.cancel(); }
  void rewarded_cycle_started() { rewarded_retry_.cancel(); }

  // ---- Tavvy listener ----
  void OnTavvyAdsReady(const std::string& placementId);
  void OnTavvyAdsDidError(const std::string& message);
  void OnTavvyAdsDidStart(const std::string& placementId);
  void OnTavvyAdsDidFinish(const std::string& placementId, ads_sandbox::TavvyShowResult result);

  // ---- engine hooks ----
  void on_create() override;
  void on_enable() override;
  void on_disable() override;
  void on_start() override;
  void on_frame() override;
  void on_app_pause(bool paused) override;
  void on_destroy() override;

  void fields(FieldVisitor& v) override;
  static void operations(OperationTable<AdController>& ops);

  // Runs the notifications the SDK threads have handed over so far (the frame hook does this
  // first thing; tests call it after settling the sandbox).
  void DrainNotifications();

 private:
  enum Sdk { kAdmobQueue, kIronSourceQueue, kFacebookQueue, kTavvyQueue, kQueueCount };
  class TavvyRelay;

  void ShowOtherInterstitialAd();
  void ShowOtherRewardAd();
  // Reward delivery shared by the AdMob, IronSource and Facebook rewarded close handlers.
  void DeliverReward(const char* failure_prefix);
  // A rewarded video that failed to show: the pending callback is answered "not rewarded" and the
  // next video is pre-loaded, as at a close, so the caller is never left waiting.
  void AnswerFailedRewardedShow(const char* failure_prefix);
  // The load-failure chain found no network left to ask: retry the cycle later.
  void interstitial_cycle_failed();
  void rewarded_cycle_failed();
  void retry_failed_cycles();
  AdManager* scheduler() const;

  // Wraps a handler so that it runs on the main thread through the SDK's queue.
  template <class... Args>
  std::function<void(Args...)> on_main(Sdk sdk, void (AdController::*handler)(Args...));
  template <class Ad, class... Args>
  std::function<void(Args...)> on_main_for(Sdk sdk, const std::shared_ptr<Ad>& ad,
                                           void (AdController::*handler)(Args...),
                                           const char* notification);
  template <class Ad>
  bool is_current(const std::shared_ptr<Ad>& ad) const;
  void drop_stale(const char* network, const char* notification) const;

  // AdMob interstitial handlers.
  void HandleAdLoaded();
  void HandleFailedToReceiveAd(const std::string& message);
  void HandleAdOpened();
  void HandleAdClosed();
  void HandleAdLeavingApplication();
  // AdMob rewarded handlers.
  void HandleRewardedAdLoaded();
  void HandleRewardedAdFailedToLoad(const std::string& message);
  void HandleRewardedAdOpening();
  void HandleRewardedAdFailedToShow(const std::string& message);
  void HandleUserEarnedReward(const ads_sandbox::AdmobReward& reward);
  void HandleRewardedAdClosed();
  void HandleInitCompleteAction(const ads_sandbox::AdmobInitializationStatus& status);
  // IronSource interstitial handlers.
  void InterstitialAdReadyEvent();
  void InterstitialAdLoadFailedEvent(const ads_sandbox::IronSourceError& error);
  void InterstitialAdShowSucceededEvent();
  void InterstitialAdShowFailedEvent(const ads_sandbox::IronSourceError& error);
  void InterstitialAdClickedEvent();
  void InterstitialAdOpenedEvent();
  void InterstitialAdClosedEvent();
  // IronSource rewarded-video handlers.
  void RewardedVideoAdOpenedEvent();
  void RewardedVideoAdClickedEvent(const ads_sandbox::IronSourcePlacement& placement);
  void RewardedVideoAdClosedEvent();
  void RewardedVideoAvailabilityChangedEvent(bool available);
  void RewardedVideoAdStartedEvent();
  void RewardedVideoAdEndedEvent();
  void RewardedVideoAdRewardedEvent(const ads_sandbox::IronSourcePlacement& placement);
  void RewardedVideoAdShowFailedEvent(const ads_sandbox::IronSourceError& error);
  // Audience Network interstitial handlers.
  void FacebookInterstitialDidLoad();
  void FacebookInterstitialDidFail(const std::string& error);
  void FacebookInterstitialWillLogImpression();
  void FacebookInterstitialDidClick();
  void FacebookInterstitialDidClose();
  void FacebookInterstitialActivityDestroyed();
  // Audience Network rewarded handlers.
  void FacebookRewardedDidLoad();
  void FacebookRewardedDidFail(const std::string& error);
  void FacebookRewardedWillLogImpression();
  void FacebookRewardedDidClick();
  void FacebookRewardedValidated();
  void FacebookRewardedNotValidated();
  void FacebookRewardedDidClose();
  void FacebookRewardedActivityDestroyed();

  void SubscribeIronSourceInterstitial();
  void UnsubscribeIronSourceInterstitial();

  std::array<std::shared_ptr<NotificationQueue>, kQueueCount> queues_;
  ads_sandbox::Sandbox* sandbox_ = nullptr;
  std::shared_ptr<TavvyRelay> tavvy_relay_;
  std::vector<ads_sandbox::SubscriptionToken> ironsource_interstitial_tokens_;
  std::vector<ads_sandbox::SubscriptionToken> ironsource_rewarded_tokens_;
  LoadRetry interstitial_retry_;
  LoadRetry rewarded_retry_;
  // The rewarded video on screen. A request made while it plays (the next pre-load) replaces the
  // current object; the one on screen is still heard, so its reward and close reach the callback.
  std::shared_ptr<ads_sandbox::AdmobRewarded> admob_rewarded_on_screen_;
  std::shared_ptr<ads_sandbox::AudienceRewardedVideo> facebook_rewarded_on_screen_;
};

template <>
struct EnumNames<AdType> {
  static constexpr const char* names[] = {"Admob", "IronSource", "Facebook", "Tavvy"};
};

}  // namespace rr
