// The generated level scene: the committed files are what the generator makes, the scene loads
// with the game's components, every lane end has a successor, and each mode starts where it should.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "citygen/city_generator.h"
#include "level_world.h"
#include "extras/lighting_preset.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics_system.h"
#include "platform/present/audio/audio_system.h"
#include "platform/present/render/render_assets.h"
#include "platform/present/render/render_components.h"
#include "platform/present/ui/widgets.h"
#include "platform/scene/scene_file.h"
#include "play/car_collision.h"
#include "play/game_manager.h"
#include "play/level_data.h"
#include "play/level_timer.h"
#include "play/result_page.h"
#include "progress/desktop_settings.h"
#include "play/register_play_components.h"
#include "traffic/register_traffic_components.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_system.h"
#include "traffic/waypoints.h"
#include "vehicle/bike_control.h"
#include "vehicle/police_lights.h"
#include "vehicle/register_vehicle_components.h"

namespace rr::testing {
namespace {

TEST(LevelScene, CommittedFilesAreWhatTheGeneratorMakes) {
  const auto description = nlohmann::json::parse(read_file(source_dir() + "/assets/city/city.json"));
  const citygen::Generated city = citygen::generate(description);
  ASSERT_EQ(city.files.size(), 5u);
  for (const auto& [name, text] : city.files) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(read_file(source_dir() + "/assets/scenes/" + name) == text)
        << "regenerate: citygen assets/city/city.json assets/scenes";
  }
  // Routes are fitted so a good drive leaves time: each level's estimate leaves the share of its
  // time that the description asks for. The shares are set per level from measured autopilot
  // drives (waits at red lights are not in the estimate), so the measured time left shrinks from
  // level to level while the estimates need not.
  ASSERT_EQ(city.levels.size(), static_cast<size_t>(kTransportLevels));
  for (const auto& fit : city.levels) {
    SCOPED_TRACE("level " + std::to_string(fit.level));
    const double share_left = 1.0 - fit.estimated_seconds / fit.time_seconds;
    EXPECT_GT(share_left, 0.10);
    EXPECT_LT(share_left, 0.40);
    EXPECT_NEAR(share_left, level_table::transport_level(fit.level)->margin, 0.05) << "the route fits its time";
  }
}

TEST(LevelScene, TheBusModelsLoadOnTheirOwnAsTheGarageIncludesThem) {
  LogCapture log;
  Engine engine;
  register_level_scene_components();
  add_builtin_render_assets(engine);
  engine.add_system(std::make_unique<AudioSystem>(engine, /*headless=*/true));
  const std::string text = R"({"include": ["buses.json"], "objects": [{"name": "Garage", "components": [
      {"type": "BusFleet", "models": ["models/Bus0", "models/Bus9"]}]}]})";
  std::string error;
  ASSERT_TRUE(load_scene_text(engine, text, source_dir() + "/assets/scenes/garage.json", error)) << error;
  engine.run_frame(0.02f);
  EXPECT_EQ(log.count(LogLevel::error), 0);
  // Without a rule book the copies are plain buses: off until someone picks one.
  for (const char* bus : {"Garage/Bus0", "Garage/Bus9"}) {
    SceneObject* copy = engine.find(bus, true);
    ASSERT_NE(copy, nullptr) << bus;
    EXPECT_FALSE(copy->active_self());
    EXPECT_NE(copy->get_component<BikeControl>(), nullptr);
    EXPECT_EQ(copy->get_component<CarCollision>(), nullptr);
  }
}

TEST(LevelScene, EveryBusCopyGetsItsOwnRuleBookAndTheStoredOneDrives) {
  LevelSceneWorld world(1, 1, false, /*bus=*/7);
  ASSERT_TRUE(world.loaded) << (world.log.lines().empty() ? "" : world.log.lines().back().text);
  const GameManager& manager = *GameManager::instance;
  ASSERT_EQ(manager.Bikes.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    SceneObject& bus = world.object("Buses/Bus" + std::to_string(i));
    EXPECT_EQ(manager.Bikes[static_cast<size_t>(i)].get(), &bus);
    EXPECT_EQ(bus.active_self(), i == 7);
    const CarCollision* rules = bus.get_component<CarCollision>();
    ASSERT_NE(rules, nullptr);
    EXPECT_EQ(rules->bikeBox.get(), bus.find_child("CargoBox")) << "its own cargo box, not bus 0's";
    EXPECT_EQ(rules->bikeArrow.get(), bus.find_child("Arrow"));
    EXPECT_EQ(rules->WaterSplash.get(), bus.find_child("Splash"));
    EXPECT_EQ(rules->pickUpBoxes.size(), 30u);
    EXPECT_EQ(bus.get_component<BikeControl>()->bikeSetting.MainBody.get(), bus.find_child("MainBody"))
        << "references inside the model point into the copy";
  }
  EXPECT_EQ(manager.player.get(), &world.object("Buses/Bus7"));
  EXPECT_EQ(world.log.count(LogLevel::error), 0) << world.first_error();
}

// The SIREN button switches the driven bus's light bar: it shows only for a bus that has one.
TEST(LevelScene, TheSirenButtonShowsOnlyForABusWithALightBar) {
  struct Case {
    int bus;
    const char* why;
  };
  for (const Case& c : {Case{5, "the police bus carries the light bar"}, Case{0, "the default bus has none"}}) {
    SCOPED_TRACE(c.why);
    LevelSceneWorld world(1, 1, false, c.bus);
    ASSERT_TRUE(world.loaded);
    const bool has_bar = world.object("Buses/Bus" + std::to_string(c.bus)).get_component_in_children<PoliceLights>(true);
    EXPECT_EQ(has_bar, c.bus == 5);
    EXPECT_EQ(world.object("Canvas/GamePlay/PoliceLights").active_in_hierarchy(), has_bar);
  }
}

TEST(LevelScene, DesktopSettingsChooseTheControlModeAndTheHud) {
  struct Case {
    ControlsChoice saved;
    std::optional<ControlsChoice> command_line;
    bool hud;
    ControlMode expected;
    const char* why;
  };
  const Case cases[] = {
      {ControlsChoice::keyboard, {}, true, ControlMode::simple, "keys drive in simple"},
      {ControlsChoice::gamepad, {}, true, ControlMode::simple, "so does the pad"},
      {ControlsChoice::touch, {}, false, ControlMode::touch, "touch: the drive buttons act; no HUD"},
      {ControlsChoice::touch, ControlsChoice::keyboard, true, ControlMode::simple, "the command line wins"},
      {ControlsChoice::keyboard, ControlsChoice::touch, false, ControlMode::touch, "also toward touch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    DesktopSettings::current() = {};
    DesktopSettings::current().controls = c.saved;
    DesktopSettings::current().hud = c.hud;
    DesktopSettings::controls_override() = c.command_line;
    LevelSceneWorld world(2, 1, /*with_ui=*/false, /*bus=*/3);
    DesktopSettings::current() = {};
    DesktopSettings::controls_override().reset();
    ASSERT_TRUE(world.loaded);
    EXPECT_EQ(world.object("Buses/Bus3").get_component<BikeControl>()->controlMode, c.expected);
    for (const char* hidden : {"Canvas/GamePlay/Readouts", "Canvas/GamePlay/MiniMap"})
      EXPECT_EQ(world.object(hidden).active_in_hierarchy(), c.hud) << hidden;
    for (const char* kept : {"Canvas/GamePlay/Pause", "Canvas/GamePlay/TimeText"})
      EXPECT_TRUE(world.object(kept).active_in_hierarchy()) << kept;
    EXPECT_EQ(world.object("Canvas/GamePlay/DriveButtons/Pad/Accelerate").active_in_hierarchy(),
              c.expected == ControlMode::touch)
        << "the drive buttons show where they act";
  }
}

TEST(LevelScene, TheSuccessorRuleAtItsBounds) {
  struct Case {
    double distance, heading;
    bool reversed, accepted;
    const char* why;
  };
  const Case cases[] = {
      {8.0, 0, false, false, "8 m is too near"},       {8.01, 0, false, true, "just past 8 m"},
      {35.0, 0, false, false, "35 m is too far"},      {20, 80, false, false, "80 degrees right is out"},
      {20, 79.9, false, true, "just inside"},          {20, 340, false, false, "20 degrees left is out"},
      {20, 340.1, false, true, "just inside"},         {20, 20, true, false, "reversed: 20 right is out"},
      {20, 280.1, true, true, "reversed: 79.9 left"},  {20, 45, true, false, "reversed: no right turns"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(citygen::is_successor(c.distance, c.heading, c.reversed), c.accepted);
  }
}

TEST(LevelScene, EveryLaneEndHasASuccessorInItsMarkingSet) {
  LevelSceneWorld world(1);
  ASSERT_TRUE(world.loaded) << (world.log.lines().empty() ? "" : world.log.lines().back().text);
  for (const char* set : {"RoadPieces/Road-Mark/RoadMark", "RoadPieces/Road-Mark-Rev/RoadMarkRev"}) {
    SCOPED_TRACE(set);
    const SceneObject& lanes = world.object(set);
    ASSERT_GT(lanes.child_count(), 100u);
    for (const SceneObject* lane : lanes.children()) {
      ASSERT_GE(lane->child_count(), 2u) << lane->name;
      EXPECT_EQ(lane->child(0)->name, "TF-01");
      const Vec3 end = lane->children().back()->transform().position();
      const Vec3 before = lane->child(lane->child_count() - 2)->transform().position();
      const Vec3 forward = glm::normalize(end - before);
      const Vec3 right(forward.z, 0, -forward.x);
      bool found = false;
      for (const SceneObject* other : lanes.children()) {
        const Vec3 v = other->child(0)->transform().position() - end;
        double heading = math::degrees(std::atan2(glm::dot(v, right), glm::dot(v, forward)));
        if (heading < 0) heading += 360;
        found = found || citygen::is_successor(glm::length(v), heading, lanes.name == "RoadMarkRev");
      }
      EXPECT_TRUE(found) << lane->name << " ends at " << end.x << ", " << end.z;
    }
  }
  // The traffic's own successor search agrees, and the spawner puts a car on the lanes.
  const auto lanes = world.engine.find_objects_of_type<KivoWaypointsContainer>();
  ASSERT_GT(lanes.size(), 100u);
  for (const KivoWaypointsContainer* lane : lanes) {
    EXPECT_FALSE(lane->nextWay.empty()) << lane->object().path();
    EXPECT_FALSE(lane->inLeft) << "the spawner keeps the normal set";
  }
  EXPECT_TRUE(world.log.contains("vehicles were instantiated"));
}

// The traffic city the traffic benchmark loads: a car on each of its 1 022 lanes, every lane with a
// way on, and after a few seconds the cars are on their way (far from the camera too).
TEST(LevelScene, TheTrafficCityPutsAThousandCarsOnItsLanesAndTheyDrive) {
  LogMute mute;
  LogCapture log;
  Engine engine;
  register_level_scene_components();
  add_builtin_render_assets(engine);
  engine.add_system(std::make_unique<AudioSystem>(engine, /*headless=*/true));
  engine.scenes().add_to_build_list(
      "traffic", std::make_shared<SceneFileSource>(source_dir() + "/assets/scenes/traffic_city.json",
                                                   "assets/scenes/traffic_city.json"));
  ASSERT_TRUE(engine.scenes().load_now(0));
  engine.run_frame(0.02f);
  EXPECT_TRUE(log.contains("1022 vehicles were instantiated"));
  const auto lanes = engine.find_objects_of_type<KivoWaypointsContainer>();
  ASSERT_EQ(lanes.size(), 1022u);
  for (const KivoWaypointsContainer* lane : lanes) EXPECT_FALSE(lane->nextWay.empty()) << lane->object().path();
  std::vector<TrafficCar*> cars = engine.find("CarContainer")->get_components_in_children<TrafficCar>();
  std::vector<Vec3> start;
  for (TrafficCar* car : cars) start.push_back(car->transform().position());
  for (int frame = 0; frame < 300; ++frame) engine.run_frame(1.0f / 60.0f);
  int moved = 0, far = 0;
  for (size_t i = 0; i < cars.size(); ++i) {
    moved += glm::length(cars[i]->transform().position() - start[i]) > 5.0f;
    far += cars[i]->farDriving();
  }
  EXPECT_GT(moved, int(cars.size()) * 3 / 4);
  EXPECT_GT(far, int(cars.size()) / 2) << "most of the city lies beyond the camera's sight";
  EXPECT_EQ(log.count(LogLevel::error), 0);
}

// Every way a traffic car can drive, through every lane end on to each of its successors, driven
// by a car on rails that steers as the traffic driver does (sine of the bearing to the target node
// times the largest angle, the next node from 5 m before the target) and turns as a car of its
// wheelbase turns at its speed limit. The middle of the car and its sides stay over street
// surfaces all the way: right turns over a crossing's corner, the corner lanes round the city's
// corners, the straight ways over the crossings.
TEST(LevelScene, EveryWayATrafficCarDrivesRunsOverStreetSurfaces) {
  LevelSceneWorld world(1);
  ASSERT_TRUE(world.loaded) << world.first_error();
  world.engine.destroy_immediate(world.object("CarContainer"));  // the rays look for the ground only
  world.engine.run_frame(LevelSceneWorld::kFrame);
  const auto lanes = world.engine.find_objects_of_type<KivoWaypointsContainer>();
  ASSERT_GT(lanes.size(), 100u);
  struct Model {
    const char* name;
    float wheelbase, max_steer, kmh, half_width;
  };
  // The traffic's three models: wheelbase, the set-up's steering angle, limitSpeed, half the body.
  const Model models[] = {{"sedan", 2.65f, 35, 26, 0.9f}, {"van", 3.2f, 38, 24, 1.0f}, {"truck", 4.8f, 57, 22, 1.2f}};
  auto on_street = [](Vec3 p) {
    RaycastHit hit;
    // The stop barriers stand over the street; the ray looks past them.
    const bool any = Physics::raycast(Vec3(p.x, 2, p.z), {0, -1, 0}, hit, 3.0f,
                                      physics::kAllLayers & ~(1u << kTrafficBarrierLayer),
                                      QueryTriggerInteraction::Ignore);
    return any && hit.object && hit.object->tag == "street";
  };
  int ways = 0, failures = 0;
  for (const Model& model : models) {
    SCOPED_TRACE(model.name);
    for (const KivoWaypointsContainer* lane : lanes) {
      const auto& nodes = lane->object().children();
      ASSERT_GE(nodes.size(), 3u);
      for (const ObjectRef& next : lane->nextWay) {
        ASSERT_TRUE(next.get() && next->child_count() >= 2) << lane->object().path();
        // Targets from the lane's middle node on, then the successor's first two.
        std::vector<Vec3> targets;
        for (size_t k = 2; k < nodes.size(); ++k) targets.push_back(nodes[k]->transform().position());
        targets.push_back(next->child(0)->transform().position());
        targets.push_back(next->child(1)->transform().position());
        Vec3 p = nodes[1]->transform().position();
        float yaw = std::atan2(targets[0].x - p.x, targets[0].z - p.z);
        const float v = model.kmh / 3.6f, dt = 0.02f;
        size_t target = 0;
        float distance = glm::length(targets[0] - p);
        bool off = false;
        for (int tick = 0; tick < 6000 && target + 1 < targets.size(); ++tick) {
          const Vec3 forward(std::sin(yaw), 0, std::cos(yaw)), right(forward.z, 0, -forward.x);
          const Vec3 to = targets[target] - p;
          const float steer = glm::dot(to, right) / std::max(glm::length(to), 1e-3f) * math::radians(model.max_steer);
          if (distance < 5.0f) ++target;
          distance = glm::length(targets[target] - p);
          yaw += v * std::tan(steer) / model.wheelbase * dt;
          p += forward * (v * dt);
          if (tick % 5 == 0 && !off)
            for (float side : {-model.half_width, 0.0f, model.half_width})
              if (!on_street(p + right * side)) {
                off = true;
                if (++failures <= 10)
                  ADD_FAILURE() << lane->object().path() << " on to " << next->path() << ": at (" << p.x << ", "
                                << p.z << ") the car's " << (side < 0 ? "left" : side > 0 ? "right" : "middle")
                                << " is off the street";
              }
        }
        EXPECT_EQ(target + 1, targets.size()) << lane->object().path() << " on to " << next->path() << ": never there";
        ++ways;
      }
    }
  }
  EXPECT_EQ(failures, 0) << "of " << ways << " ways";
}

// Crossing geometry that cannot work is refused with the description entry named.
TEST(LevelScene, TheGeneratorRefusesCrossingGeometryThatCannotWork) {
  const auto description = nlohmann::json::parse(read_file(source_dir() + "/assets/city/city.json"));
  struct Case {
    const char* key;
    nlohmann::json value;
    const char* message;
    const char* why;
  };
  const Case cases[] = {
      {"lane_end", 3.0, "grid.lane_end", "the last node would stand in the lane's own way"},
      {"lane_end", 9.0, "grid.lane_end", "the last node would stand before the crossing"},
      {"lane_end", "six", "grid.lane_end: must be a number", "not a number"},
      {"stop_line", 5.0, "grid.stop_line", "a stop line inside the crossing"},
      {"stop_line", 12.0, "grid.stop_line", "a stop line behind the lanes' starts"},
      {"corner_fill", 7.0, "grid.corner_fill", "a corner surface reaching the buildings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    nlohmann::json broken = description;
    broken["grid"][c.key] = c.value;
    try {
      citygen::generate(broken);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

// A bus's tuning takes only figures the bus drives with: its engine power is set by the mode at
// the level start, so a value for it (or a name the bus does not know) is refused, not ignored.
TEST(LevelScene, TheGeneratorRefusesBusTuningThatTunesNothing) {
  const auto description = nlohmann::json::parse(read_file(source_dir() + "/assets/city/city.json"));
  struct Case {
    const char* key;
    nlohmann::json value;
    const char* message;  // "" when accepted
    const char* why;
  };
  const Case cases[] = {
      {"bikePower", 200, "buses[3].tuning.bikePower: the level sets the engine power", "set by the mode"},
      {"topSpeed", 150, "buses[3].tuning.topSpeed: not a driving figure", "a name the bus does not know"},
      {"brakePower", "hard", "buses[3].tuning.brakePower: must be a number", "not a number"},
      {"LimitBackwardSpeed", 50, "", "a figure the bus drives with"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    nlohmann::json changed = description;
    changed["buses"][3]["tuning"][c.key] = c.value;
    try {
      citygen::generate(changed);
      EXPECT_STREQ(c.message, "") << "accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
      EXPECT_STRNE(c.message, "") << error.what();
    }
  }
}

// Street lamps along every street: off by day, lit at dusk and at night by the time of day, and
// laid out without random numbers, so another seed moves the buildings but not one lamp.
TEST(LevelScene, StreetLampsLightAtNightAndStayWhereTheyAre) {
  LevelSceneWorld world(1);
  ASSERT_TRUE(world.loaded) << world.first_error();
  LightingPreset& time_of_day = *world.object("TimeOfDay").get_component<LightingPreset>();
  const size_t streets = 2 * 6 * 7;  // the 6 x 6 grid: 7 rows and 7 columns of 6 streets each
  ASSERT_EQ(time_of_day.lamps.size(), streets);
  EXPECT_EQ(world.object("StreetLamps").child_count(), streets);
  struct Case {
    const char* preset;
    bool lit;
  };
  for (const Case& c : {Case{"night", true}, Case{"day", false}, Case{"dusk", true}}) {
    SCOPED_TRACE(c.preset);
    time_of_day.Apply(c.preset);
    int lit = 0;
    for (const Ref<Light>& lamp : time_of_day.lamps) {
      ASSERT_TRUE(lamp.get());
      lit += lamp->enabled() && lamp->intensity > 0;
    }
    EXPECT_EQ(lit, c.lit ? int(streets) : 0);
  }

  auto description = nlohmann::json::parse(read_file(source_dir() + "/assets/city/city.json"));
  description["route"]["candidates"] = 1;  // the routes do not matter here: generate quickly
  auto lamps_of = [](const citygen::Generated& city) {
    for (const auto& [name, text] : city.files) {
      if (name != "level_city.json") continue;
      const nlohmann::json file = nlohmann::json::parse(text);
      for (const auto& object : file.at("objects"))
        if (object.at("name") == "StreetLamps") return object.dump();
    }
    return std::string();
  };
  const std::string lamps = lamps_of(citygen::generate(description));
  ASSERT_FALSE(lamps.empty());
  description["seed"] = description["seed"].get<int>() + 1;
  EXPECT_EQ(lamps_of(citygen::generate(description)), lamps);
}

TEST(LevelScene, EachModeStartsOnItsMapWithItsRoute) {
  struct Case {
    int stage, ring;
    const char* start;  // the object whose pose the bus takes
    const char* level_root;
    const char* shown_group;
  };
  const Case cases[] = {
      {1, 1, "Levels/Level1", "Levels/Level1", "Canvas/GamePlay/CheckPoint"},
      {5, 1, "Levels/Level5", "Levels/Level5", "Canvas/GamePlay/TimeBarGroup"},
      {10, 1, "Levels/Level10", "Levels/Level10", "Canvas/GamePlay/CheckPoint"},
      {kStageRingMode, 2, "RingStart", "RingLevels/RingLevel2", "RingRings"},
      {kStageIslandMode, 1, "IslandStart", "IslandRings", "IslandRamps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    LevelSceneWorld world(c.stage, c.ring);
    ASSERT_TRUE(world.loaded);
    EXPECT_EQ(world.log.count(LogLevel::error), 0) << world.first_error();
    SceneObject* bus = GameManager::instance->player.get();
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus, &world.object("Buses/Bus0")) << "a fresh store selects bus 0";
    EXPECT_LT(glm::distance(bus->transform().position(), world.object(c.start).transform().position()), 0.5f);
    EXPECT_TRUE(world.object(c.level_root).active_in_hierarchy());
    EXPECT_TRUE(world.object(c.shown_group).active_in_hierarchy());
    const CarCollision& car = *CarCollision::Instance;
    EXPECT_EQ(car.pickUpBoxes.size(), 30u);
    for (const auto* array : {&car.pickUpBoxes, &car.pickUpArrows, &car.dropBoxes, &car.dropArrows}) {
      for (const ObjectRef& entry : *array) EXPECT_TRUE(entry.get() != nullptr);
    }
    if (c.stage <= kTransportLevels) {
      const int first = level_table::transport_level(c.stage)->route_start;
      EXPECT_EQ(CarCollision::index, first);
      SceneObject& box = *car.pickUpBoxes[static_cast<size_t>(first)];
      EXPECT_TRUE(box.active_in_hierarchy());
      EXPECT_TRUE(box.get_component<BoxCollider>()->enabled()) << "the first pick-up is collidable";
      if (level_table::transport_level(c.stage)->goal > 1) {
        EXPECT_FALSE(car.pickUpBoxes[static_cast<size_t>(first + 1)]->get_component<BoxCollider>()->enabled());
      }
      EXPECT_EQ(world.engine.find_all_with_tag("PickUpArrow").size(), 1u) << "one pick-up marker at a time";
      EXPECT_EQ(world.engine.find_all_with_tag("BoxDropFinal").size(), 0u) << "drop points start hidden";
    }
    EXPECT_EQ(world.object("Timer").get_component<Timer>()->TimeCounter, Timer::level_seconds(c.stage));
    EXPECT_NE(bus->get_component<BikeControl>(), nullptr);
    // Two seconds of play: the bus settles on its wheels, traffic drives, nothing reports a fault.
    for (int frame = 0; frame < 100; ++frame) world.engine.run_frame(0.02f);
    EXPECT_EQ(world.log.count(LogLevel::error), 0) << world.first_error();
    EXPECT_LT(std::abs(bus->transform().position().y - world.object(c.start).transform().position().y), 0.5f)
        << "the bus stands on the ground at its start";
  }
}

}  // namespace
}  // namespace rr::testing

namespace rr::testing {
namespace {

// Nobody drives until the time is up, with the mode's instruction panel still open: the result
// page closes it, and the page's texts and the run's summary say what the save holds.
TEST(LevelScene, AResultPageClosesAnOpenInstructionPanelAndTellsTheOutcome) {
  struct Case {
    int stage;
    const char* instructions;
    const char* page;
    const char* summary;
  };
  const Case cases[] = {
      {1, "Canvas/TransportInstructions", "Canvas/FuelEndPanel", "level failed, no coins banked, 0 s left"},
      {kStageRingMode, "Canvas/RingInstructions", "Canvas/GameOverPanel", "time up, 0 coins banked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    LevelSceneWorld world(c.stage, 1, /*with_ui=*/true);
    ASSERT_TRUE(world.loaded);
    world.engine.store().set_int(keys::kTotalScores, 700);
    world.object(c.instructions).set_active(true);
    EXPECT_EQ(describe_level_state(world.engine), "level running, " + std::to_string(Timer::level_seconds(c.stage)) + " s left");
    world.run(Timer::level_seconds(c.stage) + 2.5);
    ASSERT_TRUE(world.object(c.page).active_in_hierarchy());
    EXPECT_FALSE(world.object(c.instructions).active_in_hierarchy()) << "the instructions stayed over the page";
    EXPECT_EQ(describe_level_state(world.engine), c.summary);
    EXPECT_EQ(world.engine.store().get_int(keys::kTotalScores), 700) << "nothing earned, nothing banked";
    if (c.stage == kStageRingMode) {
      EXPECT_EQ(world.object("Canvas/GameOverPanel/Total").get_component<UiText>()->text, "Total Scores : 700");
      EXPECT_EQ(world.object("Canvas/GameOverPanel/Score").get_component<UiText>()->text, "0");
    }
  }
}

}  // namespace
}  // namespace rr::testing

namespace rr::testing {
namespace {

// The bus driven into a building in the real level scene: one hard crash, however long it grinds
// against the wall; a gentle roll into it is none.
TEST(LevelScene, DrivingIntoABuildingIsOneHardCrash) {
  struct Case {
    float speed;  // m/s toward the wall
    int crashes;
  };
  for (const Case& c : {Case{11.0f, 1}, Case{2.0f, 0}}) {
    SCOPED_TRACE("at " + std::to_string(c.speed) + " m/s");
    LevelSceneWorld world(1);
    ASSERT_TRUE(world.loaded);
    SceneObject& bus = *world.engine.find_with_tag("Player");
    const Vec3 wall = world.object("Blocks/Block0_0/Building0").transform().position();  // its near face at z 14
    bus.transform().set_position_and_rotation(Vec3(wall.x, 0.7f, 7.0f), Quat(1, 0, 0, 0));
    world.run(0.5);  // settled on its wheels, facing the wall
    RigidBody& body = *bus.get_component<RigidBody>();
    body.set_velocity(Vec3(0, 0, c.speed));
    world.run(4.0);
    EXPECT_LT(bus.transform().position().z, 14.0f) << "the bus went through the wall";
    EXPECT_EQ(CarCollision::Instance->hardCrashes, c.crashes);
  }
}

}  // namespace
}  // namespace rr::testing
