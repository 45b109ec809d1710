// Facebook Audience Network adapter of the ad controller. The controller keeps its own loaded
// and did-close flags for both ads; an ad is disposed when it closes.
#include <string>

#include "ads/ad_controller_internal.h"
#include "ads/ad_log.h"
#include "ads/ad_manager.h"

namespace rr {

namespace {
void info(const std::string& line) { ad_log.write(LogLevel::info, line); }
}  // namespace

// Starts one load; the outcome comes back later through FacebookInterstitialDidLoad or
// FacebookInterstitialDidFail, and until then the cleared loaded flag sends a show to another
// network.
void AdController::RequestFacebookInterstitial() {
  info("--------- Request Facebook Interstitial");
  CurrentInterstitialAdType_Request = AdType::Facebook;
  // RequestAd zeroes this count when a cycle starts, so it reads 1 here when the rotation chose
  // Facebook directly and more when other requests came first in the same cycle.
  RequestInterstitialLoopCheckCount += 1;
  // The reference now holds an ad that has not loaded: the flag follows it, or a show would pass
  // the loaded test and find nothing to show.
  IsFacebookInterstitialLoaded = false;
  // Replacing the reference also retires the previous ad: is_current no longer matches it, so its
  // queued notifications are dropped.
  FacebookInterstitialAd = sandbox_->audience_network().create_interstitial(FacebookInterstitialID);
  auto& ad = FacebookInterstitialAd;
  ad->register_for_impression(object().name);
  // The handlers are attached before load(), so that no result can arrive while one of them is
  // still unset.
  ad->on_did_load = on_main_for(kFacebookQueue, ad, &AdController::FacebookInterstitialDidLoad, "did load");
  ad->on_did_fail_with_error =
      on_main_for(kFacebookQueue, ad, &AdController::FacebookInterstitialDidFail, "did fail");
  ad->on_will_log_impression = on_main_for(
      kFacebookQueue, ad, &AdController::FacebookInterstitialWillLogImpression, "will log impression");
  ad->on_did_click = on_main_for(kFacebookQueue, ad, &AdController::FacebookInterstitialDidClick, "did click");
  ad->on_did_close = on_main_for(kFacebookQueue, ad, &AdController::FacebookInterstitialDidClose, "did close");
  ad->on_activity_destroyed = on_main_for(
      kFacebookQueue, ad, &AdController::FacebookInterstitialActivityDestroyed, "activity destroyed");
  ad->load();
}

void AdController::ShowFacebookInterstitial() {
  info(std::string("-------- Show FacebookInterstitial IsFacebookInterstitialLoaded=") +
       (IsFacebookInterstitialLoaded ? "True" : "False"));
  if (IsFacebookInterstitialLoaded) {
    if (FacebookInterstitialAd) FacebookInterstitialAd->show();
    // Cleared at the show, not at the close, so a second call while this ad is up goes to the
    // fallback instead of showing the same object twice.
    IsFacebookInterstitialLoaded = false;
    return;
  }
  info("------- Facebook Interstitial not ready try for other interstitial");
  // The network that had nothing to show is recorded before the fallback runs.
  CurrentInterstitialAdType_Show = AdType::Facebook;
  ShowOtherInterstitialAd();
}

void AdController::FacebookInterstitialDidLoad() {
  info("-------FB Interstitial ad loaded.");
  IsFacebookInterstitialLoaded = true;
  IsFacebookInterstitialDidClose = false;
  interstitial_retry_.filled();
}

// The loaded flag needs no change here, since the request already cleared it.
void AdController::FacebookInterstitialDidFail(const std::string& error) {
  info("-------FB Interstitial ad failed to load with error: " + error);
  RequestOtherInterstitialAdInLoadFailCase();
}

void AdController::FacebookInterstitialWillLogImpression() {
  info("-------FB Interstitial ad logged impression.");
}

void AdController::FacebookInterstitialDidClick() { info("-------FB Interstitial ad clicked."); }

void AdController::FacebookInterstitialDidClose() {
  info("-------FB Interstitial ad did close.");
  IsFacebookInterstitialDidClose = true;
  // Dispose comes before RequestAd, because that call may put a new Facebook ad in the same
  // reference, and the new one would then be disposed in place of the closed one.
  if (FacebookInterstitialAd) FacebookInterstitialAd->dispose();
  if (AdManager* manager = scheduler()) manager->RequestAd();
}

void AdController::FacebookInterstitialActivityDestroyed() {
  // A close sets this flag and a load clears it, so the lines below are written only for an ad
  // whose activity went away with no close reported.
  if (IsFacebookInterstitialDidClose) return;
  info("-------FB Interstitial activity destroyed without being closed first.");
  info("Game should resume.");
}

void AdController::RequestFacebookRewardedVideo() {
  info("--------- Request Facebook Rewarded Video");
  CurrentRewardAdType_Request = AdType::Facebook;
  RequestRewardedLoopCheckCount += 1;
  IsFacebookRewardLoaded = false;  // as for the interstitial: the flag follows the new object
  // Only the pre-load reference is replaced. A video still playing stays reachable through
  // facebook_rewarded_on_screen_, so it can finish while this one loads.
  FacebookRewardedVideoAd = sandbox_->audience_network().create_rewarded_video(FacebookRewardedID);
  auto& ad = FacebookRewardedVideoAd;
  ad->register_for_impression(object().name);
  ad->on_did_load = on_main_for(kFacebookQueue, ad, &AdController::FacebookRewardedDidLoad, "did load");
  ad->on_did_fail_with_error =
      on_main_for(kFacebookQueue, ad, &AdController::FacebookRewardedDidFail, "did fail");
  ad->on_will_log_impression = on_main_for(
      kFacebookQueue, ad, &AdController::FacebookRewardedWillLogImpression, "will log impression");
  ad->on_did_click = on_main_for(kFacebookQueue, ad, &AdController::FacebookRewardedDidClick, "did click");
  ad->on_reward_validated =
      on_main_for(kFacebookQueue, ad, &AdController::FacebookRewardedValidated, "reward validated");
  ad->on_reward_not_validated = on_main_for(
      kFacebookQueue, ad, &AdController::FacebookRewardedNotValidated, "reward not validated");
  ad->on_did_close = on_main_for(kFacebookQueue, ad, &AdController::FacebookRewardedDidClose, "did close");
  ad->on_activity_destroyed = on_main_for(
      kFacebookQueue, ad, &AdController::FacebookRewardedActivityDestroyed, "activity destroyed");
  ad->load();
}

void AdController::ShowFacebookRewardedVideo() {
  info("-------- Show Facebook Reward");
  // Cleared before readiness is tested, so a reward from an earlier video cannot count for this
  // show, whichever network ends up serving it.
  IsVideoRewarded = false;
  if (IsFacebookRewardLoaded) {
    // Kept apart from FacebookRewardedVideoAd so that a request made during playback can replace
    // that reference without losing this video: is_current accepts either one, so its validation
    // and close still get through.
    facebook_rewarded_on_screen_ = FacebookRewardedVideoAd;
    if (FacebookRewardedVideoAd) FacebookRewardedVideoAd->show();
    IsFacebookRewardLoaded = false;
    return;
  }
  info("------- Facebook Reward not ready try for other Reward");
  CurrentRewardAdType_Show = AdType::Facebook;
  ShowOtherRewardAd();
}

void AdController::FacebookRewardedDidLoad() {
  info("-------FB RewardedVideo ad loaded.");
  IsFacebookRewardLoaded = true;
  IsFacebookRewardDidClose = false;
  rewarded_retry_.filled();
}

void AdController::FacebookRewardedDidFail(const std::string& error) {
  info("-------FB RewardedVideo ad failed to load with error: " + error);
  RequestOtherRewardAdInLoadFailCase();
}

void AdController::FacebookRewardedWillLogImpression() {
  info("-------FB RewardedVideo ad logged impression.");
}

void AdController::FacebookRewardedDidClick() { info("-------FB RewardedVideo ad clicked."); }

// Only marks the reward. The result is handed over when FacebookRewardedDidClose calls
// DeliverReward, so the game is not answered while the video is still up.
void AdController::FacebookRewardedValidated() {
  info("-------FB Rewarded video ad validated by server");
  IsVideoRewarded = true;
}

// There is nothing to undo: IsVideoRewarded keeps the false that the show gave it.
void AdController::FacebookRewardedNotValidated() {
  info("-------FB Rewarded video ad not validated, or no response from server");
}

void AdController::FacebookRewardedDidClose() {
  info("-------FB Rewarded video ad did close.");
  IsFacebookRewardDidClose = true;
  // The video that closed: the one on screen, which a pre-load may have replaced meanwhile.
  const auto closed = facebook_rewarded_on_screen_ ? facebook_rewarded_on_screen_ : FacebookRewardedVideoAd;
  // Cleared so that the finished video no longer counts as the one on screen; the local copy keeps
  // the object alive until it is disposed.
  facebook_rewarded_on_screen_ = nullptr;
  if (closed) closed->dispose();
  // Comes last, so that whatever the answer leads to, another show included, finds the closed
  // video already disposed and the on-screen reference free.
  DeliverReward("------- FB reward Exception e=");
}

void AdController::FacebookRewardedActivityDestroyed() {
  if (IsFacebookRewardDidClose) return;
  info("-------FB Rewarded video activity destroyed without being closed first.");
  info("-------FB Game should resume. User should not get a reward.");
}

}  // namespace rr
