// Far driving: cars out of sight of every camera leave their wheels and the physics world and move
// along their lanes, stop for what their probe sees (the other far cars among the spawner's
// footprints), keep out of each other's footprints, and take their wheels back when a camera comes
// near.

#include <gtest/gtest.h>

#include <random>

#include "platform/present/render/render_components.h"
#include "traffic_fixture.h"

namespace rr {
namespace {

using namespace traffic_testing;
using Footprint = TrafficSystem::Footprint;

// A sedan-sized footprint (1.8 m by 4.3 m) at `centre` heading `degrees` clockwise from +z.
Footprint sedan(Vec2 centre, float degrees = 0.0f) {
  // The second component of the Vec2 is world z: 0 degrees gives the direction (0, 1) and 90
  // degrees gives (1, 0).
  const float r = math::radians(degrees);
  return {centre, Vec2(std::sin(r), std::cos(r)), Vec2(0.9f, 2.15f)};
}

TEST(FarDriving, FootprintsOverlapWithinTheirGap) {
  struct Case {
    Footprint other;
    bool overlap;
    const char* why;
  };
  // Half lengths 2.15 + 2.15 and the two gaps of 0.25: 4.8 m apart nose to tail just touch.
  const Case cases[] = {
      {sedan({0, 5.0f}), false, "in line, 0.2 m clear of both gaps"},
      {sedan({0, 4.6f}), true, "in line, inside the gaps"},
      {sedan({2.5f, 0}), false, "side by side, 0.2 m clear"},
      {sedan({2.1f, 0}), true, "side by side, inside the gaps"},
      {sedan({0, 3.4f}, 90.0f), true, "across the nose"},
      {sedan({0, 3.7f}, 90.0f), false, "across, just clear of the nose"},
      {sedan({2.7f, 2.7f}, -45.0f), false, "diagonal, clear though the boxes around them overlap"},
  };
  // Side by side the limit is 0.9 + 0.9 + 0.5 = 2.3 m, so 2.5 is clear and 2.1 is not. Across the
  // nose it is 2.15 + 0.9 + 0.5 = 3.55 m. The diagonal pair is 3.82 m apart along the turned car's
  // side axis and needs about 3.56 there, so only a test on that car's own axes finds the space.
  const Footprint car = sedan({0, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(TrafficSystem::Overlap(car, c.other), c.overlap);
    EXPECT_EQ(TrafficSystem::Overlap(c.other, car), c.overlap) << "either way round";
  }
}

TEST(FarDriving, OnlyACarAheadBlocksTheWay) {
  Scene scene;
  TrafficSystem& spawner = scene.engine.create_object("Traffic").add_component<TrafficSystem>();
  const TrafficSystem::FarCarId self = spawner.AddFarCar(sedan({0, 0}));
  const TrafficSystem::FarCarId ahead = spawner.AddFarCar(sedan({0, 4.0f}));
  EXPECT_TRUE(spawner.FarWayBlocked(self, sedan({0, 0.1f}))) << "the car ahead";
  EXPECT_FALSE(spawner.FarWayBlocked(ahead, sedan({0, 4.1f}))) << "the car behind does not hold the one ahead";
  spawner.RemoveFarCar(ahead);
  EXPECT_FALSE(spawner.FarWayBlocked(self, sedan({0, 0.1f}))) << "a car gone back to its wheels";
  const TrafficSystem::FarCarId reused = spawner.AddFarCar(sedan({0, 4.0f}));
  EXPECT_EQ(reused.index, ahead.index) << "its slot is taken again";
  EXPECT_TRUE(spawner.FarWayBlocked(self, sedan({0, 0.1f}))) << "by the car now ahead";
  spawner.RemoveFarCar(ahead);
  spawner.MoveFarCar(ahead, sedan({0, 40.0f}));
  EXPECT_TRUE(spawner.FarWayBlocked(self, sedan({0, 0.1f}))) << "the old handle neither removes nor moves it";
}

TEST(FarDriving, BlockingFindsTheSameCarsAsLookingAtEveryCar) {
  // Cars of mixed sizes packed across the origin (negative cells too), moved about, some gone back
  // to their wheels: the blocking check must agree with a look at every other far car.
  Scene scene;
  TrafficSystem& spawner = scene.engine.create_object("Traffic").add_component<TrafficSystem>();
  std::mt19937 random(7);
  std::uniform_real_distribution<float> place(-60.0f, 60.0f), turn(0.0f, 360.0f), size(0.6f, 6.0f);
  auto any = [&] {
    Footprint f = sedan({place(random), place(random)}, turn(random));
    f.half = Vec2(std::min(size(random), 1.5f), size(random));
    return f;
  };
  std::vector<Footprint> cars;
  std::vector<bool> used;
  std::vector<TrafficSystem::FarCarId> ids;
  for (int i = 0; i < 300; ++i) {
    cars.push_back(any());
    used.push_back(true);
    ids.push_back(spawner.AddFarCar(cars.back()));
  }
  int blocked = 0;
  for (int round = 0; round < 3000; ++round) {
    const int slot = int(random() % cars.size());
    if (round % 7 == 0) {
      spawner.RemoveFarCar(ids[size_t(slot)]);
      used[size_t(slot)] = false;
      continue;
    }
    Footprint next = cars[size_t(slot)];
    next.centre += next.forward * 3.0f + Vec2(place(random), place(random)) * (round % 5 == 0 ? 0.5f : 0.01f);
    bool expected = false;
    for (size_t i = 0; i < cars.size(); ++i)
      if (int(i) != slot && used[i] && glm::dot(cars[i].centre - next.centre, next.forward) > 0.0f &&
          TrafficSystem::Overlap(next, cars[i]))
        expected = true;
    if (used[size_t(slot)]) {
      ASSERT_EQ(spawner.FarWayBlocked(ids[size_t(slot)], next), expected) << "round " << round;
      blocked += expected;
      spawner.MoveFarCar(ids[size_t(slot)], next);
      cars[size_t(slot)] = next;
    }
  }
  EXPECT_GT(blocked, 20) << "the fixture must block now and then";
}

// A point on the lane 3 m behind the car's origin, below its hull's reach.
float at_z_before_hull(const TrafficCar& car) { return car.transform().position().z - 3.0f; }

TEST(FarDriving, AProbeMeetsTheFootprintsOfFarCars) {
  Scene scene;
  TrafficSystem& spawner = scene.engine.create_object("Traffic").add_component<TrafficSystem>();
  struct Case {
    Footprint car;
    float expected;  // < -1: not met
    const char* why;
  };
  // A probe from (0, 0.5, -5) along +z, 0.5 m back and 6 m on; the sedan's tail is 2.15 m behind
  // its centre.
  const Case cases[] = {
      {sedan({0, 3.0f}), 5.85f, "tail 5.85 m ahead"},
      {sedan({0, 3.2f}), -2.0f, "tail 6.05 m ahead, past the probe"},
      {sedan({0.85f, 0.0f}), 2.85f, "off to the side by less than its half width"},
      {sedan({0.95f, 0.0f}), -2.0f, "off to the side by more"},
      {sedan({0, -1.0f}, 90.0f), 3.1f, "across the way: its side 0.9 m before its centre"},
      {sedan({0, -6.0f}), -0.5f, "the probe starts over it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const TrafficSystem::FarCarId slot = spawner.AddFarCar(c.car);
    float at = 0.0f;
    const bool met = spawner.FarCarOnRay({}, {0, 0.5f, -5.0f}, {0, 0, 1}, -0.5f, 6.0f, at);
    EXPECT_EQ(met, c.expected > -1.0f);
    if (met && c.expected > -1.0f) {
      EXPECT_NEAR(at, c.expected, 1e-4f);
    }
    EXPECT_FALSE(spawner.FarCarOnRay(slot, {0, 0.5f, -5.0f}, {0, 0, 1}, -0.5f, 6.0f, at)) << "not its own";
    spawner.RemoveFarCar(slot);
  }
}

struct FarRoad {
  Scene scene;
  SceneObject* camera = nullptr;
  TrafficCar* car = nullptr;
  // A straight 190 m lane along +z from the origin, a spawner, a camera `camera_x` m to the side
  // (none when negative) and a wall across the lane at `wall_z` (none when negative).
  explicit FarRoad(float camera_x, float wall_z = -1.0f) {
    {
      Staged staged(scene.engine);
      make_ground(scene.engine);
      make_lane(scene.engine, "Lane", {{0, 0, 0}, {0, 0, 10}, {0, 0, 70}, {0, 0, 130}, {0, 0, 190}});
      SceneObject& traffic = scene.engine.create_object("Traffic");
      traffic.add_component<TrafficSystem>();
      traffic.add_component<TrafficCarModels>();
      if (camera_x >= 0.0f) {
        camera = &scene.engine.create_object("Camera");
        camera->transform().set_position({camera_x, 10.0f, 0.0f});
        camera->add_component<Camera>();
      }
      if (wall_z >= 0.0f) make_wall(scene.engine, 0.0f, wall_z);
    }
    scene.frames(1);
    SceneObject* container = scene.engine.find("CarContainer");
    std::vector<TrafficCar*> cars = container->get_components_in_children<TrafficCar>();
    if (!cars.empty()) car = cars.front();
  }
  bool wheels_enabled() const {
    for (const Ref<WheelCollider>& wheel : car->wCollider)
      if (!wheel->is_active_and_enabled()) return false;
    return true;
  }
};

TEST(FarDriving, OutOfSightTheCarDrivesItsLaneWithoutWheelsAndTakesThemBackInSight) {
  FarRoad road(600.0f);
  ASSERT_TRUE(road.car);
  TrafficCar& car = *road.car;
  road.scene.seconds(6.0f);
  ASSERT_TRUE(car.farDriving());
  EXPECT_FALSE(car.myRigidbody->is_active_and_enabled()) << "no body in the physics world";
  EXPECT_FALSE(Physics::raycast({0, 0.5f, at_z_before_hull(car)}, {0, 0, 1}, 6.0f)) << "nor a hull";
  EXPECT_FALSE(road.wheels_enabled());
  const Vec3 at = car.transform().position();
  EXPECT_NEAR(at.x, 0.0f, 0.05f) << "on the lane line";
  EXPECT_NEAR(at.y, 0.0f, 0.05f) << "on the road";
  EXPECT_GT(at.z, 20.0f);
  EXPECT_NEAR(car.speed, car.carSetting.limitSpeed, 0.5f) << "at its limit";
  EXPECT_GT(glm::dot(car.transform().forward(), Vec3(0, 0, 1)), 0.999f) << "facing along the lane";

  road.camera->transform().set_position({30.0f, 10.0f, at.z});
  road.scene.frames(TrafficCar::kSightEveryTicks + 1);  // the cameras' places are a frame old
  ASSERT_FALSE(car.farDriving());
  EXPECT_TRUE(car.myRigidbody->is_active_and_enabled());
  EXPECT_FALSE(car.myRigidbody->isKinematic);
  EXPECT_TRUE(road.wheels_enabled());
  EXPECT_GT(glm::length(car.myRigidbody->velocity()) * 3.6f, car.carSetting.limitSpeed * 0.8f)
      << "it rolls on at its far speed";
  road.scene.seconds(3.0f);
  EXPECT_FALSE(car.farDriving());
  EXPECT_GT(speed_kmh(car), car.carSetting.limitSpeed * 0.6f) << "driving on its wheels";
  EXPECT_NEAR(car.transform().position().x, 0.0f, 0.5f);
}

// A far car moves a tick's way each driving tick; it must cover the same road in the same game
// time whatever the frame rate (it once fell behind below 50 fps, when ticks were lost).
TEST(FarDriving, AFarCarCoversTheSameRoadAtEveryFrameRate) {
  float reference = 0.0f;
  for (int fps : {50, 20, 30, 60, 144}) {
    SCOPED_TRACE(std::to_string(fps) + " fps");
    FarRoad road(600.0f);
    ASSERT_TRUE(road.car);
    const float start = road.car->transform().position().z;
    for (int i = 0; i < 5 * fps; ++i) road.scene.engine.run_frame(1.0f / static_cast<float>(fps));
    ASSERT_TRUE(road.car->farDriving());
    const float driven = road.car->transform().position().z - start;
    if (fps == 50) reference = driven;  // one tick a frame: the pace the traffic is tuned at
    EXPECT_GT(driven, 20.0f);
    EXPECT_NEAR(driven, reference, 0.03f * reference);
  }
}

TEST(FarDriving, AFarCarStopsShortOfWhatItsProbeSees) {
  FarRoad road(600.0f, /*wall_z=*/80.0f);
  ASSERT_TRUE(road.car);
  TrafficCar& car = *road.car;
  // Long enough to cover the way to the wall and come to rest before it.
  road.scene.seconds(20.0f);
  ASSERT_TRUE(car.farDriving());
  EXPECT_LT(car.speed, TrafficCar::kStandStillSpeed);
  // Measured at mRayC, not at the car's centre, so the stop has to fall between the wall at 80 and
  // one probe length before it. Stopping earlier for no reason fails as surely as running into the
  // wall.
  const float nose = car.mRayC->transform().position().z;
  EXPECT_LT(nose, 80.0f) << "short of the wall";
  EXPECT_GT(nose, 80.0f - TrafficCar::kProbeLength) << "within its probe's reach";
}

// Two cars on one lane toward a wall, far from the camera: the one behind stops where its probe
// meets the one ahead (not nose to tail, as the footprints alone would hold it). Then the camera
// comes near enough for the car behind to take its wheels back but not the one ahead: on its
// wheels it still sees the far car and stays behind it. At two frame rates: the ticks run on their
// own 0.02 s timer, however the frames fall.
TEST(FarDriving, ACarBehindAFarCarStopsForItOnWheelsOrFar) {
  for (int fps : {50, 30}) {
    SCOPED_TRACE(std::to_string(fps) + " fps");
    Scene scene;
    auto run = [&](float seconds) {
      for (int i = 0; i < int(seconds * float(fps) + 0.5f); ++i) scene.engine.run_frame(1.0f / float(fps));
    };
    SceneObject* camera = nullptr;
    {
      Staged staged(scene.engine);
      make_ground(scene.engine);
      make_lane(scene.engine, "Lane", {{0, 0, 0}, {0, 0, 60}, {0, 0, 72}, {0, 0, 84}, {0, 0, 96}, {0, 0, 108}});
      SceneObject& traffic = scene.engine.create_object("Traffic");
      traffic.add_component<TrafficSystem>().intenseTraffic = true;  // a second car 24 m on
      traffic.add_component<TrafficCarModels>();
      camera = &scene.engine.create_object("Camera");
      camera->transform().set_position({600.0f, 10.0f, 0.0f});
      camera->add_component<Camera>();
      make_wall(scene.engine, 0.0f, 90.0f);
    }
    scene.frames(1);
    std::vector<TrafficCar*> cars = scene.engine.find("CarContainer")->get_components_in_children<TrafficCar>();
    ASSERT_EQ(cars.size(), 2u);
    TrafficCar& behind = *cars[0];
    TrafficCar& ahead = *cars[1];
    ASSERT_LT(behind.transform().position().z, ahead.transform().position().z);
    // Along the lane (+z): where a car's hull begins and ends.
    auto hull_z = [](const TrafficCar& car, float side) {
      const BoxCollider& hull = *car.object().get_component<BoxCollider>();
      return car.transform().position().z + hull.center.z + side * hull.size.z * 0.5f;
    };
    run(25.0f);
    ASSERT_TRUE(behind.farDriving());
    ASSERT_TRUE(ahead.farDriving());
    EXPECT_LT(behind.speed, TrafficCar::kStandStillSpeed);
    const float gap = hull_z(ahead, -1.0f) - hull_z(behind, 1.0f);
    EXPECT_GT(gap, 1.5f) << "held by its probe, not by the footprints";
    EXPECT_LT(gap, TrafficCar::kProbeLength + 1.0f);

    const float behind_z = behind.transform().position().z;
    camera->transform().set_position({0.0f, 10.0f, behind_z - 398.0f});
    run(5.0f);
    ASSERT_FALSE(behind.farDriving()) << "within sight again";
    ASSERT_TRUE(ahead.farDriving()) << "still beyond it";
    EXPECT_LT(behind.transform().position().z, behind_z + 1.0f) << "it did not drive into the far car";
  }
}

TEST(FarDriving, KeepsItsWheelsWithoutACameraOrASpawner) {
  {
    SCOPED_TRACE("a spawned car in a scene without a camera");
    FarRoad road(-1.0f);
    ASSERT_TRUE(road.car);
    road.scene.seconds(1.0f);
    EXPECT_FALSE(road.car->farDriving());
    EXPECT_TRUE(road.wheels_enabled());
  }
  {
    SCOPED_TRACE("a car not placed by a spawner, far from the camera");
    Scene scene;
    SceneObject* lane = nullptr;
    {
      Staged staged(scene.engine);
      make_ground(scene.engine);
      lane = &make_lane(scene.engine, "Lane", {{0, 0, 0}, {0, 0, 60}});
      SceneObject& camera = scene.engine.create_object("Camera");
      camera.transform().set_position({600.0f, 10.0f, 0.0f});
      camera.add_component<Camera>();
    }
    TrafficCar& car = make_car(scene.engine, {0, 0, 0}, 0.0f, lane);
    scene.seconds(1.0f);
    EXPECT_FALSE(car.farDriving());
  }
}

}  // namespace
}  // namespace rr
