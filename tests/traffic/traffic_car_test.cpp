// The traffic car driver: node advance and lane choice, the stuck watch, the probe, braking and
// drive torque, steering, the set-up operation, and cars driving lanes on wheel physics.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "platform/core/log.h"
#include "traffic/car_setup.h"
#include "traffic_fixture.h"

namespace rr {
namespace {

using namespace traffic_testing;

// A car on a straight lane along +z over flat ground, started (Init ran) but not yet ticked
// further than the first frame.
struct StraightRoad {
  // Declared first, so it is destroyed last: lane and car are plain pointers to things its engine
  // owns. The engine may also remove the car during a run, after which car must not be followed.
  Scene scene;
  SceneObject* lane = nullptr;
  TrafficCar* car = nullptr;
  explicit StraightRoad(const std::string& model = "TrafficSedan", float lane_length = 200.0f) {
    {
      // The inner braces end the batch before the car is made, so the lane has been created and
      // started by the time the car is handed it.
      Staged staged(scene.engine);
      make_ground(scene.engine);
      lane = &make_lane(scene.engine, "Lane", {{0, 0, 0}, {0, 0, lane_length * 0.5f}, {0, 0, lane_length}});
    }
    car = &make_car(scene.engine, {0, 0, 0}, 0.0f, lane, model);
    scene.frames(1);
  }
};

// Sets distance by hand and calls VerificaPoints directly, so only the threshold is under test. At
// 4.99 m the car goes on from node 1 to node 2, while at exactly 5 m it keeps node 1. The lane has
// nodes 0 to 2, so starting at the middle one keeps the lane change out of it.
TEST(TrafficCar, AdvancesWithinFiveMetresOnly) {
  const std::pair<float, int> cases[] = {{4.99f, 2}, {5.0f, 1}};
  for (const auto& [distance, expected] : cases) {
    SCOPED_TRACE(distance);
    StraightRoad road;
    TrafficCar& car = *road.car;
    car.currentNode = 1;
    car.distance = distance;
    car.VerificaPoints();
    EXPECT_EQ(car.currentNode, expected);
  }
}

// Forces the end of one lane 3000 times and counts which lane the car takes next. With a fair
// choice the share of one lane scatters by about 0.009 (one standard deviation), so the tolerance
// of 0.05 leaves wide room while still catching a successor that is left out or favoured.
TEST(TrafficCar, LaneEndPicksEachOfThreeSuccessorsAboutAThird) {
  Scene scene;
  SceneObject* lane = nullptr;
  SceneObject* next[3];
  {
    // The lanes are made as one batch, so each of them exists before the first one starts. The
    // size check below runs without a frame in between and so needs the successors to be linked
    // when the batch ends.
    Staged staged(scene.engine);
    make_ground(scene.engine);
    lane = &make_lane(scene.engine, "Lane", {{0, 0, 0}, {0, 0, 30}});
    next[0] = &make_lane(scene.engine, "Straight", {{0, 0, 45}, {0, 0, 90}});
    next[1] = &make_lane(scene.engine, "Right", {{8, 0, 40}, {40, 0, 40}});
    next[2] = &make_lane(scene.engine, "Slight", {{4, 0, 50}, {10, 0, 90}});
  }
  ASSERT_EQ(lane_of(*lane).nextWay.size(), 3u);
  TrafficCar& car = make_car(scene.engine, {0, 0, 0}, 0.0f, lane);
  scene.frames(1);
  // Reseeded after the set-up, so the draws below don't depend on how many random numbers building
  // the scene used up.
  scene.engine.random().seed(99);
  std::map<SceneObject*, int> picks;
  constexpr int kTrials = 3000;
  for (int i = 0; i < kTrials; ++i) {
    // Each trial puts the car back on the first lane. DefineNewPath has to come before currentNode
    // is set, since countWays must be the node count of this lane and not of the one picked last.
    // A distance of 0 at the last node then makes VerificaPoints change lanes.
    car.atualWay = lane->ref();
    car.atualWayScript = &lane_of(*lane);
    car.DefineNewPath();
    car.currentNode = car.countWays - 1;
    car.distance = 0.0f;
    car.VerificaPoints();
    ASSERT_EQ(car.currentNode, 0) << "the new lane is aimed at its node 0";
    picks[car.atualWay.get()]++;
  }
  // Each lane must get between 850 and 1150 of the 3000 picks. A lane that was never picked reads
  // as 0 from the map and fails here.
  for (SceneObject* successor : next) {
    SCOPED_TRACE(successor->name);
    EXPECT_NEAR(picks[successor] / double(kTrials), 1.0 / 3.0, 0.05);
  }
}

// One call of AccumulateStandStill: speed in km/h, times in seconds. removed is the value the call
// returns, stood_after what it leaves in timeStoped.
struct StandStillCase {
  float speed;
  float stood_before;
  float tick;
  float stood_after;
  bool removed;
  const char* why;
};

const StandStillCase kStandStillCases[] = {
    {0.99f, 0.0f, 0.02f, 0.02f, false, "below 1 km/h stand-still time grows"},
    {1.0f, 30.0f, 0.02f, 0.0f, false, "at 1 km/h it resets"},
    {0.0f, 59.5f, 0.5f, 60.0f, false, "60.0 s exactly does not remove the car"},
    {0.0f, 60.0f, 0.02f, 60.02f, true, "the first tick beyond 60 s does"},
};

// The rows sit on both edges: 0.99 km/h counts as standing and 1.0 does not, and the limit must be
// passed, not just reached. 59.5, 0.5 and 60 are exact in float, so the third row lands on the
// limit itself. Each row sets speed and timeStoped anew, so none depends on the row before it. The
// car is still read after a true result, so the call may only report the removal.
TEST(TrafficCar, StandStillWatch) {
  StraightRoad road;
  TrafficCar& car = *road.car;
  for (const StandStillCase& c : kStandStillCases) {
    SCOPED_TRACE(c.why);
    car.speed = c.speed;
    car.timeStoped = c.stood_before;
    EXPECT_EQ(car.AccumulateStandStill(c.tick), c.removed);
    EXPECT_NEAR(car.timeStoped, c.stood_after, 1e-4f);
  }
}

TEST(TrafficCar, BlockedCarIsRemovedAfterAMinuteWithAReport) {
  StraightRoad road;
  make_wall(road.scene.engine, 0.0f, 3.5f);  // right in front of the car
  LogCapture log;
  // Taken while the car still exists. After the removal the reference gives null, whereas road.car
  // would point at a destroyed object.
  ObjectRef car = road.car->object().ref();
  road.scene.seconds(59.0f);
  ASSERT_TRUE(car.get()) << "still waiting before a minute";
  road.scene.seconds(2.0f);
  EXPECT_FALSE(car.get());
  EXPECT_TRUE(log.contains("below 1 km/h for more than 60 s"));
}

// Follows one obstacle from the cast to the wheels. The demand is 6000 / distance, here 6000 / 3 =
// 2000, and the wheel torque is the demand times brakePower, 2000 * 5 = 10000. The torque's
// tolerance of 5 is likewise the demand's tolerance of 1 times brakePower.
TEST(TrafficCar, ProbeHitAtThreeMetresBrakesAllWheels) {
  StraightRoad road;
  TrafficCar& car = *road.car;
  car.carSetting.brakePower = 5.0f;
  // Walls are placed from the probe point and not from the car's origin, so the measured distance
  // doesn't depend on how long the model's nose is.
  const float ray_z = car.mRayC->transform().position().z;
  make_wall(road.scene.engine, 0.0f, ray_z + 3.0f);
  EXPECT_NEAR(car.FixedRaycasts(), 2000.0f, 1.0f);
  car.iRC = 5.0f;  // this tick probes
  // Far beyond the 5 m at which a node counts as reached, so the node logic stays out of this
  // tick.
  car.distance = 100.0f;
  car.MoveCar();
  for (int w = 0; w < 4; ++w) EXPECT_NEAR(car.wCollider[w]->brakeTorque, 10000.0f, 5.0f) << "wheel " << w;
  // Until the next probe the demand stays, even with the obstacle gone.
  road.scene.engine.destroy_immediate(*road.scene.engine.find("Wall"));
  car.MoveCar();
  EXPECT_NEAR(car.wCollider[2]->brakeTorque, 10000.0f, 5.0f);
}

// What the probe makes of an obstacle at its start point "RayC" (z measured from it), where a
// cast starting inside a box does not see that box.
struct ProbeStartCase {
  enum Kind { None, Wall, Trigger, OwnPart } kind;
  // Negative values put the start point inside the box: a wall is 1 m deep, so -0.1 makes it reach
  // from 0.1 m behind the point to 0.9 m in front.
  float near_face;  // m past "RayC"
  float demand;
  const char* why;
};

// The demand is 6000 / distance with the distance taken as at least 1 mm, so contact gives 6000 /
// 0.001 = 6,000,000 instead of a division by zero. That is also the largest demand the probe can
// make.
const ProbeStartCase kProbeStartCases[] = {
    {ProbeStartCase::Wall, -0.1f, 6000.0f / 1e-3f, "a wall holding the probe point (a bus at the nose): the largest demand"},
    {ProbeStartCase::Wall, 0.0f, 6000.0f / 1e-3f, "a wall touching the probe point"},
    {ProbeStartCase::Trigger, -0.1f, 0.0f, "a trigger holding the probe point is no obstacle"},
    {ProbeStartCase::OwnPart, -0.1f, 0.0f, "a part of the car itself holding the probe point"},
    {ProbeStartCase::Wall, 3.0f, 2000.0f, "a wall 3 m ahead: the ordinary probe"},
    {ProbeStartCase::None, 0.0f, 0.0f, "nothing about"},
};

// Each row gets a fresh road, because the obstacle stays in the scene and would be seen by the
// next row too.
TEST(TrafficCar, ProbeSeesWhatHoldsItsStartPoint) {
  for (const ProbeStartCase& c : kProbeStartCases) {
    SCOPED_TRACE(c.why);
    StraightRoad road;
    TrafficCar& car = *road.car;
    const float ray_z = car.mRayC->transform().position().z;
    if (c.kind == ProbeStartCase::Wall || c.kind == ProbeStartCase::Trigger) {
      SceneObject& wall = make_wall(road.scene.engine, 0.0f, ray_z + c.near_face);
      wall.get_component<BoxCollider>()->isTrigger = c.kind == ProbeStartCase::Trigger;
    } else if (c.kind == ProbeStartCase::OwnPart) {
      SceneObject& bumper = road.scene.engine.create_object("Bumper");
      bumper.set_parent(&car.object(), false);
      // Set after the parenting, so the box ends up on the probe point whatever the parenting did
      // to its transform. It is 0.4 m deep and so reaches 0.2 m to either side of the point.
      bumper.transform().set_position(car.mRayC->transform().position());
      bumper.add_component<BoxCollider>().size = {1.0f, 0.3f, 0.4f};
    }
    road.scene.frames(1);
    // The tolerance grows with the demand because one frame has run since the wall was placed. For
    // 2000 it is 3, which allows the car about 4.5 mm of movement; for the largest demand it is
    // about 6000.
    EXPECT_NEAR(car.FixedRaycasts(), c.demand, c.demand * 1e-3f + 1.0f);
  }
}

TEST(TrafficCar, ProbeSeesNeitherItsOwnCarNorTriggers) {
  StraightRoad road;
  TrafficCar& car = *road.car;
  // If the probe counted this trigger 2 m ahead, the demand would be 6000 / 2 = 3000 and not 0.
  SceneObject& ring = make_wall(road.scene.engine, 0.0f, car.mRayC->transform().position().z + 2.0f);
  ring.get_component<BoxCollider>()->isTrigger = true;
  Physics::set_queries_hit_triggers(true);  // even where the world's default would see triggers
  road.scene.frames(1);
  EXPECT_EQ(car.FixedRaycasts(), 0.0f);
  // Standing on the lane without an obstacle: no probe demand, no brake torque.
  car.iRC = 5.0f;
  car.distance = 100.0f;
  // At rest the car is below its limit, so the over-speed brake adds nothing and a brake above 0
  // could only come from the probe.
  car.speed = 0.0f;
  car.MoveCar();
  EXPECT_EQ(car.brake, 0.0f);
  for (int w = 0; w < 4; ++w) EXPECT_EQ(car.wCollider[w]->brakeTorque, 0.0f);
}

// brake_before stands for what the probe has already asked for in the same tick; brake_after is
// the larger of that and the over-speed demand.
struct OverSpeedCase {
  float speed;
  float brake_before;
  float brake_after;
  const char* why;
};

const OverSpeedCase kOverSpeedCases[] = {
    {25.0f, 0.0f, 0.0f, "at the limit: no demand"},
    {30.0f, 0.0f, 550.0f, "5 km/h over: halfway from 100 to 1000"},
    {35.0f, 0.0f, 1000.0f, "10 km/h over: the full demand"},
    {60.0f, 0.0f, 1000.0f, "far over: still 1000"},
    {30.0f, 2000.0f, 2000.0f, "a larger probe demand is never lowered"},
};

// Within the first 10 km/h over the limit the demand is 100 + 900 * excess / 10, so 5 km/h over
// gives 550. The last row has the same excess on top of a probe demand of 2000, which must
// survive: overwriting it would weaken the braking for an obstacle ahead.
TEST(TrafficCar, OverSpeedOnlyRaisesTheBrake) {
  StraightRoad road;
  TrafficCar& car = *road.car;
  // Set here because the models have limits of their own, between 20 and 30 km/h, and the rows
  // count from 25.
  car.carSetting.limitSpeed = 25.0f;
  for (const OverSpeedCase& c : kOverSpeedCases) {
    SCOPED_TRACE(c.why);
    car.speed = c.speed;
    car.brake = c.brake_before;
    car.ApplyOverSpeed();
    EXPECT_NEAR(car.brake, c.brake_after, 1e-3f);
  }
}

// The rows fit 30 * carPower * (1 - speed / limitSpeed): 3000 at rest and 1500 at half the limit.
// At 40 km/h that would be -2000, so the last row shows that the torque is held at 0 and doesn't
// turn into reverse drive.
TEST(TrafficCar, DriveTorqueFallsToZeroAtTheLimit) {
  StraightRoad road;
  TrafficCar& car = *road.car;
  car.carSetting.carPower = 100.0f;
  car.carSetting.limitSpeed = 24.0f;
  const std::pair<float, float> cases[] = {{0.0f, 3000.0f}, {12.0f, 1500.0f}, {24.0f, 0.0f}, {40.0f, 0.0f}};
  for (const auto& [speed, torque] : cases) {
    car.speed = speed;
    EXPECT_NEAR(car.DriveTorque(), torque, 1e-2f) << "at " << speed << " km/h";
  }
}

// The steering angle is the sideways share of the direction to the node times maxSteerAngle. For
// the target (20, 0, -20) that is 20 / 28.28 = 0.7071. A sine doesn't tell front from back, so a
// node straight behind gives no steering at all.
TEST(TrafficCar, SteersBySineOfTheBearing) {
  struct Case {
    Vec3 target;
    float fraction;  // of maxSteerAngle
    const char* why;
  };
  const Case cases[] = {
      {{0, 0, 20}, 0.0f, "straight ahead"},
      {{20, 0, 0}, 1.0f, "square to the right"},
      {{0, 0, -20}, 0.0f, "straight behind: relativeVector.x is 0"},
      {{20, 0, -20}, 0.7071f, "45 degrees behind on the right"},
      {{-20, 0, -20}, -0.7071f, "45 degrees behind on the left"},
  };
  StraightRoad road;
  TrafficCar& car = *road.car;
  // The node the car is aiming at is moved around it, while the car stays where it is. No frame
  // runs between the rows, so the car doesn't drive off either.
  SceneObject& target = *car.nodes[size_t(car.currentNode)];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The car faces +z, so offsets in world axes are the same as offsets seen from the car, with
    // +x on its right.
    target.transform().set_position(c.target + car.transform().position());
    car.distance = 100.0f;
    car.MoveCar();
    EXPECT_NEAR(car.steer / car.carSetting.maxSteerAngle, c.fraction, 0.01f);
    EXPECT_NEAR(car.wCollider[0]->steerAngle, car.steer, 1e-4f);
    EXPECT_NEAR(car.wCollider[1]->steerAngle, car.steer, 1e-4f);
    EXPECT_EQ(car.wCollider[2]->steerAngle, 0.0f);
  }
}

TEST(TrafficCar, ExtraRearWheelsTurnLikeTheMainRearWheels) {
  StraightRoad road("TrafficTruck");
  TrafficCar& car = *road.car;
  ASSERT_TRUE(car.wheelsTransforms.backRight2.get());
  ASSERT_TRUE(car.wheelsTransforms.backLeft2.get());
  road.scene.seconds(3.0f);  // rolling: the wheels have spun
  ASSERT_GT(speed_kmh(car), 5.0f);
  car.PlaceWheelModels();  // headless, the tick leaves the models alone
  const Quat right = car.wheelsTransforms.backRight->transform().rotation();
  const Quat left = car.wheelsTransforms.backLeft->transform().rotation();
  // Within 0.1°: the angle between two float rotations that agree is only resolved to a few
  // hundredths of a degree (acos near 1); a wheel that did not copy would be off by its spin.
  EXPECT_LT(math::angle(car.wheelsTransforms.backRight2->transform().rotation(), right), 0.1f);
  EXPECT_LT(math::angle(car.wheelsTransforms.backLeft2->transform().rotation(), left), 0.1f);
  // Keeps the test from passing on wheels that never turned: the extra wheels would then match the
  // main ones without copying anything.
  EXPECT_GT(math::angle(right, car.transform().rotation()), 1.0f) << "the rear wheels spin";
}

// The rows fit 12 degrees per metre of wheelbase, held between 35 and 72. 4 m gives 48, 2.5 m
// would give 30 and is raised to 35, and 7 m would give 84 and is cut to 72.
TEST(TrafficCarSetup, SteeringLimitFromTheWheelbase) {
  const std::pair<float, float> cases[] = {{4.0f, 48.0f}, {2.5f, 35.0f}, {7.0f, 72.0f}};
  for (const auto& [wheelbase, angle] : cases) {
    SCOPED_TRACE(wheelbase);
    Scene scene;
    // A copy by value, so the changes below don't reach the shared blueprint list.
    TrafficCarBlueprint blueprint = blueprint_named("TrafficVan");
    blueprint.name = "Test";
    blueprint.front_axle_z = wheelbase * 0.6f;
    blueprint.rear_axle_z = blueprint.front_axle_z - wheelbase;
    SceneObject& model = BuildTrafficCarModel(scene.engine, blueprint);
    EXPECT_EQ(model.get_component<TrafficCar>()->carSetting.maxSteerAngle, angle);
  }
}

TEST(TrafficCarSetup, ModelsCarryTheDriverStructure) {
  Scene scene;
  for (SceneObject* model : BuildTrafficCarModels(scene.engine)) {
    SCOPED_TRACE(model->name);
    const TrafficCar& driver = *model->get_component<TrafficCar>();
    // blueprint_named falls back to the first blueprint for a name it doesn't know, so the model's
    // name has to match its blueprint's for the checks below to mean something.
    const TrafficCarBlueprint& blueprint = blueprint_named(model->name);
    EXPECT_GE(model->get_component<RigidBody>()->mass, 4000.0f);
    const CarSetting& s = driver.carSetting;
    EXPECT_TRUE(s.springs >= 10000 && s.springs <= 60000);
    EXPECT_TRUE(s.dampers >= 1000 && s.dampers <= 6000);
    EXPECT_TRUE(s.carPower >= 60 && s.carPower <= 200);
    EXPECT_TRUE(s.brakePower >= 5 && s.brakePower <= 10);
    EXPECT_TRUE(s.limitSpeed >= 20 && s.limitSpeed <= 30);
    EXPECT_TRUE(s.maxSteerAngle >= 35 && s.maxSteerAngle <= 72);
    // This is the index order of wheel and wCollider. Other tests here rely on it when they take 0
    // and 1 as the steered front wheels and 2 as a rear wheel.
    const char* names[] = {"FR", "FL", "BR", "BL"};
    for (int w = 0; w < 4; ++w) {
      SCOPED_TRACE(names[w]);
      ASSERT_EQ(driver.wheel[w].get()->name, names[w]);
      SceneObject* mount = model->find_child(std::string(names[w]) + " - WheelCollider");
      ASSERT_NE(mount, nullptr);
      const WheelCollider* collider = mount->get_component<WheelCollider>();
      EXPECT_EQ(driver.wCollider[w].get(), collider);
      EXPECT_NEAR(collider->settings().radius, blueprint.wheel_radius, 1e-4f);
      EXPECT_EQ(collider->settings().suspensionDistance, 0.05f);
      EXPECT_EQ(collider->settings().mass, 1500.0f);
      EXPECT_EQ(collider->settings().suspensionSpring.spring, s.springs);
    }
    SceneObject* ray = model->find_child("RayC");
    ASSERT_NE(ray, nullptr);
    EXPECT_EQ(driver.mRayC.get(), ray);
    EXPECT_NEAR(ray->transform().local_position().z, blueprint.front_axle_z + 0.6f, 1e-4f);
    EXPECT_NEAR(ray->transform().local_position().y, 0.5f, 1e-4f);
    // Running the set-up again replaces the wheel colliders instead of adding more.
    const size_t children = model->child_count();
    Configure(*model->get_component<TrafficCar>());
    EXPECT_EQ(model->child_count(), children);
  }
}

TEST(TrafficCar, HeavyCarRidesSteadilyOnItsShortSprings) {
  // 4000 to 8000 kg on springs of at most 60000 N/m and 0.05 m of travel: the wheel collider's
  // sprung-weight preload carries the weight, so the car rests at mid-travel, level, on all four
  // wheels, neither sagging onto the bump stops nor bouncing.
  for (const TrafficCarBlueprint& blueprint : traffic_car_blueprints()) {
    SCOPED_TRACE(blueprint.name);
    Scene scene;
    make_ground(scene.engine);
    TrafficCar& car = make_car(scene.engine, {0, 0.05f, 0}, 0.0f, nullptr, blueprint.name);
    // Time for the drop from 0.05 m to die away. The 50 frames after it, one second, then measure
    // only the resting state.
    scene.seconds(6.0f);
    float low = 1e9f, high = -1e9f;
    for (int i = 0; i < 50; ++i) {
      scene.frames(1);
      const float y = car.transform().position().y;
      low = std::min(low, y);
      high = std::max(high, y);
      for (int w = 0; w < 4; ++w) ASSERT_TRUE(car.wCollider[w]->isGrounded());
    }
    EXPECT_LT(high - low, 0.001f);
    EXPECT_NEAR(low, 0.0f, 0.005f) << "the origin rests at the ground contact";
    // Half of the 0.05 m travel. Without the preload, a quarter of 4000 kg is about 9810 N, which
    // would press even a 60000 N/m spring down by 0.16 m, more than three times the travel there
    // is.
    EXPECT_NEAR(PhysicsSystem::of(scene.engine).world().report(car.wCollider[0]->wheel_id()).compression, 0.025f,
                0.005f)
        << "mid-travel";
    EXPECT_LT(math::angle(car.transform().rotation(), Quat(1, 0, 0, 0)), 1.0f) << "level";
  }
}

// Four lanes around a block, joined by right turns, as the normal marking set lays them.
struct Block {
  Scene scene;
  std::vector<SceneObject*> lanes;
  explicit Block() {
    // Ends with the constructor, when the four lanes exist, so their links are there before a test
    // looks at them.
    Staged staged(scene.engine);
    make_ground(scene.engine);
    // Each lane starts 10 m across and 10 m on from the end of the one before, and West leads back
    // to the start of North in the same way.
    lanes.push_back(&make_lane(scene.engine, "North", {{0, 0, 0}, {0, 0, 40}, {0, 0, 80}}));
    lanes.push_back(&make_lane(scene.engine, "East", {{10, 0, 90}, {50, 0, 90}, {90, 0, 90}}));
    lanes.push_back(&make_lane(scene.engine, "South", {{100, 0, 80}, {100, 0, 40}, {100, 0, 0}}));
    lanes.push_back(&make_lane(scene.engine, "West", {{90, 0, -10}, {50, 0, -10}, {10, 0, -10}}));
  }
};

// Distance from p to the closed polyline of the block's lane nodes and turns.
float off_road(const Vec3& p) {
  // The nodes in driving order. Every second segment is a turn, a straight cut of about 14 m
  // between two lanes, so a car cutting the corner there counts as on the road.
  const Vec3 ring[] = {{0, 0, 0},    {0, 0, 80},  {10, 0, 90},  {90, 0, 90},
                       {100, 0, 80}, {100, 0, 0}, {90, 0, -10}, {10, 0, -10}};
  float best = 1e9f;
  for (int i = 0; i < 8; ++i) {
    // The modulo closes the ring: segment 7 runs from the end of West to the start of North.
    const Vec3 a = ring[i], b = ring[(i + 1) % 8];
    const Vec3 ab = b - a;
    // Where p falls along the segment, held to its ends so that points past an end are measured to
    // the corner. For p = (3, 0, 40) on the first segment t is 3200 / 6400 = 0.5, the nearest
    // point is (0, 0, 40) and the distance 3. Height is left out. No two neighbouring corners may
    // coincide, or the division would be by zero.
    const float t = math::clamp01(glm::dot(Vec3(p.x, 0, p.z) - a, ab) / glm::dot(ab, ab));
    best = std::min(best, glm::length(Vec3(p.x, 0, p.z) - (a + ab * t)));
  }
  return best;
}

TEST(TrafficCarDriving, FollowsItsLanesAroundABlockBelowItsLimit) {
  for (const TrafficCarBlueprint& blueprint : traffic_car_blueprints()) {
    SCOPED_TRACE(blueprint.name);
    Block block;
    for (SceneObject* lane : block.lanes) ASSERT_EQ(lane_of(*lane).nextWay.size(), 1u) << lane->name;
    TrafficCar& car = make_car(block.scene.engine, {0, 0, 0}, 0.0f, block.lanes[0], blueprint.name);
    float worst = 0.0f, fastest = 0.0f;
    int lane_changes = 0;
    SceneObject* lane = block.lanes[0];
    // The ring is about 4 * 80 + 4 * 14.1 = 377 m long, and 90 s at 20 km/h cover 500 m, so even a
    // slow model has time for a full round.
    for (int second = 0; second < 90; ++second) {
      block.scene.seconds(1.0f);
      worst = std::max(worst, off_road(car.transform().position()));
      fastest = std::max(fastest, speed_kmh(car));
      // Looking once a second is enough: at 33 km/h an 80 m lane still takes almost 9 s, so no
      // lane can be passed between two looks.
      if (car.atualWay.get() != lane) {
        lane = car.atualWay.get();
        ++lane_changes;
      }
    }
    EXPECT_GE(lane_changes, 4) << "once around the block";
    EXPECT_LT(worst, 3.0f) << "stays on the road";
    EXPECT_LT(fastest, blueprint.limitSpeed + 3.0f);
    // Guards against a car that keeps to the road only by crawling. For a limit of 25 km/h the top
    // speed has to lie between 19 and 28.
    EXPECT_GT(fastest, blueprint.limitSpeed - 6.0f);
  }
}

TEST(TrafficCarDriving, QueuesBehindAStoppedCarWithoutTouching) {
  StraightRoad road;
  make_wall(road.scene.engine, 0.0f, 60.0f);
  TrafficCar& second = make_car(road.scene.engine, {0, 0, -15}, 0.0f, road.lane);
  // Long enough to drive up and stop, yet well below the 60 s of standing after which a car is
  // removed. Beyond that, both pointers read below could be gone.
  road.scene.seconds(25.0f);
  // Measured from origin to origin. Both cars are the same model, so taking off one body length
  // leaves the free space between them.
  const float gap = road.car->transform().position().z - second.transform().position().z;
  EXPECT_LT(speed_kmh(*road.car), 1.0f);
  EXPECT_LT(speed_kmh(second), 1.0f);
  const float length = blueprint_named("TrafficSedan").body_size.z;
  EXPECT_GT(gap, length + 0.5f) << "no contact";
  EXPECT_LT(gap, length + 6.5f) << "waits within the probe's reach";
  EXPECT_LT(road.car->transform().position().z, 60.0f - 2.0f);
}

TEST(TrafficCarDriving, DeadEndStopsTheCarAndSaysWhere) {
  // Opened before the road is built, so a message logged during the set-up would be counted as
  // well.
  LogCapture log;
  StraightRoad road("TrafficSedan", 40.0f);
  road.scene.seconds(20.0f);
  EXPECT_TRUE(road.car->atDeadEnd);
  EXPECT_LT(speed_kmh(*road.car), 1.0f);
  EXPECT_TRUE(log.contains("ends without successors"));
  // The car goes on ticking at the dead end for the rest of the 20 s, so the count shows that it
  // reports once and not on each tick.
  EXPECT_EQ(log.count("ends without successors"), 1);
}

}  // namespace
}  // namespace rr
