// Traffic lights: the first-state and first-delay draws, phase lengths, the objects of each
// state, and a car that waits at a standing barrier and goes when it drops.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "traffic_fixture.h"

namespace rr {
namespace {

using namespace traffic_testing;

// One entry of a crossing's timetable, used both for what record sees and for what a test expects.
struct Change {
  double at;  // s after Begin
  int status;
};

// Runs the crossing for `seconds` and lists every change of state with its time.
std::vector<Change> record(Scene& scene, TrafficLights& lights, float seconds) {
  std::vector<Change> changes;
  const double start = scene.engine.clock().time();
  // The state at the start is only the reference for the first comparison and gets no entry of its
  // own, so the expected lists begin with the first change after Begin.
  int last = lights.tState.status;
  // Rounded to the nearest frame: 0.02 has no exact float value, and plain truncation could lose a
  // frame.
  const int frames = int(seconds / kFrame + 0.5f);
  for (int i = 0; i < frames; ++i) {
    scene.frames(1);
    if (lights.tState.status != last) {
      last = lights.tState.status;
      changes.push_back({scene.engine.clock().time() - start, last});
    }
  }
  return changes;
}

// The rows hold the edges of both ranges: draws 1 to 3 start in 13, draws 4 to 7 in 31. Begin
// replaces the crossing's own random start, made by the time the first frame has run, with a known
// one.
TEST(TrafficLights, FirstStateFromTheDraw) {
  const std::pair<int, int> cases[] = {{1, 13}, {3, 13}, {4, 31}, {7, 31}};
  for (const auto& [draw, status] : cases) {
    Scene scene;
    Crossing c = make_crossing(scene.engine);
    scene.frames(1);
    c.lights->Begin(draw, 0);
    EXPECT_EQ(c.lights->tState.status, status) << "draw " << draw;
    EXPECT_EQ(c.t31->active_self(), status == 31);
    EXPECT_EQ(c.t13->active_self(), status == 13);
  }
}

TEST(TrafficLights, DrawsIncludeTheirUpperBounds) {
  // Many crossings started from one seed: about 4/7 start in 31, and the first change falls on
  // every whole second from 10 to 13.
  Scene scene;
  std::vector<TrafficLights*> crossings;
  for (int i = 0; i < 350; ++i) crossings.push_back(make_crossing(scene.engine, "C" + std::to_string(i)).lights);
  scene.frames(1);
  int started_31 = 0;
  for (TrafficLights* lights : crossings) started_31 += lights->tState.status == 31;
  // Of the draws 1 to 7, the four from 4 up give 31. If 7 were never drawn, the share would fall
  // to 3 / 6 = 0.5, just outside the tolerance around 0.571.
  EXPECT_NEAR(started_31 / 350.0, 4.0 / 7.0, 0.07);
  std::vector<int> first_status;
  for (TrafficLights* lights : crossings) first_status.push_back(lights->tState.status);
  std::set<int> change_seconds;
  std::vector<bool> changed(crossings.size(), false);
  for (int frame = 1; frame <= int(14.5f / kFrame); ++frame) {
    scene.frames(1);
    for (size_t i = 0; i < crossings.size(); ++i) {
      // Only the first change of a crossing counts. A second one can come 3 s later, still within
      // the 14.5 s, and would add a second that doesn't belong to the first-delay draw.
      if (changed[i] || crossings[i]->tState.status == first_status[i]) continue;
      changed[i] = true;
      change_seconds.insert(int(std::lround(frame * kFrame)));
    }
  }
  // The first phase lasts 10 s plus a delay of 0 to 3 s. The sets must be equal, so a delay of 3
  // that never came up would show as a missing 13.
  EXPECT_EQ(change_seconds, (std::set<int>{10, 11, 12, 13}));
}

// The first phase lasts 10 s plus the delay. After it a green lasts 11 s, a yellow 3 s and a
// clearance 3 s, so a cycle is 2 * (11 + 3 + 3) = 34 s, as between the two entries for state 21 at
// 10 s and 44 s.
TEST(TrafficLights, PhaseLengthsThroughAFullCycle) {
  struct Case {
    int draw, delay;
    std::vector<Change> expected;
    const char* why;
  };
  const Case cases[] = {
      {4, 0, {{10, 21}, {13, 14}, {16, 13}, {27, 12}, {30, 41}, {33, 31}, {44, 21}}, "from 31, no delay: 34 s cycle"},
      {3, 3, {{13, 12}, {16, 41}, {19, 31}, {30, 21}}, "from 13 with 3 s delay: first change at 13 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Scene scene;
    Crossing crossing = make_crossing(scene.engine);
    scene.frames(1);
    crossing.lights->Begin(c.draw, c.delay);
    // Half a second past the last expected change lets that one come slightly late, but is too
    // short for another, since the shortest phase is 3 s.
    const std::vector<Change> changes = record(scene, *crossing.lights, float(c.expected.back().at) + 0.5f);
    ASSERT_EQ(changes.size(), c.expected.size());
    for (size_t i = 0; i < changes.size(); ++i) {
      EXPECT_EQ(changes[i].status, c.expected[i].status) << "change " << i;
      // A change is only seen once its frame has run, so the tolerance has to be more than one
      // frame of 0.02 s.
      EXPECT_NEAR(changes[i].at, c.expected[i].at, 0.03) << "change " << i;
    }
  }
}

TEST(TrafficLights, ObjectsOfEachState) {
  struct Case {
    int state;
    bool t31, t21, t13, t12, t11, stop13, stop31;
    const char* why;
  };
  const Case cases[] = {
      {31, true, false, false, false, false, false, true, "A green: only B's barrier"},
      {21, false, true, false, false, false, true, true, "A yellow: both barriers"},
      {14, false, false, false, false, true, true, true, "clearance before B"},
      {13, false, false, true, false, false, true, false, "B green: only A's barrier"},
      {12, false, false, false, true, false, true, true, "B yellow: both barriers"},
      {41, false, false, false, false, true, true, true, "clearance before A"},
      {11, false, false, false, false, true, true, true, "all red"},
  };
  // One crossing goes through the rows without a reset, so each call must also switch off what the
  // row before had switched on.
  Scene scene;
  Crossing c = make_crossing(scene.engine);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.why);
    c.lights->EnabledObjects(row.state);
    EXPECT_EQ(c.t31->active_self(), row.t31);
    EXPECT_EQ(c.t21->active_self(), row.t21);
    EXPECT_EQ(c.t13->active_self(), row.t13);
    EXPECT_EQ(c.t12->active_self(), row.t12);
    EXPECT_EQ(c.t11->active_self(), row.t11);
    EXPECT_EQ(c.stop13->active_self(), row.stop13);
    EXPECT_EQ(c.stop31->active_self(), row.stop31);
  }
}

// EnabledObjects has to find its objects before it switches the first one. State 13 would hide t31
// and raise stop13; both stay as state 31 left them, so a failed call doesn't leave a crossing
// with half of each state.
TEST(TrafficLights, MissingObjectChangesNothing) {
  Scene scene;
  Crossing c = make_crossing(scene.engine);
  c.lights->EnabledObjects(31);
  scene.engine.destroy_immediate(*c.t11);
  EXPECT_THROW(c.lights->EnabledObjects(13), SceneError);
  EXPECT_TRUE(c.t31->active_self());
  EXPECT_FALSE(c.stop13->active_self());
}

TEST(TrafficLights, CarWaitsAtAStandingBarrierAndGoesWhenItDrops) {
  Scene scene;
  SceneObject* lane = nullptr;
  {
    Staged staged(scene.engine);
    make_ground(scene.engine);
    lane = &make_lane(scene.engine, "Lane", {{0, 0, 0}, {0, 0, 60}, {0, 0, 200}});
  }
  // Takes the barrier layer out of collisions with all 32 layers. The barrier then stops cars only
  // because their probe sees it, never by contact.
  for (int layer = 0; layer < 32; ++layer) Physics::ignore_layer_collision(kTrafficBarrierLayer, layer);
  Crossing crossing = make_crossing(scene.engine);
  SceneObject& barrier = *crossing.stop13;  // approach A
  barrier.layer = kTrafficBarrierLayer;
  // The box is 1 m deep, so its near face is at z = 40, and it reaches from the ground to 1.5 m,
  // across the height of the probe.
  barrier.transform().set_position({0, 0.75f, 40.5f});
  barrier.add_component<BoxCollider>().size = {4, 1.5f, 1};
  TrafficCar& car = make_car(scene.engine, {0, 0, 0}, 0.0f, lane);
  scene.frames(1);
  crossing.lights->Begin(1, 0);  // 13: approach A waits for 16 s
  // One second before the barrier drops. It stands through 13, 12 and 41, which last 10 + 3 + 3 =
  // 16 s.
  scene.seconds(15.0f);
  const float front = car.mRayC->transform().position().z;
  EXPECT_LT(speed_kmh(car), 1.0f);
  EXPECT_LT(front, 40.0f) << "stopped before the barrier";
  EXPECT_GT(front, 40.0f - 6.0f) << "within the probe's reach of it";
  // Ends 25 s after Begin. State 31 lasts from 16 s to 27 s, so the barrier can't rise again
  // before the checks.
  scene.seconds(10.0f);  // 31 from 16 s on: the barrier is down
  EXPECT_GT(car.transform().position().z, 45.0f) << "drove on";
  EXPECT_GT(speed_kmh(car), 10.0f);
}

TEST(TrafficLights, StandingBarrierDoesNotHoldTheBus) {
  // A body on another layer (the bus) drives through a standing barrier: it collides with nothing.
  Scene scene;
  make_ground(scene.engine);
  for (int layer = 0; layer < 32; ++layer) Physics::ignore_layer_collision(kTrafficBarrierLayer, layer);
  SceneObject& barrier = scene.engine.create_object("stop");
  barrier.layer = kTrafficBarrierLayer;
  barrier.transform().set_position({0, 0.75f, 5});
  barrier.add_component<BoxCollider>().size = {4, 1.5f, 1};
  SceneObject& bus = scene.engine.create_object("Bus");
  bus.transform().set_position({0, 0.6f, 0});
  RigidBody& body = bus.add_component<RigidBody>();
  body.mass = 8000;
  // Without gravity the box stays 0.1 m above the ground, so no friction slows it on the way.
  body.useGravity = false;
  bus.add_component<BoxCollider>().size = {2, 1, 3};
  scene.frames(1);
  body.set_velocity({0, 0, 10});
  scene.seconds(1.5f);
  // 10 m/s for 1.5 s makes 15 m. Held by the barrier, whose near face is at 4.5, the 3 m long body
  // would stop with its centre at 3.
  EXPECT_GT(bus.transform().position().z, 12.0f);
  // By now the bus is beyond the 6 m of the ray, so the only thing left for it to hit is the
  // barrier at 4.5 m.
  EXPECT_TRUE(Physics::raycast({0, 0.5f, 0}, {0, 0, 1}, 6.0f)) << "the probe still sees the barrier";
}

}  // namespace
}  // namespace rr
