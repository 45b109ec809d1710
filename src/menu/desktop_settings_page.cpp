/*
 * Turns button presses into settings, and settings back into button colours. Each setter edits the
 * shared DesktopSettings::current() and ends in changed(), which applies, saves and recolours; a
 * refused value never gets that far. At start the page applies and recolours without saving. A
 * button's meaning for the colouring is its place in its group, so the order of the scene's lists
 * has to match the indices worked out in show_choices().
 */
#include "menu/desktop_settings_page.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/present/render/presentation.h"
#include "progress/desktop_settings.h"

namespace rr {

namespace {

// In the order of renderScaleButtons, as an index here is also the button's index. The loop bound
// in show_choices() and the text of the warning in SetRenderScale() repeat these three values and
// must change with them.
constexpr int kRenderScales[] = {50, 75, 100};

// A null button is skipped but still takes up its index, so the ones after it keep their meaning.
void mark(const std::vector<Ref<UiButton>>& group, int chosen, const Color& chosen_color, const Color& other) {
  for (int i = 0; i < static_cast<int>(group.size()); ++i)
    if (UiButton* button = group[i].get()) button->color = i == chosen ? chosen_color : other;
}

}  // namespace

void DesktopSettingsPage::fields(FieldVisitor& v) {
  v("controlsButtons", controlsButtons);
  v("renderScaleButtons", renderScaleButtons);
  v("shadowsButtons", shadowsButtons);
  v("hudButtons", hudButtons);
  v("antiAliasingButtons", antiAliasingButtons);
  v("chosenColor", chosenColor);
  v("otherColor", otherColor);
}

void DesktopSettingsPage::operations(OperationTable<DesktopSettingsPage>& ops) {
  ops.add("SetControls", &DesktopSettingsPage::SetControls);
  ops.add("SetRenderScale", &DesktopSettingsPage::SetRenderScale);
  ops.add("SetShadows", &DesktopSettingsPage::SetShadows);
  ops.add("SetHud", &DesktopSettingsPage::SetHud);
  ops.add("SetAntiAliasing", &DesktopSettingsPage::SetAntiAliasing);
}

void DesktopSettingsPage::on_start() {
  apply_display_settings(engine());
  show_choices();
}

void apply_display_settings(Engine& e) {
  Presentation* present = Presentation::of(e);
  if (!present) return;
  const DesktopSettings& now = DesktopSettings::current();
  // Percent to factor: 75 becomes 0.75.
  present->set_render_scale(static_cast<float>(now.render_scale_percent) / 100.0f);
  present->set_shadows_enabled(now.shadows);
  present->set_anti_aliasing(now.anti_aliasing);
}

// The name is parsed before anything is written, so an unknown one throws with the settings
// untouched.
void DesktopSettingsPage::SetControls(const std::string& choice) {
  std::optional<ControlsChoice> parsed = parse_controls_name(choice);
  if (!parsed) throw SceneError("DesktopSettingsPage.SetControls: \"" + choice + "\" is not keyboard, gamepad or touch");
  DesktopSettings::current().controls = *parsed;
  changed();
}

void DesktopSettingsPage::SetRenderScale(int percent) {
  if (std::find(std::begin(kRenderScales), std::end(kRenderScales), percent) == std::end(kRenderScales)) {
    log::warning("DesktopSettingsPage.SetRenderScale: {} % is not offered (50, 75, 100); kept {} %", percent,
                 DesktopSettings::current().render_scale_percent);
    // Leaves before changed(): nothing is applied, saved or recoloured.
    return;
  }
  DesktopSettings::current().render_scale_percent = percent;
  changed();
}

void DesktopSettingsPage::SetShadows(bool on) {
  DesktopSettings::current().shadows = on;
  changed();
}

void DesktopSettingsPage::SetHud(bool on) {
  DesktopSettings::current().hud = on;
  changed();
}

void DesktopSettingsPage::SetAntiAliasing(bool on) {
  DesktopSettings::current().anti_aliasing = on;
  changed();
}

// Call it after editing DesktopSettings::current(), since applying and recolouring both read from
// there.
void DesktopSettingsPage::changed() {
  apply_display_settings(engine());
  save_current_desktop_settings();  // logs a failure; the choice holds for this run either way
  show_choices();
}

void DesktopSettingsPage::show_choices() {
  const DesktopSettings& now = DesktopSettings::current();
  // The enum's numeric value serves as the button index, so the order of ControlsChoice has to be
  // that of the buttons.
  mark(controlsButtons, static_cast<int>(now.controls), chosenColor, otherColor);
  // Index 2, the 100 % button, is marked when the current percentage matches none of the three.
  int scale = 2;
  for (int i = 0; i < 3; ++i)
    if (kRenderScales[i] == now.render_scale_percent) scale = i;
  mark(renderScaleButtons, scale, chosenColor, otherColor);
  // In the two-way groups entry 0 is the on button and entry 1 the off button.
  mark(shadowsButtons, now.shadows ? 0 : 1, chosenColor, otherColor);
  mark(hudButtons, now.hud ? 0 : 1, chosenColor, otherColor);
  mark(antiAliasingButtons, now.anti_aliasing ? 0 : 1, chosenColor, otherColor);
}

}  // namespace rr
