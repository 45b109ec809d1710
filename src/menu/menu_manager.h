#pragma once
// MenuManager: the controller of the menu scene (build index 1).
//
// Every visit it prepares the saved progress (bus 0 always owned, missing keys created), runs the
// first-start steps (consent page, one interstitial), hides the lock overlays of unlocked levels,
// shows the last chosen bus and, after a level left through Next, opens that mode's level page
// instead of the start page. The garage is a carousel of ten buses over `Allbus`, each bought once
// for coins ("TotalScores") and then selectable; `Play` stores the bus and loads the level scene.
//
// Pages are scene objects switched by the buttons' bindings; this class only switches what its
// operations name. Refusals (not enough coins) are debug log lines, never shown to the player.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "menu/garage_figures.h"
#include "platform/present/ui/widgets.h"

namespace rr {

class MenuManager : public Component {
 public:
  static Ref<MenuManager> Instance;

  // Garage state (not scene settings).
  int busSelector = 0;    // garage index on show, 0 to 9
  std::int64_t remainingCost = 0;  // the balance right after the last purchase

  // Scene settings.
  std::vector<ObjectRef> Allbus;  // garage bus models by index; exactly the one on show is active
  std::vector<int> carsPrice;     // price in coins by garage index
  Ref<UiText> priceText;
  ObjectRef SelBtn;   // shown for an owned bus
  ObjectRef CostBtn;  // shown for a locked bus
  Ref<UiText> BikeSelTotalScoretxt;
  std::vector<ObjectRef> lockImages;   // entry k covers transport level k + 2
  std::vector<ObjectRef> lockImages1;  // entry k covers ring level k + 2
  ObjectRef MenuCam;
  ObjectRef BikeCam;
  ObjectRef StartPanel;
  ObjectRef modeselection;
  ObjectRef ls1;  // transport level page
  ObjectRef ls2;  // ring level page
  ObjectRef acceptpage;
  ObjectRef VideoNot;
  ObjectRef loadingPanel;
  Ref<UiText> busNameText;   // optional: the name of the bus on show
  Ref<UiText> busIndexText;  // optional: "BUS n / 10"
  std::vector<Ref<UiBar>> busFigureBars;  // optional: top speed, acceleration, braking, steering
  Ref<UiText> startCoinsText;             // optional: the coin balance on the start page

  // The driving figures of the garage's buses, by index (handed over by the showroom).
  std::vector<BusFigures> busFigures;

  // Buttons.
  void PrevClick();
  void NextClick();
  void BuyBtnFun();
  void Play();
  void SelectLevels(int index);
  void SelectRingLevels(int index);
  void levelselectionBack();
  void BackBtnAds();
  void OpenURLs(const std::string& URL);
  // Opens the page of the selected mode: the transport level page for stages up to 19, the ring
  // level page for 20, the mode selection for 30 (the garage's way back, and a return through Next).
  void OpenStagePage();

  // The garage's bus count: the shorter of Allbus and carsPrice (ten in the menu scene).
  int bus_count() const;

  void on_create() override;
  void on_start() override;
  void on_frame() override;
  void on_destroy() override;
  void fields(FieldVisitor& v) override;
  static void operations(OperationTable<MenuManager>& ops);

 private:
  void refresh_garage();
  void step_carousel(int step);
  Routine back_button_routine();
  Routine unless_loaded();
  std::int64_t shown_balance_ = -1;
};

}  // namespace rr
