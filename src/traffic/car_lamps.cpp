/*
 * Fits a traffic car with two headlights and two tail glows as child objects and registers them
 * with a VehicleLamps component added to the car. Positions are worked out in car space from the
 * blueprint's front axle, body size and underside. The lights and road pools start disabled, and
 * the component receives the intensities for head, tail and brake light.
 */
#include "traffic/car_lamps.h"

#include <string>

#include "extras/vehicle_lamps.h"
#include "platform/core/engine.h"
#include "platform/present/render/render_assets.h"
#include "platform/present/render/render_components.h"
#include "traffic/car_bodies.h"
#include "traffic/car_models.h"

namespace rr {

namespace {
// Repeats the value in car_bodies.cpp; if the two differ, the lamps no longer sit at the drawn
// nose and tail.
constexpr float kFrontOverhang = 0.45f;  // m past the front axle, as the hull has it
constexpr float kPoolLength = 14.0f;     // m of road the stand-in pool covers ahead of a lamp

Light& add_light(Engine& engine, SceneObject& car, const std::string& name, const Vec3& at) {
  SceneObject& holder = engine.create_object(name, &car);
  holder.transform().set_local_position(at);
  Light& light = holder.add_component<Light>();
  light.intensity = 0.0f;
  light.set_enabled(false);  // the lamps light it after dark
  return light;
}
}  // namespace

VehicleLamps& AddTrafficCarLamps(Engine& engine, SceneObject& car, const TrafficCarBlueprint& blueprint) {
  // A front axle at 1.3 and a body 4.2 long put the nose at 1.75 and the tail at -2.45.
  const float front = blueprint.front_axle_z + kFrontOverhang;
  const float rear = front - blueprint.body_size.z;
  const float half = blueprint.body_size.x * 0.5f;
  const float lamp_y = car_body_bottom(blueprint) + blueprint.body_size.y * 0.55f;
  auto pool_mesh = engine.assets().find_as<MeshAsset>("Quad");
  auto pool_look = engine.assets().find_as<MaterialAsset>("HeadlightPool");
  VehicleLamps& lamps = car.add_component<VehicleLamps>();
  for (const float side : {-1.0f, 1.0f}) {
    const std::string lr = side < 0.0f ? "Left" : "Right";
    MeshRenderer* pool = nullptr;
    if (pool_mesh && pool_look) {
      SceneObject& holder = engine.create_object("HeadlightPool" + lr, &car);
      // The centre lies half a pool length past a 0.2 m gap, so 7.2 m ahead of the nose; the 0.04
      // m height keeps the pool from coinciding with the road surface and flickering.
      holder.transform().set_local_position({side * (half - 0.3f), 0.04f, front + 0.2f + kPoolLength * 0.5f});
      holder.transform().set_local_scale({2.8f, 1.0f, kPoolLength});
      pool = &holder.add_component<MeshRenderer>();
      pool->mesh = AssetRef<MeshAsset>(pool_mesh);
      pool->material = AssetRef<MaterialAsset>(pool_look);
      pool->castShadows = false;
      pool->set_enabled(false);
    }
    Light& head = add_light(engine, car, "Headlight" + lr, {side * (half - 0.3f), lamp_y, front + 0.05f});
    head.transform().set_local_euler_angles({4.0f, side * 3.0f, 0.0f});  // a little down and out
    head.type = LightType::spot;
    head.color = {1.0f, 0.93f, 0.8f, 1.0f};
    head.range = 28.0f;
    head.spotAngle = 26.0f;
    head.spotInner = 12.0f;
    head.wrap = 0.6f;
    head.haloSize = 0.18f;
    head.standIn = pool;
    lamps.headlights.emplace_back(head);

    // Set 0.06 m behind the tail, so the glow sits outside the body.
    Light& tail = add_light(engine, car, "TailGlow" + lr, {side * (half - 0.15f), lamp_y, rear - 0.06f});
    tail.color = {1.0f, 0.1f, 0.05f, 1.0f};
    tail.range = 0.0f;  // a glow at the lamp, lighting nothing
    tail.haloSize = 0.16f;
    lamps.tailLamps.emplace_back(tail);
  }
  lamps.headlightIntensity = 2.5f;
  lamps.tailIntensity = 1.0f;
  lamps.brakeIntensity = 4.0f;
  return lamps;
}

}  // namespace rr
