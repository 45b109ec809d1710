#include "menu/menu_manager.h"

#include <algorithm>
#include <cstdint>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/device/phone_services.h"
#include "play/play_helpers.h"
#include "progress/progress_keys.h"

namespace rr {

// Filled in on_start, not on_create, so it is still empty while the scene's components are being
// created.
Ref<MenuManager> MenuManager::Instance;

namespace {

constexpr int kLevelScene = 2;

// For objects the menu cannot do without: an unset one throws and names the field, while optional
// texts and overlays are simply skipped where they are used.
void set_shown(const ObjectRef& object, bool shown, const char* field) {
  if (!object) throw SceneError(std::string("MenuManager: `") + field + "` is not set in the scene");
  object->set_active(shown);
}

// Hides the first `count` overlays (never more than the array holds).
void hide_first(const std::vector<ObjectRef>& overlays, std::int64_t count) {
  const auto hidden = static_cast<int>(std::clamp<std::int64_t>(count, 0, static_cast<std::int64_t>(overlays.size())));
  for (int k = 0; k < hidden; ++k)
    if (overlays[k]) overlays[k]->set_active(false);
}

}  // namespace

void MenuManager::fields(FieldVisitor& v) {
  v("Allbus", Allbus);
  v("carsPrice", carsPrice);
  v("priceText", priceText);
  v("SelBtn", SelBtn);
  v("CostBtn", CostBtn);
  v("BikeSelTotalScoretxt", BikeSelTotalScoretxt);
  v("lockImages", lockImages);
  v("lockImages1", lockImages1);
  v("MenuCam", MenuCam);
  v("BikeCam", BikeCam);
  v("StartPanel", StartPanel);
  v("modeselection", modeselection);
  v("ls1", ls1);
  v("ls2", ls2);
  v("acceptpage", acceptpage);
  v("VideoNot", VideoNot);
  v("loadingPanel", loadingPanel);
  v("busNameText", busNameText);
  v("busIndexText", busIndexText);
  v("busFigureBars", busFigureBars);
  v("startCoinsText", startCoinsText);
}

void MenuManager::operations(OperationTable<MenuManager>& ops) {
  ops.add("PrevClick", &MenuManager::PrevClick);
  ops.add("NextClick", &MenuManager::NextClick);
  ops.add("BuyBtnFun", &MenuManager::BuyBtnFun);
  ops.add("Play", &MenuManager::Play);
  ops.add("SelectLevels", &MenuManager::SelectLevels);
  ops.add("SelectRingLevels", &MenuManager::SelectRingLevels);
  ops.add("levelselectionBack", &MenuManager::levelselectionBack);
  ops.add("BackBtnAds", &MenuManager::BackBtnAds);
  ops.add("OpenURLs", &MenuManager::OpenURLs);
  ops.add("OpenStagePage", &MenuManager::OpenStagePage);
}

// A bus needs both a model and a price to count, so an index below this is valid in both arrays.
int MenuManager::bus_count() const { return static_cast<int>(std::min(Allbus.size(), carsPrice.size())); }

void MenuManager::on_create() {
  set_shown(MenuCam, true, "MenuCam");
  set_shown(BikeCam, false, "BikeCam");
  engine().store().set_int(keys::bus_status(0), keys::kBusOwned);
}

void MenuManager::on_destroy() {
  // Clears the reference only if it still points here, so a newer menu that has already taken over
  // keeps its own.
  if (Instance.get() == this) Instance = nullptr;
}

void MenuManager::on_start() {
  Engine& e = engine();
  PreferenceStore& store = e.store();
  e.clock().resume();
  if (store.get_int(keys::kSound, keys::kSoundAbsent) == 1) e.clock().master_volume = 0;  // muted from the first frame
  Instance = this;

  // First start. "FirstRun" is written by the consent page when the player closes it, not here:
  // a player who leaves the app on the consent page is asked again at the next start. The
  // first-start interstitial waits for the page's Accept: ad networks work from the player's data.
  if (store.get_int(keys::kFirstRun, keys::kFirstRunAbsent) != keys::kFirstRunDone) {
    set_shown(acceptpage, true, "acceptpage");
  }
  set_shown(VideoNot, false, "VideoNot");

  create_missing_progress_keys(store);
  hide_first(lockImages, saturating_add(store.get_int(keys::kUnlockedLevels, keys::kUnlockedLevelsAbsent), -1));
  hide_first(lockImages1, saturating_add(store.get_int(keys::kUnlockedRingLevels, keys::kUnlockedRingLevelsAbsent), -1));

  // A stored bus outside the garage (an old or edited save) would index past Allbus: clamped.
  const std::int64_t stored = store.get_int(keys::kSelectBus, keys::kSelectBusAbsent);
  busSelector = keys::garage_bus(stored, bus_count());
  if (busSelector != stored) log::warning("MenuManager: stored SelectBus {} is not a garage bus; showing bus {}", stored, busSelector);
  refresh_garage();

  if (store.get_int(keys::kLastLevelContinued, keys::kLastLevelContinuedAbsent) == 1) {
    OpenStagePage();
    store.set_int(keys::kLastLevelContinued, 0);
  }
}

void MenuManager::OpenStagePage() {
  const int stage = SelectionState::StageSelection;
  // Everything up to 19 counts as a transport stage, including 0 and negative values.
  if (stage <= 19) {
    set_shown(ls1, true, "ls1");
  } else if (stage == kStageRingMode) {
    set_shown(ls2, true, "ls2");
  } else if (stage == kStageIslandMode) {
    set_shown(modeselection, true, "modeselection");
  } else {
    return;  // not a stage of this game: the start page stays
  }
  set_shown(StartPanel, false, "StartPanel");
}

void MenuManager::on_frame() {
  const std::int64_t balance = engine().store().get_int(keys::kTotalScores, keys::kTotalScoresAbsent);
  if (balance == shown_balance_ || !BikeSelTotalScoretxt) return;
  BikeSelTotalScoretxt->text = std::to_string(balance);
  if (startCoinsText) startCoinsText->text = std::to_string(balance);
  shown_balance_ = balance;
}

void MenuManager::refresh_garage() {
  for (int i = 0; i < static_cast<int>(Allbus.size()); ++i)
    if (Allbus[i]) Allbus[i]->set_active(i == busSelector);
  log::info("CUrrentBus{}", busSelector);
  if (busSelector < 0 || busSelector >= bus_count())
    throw SceneError("MenuManager: the garage has no bus " + std::to_string(busSelector) + " (Allbus and carsPrice)");
  if (priceText) priceText->text = std::to_string(carsPrice[busSelector]);
  if (busIndexText) busIndexText->text = "BUS " + std::to_string(busSelector + 1) + " / " + std::to_string(bus_count());
  const bool has_figures = busSelector < static_cast<int>(busFigures.size());
  if (busNameText) busNameText->text = has_figures ? busFigures[busSelector].name : "BUS " + std::to_string(busSelector + 1);
  if (has_figures) {
    const auto shares = bar_shares(busFigures[busSelector], busFigures);
    for (size_t k = 0; k < busFigureBars.size() && k < shares.size(); ++k)
      if (UiBar* bar = busFigureBars[k].get()) {
        bar->maximum = 1.0f;
        bar->value = shares[k];
      }
  }
  const bool owned = engine().store().get_int(keys::bus_status(busSelector), keys::kBusStatusAbsent) == keys::kBusOwned;
  if (!owned) log::info("lock");
  set_shown(SelBtn, owned, "SelBtn");
  set_shown(CostBtn, !owned, "CostBtn");
}

void MenuManager::step_carousel(int step) {
  // The carousel stops at its ends instead of wrapping: with ten buses, Next on index 9 stays on
  // 9.
  busSelector = std::clamp(busSelector + step, 0, std::max(bus_count() - 1, 0));
  refresh_garage();
}

void MenuManager::PrevClick() { step_carousel(-1); }
void MenuManager::NextClick() { step_carousel(+1); }

void MenuManager::BuyBtnFun() {
  if (busSelector < 0 || busSelector >= bus_count()) throw SceneError("MenuManager.BuyBtnFun: no bus on show");
  PreferenceStore& store = engine().store();
  const int price = carsPrice[busSelector];
  const std::int64_t balance = store.get_int(keys::kTotalScores, keys::kTotalScoresAbsent);
  if (price > balance) {
    log::info("BUS IS LOCKED");
    return;
  }
  // The price taken and the bus owned, in one transaction: a kill in between loses neither.
  remainingCost = balance - price;
  store.set_ints({{keys::kTotalScores, remainingCost}, {keys::bus_status(busSelector), keys::kBusOwned}});
  refresh_garage();
}

void MenuManager::Play() {
  engine().store().set_int(keys::kSelectBus, busSelector);
  // The level is built at the end of this frame and prepares its programs on its first: the
  // loading page stays on screen over that work instead of a garage that stops moving.
  set_shown(loadingPanel, true, "loadingPanel");
  engine().scenes().load(kLevelScene);
  start_routine(unless_loaded());
}

Routine MenuManager::unless_loaded() {
  // A load that works takes the menu, and this routine with it, away at the end of the frame;
  // one that fails leaves the garage, which must not stay behind the loading page.
  co_await next_frame();
  set_shown(loadingPanel, false, "loadingPanel");
}

void MenuManager::SelectLevels(int index) {
  // The same number later picks the page in OpenStagePage.
  SelectionState::StageSelection = index;
  SelectionState::instPanel = true;
  set_shown(MenuCam, false, "MenuCam");
  set_shown(BikeCam, true, "BikeCam");
}

void MenuManager::SelectRingLevels(int index) {
  // Leaves StageSelection and both cameras as they are, unlike SelectLevels.
  SelectionState::RingSelection = index;
  SelectionState::instPanel = true;
}

// Undoes only the camera switch of SelectLevels; the selected stage stays.
void MenuManager::levelselectionBack() {
  set_shown(MenuCam, true, "MenuCam");
  set_shown(BikeCam, false, "BikeCam");
}

void MenuManager::BackBtnAds() { start_routine(back_button_routine()); }

// Hides the loading panel two seconds after the press. The wait is spread over frames, so the menu
// keeps running meanwhile.
Routine MenuManager::back_button_routine() {
  co_await wait_seconds(1.0f);
  co_await wait_seconds(1.0f);
  set_shown(loadingPanel, false, "loadingPanel");
}

void MenuManager::OpenURLs(const std::string& URL) {
  // Null when the run has no phone services; the press then only leaves a log line.
  auto* phone = engine().system<PhoneServices>();
  if (!phone) {
    log::warning("MenuManager.OpenURLs: no phone services in this run; {} not opened", URL);
    return;
  }
  phone->open_address(URL);
}

}  // namespace rr
