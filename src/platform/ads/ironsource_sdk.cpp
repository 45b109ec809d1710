// Sandbox IronSource. Loads, fills and show failures follow the network's settings; the shown ad
// stays on the ad screen until the viewer closes it.
#include "platform/ads/ironsource_sdk.h"

namespace rr::ads_sandbox {

namespace {
// Errors shared by the methods below. As text() prints it, the first reads "code 508: Init not
// completed for this ad unit".
const IronSourceError kNotInitialised{508, "Init not completed for this ad unit"};
const IronSourceError kNoAdsToShow{509, "No ads to show"};
const IronSourceError kShowFailed{520, "Show failed"};
}  // namespace

std::string IronSourceError::text() const {
  return "code " + std::to_string(code) + ": " + description;
}

void IronSourceSdk::init(const std::string& app_key, IronSourceAdUnit unit) {
  auto guard = runtime_.sandbox.lock();
  // Each call replaces the key, so the ad labels show the latest one.
  app_key_ = app_key;
  if (unit == IronSourceAdUnit::interstitial) {
    interstitial_unit_ = true;
    return;
  }
  // A repeated init must not start a second chain of loads.
  if (rewarded_unit_) return;
  rewarded_unit_ = true;
  runtime_.sandbox.schedule(runtime_.behaviour.init_delay_seconds, [this] { load_rewarded_video(); });
}

// Entered from init, from the retry timer, after a failed show and after a close. It starts only
// from an idle slot, so callers must reset the slot first and overlapping calls cannot run two
// loads.
void IronSourceSdk::load_rewarded_video() {  // lock held
  if (rewarded_ != Slot::idle) return;
  rewarded_ = Slot::loading;
  runtime_.sandbox.schedule(runtime_.load_delay(), [this] {
    if (rewarded_ != Slot::loading) return;
    if (runtime_.roll(runtime_.behaviour.fill_rate)) {
      rewarded_ = Slot::ready;
      // Only a fill is announced. A failed load sends nothing, since availability has not changed,
      // and the slot must be idle again for the retry to get past the guard above.
      rewarded_video_availability_changed.emit(runtime_.notifier, true);
    } else {
      rewarded_ = Slot::idle;
      runtime_.sandbox.schedule(runtime_.behaviour.retry_seconds, [this] { load_rewarded_video(); });
    }
  });
}

void IronSourceSdk::load_interstitial() {
  auto guard = runtime_.sandbox.lock();
  if (!interstitial_unit_) {
    interstitial_load_failed.emit(runtime_.notifier, kNotInitialised);
    return;
  }
  // Dropped without an answer: during a load the pending result serves both requests, but a
  // request made during a show has to be repeated after the close.
  if (interstitial_ == Slot::loading || interstitial_ == Slot::showing) return;
  if (interstitial_ == Slot::ready) {  // already loaded: the SDK answers ready again
    interstitial_ready.emit(runtime_.notifier);
    return;
  }
  interstitial_ = Slot::loading;
  runtime_.sandbox.schedule(runtime_.load_delay(), [this] {
    if (interstitial_ != Slot::loading) return;
    if (runtime_.roll(runtime_.behaviour.fill_rate)) {
      interstitial_ = Slot::ready;
      interstitial_ready.emit(runtime_.notifier);
    } else {
      // Unlike rewarded videos, nothing is retried here; the game has to call load_interstitial()
      // again.
      interstitial_ = Slot::idle;
      interstitial_load_failed.emit(runtime_.notifier,
                                    IronSourceError{606, runtime_.behaviour.load_error});
    }
  });
}

bool IronSourceSdk::is_interstitial_ready() const {
  auto guard = runtime_.sandbox.lock();
  return interstitial_ == Slot::ready;
}

void IronSourceSdk::show_interstitial() {
  auto guard = runtime_.sandbox.lock();
  // The slot is not touched, so a load in progress goes on and can still end in ready.
  if (interstitial_ != Slot::ready) {
    interstitial_show_failed.emit(runtime_.notifier, kNoAdsToShow);
    return;
  }
  interstitial_ = Slot::idle;  // used up; the game asks for the next one
  // A busy screen and a failed roll look the same to listeners: both give code 520, and the loaded
  // ad is gone.
  if (runtime_.sandbox.screen_busy() || runtime_.roll(runtime_.behaviour.show_failure_rate)) {
    interstitial_show_failed.emit(runtime_.notifier, kShowFailed);
    return;
  }
  interstitial_ = Slot::showing;
  interstitial_opened.emit(runtime_.notifier);
  interstitial_show_succeeded.emit(runtime_.notifier);
  if (runtime_.roll(runtime_.behaviour.click_rate)) interstitial_clicked.emit(runtime_.notifier);
  runtime_.sandbox.present({Network::ironsource, AdFormat::interstitial,
                            "IronSource interstitial (" + app_key_ + ")",
                            runtime_.behaviour.interstitial_seconds, nullptr, [this](bool) {
                              // The slot is freed before the closed event is emitted, so a closed
                              // handler that asks for the next load is not turned away as still
                              // showing.
                              interstitial_ = Slot::idle;
                              interstitial_closed.emit(runtime_.notifier);
                            }});
}

bool IronSourceSdk::is_rewarded_video_available() const {
  auto guard = runtime_.sandbox.lock();
  return rewarded_ == Slot::ready;
}

void IronSourceSdk::show_rewarded_video() {
  auto guard = runtime_.sandbox.lock();
  if (rewarded_ != Slot::ready) {
    rewarded_video_show_failed.emit(runtime_.notifier, kNoAdsToShow);
    return;
  }
  // Idle rather than showing at first, because the failure path below reloads at once and the
  // loader accepts only an idle slot. Listeners hear that availability is false before they hear
  // of the failure or the opening. A failed show thus gives false, then code 520, and true once a
  // later load fills.
  rewarded_ = Slot::idle;
  rewarded_video_availability_changed.emit(runtime_.notifier, false);
  if (runtime_.sandbox.screen_busy() || runtime_.roll(runtime_.behaviour.show_failure_rate)) {
    rewarded_video_show_failed.emit(runtime_.notifier, kShowFailed);
    load_rewarded_video();
    return;
  }
  rewarded_ = Slot::showing;
  rewarded_video_opened.emit(runtime_.notifier);
  rewarded_video_started.emit(runtime_.notifier);
  if (runtime_.roll(runtime_.behaviour.click_rate))
    rewarded_video_clicked.emit(runtime_.notifier, IronSourcePlacement{});
  runtime_.sandbox.present({Network::ironsource, AdFormat::rewarded,
                            "IronSource rewarded video (" + app_key_ + ")",
                            runtime_.behaviour.rewarded_seconds,
                            [this] {
                              // The reward is tied to this completion callback and not to the
                              // close. It carries the default placement, so the amount is 1.
                              rewarded_video_ended.emit(runtime_.notifier);
                              rewarded_video_rewarded.emit(runtime_.notifier, IronSourcePlacement{});
                            },
                            [this](bool) {
                              // Must come before load_rewarded_video(): with the slot still at
                              // showing the loader would return and no further video would ever
                              // load.
                              rewarded_ = Slot::idle;
                              rewarded_video_closed.emit(runtime_.notifier);
                              load_rewarded_video();
                            }});
}

void IronSourceSdk::on_application_pause(bool paused) {
  auto guard = runtime_.sandbox.lock();
  paused_ = paused;
}

bool IronSourceSdk::paused() const {
  auto guard = runtime_.sandbox.lock();
  return paused_;
}

void IronSourceSdk::validate_integration() {
  auto guard = runtime_.sandbox.lock();
  // Logs at info level when the part is set up, otherwise as a warning. After a single init with a
  // non-empty key for the interstitial unit, the app key and interstitial lines say VERIFIED and
  // the rewarded line says MISSING.
  auto line = [&](const std::string& what, bool ok) {
    runtime_.sandbox.log(ok ? LogLevel::info : LogLevel::warning,
                         "ironsource sandbox: integration " + what + (ok ? " - VERIFIED" : " - MISSING"));
  };
  line("app key", !app_key_.empty());
  line("rewarded video unit", rewarded_unit_);
  line("interstitial unit", interstitial_unit_);
}

}  // namespace rr::ads_sandbox
