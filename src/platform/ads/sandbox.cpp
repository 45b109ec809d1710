/*
 * Simulates ad loading and playback on a clock that moves only when `advance` is called. The SDKs
 * put timed actions into one ordered timer map through `schedule`; `advance` runs the due ones
 * under a recursive lock, and the notifications they post for the pumping thread are delivered
 * after that lock is released. `present` turns a shown ad into timers as well, one for completion
 * and, with the scripted viewer, one for closing.
 */
#include "platform/ads/sandbox.h"

#include <algorithm>
#include <atomic>

#include "platform/ads/admob_sdk.h"
#include "platform/ads/audience_network_sdk.h"
#include "platform/ads/ironsource_sdk.h"
#include "platform/ads/tavvy_sdk.h"

namespace rr::ads_sandbox {

namespace {
std::atomic<Sandbox*> g_current{nullptr};
// A small end card after a rewarded video or interstitial before the scripted viewer closes it.
constexpr double kEndCardSeconds = 0.5;
}  // namespace

namespace detail {

// The arithmetic wraps modulo 2^32. With seed 0 the four networks still start from different
// values: 1, 40504, 81007 and 121510.
NetworkRuntime::NetworkRuntime(Sandbox& owner, Network n, const NetworkBehaviour& b,
                               std::uint32_t seed, Notifier::ErrorHook on_error)
    : sandbox(owner),
      network(n),
      behaviour(b),
      // One stream per network so one network's draws never shift another's.
      rng(seed * 2654435761u + static_cast<std::uint32_t>(n) * 40503u + 1u),
      notifier(network_key(n), b.delivery, std::move(on_error)) {}

bool NetworkRuntime::roll(double rate) {
  if (rate <= 0.0) return false;
  if (rate >= 1.0) return true;
  return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < rate;
}

// An empty range yields `lo` without a draw, so a fixed load delay leaves the random stream where
// it was.
double NetworkRuntime::uniform(double lo, double hi) {
  if (hi <= lo) return lo;
  return std::uniform_real_distribution<double>(lo, hi)(rng);
}

double NetworkRuntime::load_delay() {
  return uniform(behaviour.load_delay_min_seconds, behaviour.load_delay_max_seconds);
}

}  // namespace detail

Sandbox::Sandbox(const SandboxSettings& settings, LogHook log)
    : settings_(settings), log_(std::move(log)), screen_(*this) {
  for (int i = 0; i < kNetworkCount; ++i) {
    auto network = static_cast<Network>(i);
    // `this->log` is the member function; the plain name would find the constructor parameter,
    // which has already been moved from.
    runtimes_[i] = std::make_unique<detail::NetworkRuntime>(
        *this, network, settings_.of(network), settings_.seed,
        [this](const std::string& line) { this->log(LogLevel::error, line); });
  }
  admob_.reset(new AdmobSdk(runtime(Network::admob)));
  ironsource_.reset(new IronSourceSdk(runtime(Network::ironsource)));
  audience_network_.reset(new AudienceNetworkSdk(runtime(Network::audience_network)));
  tavvy_.reset(new TavvySdk(runtime(Network::tavvy)));
}

Sandbox::~Sandbox() {
  Sandbox* self = this;
  // Clears the global only if it still points here, so destroying an old sandbox doesn't uninstall
  // a newer one.
  g_current.compare_exchange_strong(self, nullptr);
  // Workers stop first so no notification runs against half-destroyed SDKs.
  for (auto& r : runtimes_) r->notifier.settle();
  {
    auto guard = lock();
    timers_.clear();
    on_screen_.reset();
  }
  tavvy_.reset();
  audience_network_.reset();
  ironsource_.reset();
  admob_.reset();
  // The runtimes go last because the SDK objects were built on references to them.
  for (auto& r : runtimes_) r.reset();
}

Sandbox* Sandbox::current() { return g_current.load(); }
void Sandbox::install(Sandbox* sandbox) { g_current.store(sandbox); }

double Sandbox::now() const {
  auto guard = lock();
  return now_;
}

void Sandbox::log(LogLevel level, const std::string& line) const {
  if (log_) log_(level, line);
}

void Sandbox::schedule(double delay, std::function<void()> action) {
  auto guard = lock();
  // The sequence number breaks ties: actions due at the same time run in the order they were
  // scheduled. A negative delay counts as zero.
  timers_.emplace(std::pair{now_ + std::max(0.0, delay), next_sequence_++}, std::move(action));
}

void Sandbox::advance(double real_seconds) {
  {
    auto guard = lock();
    const double target = now_ + std::max(0.0, real_seconds);
    // Run due work in time order; the clock reads each timer's own time while it runs, so a
    // follow-up scheduled from it lands where it would have without the coarse frame step.
    while (!timers_.empty() && timers_.begin()->first.first <= target) {
      // The entry leaves the map before its action runs, so the action may schedule more. From
      // clock 0 with a step of 1.0, a timer at 0.3 that schedules another 0.5 later gets it run at
      // 0.8, within this same call.
      auto node = timers_.extract(timers_.begin());
      now_ = node.key().first;
      node.mapped()();
    }
    now_ = target;
  }
  // Handlers run after the whole step, so `now()` gives them the step's end and not the time of
  // the timer that posted them.
  for (auto& r : runtimes_) r->notifier.deliver_on_caller();
}

void Sandbox::settle() {
  // Don't call this with the lock held: a worker's handler that calls into an SDK would wait for
  // the lock while this waits for the handler.
  for (auto& r : runtimes_) r->notifier.settle();
}

bool Sandbox::screen_busy() const {
  auto guard = lock();
  return on_screen_.has_value();
}

bool Sandbox::present(detail::Presentation presentation) {
  auto guard = lock();
  if (on_screen_) return false;
  const std::uint64_t id = next_screen_id_++;
  const double duration = presentation.duration_seconds;
  auto& runtime = this->runtime(presentation.network);
  on_screen_ = OnScreen{std::move(presentation), now_, false, id};
  // The id ties the timer to this ad. If the ad was closed early and another is showing by then,
  // the timer does nothing.
  schedule(duration, [this, id] {
    if (!on_screen_ || on_screen_->id != id || on_screen_->completed) return;
    on_screen_->completed = true;
    if (on_screen_->presentation.on_completed) on_screen_->presentation.on_completed();
  });
  if (settings_.viewer == Viewer::scripted) {
    const bool early = runtime.roll(runtime.behaviour.early_close_rate);
    // For a 15 second ad an early close falls between 1.5 and 13.5 seconds, before completion;
    // otherwise the close comes at 15.5, after it.
    const double close_at =
        early ? runtime.uniform(0.1 * duration, 0.9 * duration) : duration + kEndCardSeconds;
    schedule(close_at, [this, id] {
      if (on_screen_ && on_screen_->id == id) close_screen();
    });
  }
  return true;
}

void Sandbox::close_screen() {
  auto guard = lock();
  if (!on_screen_) return;
  // The screen is emptied before the callback runs, so `on_closed` already finds it free.
  OnScreen closing = std::move(*on_screen_);
  on_screen_.reset();
  if (closing.presentation.on_closed) closing.presentation.on_closed(closing.completed);
}

std::optional<ScreenAd> AdScreen::showing() const {
  auto guard = sandbox_.lock();
  if (!sandbox_.on_screen_) return std::nullopt;
  const auto& s = *sandbox_.on_screen_;
  ScreenAd ad;
  ad.network = s.presentation.network;
  ad.format = s.presentation.format;
  ad.label = s.presentation.label;
  ad.duration_seconds = s.presentation.duration_seconds;
  // The ad stays up past its duration until it is closed, so the elapsed time is capped: 15.3
  // seconds into a 15 second ad reads as 15.
  ad.elapsed_seconds = std::min(sandbox_.now_ - s.started_at, ad.duration_seconds);
  ad.completed = s.completed;
  return ad;
}

void AdScreen::close_by_viewer() {
  {
    auto guard = sandbox_.lock();
    sandbox_.close_screen();
  }
  for (auto& r : sandbox_.runtimes_) r->notifier.deliver_on_caller();
}

}  // namespace rr::ads_sandbox
