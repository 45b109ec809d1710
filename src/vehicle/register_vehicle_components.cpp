#include "vehicle/register_vehicle_components.h"

#include "extras/register_extras_components.h"
#include "platform/anim/animator.h"
#include "platform/core/component_type.h"
#include "platform/physics/physics_system.h"
#include "platform/present/audio/audio_system.h"
#include "platform/present/render/render_components.h"
#include "platform/present/ui/widgets.h"
#include "vehicle/bike_animation.h"
#include "vehicle/bike_camera.h"
#include "vehicle/bike_control.h"
#include "vehicle/bike_switch.h"
#include "vehicle/bus_card.h"
#include "vehicle/bus_sounds.h"
#include "vehicle/gizmo_object.h"
#include "vehicle/police_lights.h"
#include "vehicle/skidmarks.h"

namespace rr {

void register_vehicle_components() {
  register_physics_components();
  register_render_components();
  register_ui_components();
  register_audio_components();
  register_anim_components();
  register_extras_components();  // the scenery of the test drive (lighting presets, billboards)
  registry().add<BikeControl>("BikeControl");
  registry().add<WheelSkidmarks>("WheelSkidmarks", 5);  // after the vehicles switched them
  registry().add<Skidmarks>("Skidmarks");
  registry().add<BikeCamera>("BikeCamera", 10);  // follows the bus after its frame update
  registry().add<RearLookAt>("RearLookAt", 10);
  registry().add<PoliceLights>("PoliceLights");
  registry().add<BikeAnimation>("BikeAnimation", 5);  // reads this frame's controller state
  registry().add<BikeSwitch>("BikeSwitch");
  registry().add<GizmoObject>("GizmoObject");
  registry().add<BusSounds>("BusSounds", 5);  // reads this frame's controller state
  registry().add<BusCard>("BusCard");
}

}  // namespace rr
