// The generated level city's traffic in a real window: simulated until a crossing holds a queue
// at red while its crossing street has green and cars moving, then a picture of that crossing from
// above and one from the chase camera, with the bus parked behind the queue, by day and at night
// under the street lamps. The pictures are written to the build folder for people to look at.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "extras/lighting_preset.h"
#include "platform/core/log.h"
#include "platform/present/render/render_components.h"
#include "play/level_world.h"
#include "traffic_fixture.h"
#include "window_shots.h"
#include "vehicle/bike_camera.h"

namespace rr {
namespace {

using namespace traffic_testing;

struct Busy {
  SceneObject* crossing = nullptr;
  TrafficCar* last = nullptr;  // the waiting car farthest from the barrier
  int waiting = 0;             // standing cars before a standing barrier
  int moving = 0;              // cars driving within 25 m of the centre
};

Busy look_at(SceneObject& crossing, TrafficLights& lights, const std::vector<TrafficCar*>& cars) {
  Busy busy;
  busy.crossing = &crossing;
  float farthest = 0.0f;
  for (SceneObject* stop : {lights.tState.stop13.get(), lights.tState.stop31.get()}) {
    if (!stop || !stop->active_in_hierarchy()) continue;
    for (BoxCollider* bar_collider : stop->get_components_in_children<BoxCollider>()) {
      const Transform& bar = bar_collider->object().transform();
      for (TrafficCar* car : cars) {
        const Vec3 to_bar = bar.position() - car->transform().position();
        const float before = glm::dot(to_bar, bar.forward());
        if (std::fabs(glm::dot(to_bar, bar.right())) < 1.75f && before > 0 && before < 40 && speed_kmh(*car) < 1.0f) {
          ++busy.waiting;
          if (before > farthest) farthest = before, busy.last = car;
        }
      }
    }
  }
  const Vec3 centre = crossing.transform().position();
  for (TrafficCar* car : cars)
    if (glm::length(car->transform().position() - centre) < 25.0f && speed_kmh(*car) > 8.0f) ++busy.moving;
  return busy;
}

TEST(LevelCrossingWindow, QueueAtRedAndTrafficOnGreenFromAboveAndFromTheChaseCamera) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  testing::LevelSceneWorld level(5);
  ASSERT_TRUE(level.loaded) << level.first_error();
  Engine& engine = level.engine;
  SceneObject* bus = engine.find_with_tag("Player");
  ASSERT_NE(bus, nullptr);
  auto park_bus = [&](const Vec3& position, const Quat& rotation) {
    bus->transform().set_position_and_rotation(position, rotation);
    if (auto* body = bus->get_component<RigidBody>()) body->set_velocity(Vec3(0.0f));
  };
  park_bus({-60, 1.5f, -60}, Quat(1, 0, 0, 0));

  // Second by second until some crossing has three waiting at red and two driving on green.
  Busy best;
  for (int second = 0; second < 120 && !(best.waiting >= 3 && best.moving >= 2); ++second) {
    engine.clock().resume();
    level.run(1.0);
    const std::vector<TrafficCar*> cars = engine.find("CarContainer")->get_components_in_children<TrafficCar>();
    for (TrafficLights* lights : engine.find_objects_of_type<TrafficLights>()) {
      if (lights->tState.status != 13 && lights->tState.status != 31) continue;
      // A crossing of four streets (two barriers in each set), not a T at the city's edge.
      const bool four_arms = lights->tState.stop13 && lights->tState.stop31 &&
                             lights->tState.stop13->child_count() == 2 && lights->tState.stop31->child_count() == 2;
      if (!four_arms) continue;
      const Busy here = look_at(lights->object(), *lights, cars);
      // A queue of three or four first, then the most traffic on green.
      auto score = [](const Busy& b) { return std::min(b.waiting, 4) * 100 + b.moving; };
      if (here.last && score(here) > score(best)) best = here;
    }
  }
  ASSERT_NE(best.last, nullptr) << "a queue at some red light";
  EXPECT_GE(best.waiting, 3);
  EXPECT_GE(best.moving, 1);

  WindowShots shots(engine, testing::LevelSceneWorld::kFrame);
  ASSERT_TRUE(shots.ready());

  // From above: the chase camera lets go of the camera for the picture.
  SceneObject& eye = level.object("MainCamera");
  BikeCamera* chase = eye.get_component<BikeCamera>();
  ASSERT_NE(chase, nullptr);
  chase->set_enabled(false);
  const Vec3 centre = best.crossing->transform().position();
  eye.transform().set_position(centre + Vec3(0, 62, -26));
  eye.transform().look_at(centre + Vec3(0, 0, -2));
  shots.shoot("level_crossing_above.png");

  // From the chase camera: the bus behind the last waiting car, the camera following it again.
  const Transform& last = best.last->transform();
  const Vec3 back = last.position() - last.forward() * 10.0f;
  park_bus(Vec3(back.x, 1.2f, back.z), last.rotation());
  chase->set_enabled(true);
  engine.clock().resume();
  level.run(1.5);
  shots.shoot("level_crossing_chase.png");

  // The same at night: the street lamps lit.
  LightingPreset* time_of_day = level.object("TimeOfDay").get_component<LightingPreset>();
  ASSERT_NE(time_of_day, nullptr);
  time_of_day->Apply("night");
  level.run(0.2);
  shots.shoot("level_crossing_night.png");
  // And the street lamp nearest the crossing, from across its street.
  SceneObject* nearest = nullptr;
  for (SceneObject* lamp : level.object("StreetLamps").children())
    if (!nearest || glm::length(lamp->transform().position() - centre) <
                        glm::length(nearest->transform().position() - centre))
      nearest = lamp;
  ASSERT_NE(nearest, nullptr);
  const Light* lamp_light = nearest->find_child("Light")->get_component<Light>();
  EXPECT_TRUE(lamp_light->enabled() && lamp_light->intensity > 0) << "the night lights the lamps";
  chase->set_enabled(false);
  const Transform& lamp = nearest->transform();
  eye.transform().set_position(lamp.position() + lamp.right() * 16.0f - lamp.forward() * 8.0f + Vec3(0, 3, 0));
  eye.transform().look_at(lamp.position() + lamp.right() * 2.0f + Vec3(0, 2, 0));
  shots.shoot("level_lamp_night.png");
}

}  // namespace
}  // namespace rr
