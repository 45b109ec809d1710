/*
 * Fills the component registry with the menu scene's types, each under a string equal to its class
 * name, after the play components have been registered; two of them also pass a negative number,
 * the rest leave that argument out.
 */
#include "menu/register_menu_components.h"

#include "menu/desktop_settings_page.h"
#include "menu/garage_showroom.h"
#include "menu/menu_manager.h"
#include "menu/menu_pages.h"
#include "platform/core/component_type.h"
#include "play/register_play_components.h"

namespace rr {

void register_menu_components() {
  register_play_components();  // ObjectRotate turns the garage's turntable
  registry().add<GarageShowroom>("GarageShowroom", -20);
  registry().add<MenuManager>("MenuManager", -10);
  registry().add<settings>("settings");
  registry().add<ExitPageHandler>("ExitPageHandler");
  registry().add<AcceptPage>("AcceptPage");
  registry().add<LoadingAds>("LoadingAds");
  registry().add<FaceBookHandler>("FaceBookHandler");
  registry().add<DesktopSettingsPage>("DesktopSettingsPage");
}

}  // namespace rr
