#include "play/register_play_components.h"

#include "platform/core/component_type.h"
#include "platform/physics/physics_system.h"
#include "platform/present/audio/audio_system.h"
#include "platform/present/render/render_assets.h"
#include "platform/present/render/render_components.h"
#include "platform/present/ui/widgets.h"
#include "platform/scene/scene_file.h"
#include "play/autopilot.h"
#include "play/bus_fleet.h"
#include "play/car_collision.h"
#include "play/game_manager.h"
#include "play/level_data.h"
#include "play/level_scripts.h"
#include "play/level_timer.h"
#include "play/mini_map.h"
#include "play/result_page.h"
#include "play/star_row.h"
#include "play/stop_passengers.h"
#include "play/street_map.h"
#include "traffic/register_traffic_components.h"
#include "vehicle/register_vehicle_components.h"

namespace rr {

void register_play_components() {
  ComponentRegistry& types = registry();
  // The level controller starts first (it activates the bus and the level roots); the rule book
  // banks the time-up score in its frame step before the timer handles the flag in its own.
  // The fleet copies the bus models in before the controller picks one of them.
  types.add<BusFleet>("BusFleet", -20);
  types.add<GameManager>("GameManager", -10);
  types.add<CarCollision>("CarCollision", 0);
  types.add<LevelData>("LevelData", 0);
  types.add<LevelInfo>("LevelInfo", 0);
  types.add<CheckPointAnimate>("CheckPointAnimate", 0);
  types.add<RingSwitchOff>("RingSwitchOff", 0);
  types.add<Timer>("Timer", 10);
  types.add<miniCameraScript>("miniCameraScript", 0);
  types.add<FollowCharacter>("FollowCharacter", 0);
  types.add<GUIManager1>("GUIManager1", 0);
  types.add<StreetMap>("StreetMap", 0);
  types.add<StopPassengers>("StopPassengers", 0);
  types.add<Instruction>("Instruction", 0);
  types.add<Player>("Player", 0);
  types.add<GUIManager>("GUIManager", 0);
  types.add<ObjectRotate>("ObjectRotate", 0);
  types.add<DontDestroyOnLoad>("DontDestroyOnLoad", 0);
  types.add<Autopilot>("Autopilot", 20);
  types.add<StarRow>("StarRow", 0);
  types.add<ResultPage>("ResultPage", 0);
}

void register_level_scene_components() {
  register_scene_settings();
  register_play_components();
  register_physics_components();
  register_render_components();
  register_render_asset_kinds();
  register_audio_components();
  register_ui_components();
  register_vehicle_components();
  register_traffic_components();
}

}  // namespace rr
