/*
 * Walks two lists of network codes, one for interstitials and one for rewarded videos, and sends
 * each request or show to the controller method of the network at the current position.
 * SetInitialAdIndex must run before the first show: it derives the controller's enable flags and
 * counts from the lists, moves both positions to 0 and starts the first pre-loads. A show then
 * advances its position, and the networks' close events call RequestAd to load for the new one. A
 * rewarded show leaves its callback in RewardSuccessEvent until an outcome arrives. Failures
 * inside a request or show are logged here and do not reach the game.
 */
#include "ads/ad_manager.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>

#include "ads/ad_controller.h"
#include "ads/ad_log.h"
#include "platform/core/engine.h"

namespace rr {

Ref<AdManager> AdManager::Instance;

namespace {

void info(const std::string& line) { ad_log.write(LogLevel::info, line); }
void error(const std::string& line) { ad_log.write(LogLevel::error, line); }

// The code at a rotation position. A list may have shrunk since the position was set: that is a
// failure of the request or show, caught by the caller like any other, never a read past the end.
int code_at(const std::vector<int>& list, int position, const char* list_name) {
  // With two entries, position 1 gives the last code and position 2 throws. The sign is tested
  // first, so a negative position is never converted to an unsigned index.
  if (position < 0 || static_cast<std::size_t>(position) >= list.size()) {
    throw std::out_of_range(std::string("position ") + std::to_string(position) +
                            " is outside " + list_name + " of " + std::to_string(list.size()) +
                            " entries");
  }
  return list[static_cast<std::size_t>(position)];
}

// Throws instead of returning null, so callers can chain a call on the result; requests and shows
// use it inside their try blocks, where a missing controller becomes a log line.
AdController& controller() {
  AdController* c = AdController::Instance.get();
  if (!c) throw SceneError("no AdController in the scene");
  return *c;
}

}  // namespace

double AdManager::game_time() const { return engine().clock().time(); }

// ---- engine hooks ----

void AdManager::on_create() {
  Instance = this;
  // The root object is kept, so the manager, its rotation and a pending reward callback outlive
  // the change to the first game scene.
  engine().keep_across_scene_loads(object().root());
  SetDefaultValues();
  if (SceneObject* page = LoadingPage.get()) page->set_active(true);
}

void AdManager::on_enable() {
  scene_loaded_subscription_ =
      engine().scenes().on_loaded([this](const SceneInfo& scene) { OnSceneLoaded(scene); });
}

void AdManager::on_disable() {
  // Zero stands for no subscription, so disabling twice does not unsubscribe twice.
  if (scene_loaded_subscription_ != 0) engine().scenes().unsubscribe(scene_loaded_subscription_);
  scene_loaded_subscription_ = 0;
}

void AdManager::on_start() {
  auto& store = engine().store();
  const PreferenceStore::Value earlier = store.get_int("SessionCount", 0);
  // SessionCount is the number of earlier sessions, while the store receives that number plus one:
  // a stored 4 gives SessionCount 4 and leaves 5 for the next start. The clamp keeps a negative or
  // oversized stored value within int, and the saturating add keeps the counter from wrapping.
  SessionCount = static_cast<int>(std::clamp<PreferenceStore::Value>(earlier, 0, std::numeric_limits<int>::max()));
  store.set_int("SessionCount", saturating_add(earlier, 1));
  SetInitialAdIndex(false);
  // The method is named by a string, which has to match its entry in operations.
  call_after("LoadFirstScene", 3.0f);
}

void AdManager::on_destroy() {
  // Cleared only if it still points here, so destroying an older manager does not unregister a
  // newer one.
  if (Instance.get() == this) Instance = nullptr;
}

// ---- reset and rotation ----

void AdManager::SetDefaultValues() {
  if (AdController* c = AdController::Instance.get()) {
    c->IsEnableAdmobInterstitial = c->IsEnableIronSourceInterstitial = false;
    c->IsEnableTavvyInterstitial = c->IsEnableFacebookInterstitial = false;
    c->IsEnableAdmobReward = c->IsEnableIronSourceReward = false;
    c->IsEnableTavvyReward = c->IsEnableFacebookReward = false;
    c->possibleInterstitialRequestTypeCount = 0;
    c->possibleRewardedRequestTypeCount = 0;
  } else {
    error("------- AdManager: no AdController in the scene; enable flags not reset");
  }
  // Minus one is the place before the first entry; the advance in SetInitialAdIndex turns it into
  // 0. Until then ShowAd refuses and a rewarded show returns without showing.
  AdIndexAtRAdsList = -1;
  AdIndexAtVideoRAdsList = -1;
  // Lets the first show through at once: with AdDelay 30 this is -30, and at time 0 the test in
  // ShowAd is 0 >= -30 + 30.
  LastAdShownTime = -static_cast<float>(AdDelay);
}

// Can be run again when the lists change: everything derived from them is reset first, so flags of
// networks no longer listed do not linger. The reset also ends any running ad delay.
void AdManager::SetInitialAdIndex(bool IsGotRemoteData) {
  info("------- SetInitialAdIndex");
  SetDefaultValues();
  if (AdController* c = AdController::Instance.get()) {
    for (int code : RotationAdsList) {
      bool* flag = nullptr;
      bool counts = true;
      switch (code) {
        case network_code::kAdmob: flag = &c->IsEnableAdmobInterstitial; break;
        case network_code::kIronSource: flag = &c->IsEnableIronSourceInterstitial; break;
        // Tavvy is enabled for shows but left out of the count, because the controller has nothing
        // to request from it.
        case network_code::kTavvy: flag = &c->IsEnableTavvyInterstitial; counts = false; break;
        case network_code::kFacebook: flag = &c->IsEnableFacebookInterstitial; break;
        default: break;
      }
      if (!flag) continue;
      // The flag is tested before it is set, so a network listed twice counts once: kAdmob,
      // kTavvy, kAdmob gives a count of 1.
      if (counts && !*flag) c->possibleInterstitialRequestTypeCount += 1;
      *flag = true;
    }
    for (int code : RotationVideoAdsList) {
      bool* flag = nullptr;
      // Here counting is the exception: only Admob and Facebook have a rewarded video to request,
      // so kAdmob, kIronSource, kFacebook gives 2.
      bool counts = false;
      switch (code) {
        case network_code::kAdmob: flag = &c->IsEnableAdmobReward; counts = true; break;
        case network_code::kIronSource: flag = &c->IsEnableIronSourceReward; break;
        case network_code::kTavvy: flag = &c->IsEnableTavvyReward; break;
        case network_code::kFacebook: flag = &c->IsEnableFacebookReward; counts = true; break;
        default: break;
      }
      if (!flag) continue;
      if (counts && !*flag) c->possibleRewardedRequestTypeCount += 1;
      *flag = true;
    }
  }
  if (IsGotRemoteData) error("----- Set Initial AdIndex Got xml data");
  // The positions must be moved on from -1 before the two requests below, which read them.
  setNextInterstitialAdIndex();
  setNextVideoAdIndex();
  RequestAd();
  RequestRewardVideo();
}

void AdManager::setNextInterstitialAdIndex() {
  AdIndexAtRAdsList += 1;
  // With three entries the position runs -1, 0, 1, 2, 0. An empty list also gives 0, which is why
  // users of the position test for an empty list as well.
  if (AdIndexAtRAdsList >= static_cast<int>(RotationAdsList.size())) AdIndexAtRAdsList = 0;
}

void AdManager::setNextVideoAdIndex() {
  AdIndexAtVideoRAdsList += 1;
  if (AdIndexAtVideoRAdsList >= static_cast<int>(RotationVideoAdsList.size())) AdIndexAtVideoRAdsList = 0;
}

// ---- pre-load requests ----

void AdManager::RequestAd() {
  info("--- Request AdWith Delay SessionCount=" + std::to_string(SessionCount));
  try {
    AdController& c = controller();
    // Reset before any request is made, since the request methods add to it; otherwise the count
    // of the previous cycle would carry over into this one.
    c.RequestInterstitialLoopCheckCount = 0;
    c.interstitial_cycle_started();
    if (RotationAdsList.empty()) return;
    switch (code_at(RotationAdsList, AdIndexAtRAdsList, "RotationAdsList")) {
      case network_code::kAdmob: c.RequestAdmobInterstitial(); break;
      case network_code::kIronSource: c.RequestIronSourceInterstitialAd(); break;
      case network_code::kTavvy:
        // Tavvy loads by itself; its turn pre-loads the first enabled requestable network.
        if (c.IsEnableAdmobInterstitial) {
          c.RequestAdmobInterstitial();
        } else if (c.IsEnableIronSourceInterstitial) {
          c.RequestIronSourceInterstitialAd();
        } else if (c.IsEnableFacebookInterstitial) {
          c.RequestFacebookInterstitial();
        }
        break;
      case network_code::kFacebook: c.RequestFacebookInterstitial(); break;
      default: break;
    }
  } catch (const std::exception& e) {
    // A failed pre-load is only logged; the rotation position stays where it was, so the next
    // RequestAd tries the same entry.
    info(std::string("Request Ad With Delay exception=") + e.what());
  }
}

void AdManager::RequestRewardVideo() {
  info("Reward ad request 111");
  try {
    AdController& c = controller();
    c.RequestRewardedLoopCheckCount = 0;
    c.rewarded_cycle_started();
    if (RotationVideoAdsList.empty()) return;
    switch (code_at(RotationVideoAdsList, AdIndexAtVideoRAdsList, "RotationVideoAdsList")) {
      case network_code::kAdmob: c.RequestAdmobRewardedAd(); break;
      // IronSource rewarded videos are not requested by the controller. Its turn loads a video
      // from Admob, or else Facebook, which can stand in if IronSource has none at the show.
      case network_code::kIronSource:
        if (c.IsEnableAdmobReward) {
          c.RequestAdmobRewardedAd();
        } else if (c.IsEnableFacebookReward) {
          c.RequestFacebookRewardedVideo();
        }
        break;
      case network_code::kTavvy:
        if (c.IsEnableAdmobReward) c.RequestAdmobRewardedAd();
        break;
      case network_code::kFacebook: c.RequestFacebookRewardedVideo(); break;
      default: break;
    }
  } catch (const std::exception& e) {
    info(std::string("Request Ad With Delay exception=") + e.what());
  }
}

// ---- shows ----

void AdManager::ShowAd() {
  // With the last show at 100 and AdDelay 30, a call at 129 is refused and one at 130 passes. A
  // refused call changes neither the time nor the position.
  const bool passes = AdIndexAtRAdsList >= 0 && !RotationAdsList.empty() &&
                      game_time() >= static_cast<double>(LastAdShownTime) + AdDelay;
  if (!passes) {
    error("------- Wait for addelay or Ads Not Activated");
    return;
  }
  try {
    switch (code_at(RotationAdsList, AdIndexAtRAdsList, "RotationAdsList")) {
      case network_code::kAdmob:
        info("----- Show Admobe Interstitial Ad");
        controller().ShowAdmobInterstitial();
        break;
      case network_code::kIronSource:
        info("----- Show IronSource interstitial Ad");
        controller().ShowIronSourceInterstitialAd();
        break;
      case network_code::kTavvy:
        info("----- Show Tavvy interstitial Ad");
        controller().ShowTavvyInterstitialAd();
        break;
      case network_code::kFacebook:
        info("----- Show Facebook interstitial Ad");
        controller().ShowFacebookInterstitial();
        break;
      default:
        error("----------- Ads Not Activated");
        break;
    }
  } catch (const std::exception& e) {
    error(std::string("------- ShowAd exception=") + e.what());
  }
  // Reached after a failed show too, so an entry that throws uses up its turn and its delay, and
  // the rotation cannot get stuck on it. The delay runs from the call, not from the moment the ad
  // closes.
  LastAdShownTime = static_cast<float>(game_time());
  setNextInterstitialAdIndex();
}

void AdManager::ShowRewardVideoWithCallback(RewardVideoCallback SuccessCallback) {
  info("------------ ShowRewardVideoWithCallback Ad ----------- AdIndexAtVideoRAdsList=" +
       std::to_string(AdIndexAtVideoRAdsList));
  // Stored before the show starts, so that the outcome finds it whichever network reports it.
  RewardSuccessEvent = std::move(SuccessCallback);
  if (AdIndexAtVideoRAdsList < 0 || RotationVideoAdsList.empty()) return;
  try {
    switch (code_at(RotationVideoAdsList, AdIndexAtVideoRAdsList, "RotationVideoAdsList")) {
      case network_code::kAdmob:
        info("-------- Reward callback Show Admob reward based video");
        controller().ShowAdmobRewardedAd();
        break;
      case network_code::kIronSource:
        info("-------- Reward callback Show IronSource reward based video");
        controller().ShowIronSourceRewardedVideo();
        break;
      case network_code::kTavvy:
        info("-------- Reward callback Show Tavvy reward based video");
        controller().ShowTavvyRewardedVideo();
        break;
      case network_code::kFacebook:
        info("-------- Reward callback Show Facebook reward based video");
        controller().ShowFacebookRewardedVideo();
        break;
      default: break;
    }
  } catch (const std::exception& e) {
    error(std::string("------- ShowRewardVideoWithCallback exception=") + e.what());
  }
  // The position moves on even if the show threw, so the next rewarded show starts with the
  // following entry.
  setNextVideoAdIndex();
}

void AdManager::VideoWatchedSuccessfully(bool isRewarded) {
  if (!RewardSuccessEvent) return;
  // Taken out of the member before the call, so that a callback which asks for another video can
  // store a new one without it being erased here. A second report for the same show finds nothing
  // and returns. The explicit reset is needed because a moved-from callable need not test as
  // empty.
  RewardVideoCallback callback = std::move(RewardSuccessEvent);
  RewardSuccessEvent = nullptr;
  callback(isRewarded);
}

// ---- page events, toast, opening ----

void AdManager::RunActions(PageType CurrentPage, int LvlNo, int /*score*/) {
  error(std::string("------- RunActions pageType=") + page_type_name(CurrentPage) +
        " Currentlevelnumber" + std::to_string(LvlNo));
}

void AdManager::ShowToast(const std::string& msg) { info("ShowToast msg=" + msg); }

void AdManager::LoadFirstScene() {
  error("------- LoadFirst scene");
  engine().scenes().load(1);
}

void AdManager::OnSceneLoaded(const SceneInfo& scene) {
  // Scene 1 is the one LoadFirstScene loads; the loading page stays up until it has arrived, and
  // other scenes leave the page alone.
  if (scene.build_index != 1) return;
  if (SceneObject* page = LoadingPage.get()) page->set_active(false);
}

// ---- scene description ----

void AdManager::fields(FieldVisitor& v) {
  v("RotationAdsList", RotationAdsList);
  v("RotationVideoAdsList", RotationVideoAdsList);
  v("AdDelay", AdDelay);
  v("LoadingPage", LoadingPage);
  v("AdIndexAtRAdsList", AdIndexAtRAdsList);
  v("AdIndexAtVideoRAdsList", AdIndexAtVideoRAdsList);
}

void AdManager::operations(OperationTable<AdManager>& ops) {
  // These names are looked up as text, so renaming LoadFirstScene here means changing the
  // call_after in on_start too.
  ops.add("SetInitialAdIndex", &AdManager::SetInitialAdIndex)
      .add("ShowAd", &AdManager::ShowAd)
      .add("ShowToast", &AdManager::ShowToast)
      .add("LoadFirstScene", &AdManager::LoadFirstScene)
      .add("RequestAd", &AdManager::RequestAd)
      .add("RequestRewardVideo", &AdManager::RequestRewardVideo);
}

}  // namespace rr
