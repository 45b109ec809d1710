#pragma once
// Registers the ad components with the scene loader: AdController, AdManager, AdOverlay and the
// six sample pages. The controller runs before the scheduler in every hook (its creation must
// set its Instance first).
namespace rr {
void register_ads_components();
}
