#pragma once
// DesktopSettingsPage: the settings page's desktop extras. How the bus is driven (keyboard,
// gamepad, or the on-screen buttons, which run the bus in its touch mode), the render scale (50,
// 75 or 100 %), shadows, anti-aliasing and the HUD (readouts and mini-map). Each choice edits
// DesktopSettings::current(), saves the settings file at once and, for the display settings,
// applies them to the running presentation; the level reads controls and HUD at its start. None of
// this touches the preference store.
//
// The page's component sits on an object that is always active in the menu, so the saved display
// settings are applied at every menu start (and again at each change). Every choice has a button;
// the chosen one of each group is drawn in `chosenColor`, the others in `otherColor`.
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/present/ui/widgets.h"

namespace rr {

class Engine;

// Puts the current render scale, shadows and anti-aliasing into the running presentation (none headless: nothing).
void apply_display_settings(Engine& engine);

class DesktopSettingsPage : public Component {
 public:
  std::vector<Ref<UiButton>> controlsButtons;     // keyboard, gamepad, touch
  std::vector<Ref<UiButton>> renderScaleButtons;  // 50, 75, 100 %
  std::vector<Ref<UiButton>> shadowsButtons;      // on, off
  std::vector<Ref<UiButton>> hudButtons;          // on, off
  std::vector<Ref<UiButton>> antiAliasingButtons; // on, off
  Color chosenColor{0.18f, 0.70f, 0.35f, 1.0f};
  Color otherColor{0.25f, 0.29f, 0.36f, 1.0f};

  // "keyboard", "gamepad" or "touch".
  void SetControls(const std::string& choice);
  // 50, 75 or 100; other values are refused with a log line.
  void SetRenderScale(int percent);
  void SetShadows(bool on);
  void SetHud(bool on);
  void SetAntiAliasing(bool on);

  void on_start() override;
  void fields(FieldVisitor& v) override;
  static void operations(OperationTable<DesktopSettingsPage>& ops);

 private:
  void changed();
  void show_choices();
};

}  // namespace rr
