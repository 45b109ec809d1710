/*
 * Mirrors the sandbox's ad screen into the scene's widgets. After each frame it reads which ad is
 * showing and rewrites the panel, title, countdown and button text from it, keeping no ad state of
 * its own. The close button works the other way: it tells the sandbox to close, and the panel is
 * hidden once a later pass finds no ad.
 */
#include "ads/ad_overlay.h"

#include <cmath>
#include <string>

#include "ads/ad_sandbox_system.h"
#include "platform/core/engine.h"

namespace rr {

void AdOverlay::CloseAd() { AdSandboxSystem::ensure(engine()).sandbox().screen().close_by_viewer(); }

void AdOverlay::on_after_frame() {
  const auto ad = AdSandboxSystem::ensure(engine()).sandbox().screen().showing();
  SceneObject* screen = Screen.get();
  if (!screen) return;
  if (screen->active_self() != ad.has_value()) screen->set_active(ad.has_value());
  if (!ad) return;
  if (UiText* title = Title.get()) title->text = ad->label;
  const bool rewarded = ad->format == ads_sandbox::AdFormat::rewarded;
  if (UiText* countdown = Countdown.get()) {
    if (!rewarded) {
      countdown->text = "Advertisement";
    } else if (ad->completed) {
      countdown->text = "Reward earned";
    } else {
      // Rounded up, so a 5 s video with 4.2 s played still reads 1 s, not 0.
      const int seconds_left =
          static_cast<int>(std::ceil(ad->duration_seconds - ad->elapsed_seconds));
      countdown->text = "Reward in " + std::to_string(seconds_left) + " s";
    }
  }
  if (UiText* label = CloseLabel.get()) {
    label->text = rewarded && !ad->completed ? "Close (no reward)" : "Close";
  }
}

void AdOverlay::fields(FieldVisitor& v) {
  v("Screen", Screen);
  v("Title", Title);
  v("Countdown", Countdown);
  v("CloseLabel", CloseLabel);
}

void AdOverlay::operations(OperationTable<AdOverlay>& ops) { ops.add("CloseAd", &AdOverlay::CloseAd); }

}  // namespace rr
