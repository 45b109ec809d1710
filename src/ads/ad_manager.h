#pragma once
// AdManager: the ad scheduler. It decides when an interstitial may be shown (a minimum delay of
// game time between attempts) and which network is asked (a rotation over network codes), asks
// the controller for rewarded videos with a pending callback, logs page events, and runs the
// app's opening: it counts the app start, enables the networks of its rotation lists, pre-loads
// the first ads, shows the loading overlay and opens the menu scene 3 s later.
//
// It lives on the persistent ad object of the start scene, next to `AdController` (whose creation
// must run first), and is reached through `Instance`. Everything runs on the main thread.
//
// Network codes in the lists: 1 AdMob, 2 IronSource, 3 Tavvy, 4 Facebook; others do nothing.
#include <string>
#include <vector>

#include "ads/ad_types.h"
#include "platform/core/component.h"

namespace rr {

class AdController;
struct SceneInfo;

class AdManager : public Component {
 public:
  static Ref<AdManager> Instance;

  // ---- settings (scene) ----
  std::vector<int> RotationAdsList{1, 2, 3};
  std::vector<int> RotationVideoAdsList{1, 2, 3};
  int AdDelay = 30;        // seconds of game time between two interstitial attempts
  ObjectRef LoadingPage;   // overlay from creation until the menu scene has loaded

  // ---- state ----
  int AdIndexAtRAdsList = -1;
  int AdIndexAtVideoRAdsList = -1;
  int SessionCount = 0;    // earlier app starts
  float LastAdShownTime = 0;
  RewardVideoCallback RewardSuccessEvent;  // the one pending reward callback, or empty

  // ---- operations ----
  void SetInitialAdIndex(bool IsGotRemoteData);
  void RunActions(PageType CurrentPage, int LvlNo, int score);
  void ShowAd();
  void ShowRewardVideoWithCallback(RewardVideoCallback SuccessCallback);
  void ShowToast(const std::string& msg);
  void LoadFirstScene();
  void RequestAd();
  void RequestRewardVideo();
  void VideoWatchedSuccessfully(bool isRewarded);

  // ---- engine hooks ----
  void on_create() override;
  void on_enable() override;
  void on_disable() override;
  void on_start() override;
  void on_destroy() override;

  void fields(FieldVisitor& v) override;
  static void operations(OperationTable<AdManager>& ops);

 private:
  void SetDefaultValues();
  void OnSceneLoaded(const SceneInfo& scene);
  void setNextInterstitialAdIndex();
  void setNextVideoAdIndex();
  double game_time() const;

  int scene_loaded_subscription_ = 0;
};

}  // namespace rr
