#pragma once
// AdOverlay: what the player sees of a shown ad. While the sandbox has an ad on screen the
// overlay's full-screen panel is shown with the ad's title, a close button and, for a rewarded
// video, a countdown to the reward; closing before the countdown ends is an early close (no
// reward). Built from the UI widgets in the scene (start.json), so it lives on the persistent ad
// object. Headless runs have no one to press the button; their viewer is scripted by the sandbox
// settings instead, and the overlay only mirrors what happens.
#include "platform/core/component.h"
#include "platform/present/ui/widgets.h"

namespace rr {

class AdOverlay : public Component {
 public:
  ObjectRef Screen;      // the full-screen panel, shown while an ad is on screen
  Ref<UiText> Title;     // which network and kind of ad
  Ref<UiText> Countdown; // rewarded: seconds to the reward, then "Reward earned"
  Ref<UiText> CloseLabel;

  void CloseAd();  // bound to the close button

  void on_after_frame() override;
  void fields(FieldVisitor& v) override;
  static void operations(OperationTable<AdOverlay>& ops);
};

}  // namespace rr
