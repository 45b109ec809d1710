#pragma once
// Sandbox Audience Network SDK: interstitial and rewarded video objects per placement id.
//
// An object is created, registered with the scene object it belongs to, given its handlers and
// loaded. Handlers are plain fields; assign them before `load` and from one thread. A disposed
// object sends nothing more. A show failure of the settings appears as the ad's activity being
// destroyed without a close. A rewarded video that played to its end is validated (or not) by the
// network's server before its did-close notification.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/ads/sandbox.h"

namespace rr::ads_sandbox {

class AudienceAd : public std::enable_shared_from_this<AudienceAd> {
 public:
  std::function<void()> on_did_load;
  std::function<void(const std::string& error)> on_did_fail_with_error;
  std::function<void()> on_will_log_impression;
  std::function<void()> on_did_click;
  std::function<void()> on_did_close;
  std::function<void()> on_activity_destroyed;

  const std::string& placement_id() const { return placement_id_; }
  const std::string& registered_owner() const { return owner_; }
  void register_for_impression(const std::string& owner_name);
  void load();
  bool is_valid() const;  // loaded, not shown and not disposed
  bool show();            // false when there is nothing to show
  void dispose();
  bool disposed() const;

  AudienceAd(detail::NetworkRuntime& runtime, std::string placement_id, AdFormat format)
      : runtime_(runtime), placement_id_(std::move(placement_id)), format_(format) {}
  virtual ~AudienceAd() = default;

 protected:
  virtual void on_completed_locked() {}
  virtual const char* kind() const = 0;

  enum class State { idle, loading, loaded, showing, used };
  detail::NetworkRuntime& runtime_;
  std::string placement_id_;
  AdFormat format_;
  std::string owner_;
  State state_ = State::idle;
  bool disposed_ = false;
};

class AudienceInterstitial : public AudienceAd {
 public:
  AudienceInterstitial(detail::NetworkRuntime& runtime, std::string placement_id)
      : AudienceAd(runtime, std::move(placement_id), AdFormat::interstitial) {}

 private:
  const char* kind() const override { return "Audience Network interstitial"; }
};

class AudienceRewardedVideo : public AudienceAd {
 public:
  std::function<void()> on_reward_validated;
  std::function<void()> on_reward_not_validated;

  AudienceRewardedVideo(detail::NetworkRuntime& runtime, std::string placement_id)
      : AudienceAd(runtime, std::move(placement_id), AdFormat::rewarded) {}

 private:
  void on_completed_locked() override;
  const char* kind() const override { return "Audience Network rewarded video"; }
};

class AudienceNetworkSdk {
 public:
  std::shared_ptr<AudienceInterstitial> create_interstitial(const std::string& placement_id);
  // Rewarded videos are created without reward data.
  std::shared_ptr<AudienceRewardedVideo> create_rewarded_video(const std::string& placement_id);

 private:
  friend class Sandbox;
  explicit AudienceNetworkSdk(detail::NetworkRuntime& runtime) : runtime_(runtime) {}
  detail::NetworkRuntime& runtime_;
};

}  // namespace rr::ads_sandbox
