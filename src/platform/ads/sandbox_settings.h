#pragma once
// Behaviour of the sandbox ad networks, read from a JSON settings file.
//
// Each of the four sandbox SDKs (AdMob, IronSource, Audience Network, Tavvy) takes its whole
// behaviour from one `NetworkBehaviour`: how often a load fills, how long it takes, the error text
// of a failed load, how often a show fails, how often the viewer closes early, how long the ads
// run and whether a finished rewarded video is validated by the network's server. Together with
// the seed this makes every run reproducible, so tests script each case through a small file or
// an in-code settings value.
//
// Rates are probabilities in [0, 1]; times are seconds of real (unscaled) time.
//
// File format (every key optional; missing keys keep the defaults below):
//   { "seed": 7, "viewer": "scripted" | "interactive",
//     "networks": { "admob": { "fill_rate": 0.9, "load_delay_seconds": [0.5, 2.0], ... }, ... } }
// Network keys: "admob", "ironsource", "audience_network", "tavvy".
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rr::ads_sandbox {

enum class Network { admob = 0, ironsource = 1, audience_network = 2, tavvy = 3 };
inline constexpr int kNetworkCount = 4;

// The file key of a network ("admob", ...).
const char* network_key(Network network);

// Where an SDK delivers its notifications: on the thread that pumps the sandbox (the main loop),
// or on a worker thread of its own, as most real SDKs do.
enum class Delivery { pumping_thread, own_thread };

// Who closes a shown ad: the scripted viewer of headless runs (decided from the seed), or a person
// at the window pressing the overlay's close button.
enum class Viewer { scripted, interactive };

struct NetworkBehaviour {
  Delivery delivery = Delivery::pumping_thread;
  double init_delay_seconds = 0.2;
  double fill_rate = 1.0;
  double load_delay_min_seconds = 0.5;
  double load_delay_max_seconds = 1.5;
  std::string load_error = "No fill";
  double retry_seconds = 5.0;  // SDKs that load by themselves try again after a failed load
  double show_failure_rate = 0.0;
  double early_close_rate = 0.0;
  double click_rate = 0.0;
  double interstitial_seconds = 5.0;
  double rewarded_seconds = 15.0;
  double reward_validation_rate = 1.0;  // share of finished rewarded videos the server validates
};

struct SandboxSettings {
  std::uint32_t seed = 1;
  Viewer viewer = Viewer::scripted;
  std::array<NetworkBehaviour, kNetworkCount> networks = default_networks();

  NetworkBehaviour& of(Network n) { return networks[static_cast<int>(n)]; }
  const NetworkBehaviour& of(Network n) const { return networks[static_cast<int>(n)]; }

  // AdMob and IronSource deliver on threads of their own; the others on the pumping thread.
  static std::array<NetworkBehaviour, kNetworkCount> default_networks();
};

struct SettingsResult {
  SandboxSettings settings;         // defaults wherever the input was missing or wrong
  std::vector<std::string> errors;  // one line per problem: where, what, and what was used instead
};

// Parses settings text. `source` names the input in error lines (a file name). Bad values are
// reported and replaced by their defaults; the rest of the file still applies.
SettingsResult parse_sandbox_settings(const std::string& text, const std::string& source);

// Reads and parses a settings file; an unreadable file yields the defaults and one error line.
SettingsResult load_sandbox_settings(const std::string& path);

}  // namespace rr::ads_sandbox
