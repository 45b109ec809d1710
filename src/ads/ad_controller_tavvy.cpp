// Tavvy adapter of the ad controller. Tavvy keeps its placements inside the SDK; the controller
// only asks whether one is ready, shows it and listens. Its finish notification never calls the
// scheduler itself: it sets a re-request flag that the next frame serves.
#include <exception>
#include <string>

#include "ads/ad_controller_internal.h"
#include "ads/ad_log.h"
#include "ads/ad_manager.h"

namespace rr {

namespace {
void info(const std::string& line) { ad_log.write(LogLevel::info, line); }

// Answers the scheduler's pending reward callback, if any, once.
void answer_pending_reward(bool rewarded) {
  AdManager* manager = AdManager::Instance.get();
  if (!manager || !manager->RewardSuccessEvent) return;
  RewardVideoCallback callback = std::move(manager->RewardSuccessEvent);
  manager->RewardSuccessEvent = nullptr;
  try {
    callback(rewarded);
  } catch (const std::exception& e) {
    // Caught so the re-request below still happens; the callback is answered once.
    ad_log.write(LogLevel::error, std::string("------- Tavvy Exception e=") + e.what());
  }
}
}  // namespace

void AdController::ShowTavvyInterstitialAd() {
  info("------- Show Tavvy Interstitial Ad");
  auto& tavvy = sandbox_->tavvy();
  if (tavvy.is_initialized() && tavvy.is_ready()) {
    tavvy.show();
    return;
  }
  info("------- Tavvy Interstitial not ready try for other interstitial");
  CurrentInterstitialAdType_Show = AdType::Tavvy;
  ShowOtherInterstitialAd();
}

void AdController::ShowTavvyRewardedVideo() {
  info("-------- Show Tavvy Rewarded Video");
  IsVideoRewarded = false;
  auto& tavvy = sandbox_->tavvy();
  if (tavvy.is_initialized() && tavvy.is_ready(myPlacementId)) {
    info("-------- tavvy reward ready and showing");
    tavvy.show(myPlacementId);
    return;
  }
  info("------- Tavvy Reward not ready try for other Reward");
  CurrentRewardAdType_Show = AdType::Tavvy;
  ShowOtherRewardAd();
}

void AdController::OnTavvyAdsReady(const std::string& placementId) {
  info("---------- OnTavvyAdsReady placementID=" + placementId);
}

void AdController::OnTavvyAdsDidError(const std::string&) { info("-------- OnTavvyAdsDidError"); }

void AdController::OnTavvyAdsDidStart(const std::string&) { info("-------- OnTavvyAdsDidStart"); }

void AdController::OnTavvyAdsDidFinish(const std::string& placementId,
                                       ads_sandbox::TavvyShowResult result) {
  info("------- OnTavvyAds Did Finish placementID=" + placementId);
  const bool rewarded_placement = placementId == myPlacementId;
  switch (result) {
    case ads_sandbox::TavvyShowResult::failed:
      ad_log.write(LogLevel::warning, "The ad did not finish due to an error.");
      // Nothing was watched: the caller hears "not rewarded" rather than waiting for ever.
      if (rewarded_placement) answer_pending_reward(false);
      break;
    case ads_sandbox::TavvyShowResult::skipped:
      info("------- OnTavvyAds Did Finish showresult is skipped");
      break;
    case ads_sandbox::TavvyShowResult::finished:
      info("------- OnTavvyAds Did Finish showresult is finished");
      if (rewarded_placement) {
        IsVideoRewarded = true;
        answer_pending_reward(true);
      }
      break;
  }
  if (rewarded_placement) {
    info("------- Tavvy ad finished Requesting Next reward ad");
    ReadyToRequestNextRewardVideoAd = true;
  } else {
    info("------- Tavvy ad finished Requesting Next Interstitial ad");
    ReadyToRequestNextInterstitialAd = true;
  }
}

}  // namespace rr
