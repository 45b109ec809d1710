// Vehicle lamps after dark in the real level in a real window: at night the bus's headlights
// light the road ahead of it, by their spot lights near the camera and by the pools of light
// that stand in for them where the renderer has no light to spare; its brake lamps glow at the
// lamp and leave the road behind the bus as dark as it is without them. Writes PNGs into the
// build folder (headlights_*.png, brake_glow_night.png) for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "extras/vehicle_lamps.h"
#include "platform/core/input.h"
#include "platform/present/render/presentation.h"
#include "platform/present/render/render_components.h"
#include "play/level_world.h"
#include "vehicle/bike_camera.h"
#include "window_shots.h"

namespace rr {
namespace {

using namespace traffic_testing;

// Mean brightness (0..255, the sum of the channels / 3) of a square around the picture's centre.
double centre_brightness(const std::vector<std::uint8_t>& rgba, int width, int height, int half) {
  double sum = 0;
  int count = 0;
  for (int y = height / 2 - half; y < height / 2 + half; ++y)
    for (int x = width / 2 - half; x < width / 2 + half; ++x) {
      const std::uint8_t* p = &rgba[static_cast<size_t>(y * width + x) * 4];
      sum += (p[0] + p[1] + p[2]) / 3.0;
      ++count;
    }
  return sum / count;
}

class LevelAtNight : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ASSERT_TRUE(level_.loaded) << level_.first_error();
    shots_ = std::make_unique<WindowShots>(level_.engine, testing::LevelSceneWorld::kFrame);
    ASSERT_TRUE(shots_->ready());
    level_.run(0.5);  // the bus settles on its wheels
    // Night is two presses of the time-of-day key, as a player gets there.
    for (int press = 0; press < 2; ++press)
      for (bool down : {true, false}) {
        level_.engine.input().set_key(Key::L, down);
        level_.engine.run_frame(testing::LevelSceneWorld::kFrame);
      }
    bus_ = level_.engine.find_with_tag("Player");
    ASSERT_NE(bus_, nullptr);
    lamps_ = bus_->get_component<VehicleLamps>();
    ASSERT_NE(lamps_, nullptr);
    level_.object("MainCamera").get_component<BikeCamera>()->set_enabled(false);
  }

  // Looks straight down from 10 m onto the road `ahead` metres in front of the bus (behind it
  // when negative), so the middle of the picture is that stretch of road.
  void look_down_at(float ahead) {
    const Transform& t = bus_->transform();
    Vec3 spot = t.position() + t.forward() * ahead;
    Transform& eye = level_.object("MainCamera").transform();
    eye.set_position({spot.x, spot.y + 10.0f, spot.z});
    eye.look_at(spot, t.forward());
  }

  double shot(const std::string& name) {
    shots_->shoot(name);
    return centre_brightness(shots_->last_frame(), 1280, 720, 60);
  }
  // The same without writing a picture: a road at night with no lamp on it is nearly one colour,
  // which the picture's blank check would take for a blank window.
  double dark_frame() {
    for (int i = 0; i < 2; ++i) level_.engine.run_frame(testing::LevelSceneWorld::kFrame);
    return centre_brightness(shots_->last_frame(), 1280, 720, 60);
  }

  testing::LevelSceneWorld level_{1};
  std::unique_ptr<WindowShots> shots_;
  SceneObject* bus_ = nullptr;
  VehicleLamps* lamps_ = nullptr;
};

TEST_F(LevelAtNight, TheBusHeadlightsLightTheRoadAheadNearAndFar) {
  struct Case {
    int max_lights;
    const char* picture;
    const char* why;
  };
  const Case cases[] = {
      {8, "headlights_spots.png", "near the camera: the renderer lights with the lamps' spot lights"},
      {0, "headlights_pools.png", "no light to spare: the pools of light on the road stand in"},
  };
  Presentation& present = *Presentation::of(level_.engine);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    present.renderer().settings().max_point_lights = c.max_lights;
    look_down_at(9.0f);
    lamps_->set_enabled(false);
    const double dark = dark_frame();
    lamps_->set_enabled(true);
    level_.engine.run_frame(testing::LevelSceneWorld::kFrame);
    ASSERT_TRUE(lamps_->lit()) << "the lamps follow the night";
    const double lit = shot(c.picture);
    EXPECT_GT(lit, dark + 8.0) << c.picture << ": the road ahead of the bus is brighter with its headlights";
    if (c.max_lights > 0) EXPECT_GT(present.renderer().stats().spot_lights, 0);
    else EXPECT_EQ(present.renderer().stats().spot_lights, 0);
  }
}

TEST_F(LevelAtNight, BrakeLampsGlowWithoutLightingTheRoadBehind) {
  // Standing, the bus burns its brake lamps at full strength (its controller's rule).
  level_.run(0.5);
  std::vector<Light*> brake_lamps;
  for (const char* name : {"BrakeLightLeft", "BrakeLightRight"})
    for (Light* light : bus_->get_components_in_children<Light>())
      if (light->object().name == name) brake_lamps.push_back(light);
  ASSERT_EQ(brake_lamps.size(), 2u);
  ASSERT_GT(brake_lamps.front()->intensity, 4.0f) << "braking";
  look_down_at(-9.0f);  // some 3 m behind the tail
  const double glowing = shot("brake_glow_night.png");
  for (Light* light : brake_lamps) light->set_enabled(false);
  const double without = dark_frame();
  EXPECT_NEAR(glowing, without, 1.0) << "the road behind a braking bus is not painted red";
}

}  // namespace
}  // namespace rr
