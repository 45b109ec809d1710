// Traffic in a real window: a grid city with lights, simulated until queues stand at red, then a
// picture of the busiest crossing from above and one from behind the last waiting car. The
// pictures are written to the build folder for people to look at.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/core/log.h"
#include "platform/present/render/render_components.h"
#include "traffic/lane_grid.h"
#include "traffic_fixture.h"
#include "window_shots.h"

namespace rr {
namespace {

using namespace traffic_testing;

// Cars standing before a standing barrier of one crossing.
int waiting_at(const LaneGrid& grid, SceneObject& crossing, const std::vector<TrafficCar*>& cars, TrafficCar** last) {
  int waiting = 0;
  float farthest = 0.0f;
  for (SceneObject* bar : grid.barriers) {
    if (!bar->is_descendant_of(crossing) || !bar->active_in_hierarchy()) continue;
    for (TrafficCar* car : cars) {
      const Vec3 to_bar = bar->transform().position() - car->transform().position();
      const float before = glm::dot(to_bar, bar->transform().forward());
      if (std::fabs(glm::dot(to_bar, bar->transform().right())) < 1.75f && before > 0 && before < 40 &&
          speed_kmh(*car) < 1.0f) {
        ++waiting;
        if (before > farthest) farthest = before, *last = car;
      }
    }
  }
  return waiting;
}

TEST(TrafficWindow, CrossingWithAQueueAtRedFromAboveAndBehind) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  Scene scene;
  Engine& engine = scene.engine;
  LaneGridOptions options;
  options.spacing = 130.0f;
  options.first_segment = 52.0f;
  LaneGrid grid = BuildLaneGrid(engine, options);
  SceneObject& eye = add_sun_and_camera(engine);
  // Two cars a lane (a long first segment), simulated second by second until some crossing has a
  // queue of three at red while the crossing road has green.
  SceneObject* busiest = nullptr;
  TrafficCar* last = nullptr;
  int most = 0;
  {
    LogMute quiet;
    for (int second = 0; second < 120 && most < 3; ++second) {
      scene.seconds(1.0f);
      const std::vector<TrafficCar*> cars = engine.find("CarContainer")->get_components_in_children<TrafficCar>();
      for (SceneObject* crossing : grid.crossings) {
        const int status = crossing->get_component<TrafficLights>()->tState.status;
        if (status != 13 && status != 31) continue;  // one approach waits while the other drives
        TrafficCar* candidate = nullptr;
        const int waiting = waiting_at(grid, *crossing, cars, &candidate);
        if (waiting > most) most = waiting, busiest = crossing, last = candidate;
      }
    }
  }
  ASSERT_NE(busiest, nullptr) << "a queue at some red light";
  EXPECT_GE(most, 3);

  WindowShots shots(engine, kFrame);
  ASSERT_TRUE(shots.ready());
  const Vec3 centre = busiest->transform().position();
  eye.transform().set_position(centre + Vec3(0, 75, -30));
  eye.transform().look_at(centre + Vec3(0, 0, -6));
  shots.shoot("traffic_crossing_above.png");
  const Transform& car = last->transform();
  eye.transform().set_position(car.position() - car.forward() * 10.0f + Vec3(0, 4, 0));
  eye.transform().look_at(car.position() + car.forward() * 12.0f + Vec3(0, 1, 0));
  shots.shoot("traffic_crossing_chase.png");
}

}  // namespace
}  // namespace rr
