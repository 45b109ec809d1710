#pragma once
// The lamps of a traffic car model after dark: two headlights (spot lights along the road ahead,
// each with the shared pool of light on the road standing in for it where the renderer does not
// light with it), two tail lamp glows that brighten while the car brakes, and the VehicleLamps
// (extras/vehicle_lamps.h) that lights them with the street lamps. Built in code with the model.

namespace rr {

class Engine;
class SceneObject;
class VehicleLamps;
struct TrafficCarBlueprint;

VehicleLamps& AddTrafficCarLamps(Engine& engine, SceneObject& car, const TrafficCarBlueprint& blueprint);

}  // namespace rr
