#pragma once
// The ad sandbox: four stand-in ad network SDKs (AdMob, IronSource, Audience Network, Tavvy) that
// behave like the real ones as far as the game relies on them, driven by a settings file and a
// seed instead of network traffic.
//
// The sandbox keeps its own clock in real (unscaled) seconds, moved on by the main loop through
// `advance`; loads complete, ads play and viewers close on that clock. Every SDK delivers its
// notifications through a `Notifier`, either on the pumping thread (inside `advance`) or on a
// thread of its own. SDK calls may come from any thread; notification handlers are never called
// while the sandbox holds its lock, so they may call back into the SDKs.
//
// One ad at a time is on the `AdScreen`. The scripted viewer of headless runs decides from the
// seed whether to watch to the end or close early; with the interactive viewer the window's overlay
// shows the ad and the person at the window closes it.
//
// Lifetime: the sandbox outlives every ad object and every listener handed to it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "platform/ads/notifier.h"
#include "platform/ads/sandbox_settings.h"

namespace rr::ads_sandbox {

class AdmobSdk;
class IronSourceSdk;
class AudienceNetworkSdk;
class TavvySdk;
class Sandbox;

enum class AdFormat { interstitial, rewarded };

enum class LogLevel { info, warning, error };
using LogHook = std::function<void(LogLevel, const std::string&)>;

// What the overlay draws: the one ad on screen.
struct ScreenAd {
  Network network = Network::admob;
  AdFormat format = AdFormat::interstitial;
  std::string label;          // e.g. "AdMob interstitial (ca-app-pub-...)"
  double duration_seconds = 0;
  double elapsed_seconds = 0;
  bool completed = false;     // a rewarded video has played to its end (the reward is earned)
};

class AdScreen {
 public:
  // Snapshot of the ad on screen, if any. Thread-safe.
  std::optional<ScreenAd> showing() const;
  // The viewer presses the close button. Before a rewarded video has completed this is an early
  // close: no reward. Call it from the pumping thread (the overlay's UI pass): the notifications
  // of pumping-thread SDKs are delivered on the caller. Does nothing when no ad is showing.
  void close_by_viewer();

 private:
  friend class Sandbox;
  explicit AdScreen(Sandbox& sandbox) : sandbox_(sandbox) {}
  Sandbox& sandbox_;
};

namespace detail {

// What an SDK hands to the screen when it shows an ad.
struct Presentation {
  Network network;
  AdFormat format;
  std::string label;
  double duration_seconds;
  std::function<void()> on_completed;           // rewarded: played to the end (lock held)
  std::function<void(bool completed)> on_closed;  // the viewer closed it (lock held)
};

// Per-network state shared by an SDK facade and its ad objects.
struct NetworkRuntime {
  NetworkRuntime(Sandbox& owner, Network n, const NetworkBehaviour& b, std::uint32_t seed,
                 Notifier::ErrorHook on_error);
  Sandbox& sandbox;
  Network network;
  NetworkBehaviour behaviour;
  std::mt19937 rng;
  Notifier notifier;

  bool roll(double rate);            // true with probability `rate`
  double uniform(double lo, double hi);
  double load_delay();
};

}  // namespace detail

class Sandbox {
 public:
  explicit Sandbox(const SandboxSettings& settings, LogHook log = {});
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Moves the sandbox clock on by `real_seconds` (>= 0), runs what became due in time order and
  // delivers the notifications of pumping-thread SDKs. Call from the main loop once per frame.
  void advance(double real_seconds);
  // Waits until every notification posted so far has been delivered, on every thread; then also
  // delivers what pumping-thread SDKs have queued. Tests call it to make a step deterministic.
  void settle();

  double now() const;
  const SandboxSettings& settings() const { return settings_; }

  AdmobSdk& admob() { return *admob_; }
  IronSourceSdk& ironsource() { return *ironsource_; }
  AudienceNetworkSdk& audience_network() { return *audience_network_; }
  TavvySdk& tavvy() { return *tavvy_; }
  AdScreen& screen() { return screen_; }

  // The process-wide sandbox the game talks to (on a phone the SDKs are process singletons).
  // The app installs one at start; nullptr uninstalls. Not owned.
  static Sandbox* current();
  static void install(Sandbox* sandbox);

  // ---- for the SDK implementations ----
  std::unique_lock<std::recursive_mutex> lock() const { return std::unique_lock(mutex_); }
  // Runs `action` (with the lock held) once the clock has moved on by `delay` seconds.
  void schedule(double delay, std::function<void()> action);
  void log(LogLevel level, const std::string& line) const;
  detail::NetworkRuntime& runtime(Network n) { return *runtimes_[static_cast<int>(n)]; }
  // Puts an ad on screen; false when another ad is already showing. Lock held by the caller.
  bool present(detail::Presentation presentation);
  bool screen_busy() const;

 private:
  friend class AdScreen;
  void close_screen();

  SandboxSettings settings_;
  LogHook log_;
  mutable std::recursive_mutex mutex_;
  double now_ = 0.0;
  std::uint64_t next_sequence_ = 0;
  std::map<std::pair<double, std::uint64_t>, std::function<void()>> timers_;
  std::unique_ptr<detail::NetworkRuntime> runtimes_[kNetworkCount];

  struct OnScreen {
    detail::Presentation presentation;
    double started_at = 0;
    bool completed = false;
    std::uint64_t id = 0;
  };
  std::optional<OnScreen> on_screen_;
  std::uint64_t next_screen_id_ = 1;

  AdScreen screen_;
  std::unique_ptr<AdmobSdk> admob_;
  std::unique_ptr<IronSourceSdk> ironsource_;
  std::unique_ptr<AudienceNetworkSdk> audience_network_;
  std::unique_ptr<TavvySdk> tavvy_;
};

}  // namespace rr::ads_sandbox
