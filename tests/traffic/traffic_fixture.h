#pragma once
// Small traffic scenes built in code: lanes from point lists, a ground box, walls, barriers, a
// crossing's seven objects and cars copied from the built-in models.

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/physics_system.h"
#include "traffic/car_models.h"
#include "traffic/lane_grid.h"
#include "traffic/register_traffic_components.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_lights.h"
#include "traffic/traffic_system.h"
#include "traffic/waypoints.h"

namespace rr::traffic_testing {

constexpr float kFrame = 0.02f;  // one physics step and one driving tick per frame

struct Scene {
  Engine engine;
  Scene() {
    register_traffic_components();
    PhysicsSystem::of(engine);
    engine.random().seed(1234);
  }
  void frames(int count) {
    for (int i = 0; i < count; ++i) engine.run_frame(kFrame);
  }
  void seconds(float s) { frames(int(s / kFrame + 0.5f)); }
};

// Everything built inside one Staged block is created as one batch, as a loaded scene is: every
// on_create in priority order, then the starts.
struct Staged {
  Engine& engine;
  explicit Staged(Engine& e) : engine(e) { engine.begin_staging(); }
  ~Staged() { engine.end_staging(true); }
};

// A lane whose nodes are at `points`; node 0 is "TF-01".
inline SceneObject& make_lane(Engine& engine, const std::string& name, std::initializer_list<Vec3> points,
                             SceneObject* parent = nullptr) {
  SceneObject& lane = engine.create_object(name, parent);
  int i = 0;
  for (const Vec3& p : points) {
    SceneObject& node = engine.create_object(i == 0 ? "TF-01" : "node-" + std::to_string(i), &lane);
    node.transform().set_position(p);
    ++i;
  }
  lane.add_component<KivoWaypointsContainer>();
  return lane;
}

inline KivoWaypointsContainer& lane_of(SceneObject& lane) { return *lane.get_component<KivoWaypointsContainer>(); }

// Flat ground tagged "street" with its top at y = 0 (one box: see MakeFlatGround).
inline SceneObject& make_ground(Engine& engine, float size = 400.0f) {
  return MakeFlatGround(engine, nullptr, "Ground", {0, 0, 0}, size, "street");
}

// A static box; `near_face_z` is its face toward -z.
inline SceneObject& make_wall(Engine& engine, float x, float near_face_z, int layer = 0, float width = 6.0f) {
  SceneObject& wall = engine.create_object("Wall");
  wall.layer = layer;
  wall.transform().set_position({x, 1.0f, near_face_z + 0.5f});
  wall.add_component<BoxCollider>().size = {width, 2, 1};
  return wall;
}

inline const TrafficCarBlueprint& blueprint_named(const std::string& name) {
  for (const auto& blueprint : traffic_car_blueprints())
    if (blueprint.name == name) return blueprint;
  return traffic_car_blueprints().front();
}

// A copy of a built-in model at `position` facing `heading_degrees`, handed `lane` if given.
inline TrafficCar& make_car(Engine& engine, const Vec3& position, float heading_degrees = 0.0f,
                            SceneObject* lane = nullptr, const std::string& model = "TrafficSedan") {
  SceneObject* source = nullptr;
  for (SceneObject* m : BuildTrafficCarModels(engine))
    if (m->name == model) source = m;
  SceneObject& car = engine.copy_from_model(*source, position, math::euler(0, heading_degrees, 0));
  TrafficCar& driver = *car.get_component<TrafficCar>();
  if (lane) driver.path = lane->ref();
  return driver;
}

// The seven objects of a crossing under one controller.
struct Crossing {
  TrafficLights* lights = nullptr;
  SceneObject *t31, *t21, *t13, *t12, *t11, *stop13, *stop31;
};

inline Crossing make_crossing(Engine& engine, const std::string& name = "Crossing") {
  Crossing c;
  SceneObject& root = engine.create_object(name);
  auto child = [&](const char* n) { return &engine.create_object(n, &root); };
  c.t31 = child("t31");
  c.t21 = child("t21");
  c.t13 = child("t13");
  c.t12 = child("t12");
  c.t11 = child("t11");
  c.stop13 = child("stop13");
  c.stop31 = child("stop31");
  c.lights = &root.add_component<TrafficLights>();
  TrafficLightState& s = c.lights->tState;
  s.t31 = c.t31;
  s.t21 = c.t21;
  s.t13 = c.t13;
  s.t12 = c.t12;
  s.t11 = c.t11;
  s.stop13 = c.stop13;
  s.stop31 = c.stop31;
  return c;
}

// The car's speed: its body's on wheels; a far car has no body in the physics world, only its own.
inline float speed_kmh(const TrafficCar& car) {
  return car.farDriving() ? car.speed : glm::length(car.myRigidbody->velocity()) * 3.6f;
}

}  // namespace rr::traffic_testing
