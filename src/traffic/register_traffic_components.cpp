/*
 * Makes the traffic component types known to the registry, each under a name and an execution
 * priority, after the physics and render registrations have run.
 */
#include "traffic/register_traffic_components.h"

#include "platform/core/component_type.h"
#include "platform/physics/physics_system.h"
#include "platform/present/render/render_assets.h"
#include "platform/present/render/render_components.h"
#include "traffic/car_models.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_lights.h"
#include "traffic/traffic_system.h"
#include "traffic/waypoints.h"

namespace rr {

void register_traffic_components() {
  register_physics_components();
  register_render_asset_kinds();
  register_render_components();
  // The lower number goes first: the spawner at -30 makes its marking-set choice before the lanes
  // at -20 initialise, so a changed priority must keep that order.
  registry().add<TrafficSystem>("TrafficSystem", -30);
  registry().add<TrafficCarModels>("TrafficCarModels", -25);
  registry().add<Tf01>("Tf01", -21);
  registry().add<KivoWaypointsContainer>("KivoWaypointsContainer", -20);
  registry().add<TrafficLights>("TrafficLights", 0);
  registry().add<TrafficCar>("TrafficCar", 0);
  registry().add<CarPaint>("CarPaint", 0);
}

}  // namespace rr
