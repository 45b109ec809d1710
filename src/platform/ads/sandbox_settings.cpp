// Parsing of the sandbox ad network settings; see sandbox_settings.h for the format.
#include "platform/ads/sandbox_settings.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/core/bounded_read.h"

namespace rr::ads_sandbox {

namespace {

using nlohmann::json;

// Turns the settings text into a `SandboxSettings` plus a list of readable errors, correcting
// nothing silently. `load_sandbox_settings` reads the file and passes its text to
// `parse_sandbox_settings`, which handles the top level and gives each known network's object to a
// `Reader`. The reader writes a value only after checking it, so a bad entry costs just that entry
// and the rest of the file still counts. Errors go straight into the result's own list, so early
// returns carry them too.
class Reader {
 public:
  Reader(std::string source, std::vector<std::string>& errors)
      : source_(std::move(source)), errors_(errors) {}

  void error(const std::string& where, const std::string& what) {
    errors_.push_back("ad sandbox settings " + source_ + " (" + where + "): " + what);
  }

  void rate(const json& obj, const std::string& where, const char* key, double& out) {
    number(obj, where, key, out, 0.0, 1.0);
  }

  void seconds(const json& obj, const std::string& where, const char* key, double& out) {
    number(obj, where, key, out, 0.0, 3600.0);
  }

  void number(const json& obj, const std::string& where, const char* key, double& out, double lo,
              double hi) {
    auto it = obj.find(key);
    // A missing key is no error: `out` keeps the value it came with, which is how defaults survive
    // a partial file.
    if (it == obj.end()) return;
    if (!it->is_number()) {
      error(where + "." + key, "expected a number, got " + std::string(it->type_name()) +
                                   "; using " + std::to_string(out));
      return;
    }
    double value = it->get<double>();
    // Both ends are allowed. A `fill_rate` of 1.5 fails against [0, 1], and since `out` is still
    // untouched the message can quote the value that stays in force.
    if (!(value >= lo && value <= hi)) {
      error(where + "." + key, "value " + std::to_string(value) + " outside [" +
                                   std::to_string(lo) + ", " + std::to_string(hi) + "]; using " +
                                   std::to_string(out));
      return;
    }
    out = value;
  }

  // Accepts two forms: 2 sets minimum and maximum both to 2, a fixed delay, while [1, 3] sets them
  // to 1 and 3. Both fields are written together after the checks, so a refused entry can't leave
  // a mixed range behind.
  void delay_range(const json& obj, const std::string& where, NetworkBehaviour& b) {
    auto it = obj.find("load_delay_seconds");
    if (it == obj.end()) return;
    const std::string at = where + ".load_delay_seconds";
    if (it->is_number()) {
      double v = it->get<double>();
      if (v < 0.0 || v > 3600.0) {
        error(at, "value outside [0, 3600]; default kept");
        return;
      }
      b.load_delay_min_seconds = b.load_delay_max_seconds = v;
      return;
    }
    if (it->is_array() && it->size() == 2 && (*it)[0].is_number() && (*it)[1].is_number()) {
      double lo = (*it)[0].get<double>(), hi = (*it)[1].get<double>();
      // Together these tests bound both numbers: [3, 1] fails on `hi < lo`, and a `lo` above 3600
      // is caught because `hi` must be at least as large.
      if (lo < 0.0 || hi < lo || hi > 3600.0) {
        error(at, "expected 0 <= min <= max <= 3600; default kept");
        return;
      }
      b.load_delay_min_seconds = lo;
      b.load_delay_max_seconds = hi;
      return;
    }
    error(at, "expected a number or [min, max]; default kept");
  }

  void network(const json& obj, const std::string& where, NetworkBehaviour& b) {
    if (!obj.is_object()) {
      error(where, "expected an object; defaults kept");
      return;
    }
    // Keep this list in step with the reads below. A key that is read but not listed would take
    // effect and still be reported as unknown and ignored.
    static const char* const known[] = {
        "delivery",      "init_delay_seconds", "fill_rate",          "load_delay_seconds",
        "load_error",    "retry_seconds",      "show_failure_rate",  "early_close_rate",
        "click_rate",    "interstitial_seconds", "rewarded_seconds", "reward_validation_rate"};
    for (auto it = obj.begin(); it != obj.end(); ++it) {
      bool found = false;
      for (const char* k : known) found = found || it.key() == k;
      if (!found) error(where + "." + it.key(), "unknown key; ignored");
    }
    if (auto it = obj.find("delivery"); it != obj.end()) {
      // A value that is not a string compares unequal to both texts, so it ends in the error
      // branch without a type check of its own.
      if (*it == "own_thread") {
        b.delivery = Delivery::own_thread;
      } else if (*it == "pumping_thread") {
        b.delivery = Delivery::pumping_thread;
      } else {
        error(where + ".delivery", "expected \"own_thread\" or \"pumping_thread\"; default kept");
      }
    }
    seconds(obj, where, "init_delay_seconds", b.init_delay_seconds);
    rate(obj, where, "fill_rate", b.fill_rate);
    delay_range(obj, where, b);
    if (auto it = obj.find("load_error"); it != obj.end()) {
      if (it->is_string()) {
        b.load_error = it->get<std::string>();
      } else {
        error(where + ".load_error", "expected a text; default kept");
      }
    }
    seconds(obj, where, "retry_seconds", b.retry_seconds);
    rate(obj, where, "show_failure_rate", b.show_failure_rate);
    rate(obj, where, "early_close_rate", b.early_close_rate);
    rate(obj, where, "click_rate", b.click_rate);
    seconds(obj, where, "interstitial_seconds", b.interstitial_seconds);
    seconds(obj, where, "rewarded_seconds", b.rewarded_seconds);
    rate(obj, where, "reward_validation_rate", b.reward_validation_rate);
  }

 private:
  std::string source_;
  // A reference to the caller's list, which must outlive the reader.
  std::vector<std::string>& errors_;
};

}  // namespace

// These names are also the keys accepted under "networks", so changing one changes the file
// format.
const char* network_key(Network network) {
  switch (network) {
    case Network::admob: return "admob";
    case Network::ironsource: return "ironsource";
    case Network::audience_network: return "audience_network";
    case Network::tavvy: return "tavvy";
  }
  // Reached only by a value that is none of the enumerators.
  return "?";
}

std::array<NetworkBehaviour, kNetworkCount> SandboxSettings::default_networks() {
  // The braces give each entry the initial values of `NetworkBehaviour`; the two lines below then
  // override nothing but the delivery. The array is indexed by the `Network` value, as the parser
  // does too.
  std::array<NetworkBehaviour, kNetworkCount> n{};
  n[static_cast<int>(Network::admob)].delivery = Delivery::own_thread;
  n[static_cast<int>(Network::ironsource)].delivery = Delivery::own_thread;
  return n;
}

SettingsResult parse_sandbox_settings(const std::string& text, const std::string& source) {
  SettingsResult result;
  Reader reader(source, result.errors);
  json root;
  try {
    root = json::parse(text);
  } catch (const json::parse_error& e) {
    // `e.byte` tells where in the text parsing stopped. Nothing has been stored yet, so the result
    // returned holds the default settings.
    reader.error("byte " + std::to_string(e.byte), std::string("not valid JSON: ") + e.what() +
                                                       "; all defaults used");
    return result;
  }
  if (!root.is_object()) {
    reader.error("top level", "expected an object; all defaults used");
    return result;
  }
  SandboxSettings& s = result.settings;
  for (auto it = root.begin(); it != root.end(); ++it) {
    if (it.key() != "seed" && it.key() != "viewer" && it.key() != "networks")
      reader.error(it.key(), "unknown key; ignored");
  }
  if (auto it = root.find("seed"); it != root.end()) {
    // The range is tested at 64 bits before narrowing, since 4294967296 would otherwise wrap to
    // seed 0. Negative numbers and fractions, even 5.0, are not unsigned integers to the JSON
    // library and are refused.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() <= 0xffffffffu) {
      s.seed = it->get<std::uint32_t>();
    } else {
      reader.error("seed", "expected an integer from 0 to 4294967295; using " +
                               std::to_string(s.seed));
    }
  }
  if (auto it = root.find("viewer"); it != root.end()) {
    if (*it == "scripted") {
      s.viewer = Viewer::scripted;
    } else if (*it == "interactive") {
      s.viewer = Viewer::interactive;
    } else {
      reader.error("viewer", "expected \"scripted\" or \"interactive\"; using scripted");
    }
  }
  if (auto it = root.find("networks"); it != root.end()) {
    if (!it->is_object()) {
      reader.error("networks", "expected an object; defaults kept");
      // Networks are read last, so leaving here loses nothing: seed and viewer are already stored.
      return result;
    }
    for (auto n = it->begin(); n != it->end(); ++n) {
      bool found = false;
      // Goes through the enum by number, which needs the `Network` values to run from 0 to
      // `kNetworkCount` - 1 without gaps. Networks the file doesn't name are left as they are.
      for (int i = 0; i < kNetworkCount; ++i) {
        if (n.key() == network_key(static_cast<Network>(i))) {
          reader.network(n.value(), "networks." + n.key(), s.networks[i]);
          found = true;
        }
      }
      if (!found) reader.error("networks." + n.key(), "unknown network; ignored");
    }
  }
  return result;
}

// An unreadable file is reported in the result like a bad entry, so the caller gets usable default
// settings along with the one error.
SettingsResult load_sandbox_settings(const std::string& path) {
  std::string text, problem;
  if (!read_bounded_file(path, text, problem)) {
    SettingsResult result;
    result.errors.push_back("ad sandbox settings " + path + ": " + problem + "; all defaults used");
    return result;
  }
  return parse_sandbox_settings(text, path);
}

}  // namespace rr::ads_sandbox
