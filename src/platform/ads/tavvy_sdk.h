#pragma once
// Sandbox Tavvy SDK: placements loaded and kept inside the SDK, listeners for its notifications.
//
// After `initialize` the SDK loads its default placement ("video") and the rewarded placement
// ("rewardedVideo") by itself, and again after each show; a failed load reports an error and is
// retried after `retry_seconds`. A show ends with a finish notification: finished (watched to the
// end), skipped (closed early) or failed. Listeners are shared so a notification already on its
// way keeps its listener alive.
#include <memory>
#include <string>
#include <vector>

#include "platform/ads/sandbox.h"

namespace rr::ads_sandbox {

enum class TavvyShowResult { failed, skipped, finished };

class TavvyListener {
 public:
  virtual ~TavvyListener() = default;
  virtual void on_ready(const std::string& placement_id) = 0;
  virtual void on_did_error(const std::string& message) = 0;
  virtual void on_did_start(const std::string& placement_id) = 0;
  virtual void on_did_finish(const std::string& placement_id, TavvyShowResult result) = 0;
};

class TavvySdk {
 public:
  static constexpr const char* kDefaultPlacement = "video";
  static constexpr const char* kRewardedPlacement = "rewardedVideo";

  void add_listener(std::shared_ptr<TavvyListener> listener);
  void remove_listener(const std::shared_ptr<TavvyListener>& listener);
  std::size_t listener_count() const;
  void initialize(const std::string& game_id, bool test_mode);
  bool is_initialized() const;
  bool is_ready() const;  // the default placement
  bool is_ready(const std::string& placement_id) const;
  void show();            // the default placement
  void show(const std::string& placement_id);

 private:
  friend class Sandbox;
  explicit TavvySdk(detail::NetworkRuntime& runtime) : runtime_(runtime) {}

  enum class Slot { idle, loading, ready, showing };
  struct Placement {
    std::string id;
    AdFormat format;
    Slot slot = Slot::idle;
  };
  Placement* find(const std::string& id);
  const Placement* find(const std::string& id) const;
  void load(Placement& placement);  // lock held
  template <class Call>
  void to_listeners(Call call);     // lock held

  detail::NetworkRuntime& runtime_;
  std::vector<std::shared_ptr<TavvyListener>> listeners_;
  std::vector<Placement> placements_{{kDefaultPlacement, AdFormat::interstitial},
                                     {kRewardedPlacement, AdFormat::rewarded}};
  std::string game_id_;
  bool initialising_ = false;
  bool initialized_ = false;
};

}  // namespace rr::ads_sandbox
