/*
 * Turns a table of car dimensions into inactive template objects and hands them to the traffic
 * spawners. When the component is created, each spawner with an empty car list makes it look up or
 * build one template per table entry. A build makes near and coarse body meshes, hangs them on
 * child parts, adds wheels, hull and driver, and ends with the set-up step, which finds the wheels
 * by name and so needs them in place first. Materials and meshes live in the engine's asset
 * registry under fixed names, so repeated builds share them.
 */
#include "traffic/car_models.h"

#include <memory>

#include "platform/core/engine.h"
#include "platform/physics/physics_components.h"
#include "platform/present/render/render_assets.h"
#include "platform/present/render/render_components.h"
#include "traffic/car_lamps.h"
#include "traffic/car_setup.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_system.h"

namespace rr {
namespace {

// The set-up step mounts each wheel collider at the wheel model's position, so the model is placed
// this much above its radius. The value is half the 0.05 m suspension travel set in car_setup.cpp.
constexpr float kRestDrop = 0.025f;  // m: the wheel centre hangs this far below its mount at rest

// The first description registered under a name wins: a later call with the same name gets the
// existing material and its own description is ignored.
std::shared_ptr<MaterialAsset> material(Engine& engine, const std::string& name, const nlohmann::json& description) {
  if (auto existing = engine.assets().find_as<MaterialAsset>(name)) return existing;
  auto asset = make_material_asset(name, description);
  engine.assets().add(asset);
  return asset;
}

// The model's mesh of one material, registered under "<model>/<part>" so every copy shares it,
// with its plain stand-in for when it is small on screen.
std::shared_ptr<MeshAsset> mesh(Engine& engine, const std::string& name, render::MeshData data, render::MeshData coarse) {
  // On a hit the data passed in is dropped, so a blueprint with changed sizes but an already
  // registered name would still show the old mesh.
  if (auto existing = engine.assets().find_as<MeshAsset>(name)) return existing;
  auto asset = std::make_shared<MeshAsset>();
  asset->name = name;
  asset->data = std::move(data);
  asset->coarse = std::move(coarse);
  engine.assets().add(asset);
  return asset;
}

// Hangs one drawable child on the parent at a position in the parent's frame. The renderer is
// returned so the caller can still set its tint or shadow casting.
MeshRenderer& add_part(Engine& engine, SceneObject& parent, const std::string& name, const Vec3& position,
                       const std::shared_ptr<MeshAsset>& shape, const std::shared_ptr<MaterialAsset>& look) {
  SceneObject& part = engine.create_object(name, &parent);
  part.transform().set_local_position(position);
  MeshRenderer& renderer = part.add_component<MeshRenderer>();
  renderer.mesh = AssetRef<MeshAsset>(shape);
  renderer.material = AssetRef<MaterialAsset>(look);
  return renderer;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so references into it
// stay valid. Its order is also the order in which the models reach a spawner.
const std::vector<TrafficCarBlueprint>& traffic_car_blueprints() {
  // clang-format off
  static const std::vector<TrafficCarBlueprint> blueprints = {
      {.name = "TrafficSedan", .body_size = {1.8f, 0.75f, 4.3f}, .cabin_size = {1.6f, 0.6f, 2.2f},
       .cabin_offset_z = -0.2f, .wheel_radius = 0.34f, .wheel_width = 0.24f, .track = 1.55f,
       .front_axle_z = 1.35f, .rear_axle_z = -1.3f, .second_rear_axle_z = 0.0f, .mass = 4000.0f,
       .body = CarBody::saloon,
       .paints = {{0.75f, 0.12f, 0.10f, 1}, {0.16f, 0.2f, 0.3f, 1}, {0.7f, 0.72f, 0.74f, 1}, {0.12f, 0.36f, 0.22f, 1}},
       .springs = 30000.0f, .dampers = 3000.0f, .carPower = 120.0f, .brakePower = 7.0f, .limitSpeed = 26.0f},
      {.name = "TrafficVan", .body_size = {2.0f, 1.0f, 5.0f}, .cabin_size = {1.9f, 1.0f, 3.6f},
       .cabin_offset_z = -0.5f, .wheel_radius = 0.38f, .wheel_width = 0.26f, .track = 1.7f,
       .front_axle_z = 1.6f, .rear_axle_z = -1.6f, .second_rear_axle_z = 0.0f, .mass = 4500.0f,
       .body = CarBody::van, .paints = {{0.88f, 0.88f, 0.85f, 1}, {0.2f, 0.34f, 0.62f, 1}, {0.55f, 0.58f, 0.6f, 1}},
       .springs = 40000.0f, .dampers = 4000.0f, .carPower = 150.0f, .brakePower = 8.0f, .limitSpeed = 24.0f},
      {.name = "TrafficTruck", .body_size = {2.4f, 1.1f, 8.4f}, .cabin_size = {2.3f, 1.9f, 6.0f},
       .cabin_offset_z = -1.1f, .wheel_radius = 0.48f, .wheel_width = 0.32f, .track = 1.9f,
       .front_axle_z = 3.1f, .rear_axle_z = -1.7f, .second_rear_axle_z = -3.0f, .mass = 8000.0f,
       .body = CarBody::box_truck, .paints = {{0.15f, 0.35f, 0.7f, 1}, {0.72f, 0.16f, 0.12f, 1}},
       .springs = 60000.0f, .dampers = 6000.0f, .carPower = 200.0f, .brakePower = 10.0f, .limitSpeed = 22.0f},
      {.name = "TrafficHatchback", .body_size = {1.72f, 0.72f, 3.9f}, .cabin_size = {1.55f, 0.64f, 2.0f},
       .cabin_offset_z = -0.3f, .wheel_radius = 0.32f, .wheel_width = 0.22f, .track = 1.5f,
       .front_axle_z = 1.25f, .rear_axle_z = -1.2f, .second_rear_axle_z = 0.0f, .mass = 4000.0f,
       .body = CarBody::hatchback,
       .paints = {{0.2f, 0.45f, 0.75f, 1}, {0.95f, 0.6f, 0.12f, 1}, {0.9f, 0.9f, 0.88f, 1}, {0.45f, 0.1f, 0.35f, 1}},
       .springs = 28000.0f, .dampers = 2800.0f, .carPower = 110.0f, .brakePower = 7.0f, .limitSpeed = 26.0f},
      {.name = "TrafficTaxi", .body_size = {1.8f, 0.75f, 4.3f}, .cabin_size = {1.6f, 0.6f, 2.2f},
       .cabin_offset_z = -0.2f, .wheel_radius = 0.34f, .wheel_width = 0.24f, .track = 1.55f,
       .front_axle_z = 1.35f, .rear_axle_z = -1.3f, .second_rear_axle_z = 0.0f, .mass = 4000.0f,
       .body = CarBody::taxi, .paints = {{0.98f, 0.78f, 0.1f, 1}},
       .springs = 30000.0f, .dampers = 3000.0f, .carPower = 120.0f, .brakePower = 7.0f, .limitSpeed = 26.0f},
      {.name = "TrafficPickup", .body_size = {1.95f, 0.95f, 5.2f}, .cabin_size = {1.85f, 0.8f, 2.0f},
       .cabin_offset_z = 0.4f, .wheel_radius = 0.38f, .wheel_width = 0.27f, .track = 1.65f,
       .front_axle_z = 1.55f, .rear_axle_z = -1.75f, .second_rear_axle_z = 0.0f, .mass = 4800.0f,
       .body = CarBody::pickup, .paints = {{0.45f, 0.08f, 0.08f, 1}, {0.12f, 0.14f, 0.15f, 1}, {0.3f, 0.42f, 0.28f, 1}},
       .springs = 40000.0f, .dampers = 4000.0f, .carPower = 150.0f, .brakePower = 8.0f, .limitSpeed = 25.0f},
  };
  // clang-format on
  return blueprints;
}

// Makes a new template on each call, without looking for one of the same name;
// BuildTrafficCarModels does that check.
SceneObject& BuildTrafficCarModel(Engine& engine, const TrafficCarBlueprint& blueprint) {
  SceneObject& car = engine.create_object(blueprint.name);
  engine.set_model(car);  // a template from the start: nothing joins the physics world or runs

  CarBodyMeshes look = build_car_body(blueprint), far = build_car_body(blueprint, true);
  const std::string& model = blueprint.name;
  // These names carry no model prefix, so all models share the same six materials. What differs
  // between cars, such as the paint colour, is set as a tint on the renderer.
  const auto paint = material(engine, "TrafficPaint", {{"color", {0.95, 0.95, 0.95, 1}}});
  const auto trim = material(engine, "TrafficTrim", {{"color", {1, 1, 1, 1}}, {"vertexColor", true}});
  const auto glass = material(engine, "TrafficGlass", {{"color", {0.12, 0.16, 0.22, 1}}});
  const auto lamps = material(engine, "TrafficLamps", {{"color", {1, 1, 1, 1}}, {"vertexColor", true}, {"unlit", true}});
  const auto tail = material(engine, "TrafficTailLamps", {{"color", {1.0, 0.1, 0.06, 1}}, {"unlit", true}});
  const auto tyre = material(engine, "TrafficWheel", {{"color", {1, 1, 1, 1}}, {"vertexColor", true}});

  MeshRenderer& painted = add_part(engine, car, "Paint", {}, mesh(engine, model + "/Paint", std::move(look.paint), std::move(far.paint)), paint);
  // Without paints the renderer keeps its default tint and gets no CarPaint; the check also keeps
  // front() from being called on an empty list.
  if (!blueprint.paints.empty()) {
    painted.tint = blueprint.paints.front();
    painted.object().add_component<CarPaint>().paints = blueprint.paints;
  }
  // Only the body and its glass cast shadows: the small parts' shadows are not worth a second draw.
  add_part(engine, car, "Trim", {}, mesh(engine, model + "/Trim", std::move(look.trim), std::move(far.trim)), trim).castShadows =
      false;
  add_part(engine, car, "Glass", {}, mesh(engine, model + "/Glass", std::move(look.glass), std::move(far.glass)), glass);
  add_part(engine, car, "Lamps", {}, mesh(engine, model + "/Lamps", std::move(look.lamps), std::move(far.lamps)), lamps)
      .castShadows = false;
  // This renderer is kept by reference because the driver component is given its address further
  // down.
  MeshRenderer& tail_lamps =
      add_part(engine, car, "TailLamps", {}, mesh(engine, model + "/TailLamps", std::move(look.tail_lamps), std::move(far.tail_lamps)), tail);
  tail_lamps.tint = TrafficCar::kTailLampsOff;
  tail_lamps.castShadows = false;

  // One mesh serves all the wheels of the model, so the pixel limit below applies to each of them.
  const auto wheel = mesh(engine, model + "/Wheel", std::move(look.wheel), std::move(far.wheel));
  // Below 6 pixels (about 100 m at 720 lines) a wheel is a speck under its car's body, which
  // hides most of it, while its triangles still cost the rasteriser blocks of pixels.
  wheel->hidden_below_pixels = 6.0f;
  // For the saloon this is 0.34 + 0.025 = 0.365 m. With the wheel hanging 0.025 m below its mount,
  // its centre is at 0.34 m and the tyre just touches the origin's height.
  const float wheel_y = blueprint.wheel_radius + kRestDrop;
  const float half_track = blueprint.track * 0.5f;
  // The names must match those the set-up step searches for: it throws if one of the four main
  // wheels is missing. The second rear pair is looked up among the car's direct children only, so
  // the wheels hang straight on the car.
  auto add_wheel = [&](const char* name, float x, float z) {
    add_part(engine, car, name, {x, wheel_y, z}, wheel, tyre).castShadows = false;
  };
  add_wheel("FR", half_track, blueprint.front_axle_z);
  add_wheel("FL", -half_track, blueprint.front_axle_z);
  add_wheel("BR", half_track, blueprint.rear_axle_z);
  add_wheel("BL", -half_track, blueprint.rear_axle_z);
  // Zero marks a car with four wheels, so a second rear axle cannot sit exactly at the origin. In
  // the built-in table only the truck has one, at -3.0.
  if (blueprint.second_rear_axle_z != 0.0f) {
    add_wheel("BR2", half_track, blueprint.second_rear_axle_z);
    add_wheel("BL2", -half_track, blueprint.second_rear_axle_z);
  }

  // The hull: the lower body and the cabin's height over the whole length. It ends 0.15 m or more
  // before "RayC" (0.6 m past the front axle) so the probe starts outside the car.
  RigidBody& body = car.add_component<RigidBody>();
  // The set-up step raises a mass below 4000 kg to that value.
  body.mass = blueprint.mass;
  BoxCollider& hull = car.add_component<BoxCollider>();
  const float hull_height = blueprint.body_size.y + blueprint.cabin_size.y;
  constexpr float kFrontOverhang = 0.45f;
  hull.size = {blueprint.body_size.x, hull_height, blueprint.body_size.z};
  // The centre is counted back from the front face. For the saloon the face is at 1.35 + 0.45 =
  // 1.8 m and the centre at 1.8 - 2.15 = -0.35 m, so the box ends 0.15 m behind the probe at 1.95
  // m.
  hull.center = {0.0f, car_body_bottom(blueprint) + hull_height * 0.5f,
                 blueprint.front_axle_z + kFrontOverhang - blueprint.body_size.z * 0.5f};

  // The settings have to be filled in before Configure, which copies springs and dampers into the
  // wheel colliders. The steering limit is not set here because Configure works it out from the
  // wheelbase.
  TrafficCar& driver = car.add_component<TrafficCar>();
  driver.carSetting.springs = blueprint.springs;
  driver.carSetting.dampers = blueprint.dampers;
  driver.carSetting.carPower = blueprint.carPower;
  driver.carSetting.brakePower = blueprint.brakePower;
  driver.carSetting.limitSpeed = blueprint.limitSpeed;
  driver.tailLamps = &tail_lamps;
  driver.lamps = &AddTrafficCarLamps(engine, car, blueprint);
  // Last, since it reads the wheel parts, the rigid body and the settings made above.
  Configure(driver);
  return car;
}

// Returns one model per blueprint, in table order, building only those not found.
std::vector<SceneObject*> BuildTrafficCarModels(Engine& engine) {
  std::vector<SceneObject*> models;
  for (const TrafficCarBlueprint& blueprint : traffic_car_blueprints()) {
    SceneObject* existing = nullptr;
    // Only roots flagged as models count, so an ordinary object that happens to share the name is
    // not taken for the template. If several match, the last one wins.
    for (SceneObject* root : engine.roots())
      if (root->is_model() && root->name == blueprint.name) existing = root;
    models.push_back(existing ? existing : &BuildTrafficCarModel(engine, blueprint));
  }
  return models;
}

// Serves the spawners that exist at this moment; one added later gets nothing from here. Spawners
// that already list cars keep their own choice.
void TrafficCarModels::on_create() {
  std::vector<SceneObject*> models;
  for (TrafficSystem* spawner : engine().find_objects_of_type<TrafficSystem>()) {
    if (!spawner->IaCars.empty()) continue;
    // Built at the first spawner that needs them and reused for the rest, so a scene whose
    // spawners all have cars builds no models.
    if (models.empty()) models = BuildTrafficCarModels(engine());
    for (SceneObject* model : models) spawner->IaCars.push_back(model->ref());
  }
}

}  // namespace rr
