#pragma once
// Small scenes for the physics tests: a ground plane, a box car on two or four wheels.

#include <cmath>
#include <vector>

#include "platform/physics/physics_world.h"

namespace rr::physics::testing {

constexpr float kStep = 0.02f;

inline ColliderId add_ground(PhysicsWorld& world, float height = 0.0f) {
  ColliderDesc ground;
  ground.shape = ShapeDesc::plane();
  ground.pose.position = {0, height, 0};
  return world.create_collider(ground);
}

// A body carrying one box collider (half extents in m) on the body's layer.
inline BodyId add_box_body(PhysicsWorld& world, const BodyDesc& desc, glm::vec3 half_extents = glm::vec3(0.5f)) {
  BodyId body = world.create_body(desc);
  ColliderDesc box;
  box.shape = ShapeDesc::box(half_extents);
  box.body = body;
  box.layer = desc.layer;
  world.create_collider(box);
  return body;
}

// A falling 1 m crate of `mass` kg.
inline BodyId add_box_body(PhysicsWorld& world, glm::vec3 position, int layer = kDefaultLayer, float mass = 10.0f) {
  BodyDesc desc;
  desc.pose.position = position;
  desc.mass = mass;
  desc.layer = layer;
  return add_box_body(world, desc);
}

// A body moved only by the poses it is given.
inline BodyDesc kinematic_at(glm::vec3 position, bool use_gravity = true) {
  BodyDesc desc;
  desc.kinematic = true;
  desc.use_gravity = use_gravity;
  desc.pose.position = position;
  return desc;
}

inline glm::quat heading(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0)); }

struct Car {
  BodyId body;
  ColliderId chassis;
  std::vector<WheelId> wheels;  // four: front right, front left, back right, back left; two: front, back
};

inline WheelSettings car_wheel() {
  WheelSettings s;
  s.radius = 0.35f;
  s.mass = 20.0f;
  s.suspensionDistance = 0.2f;
  s.suspensionSpring = {35000.0f, 4500.0f, 0.5f};
  return s;
}

// A 1500 kg box car whose wheel mounts sit at its origin's height; it starts resting near its springs'
// rest point when placed at y = 0.46 over ground at 0. Two-wheeled cars have their roll frozen.
inline Car make_car(PhysicsWorld& world, glm::vec3 position, float heading_degrees = 0.0f, int wheel_count = 4,
                    float mass = 1500.0f) {
  Car car;
  BodyDesc body;
  body.pose = {position, heading(heading_degrees)};
  body.mass = mass;
  body.angular_drag = 0.05f;
  if (wheel_count == 2) body.constraint = RotationConstraint::FreezeRoll;
  car.body = world.create_body(body);
  ColliderDesc box;
  box.shape = ShapeDesc::box({0.9f, 0.4f, 2.2f});
  box.body = car.body;
  box.pose.position = {0, 0.65f, 0};
  car.chassis = world.create_collider(box);
  std::vector<glm::vec3> mounts;
  if (wheel_count == 2) {
    mounts = {{0, 0, 1.4f}, {0, 0, -1.4f}};
  } else {
    mounts = {{0.8f, 0, 1.4f}, {-0.8f, 0, 1.4f}, {0.8f, 0, -1.4f}, {-0.8f, 0, -1.4f}};
  }
  for (glm::vec3 m : mounts) car.wheels.push_back(world.create_wheel(car.body, Pose{m, glm::quat(1, 0, 0, 0)}, car_wheel()));
  return car;
}

inline void set_all(PhysicsWorld& world, const Car& car, float motor, float brake, float steer_front = 0.0f) {
  for (std::size_t i = 0; i < car.wheels.size(); ++i) {
    WheelInput& in = world.input(car.wheels[i]);
    in.motorTorque = motor;
    in.brakeTorque = brake;
    bool front = car.wheels.size() == 2 ? i == 0 : i < 2;
    in.steerAngle = front ? steer_front : 0.0f;
  }
}

inline void run(PhysicsWorld& world, float seconds) {
  int steps = int(std::lround(seconds / kStep));
  for (int i = 0; i < steps; ++i) world.step(kStep);
}

inline float forward_speed(PhysicsWorld& world, BodyId body) {
  return glm::dot(world.velocity(body), world.pose(body).rotation * glm::vec3(0, 0, 1));
}

}  // namespace rr::physics::testing
