// IronSource adapter of the ad controller. IronSource keeps its ads inside the SDK: the
// controller asks it to load interstitials, asks whether one is ready, and listens to its events.
#include <string>

#include "ads/ad_controller_internal.h"
#include "ads/ad_log.h"
#include "ads/ad_manager.h"

namespace rr {

namespace {
void info(const std::string& line) { ad_log.write(LogLevel::info, line); }
const char* bool_text(bool value) { return value ? "True" : "False"; }
}  // namespace

// No ad object comes back, so there is no loaded flag to reset; the result arrives as
// InterstitialAdReadyEvent or InterstitialAdLoadFailedEvent.
void AdController::RequestIronSourceInterstitialAd() {
  info("--------- Request IronSource Interstitial Ad");
  CurrentInterstitialAdType_Request = AdType::IronSource;
  RequestInterstitialLoopCheckCount += 1;
  sandbox_->ironsource().load_interstitial();
}

void AdController::ShowIronSourceInterstitialAd() {
  auto& is = sandbox_->ironsource();
  info(std::string("------- Show IronSource Interstitial is Available=") +
       bool_text(is.is_interstitial_ready()));
  // Readiness is asked of the SDK at the moment of the show. The controller keeps no copy of it,
  // so nothing has to be cleared afterwards.
  if (is.is_interstitial_ready()) {
    is.show_interstitial();
    return;
  }
  info("------- Ironsource Interstitial not ready try for other interstitial");
  CurrentInterstitialAdType_Show = AdType::IronSource;
  ShowOtherInterstitialAd();
}

void AdController::ShowIronSourceRewardedVideo() {
  auto& is = sandbox_->ironsource();
  info(std::string("--------- ShowIronSourceRewarded video is available=") +
       bool_text(is.is_rewarded_video_available()));
  // Cleared ahead of the availability test, so that the fallback network also starts with no
  // reward carried over.
  IsVideoRewarded = false;
  if (is.is_rewarded_video_available()) {
    is.show_rewarded_video();
    return;
  }
  info("------- Ironsource Reward not ready try for other reward");
  // Recorded before the handover, as the network that could not serve this show.
  CurrentRewardAdType_Show = AdType::IronSource;
  ShowOtherRewardAd();
}

void AdController::ValidateIronSource() { sandbox_->ironsource().validate_integration(); }

void AdController::InterstitialAdReadyEvent() {
  info("---------- Ironsource Interstitial ad ready event");
  interstitial_retry_.filled();
}

void AdController::InterstitialAdLoadFailedEvent(const ads_sandbox::IronSourceError&) {
  info("--------- IronSource Interstitial AdLoad Failed Event");
  // The error's content plays no part: whatever the reason, the search moves on to another
  // network.
  RequestOtherInterstitialAdInLoadFailCase();
}

void AdController::InterstitialAdShowSucceededEvent() {
  info("---------- Ironsource Interstitial ad show succeeded event");
}

void AdController::InterstitialAdShowFailedEvent(const ads_sandbox::IronSourceError& error) {
  info("---------- Ironsource Interstitial ad show failed event error=" + error.text());
}

void AdController::InterstitialAdClickedEvent() { info("---------- Ironsource Interstitial ad clicked event"); }

void AdController::InterstitialAdOpenedEvent() { info("---------- Ironsource Interstitial ad opened event"); }

void AdController::InterstitialAdClosedEvent() {
  info("---------- Ironsource Interstitial ad closed event");
  // RequestAd follows the rotation, so the next pre-load need not be IronSource: with the list
  // kIronSource, kFacebook, ShowAd has moved the position on to Facebook by the time it returns.
  if (AdManager* manager = scheduler()) manager->RequestAd();
}

void AdController::RewardedVideoAdOpenedEvent() { info("--------- IronSource Rewarded video opened event"); }

void AdController::RewardedVideoAdClickedEvent(const ads_sandbox::IronSourcePlacement&) {}

void AdController::RewardedVideoAdClosedEvent() {
  info("--------- IronSource Rewarded video closed event");
  // The answer depends on IsVideoRewarded, which RewardedVideoAdRewardedEvent sets; a video closed
  // without that event leaves it false.
  DeliverReward("------- IronSource Exception e=");
}

// Needs no action, since ShowIronSourceRewardedVideo asks the SDK for availability at each show.
void AdController::RewardedVideoAvailabilityChangedEvent(bool) {}

void AdController::RewardedVideoAdStartedEvent() {
  info("--------- IronSource Rewarded video Ad started event");
}

void AdController::RewardedVideoAdEndedEvent() { info("--------- IronSource Rewarded video Ad Ended event"); }

void AdController::RewardedVideoAdRewardedEvent(const ads_sandbox::IronSourcePlacement&) {
  info("--------- IronSource Rewarded video rewarded event");
  // The placement is not examined, so a reward on any placement counts. The callback is not called
  // here but left to the close event.
  IsVideoRewarded = true;
}

void AdController::RewardedVideoAdShowFailedEvent(const ads_sandbox::IronSourceError&) {
  info("--------- IronSource Rewarded video show failed event");
  // No video was shown, so the waiting caller is answered through the failure path and not through
  // DeliverReward.
  AnswerFailedRewardedShow("------- IronSource Exception e=");
}

}  // namespace rr
