#include "app/registration.h"

#include "ads/register_ads_components.h"
#include "app/demo_components.h"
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
  register_ads_components();
}

}  // namespace rr
