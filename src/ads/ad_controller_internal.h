/*
 * Turns member functions of the controller into callables that an SDK can invoke from its own
 * thread: the callable only posts a copy of the arguments to that SDK's queue, and the handler
 * runs when the queue is served. on_main passes each event through, while on_main_for ties it to
 * one ad object. That object is compared with the controller's references at delivery, not when
 * the event was raised, so an ad replaced in between is ignored and reported to drop_stale.
 */
#pragma once
// Templates shared by the controller's units: wrapping SDK handlers so they run on the main
// thread, and telling whether a notification's ad object is still the current one.
#include <memory>
#include <string>

#include "ads/ad_controller.h"

namespace rr {

// The overload is picked by the pointer's static type and the pointer is never read, so a null one
// still gives the right name.
inline const char* sdk_network_name(const ads_sandbox::AdmobInterstitial*) { return "Admob interstitial"; }
inline const char* sdk_network_name(const ads_sandbox::AdmobRewarded*) { return "Admob rewarded"; }
inline const char* sdk_network_name(const ads_sandbox::AudienceInterstitial*) { return "FB interstitial"; }
inline const char* sdk_network_name(const ads_sandbox::AudienceRewardedVideo*) { return "FB rewarded"; }

template <class... Args>
std::function<void(Args...)> AdController::on_main(Sdk sdk, void (AdController::*handler)(Args...)) {
  return [queue = queues_[sdk], this, handler](Args... args) {
    queue->post([this, handler, args...] { (this->*handler)(args...); });
  };
}

template <class Ad, class... Args>
std::function<void(Args...)> AdController::on_main_for(Sdk sdk, const std::shared_ptr<Ad>& ad,
                                                       void (AdController::*handler)(Args...),
                                                       const char* notification) {
  // The ad stores this callable, so it is held weakly; a shared pointer here would make the ad own
  // itself and never be freed.
  return [queue = queues_[sdk], this, handler, origin = std::weak_ptr<Ad>(ad),
          notification](Args... args) {
    queue->post([this, handler, origin, notification, args...] {
      const auto still = origin.lock();
      if (!still || !is_current(still)) {
        drop_stale(sdk_network_name(still.get()), notification);
        return;
      }
      (this->*handler)(args...);
    });
  };
}

template <class Ad>
bool AdController::is_current(const std::shared_ptr<Ad>& ad) const {
  if constexpr (std::is_same_v<Ad, ads_sandbox::AdmobInterstitial>) {
    return ad == AdmobInterstitialAd;
  } else if constexpr (std::is_same_v<Ad, ads_sandbox::AdmobRewarded>) {
    // Two references count as current, because a pre-load may replace the first while its
    // predecessor is still playing.
    return ad == AdmobRewardedAd || ad == admob_rewarded_on_screen_;
  } else if constexpr (std::is_same_v<Ad, ads_sandbox::AudienceInterstitial>) {
    // A Facebook ad is disposed at its close while the reference may still point to it, so the
    // disposed test is what stops its later notifications.
    return ad == FacebookInterstitialAd && !ad->disposed();
  } else {
    return (ad == FacebookRewardedVideoAd || ad == facebook_rewarded_on_screen_) && !ad->disposed();
  }
}

}  // namespace rr
