// ./bench physics: the cost of a four-wheel car on our wheel model against the same car on Bullet's
// own raycast vehicle, on the same ground plane with the same 0.02 s step, for growing numbers of
// cars. Both worlds step the chassis bodies too, so the figures are whole-world cost per car. Each
// measurement is the best of several runs after a settling phase; the last line is the ratio at
// 1000 cars (ours over theirs).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics_system.h"
#include "platform/physics/physics_world.h"

namespace {

using namespace rr::physics;

constexpr float kStep = 0.02f;
constexpr float kSpacing = 8.0f;  // m between cars on the grid
constexpr float kMass = 1500.0f;
constexpr float kRadius = 0.35f;
constexpr float kTravel = 0.2f;
const glm::vec3 kChassisHalf{0.9f, 0.5f, 2.2f};
const glm::vec3 kChassisCenter{0.0f, 0.3f, 0.0f};  // the wheel mounts sit inside the body, as in a real car
const glm::vec3 kMounts[4] = {{0.8f, 0, 1.4f}, {-0.8f, 0, 1.4f}, {0.8f, 0, -1.4f}, {-0.8f, 0, -1.4f}};

glm::vec3 grid_position(int i, int n) {
  int side = int(std::ceil(std::sqrt(double(n))));
  return {float(i % side) * kSpacing, 0.46f, float(i / side) * kSpacing};
}

template <typename F>
double best_seconds(int repeats, F&& f) {
  double best = 1e30;
  for (int r = 0; r < repeats; ++r) {
    auto start = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// ---- Ours --------------------------------------------------------------------------------------

struct OurScene {
  PhysicsWorld world;
  std::vector<WheelId> wheels;

  explicit OurScene(int n) {
    ColliderDesc ground;
    ground.shape = ShapeDesc::plane();
    world.create_collider(ground);
    WheelSettings s;
    s.radius = kRadius;
    s.suspensionDistance = kTravel;
    for (int i = 0; i < n; ++i) {
      BodyDesc body;
      body.pose.position = grid_position(i, n);
      body.mass = kMass;
      BodyId id = world.create_body(body);
      ColliderDesc box;
      box.shape = ShapeDesc::box(kChassisHalf);
      box.body = id;
      box.pose.position = kChassisCenter;
      world.create_collider(box);
      for (int w = 0; w < 4; ++w) {
        WheelId wheel = world.create_wheel(id, Pose{kMounts[w], glm::quat(1, 0, 0, 0)}, s);
        world.input(wheel).motorTorque = w >= 2 ? 150.0f : 0.0f;
        world.input(wheel).steerAngle = w < 2 ? 3.0f : 0.0f;
        wheels.push_back(wheel);
      }
    }
  }
  void step() { world.step(kStep); }
};

// ---- Bullet's raycast vehicle ------------------------------------------------------------------

struct BulletScene {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
  btStaticPlaneShape ground_shape{btVector3(0, 1, 0), 0};
  btCollisionObject ground;
  btBoxShape box{btVector3(kChassisHalf.x, kChassisHalf.y, kChassisHalf.z)};
  btCompoundShape chassis_shape;
  btDefaultVehicleRaycaster raycaster{&world};
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;

  explicit BulletScene(int n) {
    world.setGravity(btVector3(0, -9.81f, 0));
    ground.setCollisionShape(&ground_shape);
    world.addCollisionObject(&ground);
    chassis_shape.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(kChassisCenter.x, kChassisCenter.y, kChassisCenter.z)), &box);
    btVector3 inertia;
    chassis_shape.calculateLocalInertia(kMass, inertia);
    btRaycastVehicle::btVehicleTuning tuning;
    tuning.m_suspensionStiffness = 23.0f;  // per unit of chassis mass: 35 kN/m on a quarter of 1500 kg
    tuning.m_suspensionDamping = 2.3f;
    tuning.m_suspensionCompression = 4.4f;
    tuning.m_frictionSlip = 1.2f;
    tuning.m_maxSuspensionTravelCm = kTravel * 100.0f;
    tuning.m_maxSuspensionForce = 20000.0f;
    for (int i = 0; i < n; ++i) {
      glm::vec3 p = grid_position(i, n);
      btRigidBody::btRigidBodyConstructionInfo info(kMass, nullptr, &chassis_shape, inertia);
      info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
      auto body = std::make_unique<btRigidBody>(info);
      body->setActivationState(DISABLE_DEACTIVATION);
      world.addRigidBody(body.get());
      auto vehicle = std::make_unique<btRaycastVehicle>(tuning, body.get(), &raycaster);
      vehicle->setCoordinateSystem(0, 1, 2);
      for (int w = 0; w < 4; ++w) {
        btVector3 mount(kMounts[w].x, kMounts[w].y, kMounts[w].z);
        vehicle->addWheel(mount, btVector3(0, -1, 0), btVector3(-1, 0, 0), kTravel, kRadius, tuning, w < 2);
      }
      for (int w = 0; w < 4; ++w) {
        btWheelInfo& wheel = vehicle->getWheelInfo(w);
        wheel.m_rollInfluence = 0.1f;
      }
      vehicle->applyEngineForce(150.0f / kRadius, 2);
      vehicle->applyEngineForce(150.0f / kRadius, 3);
      vehicle->setSteeringValue(0.05f, 0);
      vehicle->setSteeringValue(0.05f, 1);
      world.addVehicle(vehicle.get());
      bodies.push_back(std::move(body));
      vehicles.push_back(std::move(vehicle));
    }
  }
  ~BulletScene() {
    for (auto& v : vehicles) world.removeVehicle(v.get());
    for (auto& b : bodies) world.removeRigidBody(b.get());
    world.removeCollisionObject(&ground);
  }
  void step() { world.stepSimulation(kStep, 0, kStep); }
};

// ---- The same cars as scene objects ---------------------------------------------------------------

// What the game pays on top of the world: each step the physics system matches bodies, colliders
// and wheels to their components and writes the bodies back to their transforms.
struct ComponentScene {
  rr::Engine engine;

  explicit ComponentScene(int n) {
    rr::register_physics_components();
    // The same ground plane as the bare world, so only the component layer differs.
    ColliderDesc ground;
    ground.shape = ShapeDesc::plane();
    rr::PhysicsSystem::of(engine).world().create_collider(ground);
    for (int i = 0; i < n; ++i) {
      rr::SceneObject& car = engine.create_object("Car");
      car.transform().set_position(grid_position(i, n));
      car.add_component<rr::RigidBody>().mass = kMass;
      rr::SceneObject& shell = engine.create_object("Shell", &car);
      shell.transform().set_local_position(kChassisCenter);
      shell.add_component<rr::BoxCollider>().size = kChassisHalf * 2.0f;
      for (int w = 0; w < 4; ++w) {
        rr::SceneObject& wheel_object = engine.create_object("Wheel", &car);
        wheel_object.transform().set_local_position(kMounts[w]);
        auto& wheel = wheel_object.add_component<rr::WheelCollider>();
        wheel.change_settings().radius = kRadius;
        wheel.change_settings().suspensionDistance = kTravel;
        wheel.motorTorque = w >= 2 ? 150.0f : 0.0f;
        wheel.steerAngle = w < 2 ? 3.0f : 0.0f;
      }
    }
  }
  void step() { engine.run_frame(kStep); }
};

template <typename Scene>
double micros_per_car_step(int n, int steps) {
  Scene scene(n);
  for (int i = 0; i < 50; ++i) scene.step();  // settle on the springs first
  double seconds = best_seconds(3, [&] {
    for (int i = 0; i < steps; ++i) scene.step();
  });
  return seconds / steps / n * 1e6;
}

// Two scenes timed in turns, so a busy machine slows both alike; the best turn of each counts.
template <typename A, typename B>
std::pair<double, double> micros_per_car_step_in_turns(int n, int steps, int turns = 5) {
  A a(n);
  B b(n);
  for (int i = 0; i < 50; ++i) {
    a.step();
    b.step();
  }
  double best_a = 1e30, best_b = 1e30;
  for (int t = 0; t < turns; ++t) {
    best_a = std::min(best_a, best_seconds(1, [&] {
      for (int i = 0; i < steps; ++i) a.step();
    }));
    best_b = std::min(best_b, best_seconds(1, [&] {
      for (int i = 0; i < steps; ++i) b.step();
    }));
  }
  return {best_a / steps / n * 1e6, best_b / steps / n * 1e6};
}

}  // namespace

int main(int argc, char** argv) {
  // "bench_physics profile N": only our world with N cars, for a profiler.
  if (argc >= 3 && std::string(argv[1]) == "profile-components") {
    int n = std::max(1, std::atoi(argv[2]));
    rr::log::set_console_enabled(false);
    std::printf("components %d cars: %.2f us per car per step\n", n, micros_per_car_step<ComponentScene>(n, 300));
    return 0;
  }
  if (argc >= 3 && std::string(argv[1]) == "profile") {
    int n = std::max(1, std::atoi(argv[2]));
    std::printf("wheel-model %d cars: %.2f us per car per step\n", n, micros_per_car_step<OurScene>(n, 300));
    return 0;
  }
  std::printf("physics: four-wheel cars, one 0.02 s step, microseconds per car per step (best of 5 turns)\n");
  std::printf("%8s %14s %18s %8s\n", "cars", "wheel-model", "raycast-vehicle", "ratio");
  double ratio_1000 = 0.0;
  double ours_ms_1000 = 0.0, ours_ms_3000 = 0.0, theirs_ms_1000 = 0.0, theirs_ms_3000 = 0.0;
  for (int n : {10, 100, 1000, 3000}) {
    int steps = n <= 100 ? 300 : (n <= 1000 ? 100 : 40);
    auto [ours, theirs] = micros_per_car_step_in_turns<OurScene, BulletScene>(n, steps);
    std::printf("%8d %14.2f %18.2f %8.2f\n", n, ours, theirs, ours / theirs);
    if (n == 1000) {
      ratio_1000 = ours / theirs;
      ours_ms_1000 = ours * n / 1000.0;
      theirs_ms_1000 = theirs * n / 1000.0;
    }
    if (n == 3000) {
      ours_ms_3000 = ours * n / 1000.0;
      theirs_ms_3000 = theirs * n / 1000.0;
    }
  }
  std::printf("ms per step: wheel-model %.2f at 1000 cars, %.2f at 3000; raycast-vehicle %.2f at 1000, %.2f at 3000\n",
              ours_ms_1000, ours_ms_3000, theirs_ms_1000, theirs_ms_3000);
  {
    // The same 1000 cars as scene objects against the bare world: the cost of the component layer.
    rr::log::set_console_enabled(false);
    auto [components, world_only] = micros_per_car_step_in_turns<ComponentScene, OurScene>(1000, 100, 3);
    std::printf("components-vs-world at 1000 cars: %.2f (%.2f against %.2f us per car per step)\n",
                components / world_only, components, world_only);

    // A traffic car's probe ray through the game's query against the bare world's cast, in a scene
    // of 1000 cars: the query must not pay for the scene's size.
    ComponentScene scene(1000);
    scene.step();
    auto& world = rr::PhysicsSystem::of(scene.engine).world();
    int hits = 0;
    auto probe = [&](bool through_query) {
      for (int i = 0; i < 20000; ++i) {
        glm::vec3 origin = grid_position(i % 1000, 1000) + glm::vec3(0, 0.5f, 2.5f);
        hits += through_query ? rr::Physics::raycast(origin, {0, 0, 1}, 6.0f) : world.raycast(origin, {0, 0, 1}, 6.0f).has_value();
      }
    };
    double query = best_seconds(5, [&] { probe(true); });
    double bare = best_seconds(5, [&] { probe(false); });
    std::printf("query-vs-world raycast in a 1000-car scene: %.2f (%.3f against %.3f us per ray)\n", query / bare,
                query / 20000 * 1e6, bare / 20000 * 1e6);
    if (hits < 0) std::printf("%d\n", hits);
  }
  std::printf("wheel-vs-raycast-vehicle: %.2f\n", ratio_1000);
  return 0;
}
