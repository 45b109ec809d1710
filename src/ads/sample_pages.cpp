/*
 * Walks through two sample scenes, turning button presses into page switches, scene loads and ad
 * calls. Within a scene a page reaches the next one through its static Instance, which is set in
 * on_create, so a lookup works only once the target has been created; between scenes the pages ask
 * the engine to load by name. Page events and the menu's reward button go through AdManager, while
 * the test buttons call AdController. The reward handler pays into the engine's preference store,
 * so the coins outlive the page.
 */
#include "ads/sample_pages.h"

#include <string>

#include "ads/ad_controller.h"
#include "ads/ad_log.h"
#include "ads/ad_manager.h"
#include "platform/core/engine.h"

namespace rr {

Ref<MenuSample> MenuSample::Instance;
Ref<InGameSample> InGameSample::Instance;

namespace {

// Looks the manager up at each event instead of keeping it, so a page can start with or without
// one.
void page_event(PageType page) {
  if (AdManager* manager = AdManager::Instance.get()) manager->RunActions(page, 1, 0);
}

// The controller for a test button; a missing one is logged and the button does nothing.
AdController* test_controller(const char* button) {
  AdController* controller = AdController::Instance.get();
  if (!controller) {
    ad_log.write(LogLevel::error, std::string("------ MenuSample ") + button +
                                    ": no AdController in the scene; nothing done");
  }
  return controller;
}

// Clears the Instance only while it still points at this page. If a newer page of the same class
// has already registered itself, the old one's destruction must not wipe that entry.
template <class Page>
void clear_instance(Page* page) {
  if (Page::Instance.get() == page) Page::Instance = nullptr;
}

// For targets that have to be in the same scene. A missing page throws a SceneError naming the
// caller instead of returning null, so callers can chain Open() onto the result without a check.
template <class Page>
Page* instance_of(const char* caller) {
  Page* page = Page::Instance.get();
  if (!page) throw SceneError(std::string(caller) + ": the page it opens is not in the scene");
  return page;
}

}  // namespace

// ---- MenuSample ----

void MenuSample::on_create() { Instance = this; }
void MenuSample::on_destroy() { clear_instance(this); }

// Goes through Open, so loading the scene reports the Menu page event just as coming back from
// level selection does.
void MenuSample::on_start() {
  ad_log.write(LogLevel::error, "------ MenuSample Start");
  Open();
}

void MenuSample::Open() {
  ad_log.write(LogLevel::error, "------ MenuSample Open");
  page_event(PageType::Menu);
  object().set_active(true);
}

void MenuSample::Close() { object().set_active(false); }

void MenuSample::PlayClick() {
  Close();
  instance_of<LevelSelectionSample>("MenuSample.PlayClick")->Open();
}

void MenuSample::GetReward() {
  AdManager* manager = AdManager::Instance.get();
  if (!manager) {
    ad_log.write(LogLevel::error,
               "------ MenuSample GetReward: no AdManager (start the game from the start scene); "
               "no rewarded video");
    return;
  }
  // The callback captures a Ref and not `this`, because the answer may come after the page is
  // destroyed; OnRewardVideo checks the Ref before it touches the text.
  manager->ShowRewardVideoWithCallback(
      [page = Ref<MenuSample>(this)](bool rewarded) { OnRewardVideo(page, rewarded); });
}

void MenuSample::OnRewardVideo(Ref<MenuSample> page, bool rewarded) {
  if (!rewarded) return;
  // Taken from the current engine, not from the page, since the page may no longer exist here.
  auto& store = Engine::current()->store();
  // With nothing saved the balance counts as 100, so the first reward stores 1100 and the second
  // 2100. The saturating sum stops at the largest value instead of wrapping round.
  const PreferenceStore::Value coins = saturating_add(store.get_int("MyAdCoins", 100), 1000);
  store.set_int("MyAdCoins", coins);
  if (MenuSample* alive = page.get()) {
    if (UiText* text = alive->CoinsTxt.get()) text->text = "Coins:" + std::to_string(coins);
  }
  ad_log.write(LogLevel::info, "------ Menu Watched video successfully");
}

void MenuSample::RequestAdmobInterstitial() {
  // Logged before the controller lookup, so the press leaves a trace even when there is no
  // controller.
  ad_log.write(LogLevel::info, "RequestAdmobInterstitial");
  if (auto* c = test_controller("RequestAdmobInterstitial")) c->RequestAdmobInterstitial();
}
void MenuSample::ShowAdmobInterstitial() {
  ad_log.write(LogLevel::info, "ShowAdmobInterstitial");
  if (auto* c = test_controller("ShowAdmobInterstitial")) c->ShowAdmobInterstitial();
}
void MenuSample::RequestAdmobRewarded() {
  ad_log.write(LogLevel::info, "RequestAdmobRewarded");
  if (auto* c = test_controller("RequestAdmobRewarded")) c->RequestAdmobRewardedAd();
}
void MenuSample::ShowAdmobRewarded() {
  ad_log.write(LogLevel::info, "ShowAdmobRewarded");
  if (auto* c = test_controller("ShowAdmobRewarded")) c->ShowAdmobRewardedAd();
}
void MenuSample::ShowTavvyInterstitialAd() {
  if (auto* c = test_controller("ShowTavvyInterstitialAd")) c->ShowTavvyInterstitialAd();
}
void MenuSample::ShowTavvyRewardedAd() {
  if (auto* c = test_controller("ShowTavvyRewardedAd")) c->ShowTavvyRewardedVideo();
}
void MenuSample::ValidateIronsource() {
  if (auto* c = test_controller("ValidateIronsource")) c->ValidateIronSource();
}
void MenuSample::RequestIronsourceInterstitial() {
  if (auto* c = test_controller("RequestIronsourceInterstitial")) c->RequestIronSourceInterstitialAd();
}
void MenuSample::ShowIronsourceInterstitial() {
  if (auto* c = test_controller("ShowIronsourceInterstitial")) c->ShowIronSourceInterstitialAd();
}
void MenuSample::ShowIronsourceRewarded() {
  if (auto* c = test_controller("ShowIronsourceRewarded")) c->ShowIronSourceRewardedVideo();
}
void MenuSample::ThrowUncaughtException() { ad_log.write(LogLevel::info, "Causing a platform crash."); }
void MenuSample::LogCaughtException() {}

void MenuSample::fields(FieldVisitor& v) { v("CoinsTxt", CoinsTxt); }

// The methods become callable by these names, so renaming one here breaks whatever refers to it by
// the old string.
void MenuSample::operations(OperationTable<MenuSample>& ops) {
  ops.add("Open", &MenuSample::Open)
      .add("Close", &MenuSample::Close)
      .add("PlayClick", &MenuSample::PlayClick)
      .add("GetReward", &MenuSample::GetReward)
      .add("RequestAdmobInterstitial", &MenuSample::RequestAdmobInterstitial)
      .add("ShowAdmobInterstitial", &MenuSample::ShowAdmobInterstitial)
      .add("RequestAdmobRewarded", &MenuSample::RequestAdmobRewarded)
      .add("ShowAdmobRewarded", &MenuSample::ShowAdmobRewarded)
      .add("ShowTavvyInterstitialAd", &MenuSample::ShowTavvyInterstitialAd)
      .add("ShowTavvyRewardedAd", &MenuSample::ShowTavvyRewardedAd)
      .add("ValidateIronsource", &MenuSample::ValidateIronsource)
      .add("RequestIronsourceInterstitial", &MenuSample::RequestIronsourceInterstitial)
      .add("ShowIronsourceInterstitial", &MenuSample::ShowIronsourceInterstitial)
      .add("ShowIronsourceRewarded", &MenuSample::ShowIronsourceRewarded)
      .add("ThrowUncaughtException", &MenuSample::ThrowUncaughtException)
      .add("LogCaughtException", &MenuSample::LogCaughtException);
}

// ---- the pages that start hidden ----

template <class Page, PageType kPage>
void HiddenSamplePage<Page, kPage>::on_create() {
  // Registered before the object is hidden, so other pages can find this one while it is inactive.
  // The downcast is valid because each page passes its own class as `Page`.
  Instance = static_cast<Page*>(this);
  object().set_active(false);
}
template <class Page, PageType kPage>
void HiddenSamplePage<Page, kPage>::on_destroy() {
  clear_instance(static_cast<Page*>(this));
}

template <class Page, PageType kPage>
void HiddenSamplePage<Page, kPage>::Open() {
  // Shown first and reported second, the reverse of MenuSample::Open.
  object().set_active(true);
  page_event(kPage);
}
template <class Page, PageType kPage>
void HiddenSamplePage<Page, kPage>::Close() {
  object().set_active(false);
}

// The template's members are defined in this source file, so other files can link only against the
// pages listed here. A new hidden page needs its own line.
template class HiddenSamplePage<LevelSelectionSample, PageType::LvlSelection>;
template class HiddenSamplePage<UpgradeSample, PageType::Upgrade>;
template class HiddenSamplePage<LevelCompletePageSample, PageType::LC>;
template class HiddenSamplePage<LevelFailPageSample, PageType::LF>;

// ---- LevelSelectionSample ----

void LevelSelectionSample::SelectLevel() {
  // The next page is looked up and opened before this one closes, so if it is missing the
  // exception leaves this page on screen.
  instance_of<UpgradeSample>("LevelSelectionSample.SelectLevel")->Open();
  Close();
}

void LevelSelectionSample::BackClick() {
  Close();
  instance_of<MenuSample>("LevelSelectionSample.BackClick")->Open();
}

void LevelSelectionSample::operations(OperationTable<LevelSelectionSample>& ops) {
  ops.add("Open", &LevelSelectionSample::Open)
      .add("Close", &LevelSelectionSample::Close)
      .add("SelectLevel", &LevelSelectionSample::SelectLevel)
      .add("BackClick", &LevelSelectionSample::BackClick);
}

// ---- UpgradeSample ----

void UpgradeSample::SelectUpgrade() { engine().scenes().load("InGameSample"); }

void UpgradeSample::BackClick() {
  Close();
  instance_of<LevelSelectionSample>("UpgradeSample.BackClick")->Open();
}

void UpgradeSample::operations(OperationTable<UpgradeSample>& ops) {
  ops.add("Open", &UpgradeSample::Open)
      .add("Close", &UpgradeSample::Close)
      .add("SelectUpgrade", &UpgradeSample::SelectUpgrade)
      .add("BackClick", &UpgradeSample::BackClick);
}

// ---- InGameSample ----

void InGameSample::on_create() { Instance = this; }
void InGameSample::on_destroy() { clear_instance(this); }

// Both buttons are locked before the timer starts, and EnableBtns unlocks them 3 s later. The
// InGame event is sent here, so each load of the scene reports it, including a retry from an end
// page.
void InGameSample::on_start() {
  if (UiButton* button = LCBtn.get()) button->interactable = false;
  if (UiButton* button = LFBtn.get()) button->interactable = false;
  // Called by name: the string must match the entry added in operations().
  call_after("EnableBtns", 3.0f);
  page_event(PageType::InGame);
}

// Sends no page event, unlike Open on the other pages; on_start has already reported this one.
void InGameSample::Open() { object().set_active(true); }
void InGameSample::Close() { object().set_active(false); }

// Each reference is checked separately, so a scene with just one of the buttons still gets that
// one unlocked.
void InGameSample::EnableBtns() {
  if (UiButton* button = LCBtn.get()) button->interactable = true;
  if (UiButton* button = LFBtn.get()) button->interactable = true;
}

// The in-game page stays open beneath the end page, which is left by loading a scene.
void InGameSample::ShowLevelComplete() {
  instance_of<LevelCompletePageSample>("InGameSample.ShowLevelComplete")->Open();
}
void InGameSample::ShowLevelFail() {
  instance_of<LevelFailPageSample>("InGameSample.ShowLevelFail")->Open();
}

void InGameSample::fields(FieldVisitor& v) {
  v("LCBtn", LCBtn);
  v("LFBtn", LFBtn);
}

void InGameSample::operations(OperationTable<InGameSample>& ops) {
  ops.add("Open", &InGameSample::Open)
      .add("Close", &InGameSample::Close)
      .add("EnableBtns", &InGameSample::EnableBtns)
      .add("ShowLevelComplete", &InGameSample::ShowLevelComplete)
      .add("ShowLevelFail", &InGameSample::ShowLevelFail);
}

// ---- LevelCompletePageSample and LevelFailPageSample ----

template <class Page, PageType kPage>
void LevelEndSamplePage<Page, kPage>::NextClick() {
  // `this->` is required: engine() comes from a base that depends on the template parameters,
  // where an unqualified name is not looked up.
  this->engine().scenes().load("MenuSample");
}
template <class Page, PageType kPage>
void LevelEndSamplePage<Page, kPage>::RetryClick() {
  this->engine().scenes().load("InGameSample");
}

// Typed on the final page class, so both end pages share one table. Open and Close are added here
// because the hidden base has no operations() of its own.
template <class Page, PageType kPage>
void LevelEndSamplePage<Page, kPage>::operations(OperationTable<Page>& ops) {
  ops.add("Open", &Page::Open)
      .add("Close", &Page::Close)
      .add("NextClick", &Page::NextClick)
      .add("RetryClick", &Page::RetryClick);
}

// Instantiating a derived template does not instantiate its base's members, so an end page needs a
// line here as well as one in the list above.
template class LevelEndSamplePage<LevelCompletePageSample, PageType::LC>;
template class LevelEndSamplePage<LevelFailPageSample, PageType::LF>;

}  // namespace rr
