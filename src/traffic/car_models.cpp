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

void add_wheel(Engine& engine, GameObject& car, const char* name, const Vec3& centre, const TrafficCarModelSpec& spec,
               const std::shared_ptr<MaterialAsset>& rubber) {
  GameObject& wheel = engine.create_object(name, &car);
  wheel.transform().set_local_position(centre);
  wheel.transform().set_local_scale({spec.wheel_width, 2.0f * spec.wheel_radius, 2.0f * spec.wheel_radius});
  MeshRenderer& renderer = wheel.add_component<MeshRenderer>();
  renderer.mesh = AssetRef<MeshAsset>(wheel_mesh(engine));
  renderer.material = AssetRef<MaterialAsset>(rubber);
}

}  // namespace

const std::vector<TrafficCarModelSpec>& traffic_car_model_specs() {
  // clang-format off
  static const std::vector<TrafficCarModelSpec> specs = {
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
  return specs;
}

GameObject& BuildTrafficCarModel(Engine& engine, const TrafficCarModelSpec& spec) {
  GameObject& car = engine.create_object(spec.name);
  engine.set_model(car);  // a template from the start: nothing joins the physics world or runs

  const auto paint = material(engine, spec.name + "Paint", spec.color);
  const auto glass = material(engine, "TrafficGlass", {0.12f, 0.16f, 0.22f, 1});
  const auto rubber = material(engine, "TrafficTyre", {0.06f, 0.06f, 0.06f, 1});

  // The body sits above the wheel centres' lower half; it ends 0.15 m or more before "RayC" so the
  // probe starts outside the car.
  const float body_bottom = spec.wheel_radius * 0.7f;
  constexpr float kFrontOverhang = 0.45f;  // m past the front axle; "RayC" is 0.6 m past it
  const Vec3 body_centre{0.0f, body_bottom + spec.body_size.y * 0.5f,
                         spec.front_axle_z + kFrontOverhang - spec.body_size.z * 0.5f};
  add_box(engine, car, "Body", body_centre, spec.body_size, paint);
  add_box(engine, car, "Cabin",
          {0.0f, body_bottom + spec.body_size.y + spec.cabin_size.y * 0.5f, body_centre.z + spec.cabin_offset_z},
          spec.cabin_size, glass);

  const float wheel_y = spec.wheel_radius + kRestDrop;
  const float half_track = spec.track * 0.5f;
  add_wheel(engine, car, "FR", {half_track, wheel_y, spec.front_axle_z}, spec, rubber);
  add_wheel(engine, car, "FL", {-half_track, wheel_y, spec.front_axle_z}, spec, rubber);
  add_wheel(engine, car, "BR", {half_track, wheel_y, spec.rear_axle_z}, spec, rubber);
  add_wheel(engine, car, "BL", {-half_track, wheel_y, spec.rear_axle_z}, spec, rubber);
  if (spec.second_rear_axle_z != 0.0f) {
    add_wheel(engine, car, "BR2", {half_track, wheel_y, spec.second_rear_axle_z}, spec, rubber);
    add_wheel(engine, car, "BL2", {-half_track, wheel_y, spec.second_rear_axle_z}, spec, rubber);
  }

  RigidBody& body = car.add_component<RigidBody>();
  body.mass = spec.mass;
  BoxCollider& hull = car.add_component<BoxCollider>();
  const float hull_height = spec.body_size.y + spec.cabin_size.y;
  hull.size = {spec.body_size.x, hull_height, spec.body_size.z};
  hull.center = {0.0f, body_bottom + hull_height * 0.5f, body_centre.z};

  TrafficCar& driver = car.add_component<TrafficCar>();
  driver.carSetting.springs = spec.springs;
  driver.carSetting.dampers = spec.dampers;
  driver.carSetting.carPower = spec.carPower;
  driver.carSetting.brakePower = spec.brakePower;
  driver.carSetting.limitSpeed = spec.limitSpeed;
  Configure(driver);
  return car;
}

std::vector<GameObject*> BuildTrafficCarModels(Engine& engine) {
  std::vector<GameObject*> models;
  for (const TrafficCarModelSpec& spec : traffic_car_model_specs()) {
    GameObject* existing = nullptr;
    for (GameObject* root : engine.roots())
      if (root->is_model() && root->name == spec.name) existing = root;
    models.push_back(existing ? existing : &BuildTrafficCarModel(engine, spec));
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
