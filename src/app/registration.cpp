/*
 * Runs the registration functions of the scene settings, the platform layers and the game's own
 * modules, one after another in a fixed order. It keeps no state and returns nothing, so a caller
 * learns of no result here, and each call runs the whole list again. A further family of
 * components needs its own line in the list.
 */
#include "app/registration.h"

#include "ads/register_ads_components.h"
#include "app/demo_components.h"
#include "extras/register_extras_components.h"
#include "menu/register_menu_components.h"
#include "platform/anim/animator.h"
#include "play/register_play_components.h"
#include "traffic/register_traffic_components.h"
#include "vehicle/register_vehicle_components.h"
#include "platform/physics/physics_system.h"
#include "platform/present/audio/audio_system.h"
#include "platform/present/render/render_assets.h"
#include "platform/present/render/render_components.h"
#include "platform/present/ui/widgets.h"
#include "platform/scene/scene_file.h"

namespace rr {

void register_all_components() {
  register_scene_settings();
  register_demo_components();
  register_physics_components();
  register_render_asset_kinds();
  register_render_components();
  register_ui_components();
  register_audio_components();
  register_anim_components();
  register_ads_components();
  register_vehicle_components();
  register_traffic_components();
  register_play_components();
  register_menu_components();
  register_extras_components();
}

}  // namespace rr
