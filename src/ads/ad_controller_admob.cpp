// AdMob adapter of the ad controller: interstitial and rewarded requests and shows, and the SDK's
// notifications. The interstitial object is destroyed when it closes; the rewarded object is kept
// until the next request replaces it.
#include <string>

#include "ads/ad_controller_internal.h"
#include "ads/ad_log.h"
#include "ads/ad_manager.h"

namespace rr {

namespace {
// Creates AdMob ad objects, ties their events to the controller's main-thread handlers and turns
// each event into a next step. A request counts itself into the cycle and marks AdMob as the
// network asked, which the load-failure chain reads if the load fails. A show with nothing loaded
// marks AdMob as the one to skip and passes on to the show chain. For rewarded videos the earned
// event only sets a flag, and the close event delivers the result.
void info(const std::string& line) { ad_log.write(LogLevel::info, line); }

std::string plain_decimal(double amount) {
  std::string text = std::to_string(amount);  // fixed notation, never an exponent
  // The text has six decimals, and trimming stops at the point, so zeros of the whole part
  // survive: 10 becomes "10.000000", then "10.", then "10", while 2.5 ends as "2.5".
  text.erase(text.find_last_not_of('0') + 1);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}
}  // namespace

void AdController::RequestAdmobInterstitial() {
  info("-------- Request Admob Interstitial");
  // Returns before the counter and marker change, so a request answered by an ad in hand does not
  // use up a step of the cycle.
  if (AdmobInterstitialAd && AdmobInterstitialAd->is_loaded()) {
    info("------ Admob Ad Ready Already(interstitial) so returning");
    return;
  }
  RequestInterstitialLoopCheckCount += 1;
  CurrentInterstitialAdType_Request = AdType::Admob;
  // Replacing the object makes later events of the previous one stale; the handlers below are
  // bound to this ad for that check.
  AdmobInterstitialAd = sandbox_->admob().create_interstitial(AdmobInterstialID);
  auto& ad = AdmobInterstitialAd;
  ad->on_loaded = on_main_for(kAdmobQueue, ad, &AdController::HandleAdLoaded, "loaded");
  ad->on_failed_to_load =
      on_main_for(kAdmobQueue, ad, &AdController::HandleFailedToReceiveAd, "failed to load");
  ad->on_opening = on_main_for(kAdmobQueue, ad, &AdController::HandleAdOpened, "opening");
  ad->on_closed = on_main_for(kAdmobQueue, ad, &AdController::HandleAdClosed, "closed");
  ad->on_leaving_application = on_main_for(kAdmobQueue, ad, &AdController::HandleAdLeavingApplication,
                                           "leaving application");
  // Load comes last, so the handlers are attached before the first event can arrive.
  ad->load(ads_sandbox::AdRequest::Builder().build());
}

void AdController::ShowAdmobInterstitial() {
  info("------ ShowAdmobInterstitial");
  if (AdmobInterstitialAd && AdmobInterstitialAd->is_loaded()) {
    AdmobInterstitialAd->show();
    return;
  }
  info("------- Admob Interstitial not ready try for other interstitial");
  // Must be set before the call, as ShowOtherInterstitialAd reads it to leave AdMob out.
  CurrentInterstitialAdType_Show = AdType::Admob;
  ShowOtherInterstitialAd();
}

void AdController::HandleAdLoaded() {
  info("-------- Admob HandleAdLoaded event received");
  // A fill brings the retry wait back to 30 s.
  interstitial_retry_.filled();
}

void AdController::HandleFailedToReceiveAd(const std::string& message) {
  info("--------- HandleFailedToReceiveAd event received with message: " + message);
  RequestOtherInterstitialAdInLoadFailCase();
}

void AdController::HandleAdOpened() { info("----------- HandleAdOpened event received"); }

void AdController::HandleAdClosed() {
  info("----------- HandleAdClosed event received");
  if (AdmobInterstitialAd) {
    AdmobInterstitialAd->destroy();
    // Cleared before the scheduler is asked, so the next AdMob request cannot stop at its
    // already-loaded check on the closed ad.
    AdmobInterstitialAd = nullptr;
  }
  if (AdManager* manager = scheduler()) manager->RequestAd();
}

void AdController::HandleAdLeavingApplication() {
  info("---------HandleAdLeavingApplication event received");
}

void AdController::RequestAdmobRewardedAd() {
  ad_log.write(LogLevel::error, "-------- RequestAdmob RewardedAd");
  if (AdmobRewardedAd && AdmobRewardedAd->is_loaded()) return;
  // Counter and marker are set before the load, since RequestOtherRewardAdInLoadFailCase uses both
  // to decide whether and whom to ask next.
  RequestRewardedLoopCheckCount += 1;
  CurrentRewardAdType_Request = AdType::Admob;
  AdmobRewardedAd = sandbox_->admob().create_rewarded(AdmobRewardedID);
  auto& ad = AdmobRewardedAd;
  ad->on_loaded = on_main_for(kAdmobQueue, ad, &AdController::HandleRewardedAdLoaded, "loaded");
  ad->on_failed_to_load =
      on_main_for(kAdmobQueue, ad, &AdController::HandleRewardedAdFailedToLoad, "failed to load");
  ad->on_opening = on_main_for(kAdmobQueue, ad, &AdController::HandleRewardedAdOpening, "opening");
  ad->on_failed_to_show =
      on_main_for(kAdmobQueue, ad, &AdController::HandleRewardedAdFailedToShow, "failed to show");
  ad->on_user_earned_reward =
      on_main_for(kAdmobQueue, ad, &AdController::HandleUserEarnedReward, "earned reward");
  ad->on_closed = on_main_for(kAdmobQueue, ad, &AdController::HandleRewardedAdClosed, "closed");
  ad->load(ads_sandbox::AdRequest::Builder().build());
}

void AdController::ShowAdmobRewardedAd() {
  info("--------- Show Admob RewardedAd");
  // Reset ahead of both paths, so a reward earned by an earlier video cannot be paid for this one,
  // even when the fallback chain shows it.
  IsVideoRewarded = false;
  if (AdmobRewardedAd && AdmobRewardedAd->is_loaded()) {
    admob_rewarded_on_screen_ = AdmobRewardedAd;
    AdmobRewardedAd->show();
    return;
  }
  info("------- Admob Reward not ready try for other Reward");
  CurrentRewardAdType_Show = AdType::Admob;
  ShowOtherRewardAd();
}

void AdController::HandleRewardedAdLoaded() {
  info("---------- HandleRewardedAdLoaded event received");
  rewarded_retry_.filled();
}

void AdController::HandleRewardedAdFailedToLoad(const std::string& message) {
  info("------------ HandleRewardedAdFailedToLoad event received with message: " + message);
  RequestOtherRewardAdInLoadFailCase();
}

void AdController::HandleRewardedAdOpening() { info("-------- HandleRewardedAdOpening event received"); }

void AdController::HandleRewardedAdFailedToShow(const std::string& message) {
  info("---------- HandleRewardedAdFailedToShow event received with message: " + message);
  // Let go before the answer, because answering also pre-loads the next video.
  admob_rewarded_on_screen_ = nullptr;
  AnswerFailedRewardedShow("------- Admob Exception e=");
}

void AdController::HandleUserEarnedReward(const ads_sandbox::AdmobReward& reward) {
  // Nothing is paid yet: the callback runs at the close, with true if this event came first and
  // false if it did not.
  IsVideoRewarded = true;
  info("--------- HandleRewardedAdRewarded event received for " + plain_decimal(reward.amount) +
       " " + reward.type);
}

void AdController::HandleRewardedAdClosed() {
  info("--------- HandleRewardedAdClosed event received");
  admob_rewarded_on_screen_ = nullptr;
  DeliverReward("------- Admob Exception e=");
}

void AdController::HandleInitCompleteAction(const ads_sandbox::AdmobInitializationStatus&) {
  info("------- Handle Init Complete");
}

}  // namespace rr
