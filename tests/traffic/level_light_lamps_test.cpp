// The level city's traffic lights as a driver meets them: every head of every crossing shows one
// lit lamp, the colour its approach has in the state the crossing's controller holds, in that
// colour's place on the head (red at the top, amber in the middle, green at the bottom), all
// through the cycle; and in a real window the head seen from its traffic's lane shows that colour.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "extras/lighting_preset.h"
#include "platform/present/render/render_components.h"
#include "play/level_world.h"
#include "traffic_fixture.h"
#include "vehicle/bike_camera.h"
#include "window_shots.h"

namespace rr {
namespace {

using namespace traffic_testing;

enum class Colour { red, amber, green, none };

Colour colour_of(const std::string& material) {
  if (material == "LampRedLit") return Colour::red;
  if (material == "LampAmberLit") return Colour::amber;
  if (material == "LampGreenLit") return Colour::green;
  return Colour::none;
}

// What the phase says a head shows: the status's tens digit for the approach along x, its units
// digit for the one along z (1 red, 2 amber, 3 green, 4 red and next to turn green).
Colour expected(int status, bool along_x) {
  const int digit = along_x ? status / 10 : status % 10;
  return digit == 3 ? Colour::green : digit == 2 ? Colour::amber : Colour::red;
}

struct Head {
  const Transform* housing = nullptr;
  bool along_x = false;  // it faces traffic running along x
  std::vector<std::pair<Colour, float>> lit;  // lit lamps on it: colour, height over the housing's centre
};

// The heads of a crossing with the lamps lit on each, read from what is drawn.
std::vector<Head> heads_of(SceneObject& crossing) {
  std::vector<Head> heads;
  const std::vector<MeshRenderer*> drawn = crossing.get_components_in_children<MeshRenderer>();
  for (MeshRenderer* r : drawn)
    if (r->mesh.name() == "LightHousingShape" && r->object().active_in_hierarchy()) {
      const Vec3 facing = r->object().transform().forward();
      heads.push_back({&r->object().transform(), std::fabs(facing.x) > std::fabs(facing.z), {}});
    }
  for (MeshRenderer* r : drawn) {
    const Colour c = colour_of(r->material.name());
    if (c == Colour::none || !r->object().active_in_hierarchy()) continue;
    const Vec3 p = r->object().transform().position();
    for (Head& head : heads) {
      const Vec3 h = head.housing->position();
      if (std::hypot(p.x - h.x, p.z - h.z) < 0.6f) head.lit.push_back({c, p.y - h.y});
    }
  }
  return heads;
}

TEST(LevelLightLamps, EveryHeadLightsThePhasesLampInItsPlaceThroughTheCycle) {
  testing::LevelSceneWorld level(5);
  ASSERT_TRUE(level.loaded) << level.first_error();
  const std::vector<TrafficLights*> crossings = level.engine.find_objects_of_type<TrafficLights>();
  ASSERT_GT(crossings.size(), 30u);
  std::set<int> statuses;
  int checked = 0;
  // Half a second at a time over two whole cycles (34 s each) and the first delay.
  for (int step = 0; step < 150; ++step) {
    level.run(0.5);
    for (TrafficLights* lights : crossings) {
      const int status = lights->tState.status;
      statuses.insert(status);
      const std::vector<Head> heads = heads_of(lights->object());
      ASSERT_GE(heads.size(), 3u) << lights->object().name;
      for (const Head& head : heads) {
        ASSERT_EQ(head.lit.size(), 1u) << lights->object().name << " in " << status << ": one lamp lit";
        const auto [colour, height] = head.lit.front();
        EXPECT_EQ(colour, expected(status, head.along_x)) << lights->object().name << " in " << status;
        const float place = colour == Colour::red ? 0.38f : colour == Colour::amber ? 0.0f : -0.38f;
        EXPECT_NEAR(height, place, 0.05f) << lights->object().name << ": the lamp's place on the head";
        ++checked;
      }
    }
  }
  EXPECT_EQ(statuses, (std::set<int>{31, 21, 14, 13, 12, 41})) << "the whole cycle was seen";
  EXPECT_GT(checked, 10000);
}

// Pixels in the middle of the picture that are a lit lamp's red or green.
std::pair<int, int> red_and_green_in_middle(const std::vector<std::uint8_t>& rgba, int width, int height) {
  int red = 0, green = 0;
  for (int y = height / 2 - 130; y < height / 2 + 130; ++y)
    for (int x = width / 2 - 90; x < width / 2 + 90; ++x) {
      const std::uint8_t* p = &rgba[size_t(y * width + x) * 4];
      if (p[0] > 190 && p[1] < 100 && p[2] < 100) ++red;
      if (p[1] > 190 && p[0] < 120 && p[2] < 160) ++green;
    }
  return {red, green};
}

TEST(LevelLightLampsWindow, AHeadSeenFromItsLaneShowsRedThenGreen) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  testing::LevelSceneWorld level(5);
  ASSERT_TRUE(level.loaded) << level.first_error();
  Engine& engine = level.engine;
  if (SceneObject* bus = engine.find_with_tag("Player")) bus->transform().set_position({-60, 1.5f, -60});
  TrafficLights* lights = nullptr;
  for (TrafficLights* candidate : engine.find_objects_of_type<TrafficLights>())
    if (candidate->object().name == "Crossing3_3") lights = candidate;
  ASSERT_NE(lights, nullptr);
  // The head that faces the traffic along x, seen from 4 m down its lane.
  const std::vector<Head> heads = heads_of(lights->object());
  const Head* head = nullptr;
  for (const Head& h : heads)
    if (h.along_x) head = &h;
  ASSERT_NE(head, nullptr);

  WindowShots shots(engine, testing::LevelSceneWorld::kFrame);
  ASSERT_TRUE(shots.ready());
  SceneObject& eye = level.object("MainCamera");
  eye.get_component<BikeCamera>()->set_enabled(false);
  const Vec3 housing = head->housing->position();
  const Vec3 toward_traffic = -head->housing->forward();
  eye.transform().set_position(housing + toward_traffic * 4.0f);
  eye.transform().look_at(housing);

  SceneObject* canvas = engine.find("Canvas");
  if (canvas) canvas->set_active(false);  // the picture is of the street, without the HUD
  for (const Colour want : {Colour::red, Colour::green}) {
    for (int second = 0; second < 60 && expected(lights->tState.status, true) != want; ++second) level.run(0.5);
    ASSERT_EQ(expected(lights->tState.status, true), want);
    const std::string name = want == Colour::red ? "level_light_red.png" : "level_light_green.png";
    shots.shoot(name);
    const auto [red, green] = red_and_green_in_middle(shots.last_frame(), 1280, 720);
    if (want == Colour::red) {
      EXPECT_GT(red, 200) << name;
      EXPECT_LT(green, red / 10) << name;
    } else {
      EXPECT_GT(green, 200) << name;
      EXPECT_LT(red, green / 10) << name;
    }
  }
  // At dusk the lit lamp reads as brightly: it ignores the light of the hour.
  ASSERT_EQ(expected(lights->tState.status, true), Colour::green);
  level.object("TimeOfDay").get_component<LightingPreset>()->Apply("dusk");
  level.run(0.1);
  ASSERT_EQ(expected(lights->tState.status, true), Colour::green);
  shots.shoot("level_light_dusk.png");
  EXPECT_GT(red_and_green_in_middle(shots.last_frame(), 1280, 720).second, 200) << "level_light_dusk.png";
}

}  // namespace
}  // namespace rr
