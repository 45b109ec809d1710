#include "traffic/car_models.h"

#include <memory>

#include "platform/core/engine.h"
#include "platform/physics/physics_components.h"
#include "platform/present/render/render_assets.h"
#include "platform/present/render/render_components.h"
#include "traffic/car_setup.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_system.h"

namespace rr {
namespace {

constexpr const char* kWheelMeshName = "TrafficWheel";
constexpr float kRestDrop = 0.025f;  // m: the wheel centre hangs this far below its mount at rest

// A unit-diameter cylinder turned to roll about x: round in its y-z plane, 1 m wide.
std::shared_ptr<MeshAsset> wheel_mesh(Engine& engine) {
  if (auto existing = engine.assets().find_as<MeshAsset>(kWheelMeshName)) return existing;
  auto asset = std::make_shared<MeshAsset>();
  asset->name = kWheelMeshName;
  asset->data = render::make_cylinder(0.5f, 1.0f, 12);
  // Below 6 pixels (about 100 m at 720 lines) a wheel is a speck under its car's body, which
  // hides most of it, while its 48 triangles still cost the rasteriser blocks of pixels.
  asset->hidden_below_pixels = 6.0f;
  for (glm::vec3& p : asset->data.positions) p = {-p.y, p.x, p.z};
  for (glm::vec3& n : asset->data.normals) n = {-n.y, n.x, n.z};
  engine.assets().add(asset);
  return asset;
}

std::shared_ptr<MaterialAsset> material(Engine& engine, const std::string& name, const Color& color) {
  if (auto existing = engine.assets().find_as<MaterialAsset>(name)) return existing;
  auto asset = make_material_asset(name, {{"color", {color.r, color.g, color.b, color.a}}});
  engine.assets().add(asset);
  return asset;
}

std::shared_ptr<MeshAsset> cube(Engine& engine) {
  if (auto existing = engine.assets().find_as<MeshAsset>("Cube")) return existing;
  auto asset = make_mesh_asset("Cube", {{"shape", "box"}});
  engine.assets().add(asset);
  return asset;
}

void add_box(Engine& engine, GameObject& parent, const char* name, const Vec3& centre, const Vec3& size,
             const std::shared_ptr<MaterialAsset>& paint) {
  GameObject& box = engine.create_object(name, &parent);
  box.transform().set_local_position(centre);
  box.transform().set_local_scale(size);
  MeshRenderer& renderer = box.add_component<MeshRenderer>();
  renderer.mesh = AssetRef<MeshAsset>(cube(engine));
  renderer.material = AssetRef<MaterialAsset>(paint);
}

void add_wheel(Engine& engine, GameObject& car, const char* name, const Vec3& centre, const TrafficCarBlueprint& blueprint,
               const std::shared_ptr<MaterialAsset>& rubber) {
  GameObject& wheel = engine.create_object(name, &car);
  wheel.transform().set_local_position(centre);
  wheel.transform().set_local_scale({blueprint.wheel_width, 2.0f * blueprint.wheel_radius, 2.0f * blueprint.wheel_radius});
  MeshRenderer& renderer = wheel.add_component<MeshRenderer>();
  renderer.mesh = AssetRef<MeshAsset>(wheel_mesh(engine));
  renderer.material = AssetRef<MaterialAsset>(rubber);
}

}  // namespace

const std::vector<TrafficCarBlueprint>& traffic_car_model_specs() {
  // clang-format off
  static const std::vector<TrafficCarBlueprint> blueprints = {
      {.name = "TrafficSedan", .body_size = {1.8f, 0.75f, 4.3f}, .cabin_size = {1.6f, 0.6f, 2.2f},
       .cabin_offset_z = -0.2f, .wheel_radius = 0.34f, .wheel_width = 0.24f, .track = 1.55f,
       .front_axle_z = 1.35f, .rear_axle_z = -1.3f, .second_rear_axle_z = 0.0f, .mass = 4000.0f,
       .color = {0.75f, 0.12f, 0.10f, 1}, .springs = 30000.0f, .dampers = 3000.0f, .carPower = 120.0f,
       .brakePower = 7.0f, .limitSpeed = 26.0f},
      {.name = "TrafficVan", .body_size = {2.0f, 1.0f, 5.0f}, .cabin_size = {1.9f, 1.0f, 3.6f},
       .cabin_offset_z = -0.5f, .wheel_radius = 0.38f, .wheel_width = 0.26f, .track = 1.7f,
       .front_axle_z = 1.6f, .rear_axle_z = -1.6f, .second_rear_axle_z = 0.0f, .mass = 4500.0f,
       .color = {0.85f, 0.85f, 0.82f, 1}, .springs = 40000.0f, .dampers = 4000.0f, .carPower = 150.0f,
       .brakePower = 8.0f, .limitSpeed = 24.0f},
      {.name = "TrafficTruck", .body_size = {2.4f, 1.1f, 8.4f}, .cabin_size = {2.3f, 1.9f, 6.0f},
       .cabin_offset_z = -1.1f, .wheel_radius = 0.48f, .wheel_width = 0.32f, .track = 1.9f,
       .front_axle_z = 3.1f, .rear_axle_z = -1.7f, .second_rear_axle_z = -3.0f, .mass = 8000.0f,
       .color = {0.15f, 0.35f, 0.7f, 1}, .springs = 60000.0f, .dampers = 6000.0f, .carPower = 200.0f,
       .brakePower = 10.0f, .limitSpeed = 22.0f},
  };
  // clang-format on
  return blueprints;
}

GameObject& BuildTrafficCarModel(Engine& engine, const TrafficCarBlueprint& blueprint) {
  GameObject& car = engine.create_object(blueprint.name);
  engine.set_model(car);  // a template from the start: nothing joins the physics world or runs

  const auto paint = material(engine, blueprint.name + "Paint", blueprint.color);
  const auto glass = material(engine, "TrafficGlass", {0.12f, 0.16f, 0.22f, 1});
  const auto rubber = material(engine, "TrafficTyre", {0.06f, 0.06f, 0.06f, 1});

  // The body sits above the wheel centres' lower half; it ends 0.15 m or more before "RayC" so the
  // probe starts outside the car.
  const float body_bottom = blueprint.wheel_radius * 0.7f;
  constexpr float kFrontOverhang = 0.45f;  // m past the front axle; "RayC" is 0.6 m past it
  const Vec3 body_centre{0.0f, body_bottom + blueprint.body_size.y * 0.5f,
                         blueprint.front_axle_z + kFrontOverhang - blueprint.body_size.z * 0.5f};
  add_box(engine, car, "Body", body_centre, blueprint.body_size, paint);
  add_box(engine, car, "Cabin",
          {0.0f, body_bottom + blueprint.body_size.y + blueprint.cabin_size.y * 0.5f, body_centre.z + blueprint.cabin_offset_z},
          blueprint.cabin_size, glass);

  const float wheel_y = blueprint.wheel_radius + kRestDrop;
  const float half_track = blueprint.track * 0.5f;
  add_wheel(engine, car, "FR", {half_track, wheel_y, blueprint.front_axle_z}, blueprint, rubber);
  add_wheel(engine, car, "FL", {-half_track, wheel_y, blueprint.front_axle_z}, blueprint, rubber);
  add_wheel(engine, car, "BR", {half_track, wheel_y, blueprint.rear_axle_z}, blueprint, rubber);
  add_wheel(engine, car, "BL", {-half_track, wheel_y, blueprint.rear_axle_z}, blueprint, rubber);
  if (blueprint.second_rear_axle_z != 0.0f) {
    add_wheel(engine, car, "BR2", {half_track, wheel_y, blueprint.second_rear_axle_z}, blueprint, rubber);
    add_wheel(engine, car, "BL2", {-half_track, wheel_y, blueprint.second_rear_axle_z}, blueprint, rubber);
  }

  RigidBody& body = car.add_component<RigidBody>();
  body.mass = blueprint.mass;
  BoxCollider& hull = car.add_component<BoxCollider>();
  const float hull_height = blueprint.body_size.y + blueprint.cabin_size.y;
  hull.size = {blueprint.body_size.x, hull_height, blueprint.body_size.z};
  hull.center = {0.0f, body_bottom + hull_height * 0.5f, body_centre.z};

  TrafficCar& driver = car.add_component<TrafficCar>();
  driver.carSetting.springs = blueprint.springs;
  driver.carSetting.dampers = blueprint.dampers;
  driver.carSetting.carPower = blueprint.carPower;
  driver.carSetting.brakePower = blueprint.brakePower;
  driver.carSetting.limitSpeed = blueprint.limitSpeed;
  Configure(driver);
  return car;
}

std::vector<GameObject*> BuildTrafficCarModels(Engine& engine) {
  std::vector<GameObject*> models;
  for (const TrafficCarBlueprint& blueprint : traffic_car_model_specs()) {
    GameObject* existing = nullptr;
    for (GameObject* root : engine.roots())
      if (root->is_model() && root->name == blueprint.name) existing = root;
    models.push_back(existing ? existing : &BuildTrafficCarModel(engine, blueprint));
  }
  return models;
}

void TrafficCarModels::on_create() {
  std::vector<GameObject*> models;
  for (TrafficSystem* spawner : engine().find_objects_of_type<TrafficSystem>()) {
    if (!spawner->IaCars.empty()) continue;
    if (models.empty()) models = BuildTrafficCarModels(engine());
    for (GameObject* model : models) spawner->IaCars.push_back(model->ref());
  }
}

}  // namespace rr
