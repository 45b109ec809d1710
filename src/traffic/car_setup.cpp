/*
 * Prepares a car object for driving by filling the driver component's references and adding what
 * the car lacks. Configure resolves the wheel models first, then the rigid body and probe origin,
 * then the steering limit, and finally one wheel collider per main wheel, whose radii give the
 * mean contact point. The order matters, as each collider is made from the driver's wheel list and
 * its spring settings. It can be run again on the same car: assigned references are kept and wheel
 * colliders are replaced.
 */
#include "traffic/car_setup.h"

#include <cmath>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics_components.h"
#include "platform/physics/wheel_collider.h"
#include "platform/present/render/render_components.h"
#include "traffic/traffic_car.h"

namespace rr {
namespace {

constexpr float kMinimumCarMass = 4000.0f;    // kg
// The model builder's rest drop of 0.025 m is half of this; change the two together or the cars no
// longer rest at their origin's height.
constexpr float kSuspensionDistance = 0.05f;  // m
constexpr float kWheelMass = 1500.0f;         // kg: a heavy wheel keeps the spin steady at 50 steps a second

SceneObject* direct_child(const SceneObject& parent, std::string_view name) {
  for (SceneObject* child : parent.children())
    if (child->name == name) return child;
  return nullptr;
}

// Looks through a child's whole subtree before its next sibling, so a deep match under an early
// child beats a direct child further on. The starting object itself is not tested.
SceneObject* search(const SceneObject& at, std::string_view name) {
  for (SceneObject* child : at.children()) {
    if (child->name == name) return child;
    if (SceneObject* found = search(*child, name)) return found;
  }
  return nullptr;
}

// Half the wheel mesh's size along its forward axis, times the model's scale on that axis.
float wheel_radius(const SceneObject& wheel_model) {
  const MeshRenderer* renderer = wheel_model.get_component<MeshRenderer>();
  if (!renderer) renderer = wheel_model.get_component_in_children<MeshRenderer>(true);
  if (!renderer || !renderer->mesh) {
    log::warning("traffic car set-up: wheel {} has no mesh; its collider keeps radius 0.5", wheel_model.path());
    return 0.5f;
  }
  const render::Bounds bounds = renderer->mesh->data.bounds();
  // A mesh 0.68 m long at scale 1 gives 0.34 m. Only the wheel model's own scale counts, not that
  // of its parents or of a child holding the mesh.
  return 0.5f * (bounds.max.z - bounds.min.z) * wheel_model.transform().local_scale().z;
}

}  // namespace

SceneObject* GetTransformWheel(SceneObject& car, std::string_view wheelName) { return search(car, wheelName); }

int MaxSteerAngleFor(float wheelbase) {
  // The small addend absorbs float error: 2.99999 m gives 35.99988, which would floor to 35 but
  // now counts as 36. The truck's 4.8 m gives 57; the saloon's 2.65 m gives 31, raised to 35.
  const int whole = int(std::floor(wheelbase * 12.0f + 1e-3f));
  return math::clamp(whole, 35, 72);
}

// Needs the driver's wheel[w] to be set already. The old collider is destroyed, so the caller must
// store the returned pointer in place of the earlier one.
WheelCollider* SetWheelComponent(TrafficCar& driver, int w) {
  SceneObject& car = driver.object();
  SceneObject& model = driver.wheel[w].checked();
  const std::string name = model.name + " - WheelCollider";
  if (SceneObject* old = direct_child(car, name)) car.engine().destroy_immediate(*old);
  SceneObject& mount = car.engine().create_object(name, &car);
  mount.layer = car.layer;
  // The position comes from the wheel but the rotation from the car, so a turned wheel model does
  // not tilt the suspension.
  mount.transform().set_position_and_rotation(model.transform().position(), car.transform().rotation());
  WheelCollider& collider = mount.add_component<WheelCollider>();
  physics::WheelSettings& s = collider.change_settings();
  s.suspensionSpring.spring = driver.carSetting.springs;
  s.suspensionSpring.damper = driver.carSetting.dampers;
  s.suspensionDistance = kSuspensionDistance;
  s.radius = wheel_radius(model);
  s.mass = kWheelMass;
  return &collider;
}

void Configure(TrafficCar& driver) {
  SceneObject& car = driver.object();
  CarWheelsTransform& wheels = driver.wheelsTransforms;
  const std::pair<ObjectRef*, const char*> main_wheels[] = {
      {&wheels.frontRight, "FR"}, {&wheels.frontLeft, "FL"}, {&wheels.backRight, "BR"}, {&wheels.backLeft, "BL"}};
  for (auto [slot, wheel_name] : main_wheels) {
    if (!slot->get()) *slot = GetTransformWheel(car, wheel_name);
    // Thrown before the body, probe or colliders are touched.
    if (!slot->get()) throw SceneError("traffic car " + car.path() + ": no wheel model named " + wheel_name);
  }
  // These may stay null without an error, and they get no collider: only the four main wheels do.
  if (!wheels.backRight2.get()) wheels.backRight2 = direct_child(car, "BR2");
  if (!wheels.backLeft2.get()) wheels.backLeft2 = direct_child(car, "BL2");

  RigidBody* body = car.get_component<RigidBody>();
  if (!body) body = &car.add_component<RigidBody>();
  if (body->mass < kMinimumCarMass) body->mass = kMinimumCarMass;
  driver.myRigidbody = body;

  const Transform& frame = car.transform();
  SceneObject* ray_origin = direct_child(car, "RayC");
  if (!ray_origin) {
    // Measured in the car's frame, so the car may stand anywhere while it is set up. The saloon's
    // front axle at 1.35 m puts the probe at 1.95 m.
    const float front_z = frame.inverse_transform_point(wheels.frontRight->transform().position()).z;
    ray_origin = &car.engine().create_object("RayC", &car);
    ray_origin->transform().set_local_position({0.0f, 0.5f, front_z + 0.6f});
    ray_origin->transform().set_local_rotation(Quat(1, 0, 0, 0));
    driver.mRayC = ray_origin;
  } else if (!driver.mRayC.get()) {
    driver.mRayC = ray_origin;
  }

  // Taken on the right side to the first rear axle; a second one does not lengthen it.
  const float wheelbase =
      glm::length(wheels.frontRight->transform().position() - wheels.backRight->transform().position());
  driver.carSetting.maxSteerAngle = float(MaxSteerAngleFor(wheelbase));

  driver.wheel = {wheels.frontRight, wheels.frontLeft, wheels.backRight, wheels.backLeft};
  for (int w = 0; w < 4; ++w) driver.wCollider[w] = SetWheelComponent(driver, w);

  // The mean contact point of the four wheels, in the car's frame (no marker object needed: the
  // car's transform converts directly).
  Vec3 sum(0.0f);
  for (int w = 0; w < 4; ++w) {
    Vec3 centre = frame.inverse_transform_point(driver.wheel[w]->transform().position());
    // Lowers the wheel centre to the tyre's bottom. For the saloon, with a measured radius of 0.34
    // m, y is 0.365 - 0.34 = 0.025; left and right cancel in x, and z averages (1.35 - 1.3) / 2 =
    // 0.025.
    centre.y -= driver.wCollider[w]->settings().radius;
    sum += centre;
  }
  driver.shiftCentre = sum * 0.25f;
}

// The rr:: prefix is needed in these forwarders: without it the name would resolve to the member
// itself.
void TrafficCar::Configure() { rr::Configure(*this); }
WheelCollider* TrafficCar::SetWheelComponent(int w) { return rr::SetWheelComponent(*this, w); }
SceneObject* TrafficCar::GetTransformWheel(const char* wheelName) { return rr::GetTransformWheel(object(), wheelName); }

}  // namespace rr
