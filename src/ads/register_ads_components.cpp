/*
 * Enters each ad component type in the registry under the name that scene files use for it.
 */
#include "ads/register_ads_components.h"

#include "ads/ad_controller.h"
#include "ads/ad_manager.h"
#include "ads/ad_overlay.h"
#include "ads/sample_pages.h"
#include "platform/core/component_type.h"

namespace rr {

void register_ads_components() {
  // The lower number goes first: -200 puts the controller ahead of the scheduler's -190, while the
  // others take the default order.
  registry().add<AdController>("AdController", -200);
  registry().add<AdManager>("AdManager", -190);
  registry().add<AdOverlay>("AdOverlay");
  registry().add<MenuSample>("MenuSample");
  registry().add<LevelSelectionSample>("LevelSelectionSample");
  registry().add<UpgradeSample>("UpgradeSample");
  registry().add<InGameSample>("InGameSample");
  registry().add<LevelCompletePageSample>("LevelCompletePageSample");
  registry().add<LevelFailPageSample>("LevelFailPageSample");
}

}  // namespace rr
