#include "ads/register_ads_components.h"

#include "ads/ad_controller.h"
#include "ads/ad_manager.h"
#if RINGROAD_ADS_WITH_PAGES
#include "ads/ad_overlay.h"
#include "ads/sample_pages.h"
#endif
#include "platform/core/component_type.h"

namespace rr {

void register_ads_components() {
  registry().add<AdController>("AdController", -200);
  registry().add<AdManager>("AdManager", -190);
#if RINGROAD_ADS_WITH_PAGES
  registry().add<AdOverlay>("AdOverlay");
  registry().add<MenuSample>("MenuSample");
  registry().add<LevelSelectionSample>("LevelSelectionSample");
  registry().add<UpgradeSample>("UpgradeSample");
  registry().add<InGameSample>("InGameSample");
  registry().add<LevelCompletePageSample>("LevelCompletePageSample");
  registry().add<LevelFailPageSample>("LevelFailPageSample");
#endif
}

}  // namespace rr
