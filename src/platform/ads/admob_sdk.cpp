// Sandbox AdMob: loads fill or fail after a delay drawn from the settings; a shown ad sits on the
// ad screen until the viewer closes it. The interstitial has no failed-to-show notification, so
// show failures of the settings apply to the rewarded ad only.
#include "platform/ads/admob_sdk.h"

#include "platform/ads/sdk_common.h"

namespace rr::ads_sandbox {

using detail::notify;

// Each ad is a small state machine guarded by the sandbox's lock: a load sets a timer on the
// sandbox clock, the timer draws fill or failure, and a show hands a loaded ad to the shared
// screen, whose callback later marks it used. Outcomes reach the game through `notify`, in the
// order they arise. Ads must be owned by a `shared_ptr`, as the create methods arrange, because
// timers and screen callbacks hold on to them through `shared_from_this`.
void AdmobSdk::initialize(std::function<void(const AdmobInitializationStatus&)> on_complete) {
  auto guard = runtime_.sandbox.lock();
  runtime_.sandbox.schedule(runtime_.behaviour.init_delay_seconds,
                            [this, on_complete = std::move(on_complete)] {
                              initialized_ = true;
                              AdmobInitializationStatus status;
                              status.adapters.emplace_back("sandbox", true);
                              notify(runtime_, on_complete, status);
                            });
}

bool AdmobSdk::initialized() const {
  auto guard = runtime_.sandbox.lock();
  return initialized_;
}

std::shared_ptr<AdmobInterstitial> AdmobSdk::create_interstitial(const std::string& ad_unit_id) {
  return std::make_shared<AdmobInterstitial>(runtime_, ad_unit_id);
}

std::shared_ptr<AdmobRewarded> AdmobSdk::create_rewarded(const std::string& ad_unit_id) {
  return std::make_shared<AdmobRewarded>(runtime_, ad_unit_id);
}

// ---- loading, shared by both ----

void AdmobAd::start_load(std::shared_ptr<AdmobAd> self) {
  // An idle ad (new, or after a failed load) and a used one may load; in the other three states
  // the call is dropped without a notification.
  if (state_ == State::loading || state_ == State::loaded || state_ == State::showing) return;
  state_ = State::loading;
  // Fill is drawn when the delay ends, not when the load is requested. The captured `self` keeps
  // the ad alive until then, even if the game has let go of it.
  runtime_.sandbox.schedule(runtime_.load_delay(), [self = std::move(self)] {
    auto& rt = self->runtime_;
    if (self->destroyed_) return;
    if (rt.roll(rt.behaviour.fill_rate)) {
      self->state_ = State::loaded;
      notify(rt, self->on_loaded);
    } else {
      self->state_ = State::idle;
      notify(rt, self->on_failed_to_load, rt.behaviour.load_error);
    }
  });
}

// ---- interstitial ----

void AdmobInterstitial::load(const AdRequest&) {
  auto guard = runtime_.sandbox.lock();
  if (!destroyed_) start_load(shared_from_this());
}

bool AdmobInterstitial::is_loaded() const {
  auto guard = runtime_.sandbox.lock();
  return !destroyed_ && state_ == State::loaded;
}

void AdmobInterstitial::show() {
  auto guard = runtime_.sandbox.lock();
  if (destroyed_ || state_ != State::loaded) {
    runtime_.sandbox.log(LogLevel::warning,
                         "admob sandbox: show of interstitial " + ad_unit_id_ +
                             " that is not loaded; ignored");
    return;
  }
  if (runtime_.sandbox.screen_busy()) {  // another ad holds the screen: this one is used up
    state_ = State::used;
    // The opening and closed pair lets a caller that waits for the close carry on, though nothing
    // was put on screen.
    notify(runtime_, on_opening);
    notify(runtime_, on_closed);
    return;
  }
  state_ = State::showing;
  notify(runtime_, on_opening);
  if (runtime_.roll(runtime_.behaviour.click_rate)) notify(runtime_, on_leaving_application);
  auto self = shared_from_this();
  // The busy check above ran under this same lock, so the screen is still free and the result of
  // `present` can be ignored.
  runtime_.sandbox.present(
      {Network::admob, AdFormat::interstitial, detail::label_of("AdMob interstitial", ad_unit_id_),
       runtime_.behaviour.interstitial_seconds, nullptr, [self](bool) {
         self->state_ = State::used;
         if (!self->destroyed_) notify(self->runtime_, self->on_closed);
       }});
}

void AdmobInterstitial::destroy() {
  auto guard = runtime_.sandbox.lock();
  // Cancels neither a pending load nor an ad on screen; their callbacks still run, see the flag
  // and stay silent.
  destroyed_ = true;
}

// ---- rewarded ----

void AdmobRewarded::load(const AdRequest&) {
  auto guard = runtime_.sandbox.lock();
  start_load(shared_from_this());
}

bool AdmobRewarded::is_loaded() const {
  auto guard = runtime_.sandbox.lock();
  return state_ == State::loaded;
}

void AdmobRewarded::show() {
  auto guard = runtime_.sandbox.lock();
  if (state_ != State::loaded) {
    notify(runtime_, on_failed_to_show, std::string("The ad is not ready to be shown."));
    return;
  }
  // Set before the checks below, so a busy screen or a drawn show failure also uses up the ad and
  // a new load is needed.
  state_ = State::used;
  if (runtime_.sandbox.screen_busy()) {
    notify(runtime_, on_failed_to_show, std::string("Another ad is already showing."));
    return;
  }
  if (runtime_.roll(runtime_.behaviour.show_failure_rate)) {
    notify(runtime_, on_failed_to_show, std::string("The ad failed to show."));
    return;
  }
  state_ = State::showing;
  notify(runtime_, on_opening);
  auto self = shared_from_this();
  // The reward depends on the completion callback alone: after an early close only `on_closed` is
  // sent.
  runtime_.sandbox.present(
      {Network::admob, AdFormat::rewarded, detail::label_of("AdMob rewarded", ad_unit_id_),
       runtime_.behaviour.rewarded_seconds,
       [self] { notify(self->runtime_, self->on_user_earned_reward, AdmobReward{1, "Reward"}); },
       [self](bool) {
         self->state_ = State::used;
         notify(self->runtime_, self->on_closed);
       }});
}

}  // namespace rr::ads_sandbox
