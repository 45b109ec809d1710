// The autopilot on a small fixture: it steers toward its path, plans its speed down for a stop,
// presses a shown instruction panel's button, and makes room for a car that waits for it.
#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics_system.h"
#include "platform/present/ui/widgets.h"
#include "play/autopilot.h"
#include "play/register_play_components.h"
#include "progress/progress_keys.h"
#include "traffic/traffic_car.h"

namespace rr::testing {
namespace {

struct PilotWorld {
  // A bus standing at the origin facing +z, and a ring-mode course through `points`.
  explicit PilotWorld(const std::vector<Vec3>& points) {
    register_play_components();
    register_physics_components();
    register_ui_components();
    reset_selection_state();
    SelectionState::StageSelection = kStageRingMode;
    SceneObject& bus = engine.create_object("Bus");
    bus.tag = "Player";
    SceneObject& paths = engine.create_object("AutopilotPaths");
    SceneObject& course = engine.create_object("RingCourse", &paths);
    for (size_t i = 0; i < points.size(); ++i)
      engine.create_object("P" + std::to_string(i), &course).transform().set_position(points[i]);
    pilot = &engine.create_object("Autopilot").add_component<Autopilot>();
    pilot->paths = paths;
  }
  void frame() { engine.run_frame(1.0f / 60); }
  LogMute mute;
  Engine engine;
  Autopilot* pilot = nullptr;
};

TEST(Autopilot, SteersTowardItsPathAndSlowsForTheStop) {
  struct Case {
    std::vector<Vec3> path;
    int steering_sign;   // +1 right, -1 left, 0 straight
    bool slows;          // the plan is below cruising speed: a stop near, or a sharp arc to drive
    const char* why;
  };
  const Case cases[] = {
      {{{0, 0, 0}, {0, 0, 300}}, 0, false, "straight ahead, far to go"},
      {{{0, 0, 0}, {20, 0, 40}, {40, 0, 300}}, +1, true, "the path leaves 27 degrees right: slow while turning onto it"},
      {{{0, 0, 0}, {-20, 0, 40}, {-40, 0, 300}}, -1, true, "and left"},
      {{{0, 0, 0}, {1, 0, 40}, {2, 0, 300}}, +1, false, "a slight bend right: no need to slow"},
      {{{0, 0, 0}, {0, 0, 6}}, 0, true, "the stop is 6 m ahead"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PilotWorld world(c.path);
    world.frame();
    world.frame();
    if (c.steering_sign == 0) {
      EXPECT_NEAR(world.pilot->steering, 0.0f, 0.02f);
    } else {
      EXPECT_GT(world.pilot->steering * c.steering_sign, 0.05f);
    }
    EXPECT_EQ(world.pilot->targetSpeed < world.pilot->cruiseSpeed * 0.6f, c.slows);
    EXPECT_GT(world.pilot->throttle, 0.0f) << "standing still, it pulls away";
    EXPECT_FLOAT_EQ(world.engine.input().axis_raw("Horizontal"), world.pilot->steering == 0 ? 0.001f : world.pilot->steering)
        << "it drives through the player's axes";
  }
}

TEST(Autopilot, ClosesAShownInstructionPanelThroughItsButton) {
  PilotWorld world({{0, 0, 0}, {0, 0, 100}});
  SceneObject& panel = world.engine.create_object("Instructions");
  panel.add_component<UiPanel>();
  SceneObject& ok = world.engine.create_object("Ok", &panel);
  UiButton& button = ok.add_component<UiButton>();
  button.onClick.push_back({panel.ref(), "UiPanel", "Hide", ""});
  world.pilot->instructionButtons.push_back(&button);
  world.frame();
  world.frame();
  EXPECT_FALSE(panel.active_self());
}

// A traffic car standing 10 m ahead, facing the bus, its probe reaching the bus: each waits for the
// other. The autopilot backs off after a moment and holds still for the car; met again within half
// a minute, it steers round the car to the right instead.
TEST(Autopilot, MakesRoomForACarThatWaitsForTheBus) {
  PilotWorld world({{0, 0, 0}, {0, 0, 300}});
  SceneObject& car = world.engine.create_object("Car");
  car.transform().set_position({0, 1, 10});
  car.transform().set_rotation(math::euler(0.0f, 180.0f, 0.0f));
  RigidBody& body = car.add_component<RigidBody>();
  body.isKinematic = true;
  car.add_component<BoxCollider>().size = Vec3(2.0f, 1.5f, 4.5f);
  SceneObject& probe = world.engine.create_object("Probe", &car);
  probe.transform().set_local_position({0, 0, 2.3f});
  car.add_component<TrafficCar>().mRayC = probe;
  auto seconds = [&](float s) {
    for (int i = 0; i < static_cast<int>(s * 60); ++i) world.frame();
  };
  seconds(1.0f);
  EXPECT_EQ(world.pilot->standoffs, 0) << "a moment's wait is no standoff yet";
  EXPECT_GE(world.pilot->throttle, 0.0f);
  seconds(1.0f);
  EXPECT_EQ(world.pilot->standoffs, 1);
  EXPECT_LT(world.pilot->throttle, -0.5f) << "backing off";
  seconds(3.0f);
  EXPECT_NEAR(world.pilot->throttle, 0.0f, 0.01f) << "holding still for the car";
  seconds(6.0f);
  EXPECT_EQ(world.pilot->standoffs, 2) << "the car did not go: met again";
  EXPECT_GT(world.pilot->steering, 0.05f) << "steering round it to the right";
}

// A car that does not see the bus shoves it sideways: the autopilot drives straight out of its way
// instead of going on with what it was doing (here: turning round to a course behind it).
TEST(Autopilot, DrivesStraightOutOfTheWayWhenShovedSideways) {
  PilotWorld world({{0, 0, 0}, {0, 0, -300}});
  RigidBody& body = world.engine.find("Bus")->add_component<RigidBody>();
  body.useGravity = false;
  auto seconds = [&](float s, Vec3 velocity) {
    for (int i = 0; i < static_cast<int>(s * 60); ++i) {
      body.set_velocity(velocity);
      world.frame();
    }
  };
  seconds(0.5f, Vec3(0.0f));
  EXPECT_NE(world.pilot->steering, 0.0f) << "turning round toward the course behind it";
  seconds(1.5f, {1.5f, 0, 0});
  EXPECT_EQ(world.pilot->steering, 0.0f) << "shoved: straight on";
  EXPECT_GT(world.pilot->throttle, 0.0f) << "forward, out of the car's way";
  seconds(1.5f, {0.5f, 0, 0});
  EXPECT_EQ(world.pilot->steering, 0.0f) << "a slow drift is not a shove, but the move out goes on for a moment";
  seconds(2.0f, Vec3(0.0f));
  EXPECT_NE(world.pilot->steering, 0.0f) << "then back to turning round";
}

}  // namespace
}  // namespace rr::testing
