// The spawner: the marking-set choice before the lanes initialise, one or two cars per lane,
// the log line, and a second LoadCars.

#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "traffic_fixture.h"

namespace rr {
namespace {

using namespace traffic_testing;

// A spawner with the built-in models (TrafficCarModels fills an empty IaCars), or with `models`.
TrafficSystem& make_spawner(Engine& engine, bool intense, std::vector<ObjectRef> models = {}) {
  SceneObject& traffic = engine.create_object("Traffic");
  TrafficSystem& spawner = traffic.add_component<TrafficSystem>();
  // These fields are written after add_component has returned, so the callers build inside a
  // Staged scope and run the first frame only once it has closed.
  spawner.intenseTraffic = intense;
  spawner.IaCars = std::move(models);
  traffic.add_component<TrafficCarModels>();
  return spawner;
}

std::vector<TrafficCar*> cars(Engine& engine) {
  SceneObject* container = engine.find("CarContainer");
  // With no container the list is empty, so a test that expects cars fails on the count and not on
  // a null pointer.
  return container ? container->get_components_in_children<TrafficCar>() : std::vector<TrafficCar*>{};
}

TEST(TrafficSystem, BothMarkingSetsKeepOnlyTheNormalOne) {
  Scene scene;
  SceneObject *normal_lane = nullptr, *reversed_lane = nullptr, *normal_child = nullptr, *reversed_child = nullptr;
  {
    Staged staged(scene.engine);
    make_ground(scene.engine);
    // The reversed set comes first in the scene, so a lane that initialised before the choice would
    // see it; the spawner is created last.
    SceneObject& rev = scene.engine.create_object("Road-Mark-Rev");
    reversed_child = &scene.engine.create_object("RoadMarkRev", &rev);
    reversed_lane = &make_lane(scene.engine, "RevLane", {{-4, 0, 60}, {-4, 0, 0}}, reversed_child);
    SceneObject& mark = scene.engine.create_object("Road-Mark");
    normal_child = &scene.engine.create_object("RoadMark", &mark);
    normal_lane = &make_lane(scene.engine, "Lane", {{4, 0, 0}, {4, 0, 60}}, normal_child);
    make_spawner(scene.engine, false);
  }
  scene.frames(1);
  // The choice shows on the child objects RoadMark and RoadMarkRev, so these are what the test
  // inspects, not their parents.
  EXPECT_TRUE(normal_child->active_self());
  EXPECT_FALSE(reversed_child->active_self());
  EXPECT_FALSE(lane_of(*normal_lane).inLeft);
  EXPECT_EQ(lane_of(*normal_lane).tf01.size(), 1u) << "the reversed set's entry node is not cached";
  EXPECT_TRUE(lane_of(*reversed_lane).tf01.empty()) << "the switched-off lane never initialised";
  const auto spawned = cars(scene.engine);
  // Both lanes have a 60 m first segment, but intense traffic is off, so the one active lane gives
  // exactly one car. A second would mean that the reversed lane was used as well.
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0]->path.get(), normal_lane);
}

// With no Road-Mark object to prefer, the reversed set must stay active and its lane must still
// receive a car. No ground is needed, since the test looks only at the state after one frame.
TEST(TrafficSystem, ReversedSetAloneStays) {
  Scene scene;
  SceneObject* child = nullptr;
  {
    Staged staged(scene.engine);
    SceneObject& rev = scene.engine.create_object("Road-Mark-Rev");
    child = &scene.engine.create_object("RoadMarkRev", &rev);
    make_lane(scene.engine, "RevLane", {{-4, 0, 60}, {-4, 0, 0}}, child);
    make_spawner(scene.engine, false);
  }
  scene.frames(1);
  EXPECT_TRUE(child->active_self());
  EXPECT_EQ(cars(scene.engine).size(), 1u);
}

TEST(TrafficSystem, LongFirstSegmentsGetASecondCar) {
  struct Case {
    float first_segment;
    bool intense;
    size_t cars;
    const char* why;
  };
  // The limit is strict: 50 m is not enough, 50.1 m is. Length alone does not suffice either, as
  // the 80 m case shows with intense traffic off.
  const Case cases[] = {
      {50.0f, true, 1, "exactly 50 m: one car"},
      {50.1f, true, 2, "50.1 m: a second car 40 % along"},
      {80.0f, false, 1, "intense traffic off: one car"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A fresh scene for each case keeps cars and lanes of the previous one out of the count.
    Scene scene;
    {
      Staged staged(scene.engine);
      make_ground(scene.engine);
      // The third node adds 30 m, so even the 50 m case has an 80 m lane. It still gets one car,
      // which shows that the first segment decides and not the whole lane.
      make_lane(scene.engine, "Lane", {{0, 0, 0}, {0, 0, c.first_segment}, {0, 0, c.first_segment + 30}});
      make_spawner(scene.engine, c.intense);
    }
    scene.frames(1);
    const auto spawned = cars(scene.engine);
    // Must stop the test on a mismatch, because spawned[1] is read below.
    ASSERT_EQ(spawned.size(), c.cars);
    if (c.cars == 2) {
      // 40 % of 50.1 m is 20.04 m from node 0.
      EXPECT_NEAR(spawned[1]->transform().position().z, 20.04f, 0.02f);
      EXPECT_NEAR(spawned[1]->transform().forward().z, 1.0f, 1e-3f) << "with node 0's orientation";
    }
  }
}

TEST(TrafficSystem, CarsStartAlongTheirLanes) {
  Scene scene;
  {
    Staged staged(scene.engine);
    make_ground(scene.engine);
    make_lane(scene.engine, "East", {{0, 0, 0}, {30, 0, 0}});
    make_lane(scene.engine, "West", {{30, 0, 10}, {0, 0, 10}});
    make_spawner(scene.engine, false);
  }
  scene.frames(1);
  for (TrafficCar* car : cars(scene.engine)) {
    SCOPED_TRACE(car->path->name);
    const Vec3 along = car->path->name == "East" ? Vec3(1, 0, 0) : Vec3(-1, 0, 0);
    // A dot product above 0.999 allows about 2.5 degrees between the car's heading and its lane.
    EXPECT_GT(glm::dot(car->transform().forward(), along), 0.999f);
    // The car starts at node 0, so the node it drives towards is already the next one.
    EXPECT_EQ(car->currentNode, 1);
  }
}

TEST(TrafficSystem, LogLineAndASecondLoadCars) {
  Scene scene;
  LogCapture log;
  TrafficSystem* spawner = nullptr;
  {
    Staged staged(scene.engine);
    make_ground(scene.engine);
    for (int i = 0; i < 3; ++i)
      make_lane(scene.engine, "L" + std::to_string(i), {{10.0f * i, 0, 0}, {10.0f * i, 0, 30}});
    // Passes a single ready-made model, so IaCars is not empty here, unlike in the other tests.
    spawner = &make_spawner(scene.engine, false, {BuildTrafficCarModels(scene.engine).front()->ref()});
  }
  scene.frames(1);
  EXPECT_TRUE(log.has_line("3 vehicles were instantiated"));
  ObjectRef first = scene.engine.find("CarContainer")->ref();
  // References are collected before the reload, because afterwards a search for CarContainer finds
  // the new container and its cars.
  std::vector<ObjectRef> first_cars;
  for (TrafficCar* car : cars(scene.engine)) first_cars.push_back(car->object().ref());
  // No frame runs between this call and the checks below, so the old cars must be gone and the new
  // ones present by the time it returns.
  spawner->LoadCars(false);
  EXPECT_FALSE(first.get()) << "the first container is gone";
  for (const ObjectRef& car : first_cars) EXPECT_FALSE(car.get()) << "with its cars";
  // Three and not six: the second load replaces the cars and does not add to them.
  EXPECT_EQ(cars(scene.engine).size(), 3u);
  EXPECT_EQ(log.count("3 vehicles were instantiated"), 2);
  scene.frames(5);  // the new cars start and drive
  for (TrafficCar* car : cars(scene.engine)) EXPECT_TRUE(car->is_invoking("MoveCar"));
}

}  // namespace
}  // namespace rr
