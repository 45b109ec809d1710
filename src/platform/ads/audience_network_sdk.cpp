/*
 * Simulates interstitial and rewarded video ads whose loads and shows are decided by rolls against
 * the network's settings. Both kinds share one state machine in AudienceAd: load moves an idle or
 * used ad to loading, the delayed task makes it loaded or idle, and show leads to used. The
 * sandbox lock guards that state, and handlers are reached through notify. The rewarded kind adds
 * only its validation step when playback completes.
 */
#include "platform/ads/audience_network_sdk.h"

#include "platform/ads/sdk_common.h"

namespace rr::ads_sandbox {

using detail::notify;

std::shared_ptr<AudienceInterstitial> AudienceNetworkSdk::create_interstitial(
    const std::string& placement_id) {
  return std::make_shared<AudienceInterstitial>(runtime_, placement_id);
}

std::shared_ptr<AudienceRewardedVideo> AudienceNetworkSdk::create_rewarded_video(
    const std::string& placement_id) {
  return std::make_shared<AudienceRewardedVideo>(runtime_, placement_id);
}

void AudienceAd::register_for_impression(const std::string& owner_name) {
  auto guard = runtime_.sandbox.lock();
  owner_ = owner_name;
}

void AudienceAd::load() {
  auto guard = runtime_.sandbox.lock();
  if (disposed_ || state_ == State::loading || state_ == State::loaded ||
      state_ == State::showing) {
    return;
  }
  state_ = State::loading;
  runtime_.sandbox.schedule(runtime_.load_delay(), [self = shared_from_this()] {
    auto& rt = self->runtime_;
    // A dispose during the delay ends the load silently.
    if (self->disposed_ || self->state_ != State::loading) return;
    if (rt.roll(rt.behaviour.fill_rate)) {
      self->state_ = State::loaded;
      notify(rt, self->on_did_load);
    } else {
      self->state_ = State::idle;
      notify(rt, self->on_did_fail_with_error, rt.behaviour.load_error);
    }
  });
}

bool AudienceAd::is_valid() const {
  auto guard = runtime_.sandbox.lock();
  return !disposed_ && state_ == State::loaded;
}

bool AudienceAd::disposed() const {
  auto guard = runtime_.sandbox.lock();
  return disposed_;
}

bool AudienceAd::show() {
  auto guard = runtime_.sandbox.lock();
  // False is returned only here. A true result means the ad was consumed, not that it appeared.
  if (disposed_ || state_ != State::loaded) {
    runtime_.sandbox.log(LogLevel::warning, std::string("audience network sandbox: show of ") +
                                                kind() + " " + placement_id_ +
                                                " that is not loaded; ignored");
    return false;
  }
  // Set before the checks, so a show that fails below cannot be repeated without a new load.
  state_ = State::used;
  if (runtime_.sandbox.screen_busy() || runtime_.roll(runtime_.behaviour.show_failure_rate)) {
    // No impression, click or close follows on this path, so callers must treat this notification
    // as the end of the show.
    notify(runtime_, on_activity_destroyed);
    return true;
  }
  state_ = State::showing;
  notify(runtime_, on_will_log_impression);
  if (runtime_.roll(runtime_.behaviour.click_rate)) notify(runtime_, on_did_click);
  auto self = shared_from_this();
  runtime_.sandbox.present(
      {Network::audience_network, format_, detail::label_of(kind(), placement_id_),
       format_ == AdFormat::rewarded ? runtime_.behaviour.rewarded_seconds
                                     : runtime_.behaviour.interstitial_seconds,
       [self] { self->on_completed_locked(); },
       [self](bool) {
         self->state_ = State::used;
         if (!self->disposed_) notify(self->runtime_, self->on_did_close);
       }});
  return true;
}

void AudienceAd::dispose() {
  auto guard = runtime_.sandbox.lock();
  disposed_ = true;
}

// Runs with the sandbox lock already held, so it must not be replaced by code that expects to take
// it first. Exactly one of the two results is sent, unless the ad was disposed while playing.
void AudienceRewardedVideo::on_completed_locked() {
  if (disposed_) return;
  if (runtime_.roll(runtime_.behaviour.reward_validation_rate)) {
    notify(runtime_, on_reward_validated);
  } else {
    notify(runtime_, on_reward_not_validated);
  }
}

}  // namespace rr::ads_sandbox
