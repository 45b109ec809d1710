// Traffic authored in a scene file, as the level generator writes it: a lane pair under the normal
// marking set, a crossing with its seven objects and a barrier on the barrier layer, and the
// spawner with the built-in car models.

#include <gtest/gtest.h>

#include <string>

#include "platform/core/log.h"
#include "platform/scene/scene_file.h"
#include "traffic_fixture.h"

namespace rr {
namespace {

using namespace traffic_testing;

// Loads JSON scene text through load_scene_text and checks both outcomes: a complete traffic scene
// that runs, and a misspelt field that is refused. The first test feeds in kScene, runs one frame
// so that the cars are spawned and the lights begin, then lets the traffic drive for three
// seconds. The barrier stands at world z 40 - 8 = 32, between Lane-A's last node at z 30 and
// Lane-B's first at z 50.
const char* kScene = R"({
  "settings": {"physics": {"ignore_layer_collisions": [[9, 0], [9, 9]]}},
  "objects": [
    {"name": "Ground", "tag": "street", "position": [0, -0.5, 0],
     "components": [{"type": "BoxCollider", "size": [200, 1, 200]}]},
    {"name": "Road-Mark", "children": [{"name": "RoadMark", "children": [
      {"name": "Lane-A", "components": [{"type": "KivoWaypointsContainer"}], "children": [
        {"name": "TF-01", "position": [2, 0, 0]}, {"name": "n1", "position": [2, 0, 15]},
        {"name": "n2", "position": [2, 0, 30]}]},
      {"name": "Lane-B", "components": [{"type": "KivoWaypointsContainer"}], "children": [
        {"name": "TF-01", "position": [2, 0, 50]}, {"name": "n1", "position": [2, 0, 120]}]}
    ]}]},
    {"name": "Crossing", "position": [0, 0, 40], "children": [
      {"name": "t31"}, {"name": "t21"}, {"name": "t13"}, {"name": "t12"}, {"name": "t11"},
      {"name": "stop13", "children": [{"name": "Barrier", "layer": 9, "position": [2, 0.75, -8],
        "components": [{"type": "BoxCollider", "size": [3.5, 1.5, 0.3]}]}]},
      {"name": "stop31"}],
     "components": [{"type": "TrafficLights", "tState": {
       "t31": "Crossing/t31", "t21": "Crossing/t21", "t13": "Crossing/t13", "t12": "Crossing/t12",
       "t11": "Crossing/t11", "stop13": "Crossing/stop13", "stop31": "Crossing/stop31"}}]},
    {"name": "Traffic", "components": [
      {"type": "TrafficSystem", "intenseTraffic": true}, {"type": "TrafficCarModels"}]}
  ]
})";

TEST(TrafficSceneFile, GeneratedContentLoadsAndRuns) {
  Scene scene;
  // Created before the load, so the spawner's line is caught whenever it is written.
  LogCapture log;
  std::string error;
  ASSERT_TRUE(load_scene_text(scene.engine, kScene, "traffic.json", error)) << error;
  scene.frames(1);
  // Lane-A's first segment is 15 m and gets one car; Lane-B's runs from z 50 to z 120 and, with
  // intenseTraffic on, gets two: 1 + 2 = 3.
  EXPECT_TRUE(log.has_line("3 vehicles were instantiated")) << "one on A, two on B (first segment 70 m)";
  SceneObject* lane_a = scene.engine.find("Road-Mark/RoadMark/Lane-A");
  ASSERT_NE(lane_a, nullptr);
  const KivoWaypointsContainer& a = lane_of(*lane_a);
  // Asserted, not expected, because the next line indexes element 0.
  ASSERT_EQ(a.nextWay.size(), 1u);
  EXPECT_EQ(a.nextWay[0]->name, "Lane-B");
  const TrafficLights& lights = *scene.engine.find("Crossing")->get_component<TrafficLights>();
  // Either value passes, so the test does not depend on which approach the lights begin with.
  EXPECT_TRUE(lights.tState.status == 13 || lights.tState.status == 31);
  EXPECT_TRUE(lights.is_invoking("Semaforo"));
  EXPECT_FALSE(Physics::get_ignore_layer_collision(9, 1)) << "only the listed pairs";
  EXPECT_TRUE(Physics::get_ignore_layer_collision(9, 0));
  scene.seconds(3.0f);
  // A braking car gets 100 added and passes at any speed; one standing with its brake off scores 0
  // and fails.
  for (TrafficCar* car : scene.engine.find("CarContainer")->get_components_in_children<TrafficCar>())
    EXPECT_GT(speed_kmh(*car) + (car->brake > 0 ? 100.0f : 0.0f), 3.0f) << "driving, or braking for the barrier";
}

TEST(TrafficSceneFile, UnknownFieldIsRefusedWithItsPlace) {
  Scene scene;
  std::string error;
  const std::string bad = R"({"objects": [{"name": "Traffic", "components": [
      {"type": "TrafficSystem", "intenseTrafic": true}]}]})";
  EXPECT_FALSE(load_scene_text(scene.engine, bad, "traffic.json", error));
  EXPECT_NE(error.find("intenseTrafic"), std::string::npos) << error;
  // The search is case-sensitive and the misspelt field has a single f, so neither "traffic.json"
  // nor "intenseTrafic" can satisfy it: the message must also name the object or the component
  // type.
  EXPECT_NE(error.find("Traffic"), std::string::npos) << error;
}

}  // namespace
}  // namespace rr
