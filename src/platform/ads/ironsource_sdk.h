#pragma once
// Sandbox IronSource SDK: one process-wide interstitial and rewarded video kept inside the SDK.
//
// `init` is called once per ad unit. After the rewarded-video unit is initialised the SDK loads
// rewarded videos by itself (again after every show, and after a failed load every
// `retry_seconds`); interstitials load when asked. Notifications are multicast events with
// subscription tokens; the rewarded notification of a video always comes before its closed one.
#include <string>

#include "platform/ads/sandbox.h"
#include "platform/ads/sdk_event.h"

namespace rr::ads_sandbox {

struct IronSourceError {
  int code = 0;
  std::string description;
  std::string text() const;  // "code 509: No ads to show"
};

struct IronSourcePlacement {
  std::string name = "DefaultRewardedVideo";
  std::string reward_name = "Virtual Item";
  int reward_amount = 1;
};

enum class IronSourceAdUnit { rewarded_video, interstitial };

class IronSourceSdk {
 public:
  // Interstitial notifications.
  SdkEvent<> interstitial_ready;
  SdkEvent<IronSourceError> interstitial_load_failed;
  SdkEvent<> interstitial_show_succeeded;
  SdkEvent<IronSourceError> interstitial_show_failed;
  SdkEvent<> interstitial_clicked;
  SdkEvent<> interstitial_opened;
  SdkEvent<> interstitial_closed;
  // Rewarded-video notifications.
  SdkEvent<> rewarded_video_opened;
  SdkEvent<IronSourcePlacement> rewarded_video_clicked;
  SdkEvent<> rewarded_video_closed;
  SdkEvent<bool> rewarded_video_availability_changed;
  SdkEvent<> rewarded_video_started;
  SdkEvent<> rewarded_video_ended;
  SdkEvent<IronSourcePlacement> rewarded_video_rewarded;
  SdkEvent<IronSourceError> rewarded_video_show_failed;

  void init(const std::string& app_key, IronSourceAdUnit unit);
  void load_interstitial();
  bool is_interstitial_ready() const;
  void show_interstitial();
  bool is_rewarded_video_available() const;
  void show_rewarded_video();
  void on_application_pause(bool paused);
  void validate_integration();

  bool paused() const;

 private:
  friend class Sandbox;
  explicit IronSourceSdk(detail::NetworkRuntime& runtime) : runtime_(runtime) {}
  void load_rewarded_video();

  enum class Slot { idle, loading, ready, showing };
  detail::NetworkRuntime& runtime_;
  std::string app_key_;
  bool interstitial_unit_ = false;
  bool rewarded_unit_ = false;
  bool paused_ = false;
  Slot interstitial_ = Slot::idle;
  Slot rewarded_ = Slot::idle;
};

}  // namespace rr::ads_sandbox
