#pragma once
// Sandbox AdMob SDK: initialisation, interstitial and rewarded ad objects.
//
// An ad object is created for an ad unit id, gets its notification handlers assigned, and is
// loaded with an `AdRequest`. Handlers are plain fields; assign them before `load` and from one
// thread. Notifications of an object are delivered in order on the network's notifier; a
// rewarded ad's earned-reward notification always comes before its closed notification. A
// destroyed interstitial sends nothing more.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ads/sandbox.h"

namespace rr::ads_sandbox {

class AdRequest {
 public:
  class Builder {
   public:
    AdRequest build() const { return AdRequest(); }
  };
};

struct AdmobInitializationStatus {
  std::vector<std::pair<std::string, bool>> adapters;  // adapter name, ready
};

struct AdmobReward {
  double amount = 0;
  std::string type;
};

// What the interstitial and the rewarded ad share: the ad unit, the load notifications and the
// load itself, which the sandbox answers after its delay.
class AdmobAd {
 public:
  std::function<void()> on_loaded;
  std::function<void(const std::string& message)> on_failed_to_load;

  const std::string& ad_unit_id() const { return ad_unit_id_; }

 protected:
  enum class State { idle, loading, loaded, showing, used };

  AdmobAd(detail::NetworkRuntime& runtime, std::string ad_unit_id)
      : runtime_(runtime), ad_unit_id_(std::move(ad_unit_id)) {}
  ~AdmobAd() = default;

  // Loads `self` (this ad, kept alive until the answer) unless a load is under way, an ad is
  // loaded or showing: loaded at the settings' fill rate, else idle again with their load error.
  // A destroyed ad hears no answer. Called with the sandbox's lock held.
  void start_load(std::shared_ptr<AdmobAd> self);

  detail::NetworkRuntime& runtime_;
  std::string ad_unit_id_;
  State state_ = State::idle;
  bool destroyed_ = false;  // only an interstitial is ever destroyed
};

class AdmobInterstitial : public AdmobAd, public std::enable_shared_from_this<AdmobInterstitial> {
 public:
  std::function<void()> on_opening;
  std::function<void()> on_closed;
  std::function<void()> on_leaving_application;

  void load(const AdRequest& request);
  bool is_loaded() const;  // true only while a loaded ad waits to be shown
  void show();
  void destroy();

  AdmobInterstitial(detail::NetworkRuntime& runtime, std::string ad_unit_id)
      : AdmobAd(runtime, std::move(ad_unit_id)) {}
};

class AdmobRewarded : public AdmobAd, public std::enable_shared_from_this<AdmobRewarded> {
 public:
  std::function<void()> on_opening;
  std::function<void(const std::string& message)> on_failed_to_show;
  std::function<void(const AdmobReward& reward)> on_user_earned_reward;
  std::function<void()> on_closed;

  void load(const AdRequest& request);
  bool is_loaded() const;
  void show();

  AdmobRewarded(detail::NetworkRuntime& runtime, std::string ad_unit_id)
      : AdmobAd(runtime, std::move(ad_unit_id)) {}
};

class AdmobSdk {
 public:
  void initialize(std::function<void(const AdmobInitializationStatus&)> on_complete);
  bool initialized() const;
  std::shared_ptr<AdmobInterstitial> create_interstitial(const std::string& ad_unit_id);
  std::shared_ptr<AdmobRewarded> create_rewarded(const std::string& ad_unit_id);

 private:
  friend class Sandbox;
  explicit AdmobSdk(detail::NetworkRuntime& runtime) : runtime_(runtime) {}
  detail::NetworkRuntime& runtime_;
  bool initialized_ = false;
};

}  // namespace rr::ads_sandbox
