/*
 * Simulates an SDK that loads its placements by itself: `initialize` starts a load for each, a
 * failed load is retried after a pause, and a shown or failed ad is replaced by a new load. A
 * placement's slot moves from idle to loading to ready to showing and back to idle, under the
 * sandbox lock. Listeners hear of it through the network's notifier, later than the change itself.
 */
#include "platform/ads/tavvy_sdk.h"

#include <algorithm>

namespace rr::ads_sandbox {

// Call with the sandbox lock held, as it walks `listeners_`. Each posted notification owns a share
// of its listener, so one removed in the meantime stays alive and still receives what was already
// queued.
template <class Call>
void TavvySdk::to_listeners(Call call) {
  for (const auto& listener : listeners_) {
    runtime_.notifier.post([listener, call] { call(*listener); });
  }
}

void TavvySdk::add_listener(std::shared_ptr<TavvyListener> listener) {
  auto guard = runtime_.sandbox.lock();
  if (!listener) return;
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(std::move(listener));
}

void TavvySdk::remove_listener(const std::shared_ptr<TavvyListener>& listener) {
  auto guard = runtime_.sandbox.lock();
  std::erase(listeners_, listener);
}

std::size_t TavvySdk::listener_count() const {
  auto guard = runtime_.sandbox.lock();
  return listeners_.size();
}

void TavvySdk::initialize(const std::string& game_id, bool test_mode) {
  auto guard = runtime_.sandbox.lock();
  // Later calls are ignored even with another game id, both while the delay runs and afterwards.
  if (initialising_ || initialized_) return;
  initialising_ = true;
  game_id_ = game_id + (test_mode ? " (test mode)" : "");
  runtime_.sandbox.schedule(runtime_.behaviour.init_delay_seconds, [this] {
    initialized_ = true;
    for (auto& placement : placements_) load(placement);
  });
}

bool TavvySdk::is_initialized() const {
  auto guard = runtime_.sandbox.lock();
  return initialized_;
}

TavvySdk::Placement* TavvySdk::find(const std::string& id) {
  for (auto& p : placements_)
    if (p.id == id) return &p;
  return nullptr;
}

const TavvySdk::Placement* TavvySdk::find(const std::string& id) const {
  for (const auto& p : placements_)
    if (p.id == id) return &p;
  return nullptr;
}

void TavvySdk::load(Placement& placement) {
  // Only an idle slot starts loading, so repeated calls can't run two loads for one placement.
  if (placement.slot != Slot::idle) return;
  placement.slot = Slot::loading;
  const std::string id = placement.id;
  // The timer keeps the id and looks the placement up again when it fires, so it holds no pointer
  // into `placements_`.
  runtime_.sandbox.schedule(runtime_.load_delay(), [this, id] {
    Placement* p = find(id);
    if (!p || p->slot != Slot::loading) return;
    if (runtime_.roll(runtime_.behaviour.fill_rate)) {
      p->slot = Slot::ready;
      to_listeners([id](TavvyListener& l) { l.on_ready(id); });
    } else {
      p->slot = Slot::idle;
      const std::string message = runtime_.behaviour.load_error;
      to_listeners([message](TavvyListener& l) { l.on_did_error(message); });
      // With the default times, the next outcome comes 5.5 to 6.5 seconds after this failure: a 5
      // second pause plus a new load delay.
      runtime_.sandbox.schedule(runtime_.behaviour.retry_seconds, [this, id] {
        if (Placement* again = find(id)) load(*again);
      });
    }
  });
}

bool TavvySdk::is_ready() const { return is_ready(kDefaultPlacement); }

bool TavvySdk::is_ready(const std::string& placement_id) const {
  auto guard = runtime_.sandbox.lock();
  const Placement* p = find(placement_id);
  return initialized_ && p && p->slot == Slot::ready;
}

void TavvySdk::show() { show(kDefaultPlacement); }

void TavvySdk::show(const std::string& placement_id) {
  auto guard = runtime_.sandbox.lock();
  Placement* p = find(placement_id);
  const std::string id = placement_id;
  auto finish = [this, id](TavvyShowResult result) {
    to_listeners([id, result](TavvyListener& l) { l.on_did_finish(id, result); });
  };
  // The slot isn't touched here, so a load in progress carries on. Listeners get the error first,
  // then the failed finish.
  if (!initialized_ || !p || p->slot != Slot::ready) {
    const std::string message = "placement " + id + " is not ready";
    to_listeners([message](TavvyListener& l) { l.on_did_error(message); });
    finish(TavvyShowResult::failed);
    return;
  }
  // A busy screen fails the show without a random draw. Either way the ready ad is used up, and
  // the slot must be idle before `load` will refill it.
  if (runtime_.sandbox.screen_busy() || runtime_.roll(runtime_.behaviour.show_failure_rate)) {
    p->slot = Slot::idle;
    finish(TavvyShowResult::failed);
    load(*p);
    return;
  }
  p->slot = Slot::showing;
  to_listeners([id](TavvyListener& l) { l.on_did_start(id); });
  const bool rewarded = p->format == AdFormat::rewarded;
  // The lock has been held since the busy check, so the screen is still free and the result needs
  // no test.
  runtime_.sandbox.present(
      {Network::tavvy, p->format, "Tavvy " + id + " (" + game_id_ + ")",
       rewarded ? runtime_.behaviour.rewarded_seconds : runtime_.behaviour.interstitial_seconds,
       nullptr, [this, id, finish](bool completed) {
         // The outcome is decided at closing: an ad of 15 seconds closed at 10 is skipped, one
         // closed at 15.5 is finished.
         finish(completed ? TavvyShowResult::finished : TavvyShowResult::skipped);
         if (Placement* shown = find(id)) {
           shown->slot = Slot::idle;
           load(*shown);
         }
       }});
}

}  // namespace rr::ads_sandbox
