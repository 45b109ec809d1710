// Traffic lays no skid marks: the scene's skid-mark manager gives emitters to the bus's wheels
// but not to the wheels of the spawned traffic cars.

#include <gtest/gtest.h>

#include "platform/present/render/render_components.h"
#include "traffic_fixture.h"
#include "vehicle/register_vehicle_components.h"
#include "vehicle/skidmarks.h"

namespace rr {
namespace {

using namespace traffic_testing;

// Builds two traffic lanes, a spawner and a separate bus with one wheel, then checks which wheels
// the skid-mark manager has equipped after two frames. The bus wheel must carry a WheelSkidmarks,
// while the wheels found under CarContainer must not.
TEST(TrafficSkidmarks, OnlyWheelsOutsideTheCarContainerGetEmitters) {
  Scene scene;
  register_vehicle_components();
  WheelCollider* bus_wheel = nullptr;
  {
    Staged staged(scene.engine);
    make_ground(scene.engine);
    make_lane(scene.engine, "East", {{0, 0, 0}, {60, 0, 0}});
    make_lane(scene.engine, "West", {{60, 0, 10}, {0, 0, 10}});
    SceneObject& traffic = scene.engine.create_object("Traffic");
    traffic.add_component<TrafficSystem>();
    traffic.add_component<TrafficCarModels>();
    SceneObject& bus = scene.engine.create_object("Bus");
    // At z 30 the bus is 20 m from the nearer lane, which runs along z 10.
    bus.transform().set_position({0, 1, 30});
    bus.add_component<RigidBody>().mass = 8000.0f;
    bus_wheel = &scene.engine.create_object("Wheel", &bus).add_component<WheelCollider>();
    scene.engine.create_object("Skidmarks").add_component<Skidmarks>();
  }
  scene.frames(2);
  EXPECT_NE(bus_wheel->get_component<WheelSkidmarks>(), nullptr) << "the bus marks the road";
  const auto traffic_wheels = scene.engine.find("CarContainer")->get_components_in_children<WheelCollider>();
  // Two lanes with at least one four-wheeled car each make 8 wheels. Without this check the loop
  // below would pass on an empty list.
  ASSERT_GE(traffic_wheels.size(), 8u);
  for (WheelCollider* wheel : traffic_wheels) {
    SCOPED_TRACE(wheel->object().path());
    EXPECT_EQ(wheel->get_component<WheelSkidmarks>(), nullptr);
  }
}

}  // namespace
}  // namespace rr
