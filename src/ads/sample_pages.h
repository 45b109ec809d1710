#pragma once
// The ad framework's sample pages: six pages over two scenes that show how pages report page
// events to the scheduler and ask for rewarded videos.
//
//   "MenuSample":   MenuSample → LevelSelectionSample → UpgradeSample
//   "InGameSample": InGameSample with LevelCompletePageSample and LevelFailPageSample
//
// Each page has a static `Instance`, `Open` (show its object, plus its page event) and `Close`
// (hide it). Page events go to `AdManager::Instance` when there is one, always with level 1 and
// score 0; without a scheduler the pages work the same and send nothing. Pages other than the
// menu and in-game pages hide themselves at creation, so their objects start active in the scene.
#include <string>

#include "ads/ad_types.h"
#include "platform/core/component.h"
#include "platform/present/ui/widgets.h"

namespace rr {

class MenuSample : public Component {
 public:
  static Ref<MenuSample> Instance;
  Ref<UiText> CoinsTxt;

  void Open();
  void Close();
  void PlayClick();
  void GetReward();
  // Test buttons: drive the ad controller directly, outside rotation and delay gate.
  void RequestAdmobInterstitial();
  void ShowAdmobInterstitial();
  void RequestAdmobRewarded();
  void ShowAdmobRewarded();
  void ShowTavvyInterstitialAd();
  void ShowTavvyRewardedAd();
  void ValidateIronsource();
  void RequestIronsourceInterstitial();
  void ShowIronsourceInterstitial();
  void ShowIronsourceRewarded();
  void ThrowUncaughtException();
  void LogCaughtException();

  // The reward handler: 1000 coins into "MyAdCoins" per fully watched video. Static so that a
  // reward answered after the page has gone is still paid (the text is then left alone).
  static void OnRewardVideo(Ref<MenuSample> page, bool rewarded);

  void on_create() override;
  void on_start() override;
  void on_destroy() override;
  void fields(FieldVisitor& v) override;
  static void operations(OperationTable<MenuSample>& ops);
};

// A page that hides itself at creation and sends `kPage` as its page event when opened (its
// members, and the end pages', are built in sample_pages.cpp for the four pages below).
template <class Page, PageType kPage>
class HiddenSamplePage : public Component {
 public:
  static inline Ref<Page> Instance;
  void Open();
  void Close();
  void on_create() override;
  void on_destroy() override;
};

class LevelSelectionSample : public HiddenSamplePage<LevelSelectionSample, PageType::LvlSelection> {
 public:
  void SelectLevel();
  void BackClick();
  static void operations(OperationTable<LevelSelectionSample>& ops);
};

class UpgradeSample : public HiddenSamplePage<UpgradeSample, PageType::Upgrade> {
 public:
  void SelectUpgrade();
  void BackClick();
  static void operations(OperationTable<UpgradeSample>& ops);
};

class InGameSample : public Component {
 public:
  static Ref<InGameSample> Instance;
  Ref<UiButton> LCBtn;  // locked for the page's first 3 s of game time
  Ref<UiButton> LFBtn;

  void Open();
  void Close();
  void EnableBtns();
  void ShowLevelComplete();
  void ShowLevelFail();
  void on_create() override;
  void on_start() override;
  void on_destroy() override;
  void fields(FieldVisitor& v) override;
  static void operations(OperationTable<InGameSample>& ops);
};

// The level's end pages, completed and failed alike: next goes back to the menu, retry plays again.
template <class Page, PageType kPage>
class LevelEndSamplePage : public HiddenSamplePage<Page, kPage> {
 public:
  void NextClick();
  void RetryClick();
  static void operations(OperationTable<Page>& ops);
};

class LevelCompletePageSample : public LevelEndSamplePage<LevelCompletePageSample, PageType::LC> {};
class LevelFailPageSample : public LevelEndSamplePage<LevelFailPageSample, PageType::LF> {};

}  // namespace rr
