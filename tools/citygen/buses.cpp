// The bus models (body, wheels, lights, sounds, views and the vehicle controller tuned from the
// description), the camera, the level's sounds, the fleet and its rule book, and the objects
// that run the level (controller, timer, autopilot).
#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "bus_bodies.h"
#include "bus_lamps.h"
#include "generator.h"
#include "passengers.h"
#include "progress/level_table.h"
#include "progress/progress_keys.h"
#include "scene_effects.h"

namespace rr::citygen {

namespace {

// The vehicle controller of a bus model at `path`: its wheels, lights, sounds and particles, the
// ground effects, and the driving figures tuned from the description entry `b`.
Json bus_controller(const json& b, const std::string& where, const std::string& path) {
  // The paths written here are plain strings that must match the names bus_model and
  // add_bus_sounds give their objects. Renaming a wheel, light, sound or view there means changing
  // it here too.
  Json control;
  control["type"] = "BikeControl";
  control["controlMode"] = "simple";
  control["activeControl"] = true;
  control["bikeWheels"]["wheels"] = {{"wheelFront", path + "/AxleFront/WheelFront"},
                                     {"wheelBack", path + "/AxleBack/WheelBack"},
                                     {"AxleFront", path + "/AxleFront"},
                                     {"AxleBack", path + "/AxleBack"}};
  // The radius agrees with the wheel's sphere collider and with the radius passed to
  // add_bus_wheel_assets. Change all three together, or the tyre drawn and the wheel driven differ
  // in size.
  control["bikeWheels"]["setting"] = {{"Radius", 0.45}, {"Weight", 1000}, {"Distance", 0.2}};
  control["bikeLights"]["brakeLights"] = Json::array({path + "/BrakeLightLeft", path + "/BrakeLightRight"});
  // The keys are the controller's names for the sounds, the values the objects under "Sounds".
  // Horn, air brake and door are absent because BusSounds takes those.
  control["bikeSounds"] = {{"IdleEngine", path + "/Sounds/Idle"}, {"LowEngine", path + "/Sounds/Low"},
                           {"HighEngine", path + "/Sounds/High"}, {"lowCrash", path + "/Sounds/Crash"},
                           {"nitro", path + "/Sounds/Nitro"},     {"switchGear", path + "/Sounds/Gear"}};
  control["bikeParticles"] = {{"brakeParticlePrefab", "models/WheelDust"},
                              {"shiftParticle1", path + "/BoostLeft"},
                              {"shiftParticle2", path + "/BoostRight"}};
  Json setting;
  auto ground = [](const char* tag, bool dusty, const char* brake, const char* roll, Json color) {
    Json g;
    g["tag"] = tag;
    g["grounded"] = dusty;
    g["brakeSound"] = brake;
    // A surface without a rolling sound passes a null pointer, which must become a JSON null:
    // building a JSON string from a null `const char*` would be undefined behaviour.
    g["groundSound"] = roll ? Json(roll) : Json(nullptr);
    g["brakeColor"] = std::move(color);
    return g;
  };
  // Street has a braking sound but no rolling one and is not marked as grounded. Grass and sand
  // share their sounds and differ in the colour of what the brakes throw up.
  setting["hitGround"] = Json::array({ground("street", false, "tyre_screech", nullptr, Json::array({0.75, 0.75, 0.75, 0.8})),
                                      ground("grass", true, "gravel_roll", "gravel_roll", Json::array({0.45, 0.35, 0.2, 0.9})),
                                      ground("sand", true, "gravel_roll", "gravel_roll", Json::array({0.85, 0.75, 0.5, 0.9}))});
  setting["bikerMan"] = path + "/MainBody/Driver";
  setting["cameraSwitchView"] = Json::array({path + "/Views/Cab", path + "/Views/Side"});
  setting["MainBody"] = path + "/MainBody";
  setting["bikeSteer"] = path + "/MainBody/SteeringWheel";
  // Per-bus driving figures (the garage reads them from the bus models). Only settings the bus
  // really drives with are taken: its engine power is not one, the level sets it by the mode at
  // the start, so a value here would tune nothing.
  static const char* const kTunable[] = {"brakePower", "maxSteerAngle", "LimitForwardSpeed", "LimitBackwardSpeed",
                                         "shiftPower", "stiffness",     "springs",           "dampers",
                                         "maxTurn",    "slipBrake"};
  const json& tuning = need(b, "tuning", where);
  // Every key is checked before it is copied under its own name, so a misspelt figure such as
  // "maxSteer" stops the generator instead of being ignored. A figure left out of the description
  // is not written at all.
  for (auto it = tuning.begin(); it != tuning.end(); ++it) {
    // This comes before the general check so that the error can explain why the engine power is
    // refused. Otherwise it would be reported as just another unknown figure.
    if (it.key() == "bikePower")
      throw std::runtime_error(fmt::format("{}.tuning.bikePower: the level sets the engine power by the mode at its "
                                           "start (120 transport, 150 ring and island); leave it out",
                                           where));
    if (std::find(std::begin(kTunable), std::end(kTunable), it.key()) == std::end(kTunable))
      throw std::runtime_error(fmt::format("{}.tuning.{}: not a driving figure a bus takes (one of brakePower, "
                                           "maxSteerAngle, LimitForwardSpeed, LimitBackwardSpeed, shiftPower, "
                                           "stiffness, springs, dampers, maxTurn, slipBrake)",
                                           where, it.key()));
    // Only the type is checked here: zero, negative and very large numbers pass into the settings
    // as they are.
    if (!it.value().is_number()) throw std::runtime_error(fmt::format("{}.tuning.{}: must be a number", where, it.key()));
    setting[it.key()] = it.value();
  }
  control["bikeSetting"] = std::move(setting);
  return control;
}

// The engine, crash, boost, gear, horn, air-brake and door sounds of a bus model at `path`.
void add_bus_sounds(Json& bus, const std::string& path) {
  Json sounds = object("Sounds");
  // Each row is object name, clip, loop and starting volume. Idle starts at full volume, while the
  // low and high engine loops start at 0, so they are already running when their volume is raised.
  for (const auto& [sound, clip, loop, volume] :
       {std::tuple{"Idle", "engine_idle", true, 1.0}, std::tuple{"Low", "engine_low", true, 0.0},
        std::tuple{"High", "engine_high", true, 0.0}, std::tuple{"Crash", "crash_thud", false, 1.0},
        std::tuple{"Nitro", "boost", true, 0.0}, std::tuple{"Gear", "gear_click", false, 0.6},
        std::tuple{"Horn", "horn", true, 0.9}, std::tuple{"AirBrake", "air_brake", false, 0.7},
        std::tuple{"Door", "door", false, 0.8}}) {
    Json source;
    source["type"] = "AudioSource";
    source["clip"] = clip;
    if (loop) source["loop"] = true;
    // Among the looping sounds just the three engine ones start by themselves. The horn has a
    // starting volume of 0.9, so it would sound at once if it were not excluded here.
    if (loop && std::string(sound) != "Nitro" && std::string(sound) != "Horn") source["playOnAwake"] = true;
    // Full volume is left out of the data; a volume of 0 is written, since a silent start has to
    // be stated.
    if (volume != 1.0) source["volume"] = volume;
    Json o = object(sound);
    component(o, source);
    child(sounds, std::move(o));
  }
  child(bus, std::move(sounds));
  component(bus, {{"type", "BusSounds"},
                  {"horn", path + "/Sounds/Horn"},
                  {"airBrake", path + "/Sounds/AirBrake"},
                  {"door", path + "/Sounds/Door"}});
}

}  // namespace

// One bus model: a two-axle body on the vehicle controller, tuned from its description entry; its
// children 1 to 3 are the guidance arrow, the cargo shown while carrying and the cart. The model: body, wheels, lights, sounds and views, with the vehicle controller. The level's
// rule book (CarCollision) is not part of the model: the level's fleet adds it to its copies.
Json Generator::bus_model(const json& b, const std::string& where, const std::string& path, int index) {
  const double bus_length = number(b, "length", where);
  // The same share of the length at which the body shapes expect the axles: 3.1 m to either side
  // of the middle for a 10 m bus. A different factor here would move the wheels out of step with
  // the body.
  const double axle = bus_length * 0.31;
  Json bus = object(fmt::format("Bus{}", index));
  bus["active"] = false;  // a copy stays off until the level controller picks it
  bus["tag"] = "Player";
  bus["layer"] = 8;
  at(bus, 0, kStartHeight, -30);
  Json body_rb;
  body_rb["type"] = "RigidBody";
  body_rb["mass"] = number(b, "mass", where);
  body_rb["drag"] = 0.02;
  body_rb["angularDrag"] = 10;
  component(bus, body_rb);

  component(bus, bus_controller(b, where, path));
  component(bus, {{"type", "BusCard"}, {"displayName", text(b, "name", where)}});

  const std::string paint = fmt::format("Paint{}", index);
  // The order in which children are added to `bus` is fixed: body, arrow, cargo box, cart. A new
  // part has to go after these four, or the numbered ones shift.
  Json body = object("MainBody");  // child 0
  body["layer"] = 8;
  BusLook look;
  // A bus without "body" gets the city style. An unknown style stops the generator here, before
  // any shape is built, with the bus's place in the list in the message.
  look.style = b.contains("body") ? text(b, "body", where) : std::string("city");
  if (!is_bus_body_style(look.style))
    throw std::runtime_error(fmt::format("{}.body: unknown body style \"{}\"", where, look.style));
  look.length = bus_length;
  look.paint = paint;
  if (b.contains("destination")) look.destination = text(b, "destination", where);
  // The shapes go into this bus's body, but their meshes and materials gather in
  // `bus_body_assets_`, shared by all buses. bus_assets copies them out later, so it has to run
  // after the models are built.
  add_bus_body(body, bus_body_assets_, index, look);
  // One figure places both the steering wheel and the driver, so they keep their distance to the
  // windscreen in any style.
  const double cab_front = bus_cab_front(look);
  Json steering = object("SteeringWheel");
  at(steering, -0.7, 1.3, cab_front - 0.5);
  turned(steering, -60, 0);
  child(steering, shape("Rim", 0, 0, 0, 0.45, 0.45, 0.45, "Torus", "Tyre"));
  // The cab comes before the driver because it can raise the steering wheel, and the driver is
  // then added with the wheel at its final height. Only after both is `steering` moved into the
  // body; from then on it holds nothing usable.
  add_bus_cab(body, steering, bus_body_assets_, look);
  add_driver(body, steering, path, cab_front);
  child(body, std::move(steering));
  child(bus, std::move(body));

  Json arrow = object("Arrow");  // child 1
  at(arrow, 0, 3.6, 0);
  // Thick enough to read from the chase camera, which looks at it from just above.
  child(arrow, shape("Shaft", 0, 0, 0, 0.6, 0.45, 2.2, "Cube", "MarkerGreen"));
  // A square plate turned by 45 degrees, so that a corner points forward. Its diagonal is about
  // 1.98 m, which puts the point near z = 2.29, well ahead of the shaft's end at 1.1, and makes
  // the head over three times as wide as the shaft.
  Json tip = shape("Tip", 0, 0, 1.3, 1.4, 0.45, 1.4, "Cube", "MarkerGreen");
  turned(tip, 0, 45);
  child(arrow, std::move(tip));
  child(bus, std::move(arrow));
  child(bus, roof_luggage("CargoBox", 2.5, -bus_length * 0.2));  // child 2
  // For a 10 m bus the cart is 4.5 m long and centred at z = 1.5, so it runs from -0.75 to 3.75.
  // The cargo box is placed at -2, behind it.
  child(bus, shape("Cart", 0, 2.55, bus_length * 0.15, 2.0, 0.1, bus_length * 0.45, "Cube", "Rack"));  // child 3

  Json shell = object("Shell");
  shell["layer"] = 8;
  // One box stands for the whole bus whatever its style. It reaches from y = -0.1 to 2.5 and stops
  // half a metre short of each end, so a 10 m bus has a 9 m hull.
  Json hull = box_collider();
  hull["center"] = vec3(0, 1.2, 0);
  hull["size"] = vec3(2.5, 2.6, bus_length - 1.0);
  component(shell, hull);
  child(bus, std::move(shell));
  // Each wheel sits inside an axle object that carries the position, so the wheel itself stays at
  // its parent's origin. The controller finds both by these names.
  for (const auto& [axle_name, wheel_name, z] :
       {std::tuple{"AxleFront", "WheelFront", axle}, std::tuple{"AxleBack", "WheelBack", -axle}}) {
    Json axle_object = object(axle_name);
    axle_object["layer"] = 8;
    at(axle_object, 0, 0, z);
    Json wheel = object(wheel_name);
    wheel["layer"] = 8;
    Json sphere;
    sphere["type"] = "SphereCollider";
    // Disabled, so the sphere takes no part in collisions as the bus is set up.
    sphere["enabled"] = false;
    sphere["radius"] = 0.45;
    component(wheel, sphere);
    // Both tyres of an axle are children of one wheel object, so they turn together and the
    // controller handles two wheels instead of four.
    for (const auto& [tyre, x] : {std::pair{"TyreLeft", -1.1}, std::pair{"TyreRight", 1.1}}) {
      child(wheel, bus_wheel_visual(tyre, x));
    }
    child(axle_object, std::move(wheel));
    child(bus, std::move(axle_object));
  }
  for (const auto& [light_name, x] : {std::pair{"BrakeLightLeft", -1.0}, std::pair{"BrakeLightRight", 1.0}}) {
    Json l = object(light_name);
    at(l, x, 0.7, -bus_length / 2 - 0.05);
    // A glow at the lamp that lights nothing: a braking bus does not paint the road red.
    component(l, {{"type", "Light"}, {"lightType", "point"}, {"color", Json::array({1, 0.08, 0.05})},
                  {"intensity", 0}, {"range", 0}, {"haloSize", 0.16}});
    child(bus, std::move(l));
  }
  add_bus_lamps(bus, path, bus_length);
  // The controller reaches these two emitters as its shift particles. They face backwards from
  // just behind the rear and have a rate of 0, so they emit nothing until that rate is raised.
  for (const auto& [boost_name, x] : {std::pair{"BoostLeft", -0.6}, std::pair{"BoostRight", 0.6}}) {
    Json e = object(boost_name);
    at(e, x, 0.3, -bus_length / 2 - 0.1);
    turned(e, 0, 180);
    component(e, {{"type", "ParticleEmitter"}, {"rate", 0}, {"startColor", Json::array({0.3, 0.6, 1.0, 0.9})},
                  {"lifetime", 0.4}, {"startSpeed", 6}, {"spread", 8}, {"startSize", 0.35}, {"endSize", 0.1},
                  {"additive", true}});
    child(bus, std::move(e));
  }
  add_bus_sounds(bus, path);
  Json views = object("Views");
  Json cab = object("Cab");
  // Both views are worked out from the same `look` as the body, so they follow the bus's length
  // and style. The names "Cab" and "Side" are the ones the controller's camera switch lists.
  const BusViewPlace cab_view = bus_cab_view(look);
  at(cab, cab_view.x, cab_view.y, cab_view.z);
  turned(cab, cab_view.pitch, cab_view.yaw);
  child(views, std::move(cab));
  Json side = object("Side");
  const BusViewPlace side_view = bus_side_view(look);
  at(side, side_view.x, side_view.y, side_view.z);
  turned(side, side_view.pitch, side_view.yaw);
  child(views, std::move(side));
  child(bus, std::move(views));
  // Unlike the boost emitters, the splash has its full rate from the start and is held back by its
  // object being inactive. Switching the object on is what starts it, with the jet pointing up and
  // gravity pulling it back.
  Json splash = object("Splash");
  at(splash, 0, 0.3, 0);
  turned(splash, -90, 0);
  component(splash, {{"type", "ParticleEmitter"}, {"rate", 80}, {"startColor", "#c8e8ffcc"}, {"lifetime", 0.8},
                     {"startSpeed", 6}, {"spread", 50}, {"gravity", 9.8}});
  splash["active"] = false;
  child(bus, std::move(splash));
  add_event_point(bus, bus_length);
  if (look.style == "police") add_police_lights(bus, path, bus_length, 2.75);
  return bus;
}

void Generator::build_buses_camera_and_hud(Json& objects) {
  build_camera_sun_and_sounds(objects);


  // The route arrays, as paths into the level roots.
  Json picks = Json::array(), pick_arrows = Json::array(), drops = Json::array(), drop_arrows = Json::array();
  // Gives each of the 30 route entries the level that owns it: searching down from the last level,
  // the first whose route starts at or before the entry wins. If levels 1 to 3 started at 0, 3 and
  // 7, entry 5 would fail for level 3 and stop at level 2. This relies on the starts rising with
  // the level.
  for (int entry = 0; entry < 30; ++entry) {
    int level = 1;
    for (int l = kTransportLevels; l >= 1; --l)
      if (entry >= level_table::transport_level(l)->route_start) {
        level = l;
        break;
      }
    const std::string root = fmt::format("Levels/Level{}/", level);
    // The object name carries the entry's number in the whole route, not its number within the
    // level. The four arrays stay parallel: one index means the same entry in each.
    picks.push_back(root + fmt::format("Pick{}", entry));
    pick_arrows.push_back(root + fmt::format("PickArrow{}", entry));
    drops.push_back(root + fmt::format("Drop{}", entry));
    drop_arrows.push_back(root + fmt::format("DropArrow{}", entry));
  }

  const json& bus_list = need(d_, "buses", "city");
  // The array check comes first because an object or a string also has a size, which could match
  // by chance.
  if (!bus_list.is_array() || bus_list.size() != static_cast<size_t>(keys::kBusCount))
    throw std::runtime_error(fmt::format("buses: must list {} buses", keys::kBusCount));
  Json model_paths = Json::array();
  // Counts from 0 and ties together a bus's model path, its paint name, its body assets and the
  // place named in error messages.
  int index = 0;
  for (const json& b : bus_list) {
    const std::string where = fmt::format("buses[{}]", index);
    const std::string path = fmt::format("models/Bus{}", index);
    // Paints are stored in bus order, because bus_assets names them by position: the third colour
    // becomes "Paint2", which is what the third bus's body asks for.
    bus_paints_.push_back(text(b, "color", where));
    // The model is kept aside in `bus_models_` and not placed among the level's objects. The fleet
    // below refers to it by path.
    bus_models_.push_back(bus_model(b, where, path, index));
    model_paths.push_back(path);
    ++index;
  }
  Json buses = object("Buses");
  component(buses, {{"type", "BusFleet"},
                    {"models", std::move(model_paths)},
                    {"rules", "BusRules"},
                    {"gameManager", "LevelController"}});
  objects.push_back(std::move(buses));

  // The rule book every bus copy gets; its own parts (cargo box, arrow, splash) are the copy's.
  Json rules = object("BusRules");
  // Inactive because this object is a pattern to copy from and should not act as a rule book
  // itself.
  rules["active"] = false;
  component(rules, {{"type", "CarCollision"},
                    {"pickUpBoxes", picks},
                    {"pickUpArrows", pick_arrows},
                    {"dropBoxes", drops},
                    {"dropArrows", drop_arrows},
                    {"mainCamera", "MainCamera"},
                    {"scoreText", "Canvas/GamePlay/RingPopup"},
                    {"GamePanel", "Canvas/GamePlay"},
                    {"CompeletPanel", "Canvas/CompletePanel"},
                    {"CheckPointLeftText", "Canvas/GamePlay/CheckPoint/Value"},
                    {"earnedScoreText", "Canvas/CompletePanel/Earned"},
                    {"currentScoresText", "Canvas/GamePlay/Score/Value"},
                    {"totalScoreText", "Canvas/CompletePanel/Total"},
                    {"ringCollectAudio", "Sounds/Collect"}});
  objects.push_back(std::move(rules));

  objects.push_back(build_hud());

  Json skidmarks = object("Skidmarks");
  component(skidmarks, {{"type", "DynamicMesh"}, {"material", "SkidMarks"}});
  component(skidmarks, {{"type", "Skidmarks"}, {"maxMarks", 1024}, {"markWidth", 0.5}});
  objects.push_back(std::move(skidmarks));
  Json traffic = object("Traffic");
  component(traffic, {{"type", "TrafficSystem"}, {"intenseTraffic", true}});
  component(traffic, {{"type", "TrafficCarModels"}});
  objects.push_back(std::move(traffic));

  build_level_runners(objects);
}

// The chase camera with its listener, the sun and its time of day, and the level's own sounds.
void Generator::build_camera_sun_and_sounds(Json& objects) {
  Json camera = object("MainCamera");
  camera["tag"] = "MainCamera";
  at(camera, 0, 4, -12);
  Json cam;
  cam["type"] = "Camera";
  cam["fieldOfView"] = 60;
  cam["farClipPlane"] = 1500;
  component(camera, cam);
  Json chase;
  chase["type"] = "BikeCamera";
  chase["distance"] = 14;
  chase["height"] = 3.5;
  chase["Angle"] = 12;
  chase["smooth"] = 0.3;
  chase["lineOfSightMask"] = 1;
  chase["BikeUI"] = {{"tachometerNeedle", "Canvas/GamePlay/Readouts/Dial/Needle"},
                     {"barShiftGUI", "Canvas/GamePlay/Readouts/Boost/Fill"},
                     {"speedText", "Canvas/GamePlay/Readouts/Speed"},
                     {"GearText", "Canvas/GamePlay/Readouts/Dial/Gear"}};
  component(camera, chase);
  // The listener sits on the camera, so sounds are heard from where the player looks and not from
  // the bus.
  Json listener;
  listener["type"] = "AudioListener";
  component(camera, listener);
  objects.push_back(std::move(camera));

  Json sun = object("Sun");
  turned(sun, 50, -30);
  Json light;
  light["type"] = "Light";
  light["lightType"] = "directional";
  light["intensity"] = 1.0;
  component(sun, light);
  objects.push_back(std::move(sun));
  // The sun is passed by its object name, which must stay the same as above. `lamp_lights_` is
  // read at this point, so the street lamps have to be collected before this function runs.
  objects.push_back(time_of_day("Sun", lamp_lights_));

  // This root is separate from the "Sounds" child in each bus model; the full path tells them
  // apart.
  Json sounds = object("Sounds");
  // Neither sound loops or starts by itself. The rule book names the first as its ring sound, and
  // the timer names the second as its end-of-time sound.
  for (const auto& [name, clip] : {std::pair{"Collect", "chime"}, std::pair{"Warning", "warning_beep"}}) {
    Json s = object(name);
    Json source;
    source["type"] = "AudioSource";
    source["clip"] = clip;
    component(s, source);
    child(sounds, std::move(s));
  }
  // The city around the bus: distant traffic, low under the engine.
  Json ambience = object("Ambience");
  component(ambience, {{"type", "AudioSource"}, {"clip", "city_ambience"}, {"loop", true}, {"playOnAwake", true},
                       {"volume", 0.35}});
  child(sounds, std::move(ambience));
  objects.push_back(std::move(sounds));
}

// What runs the level: the level controller, the timer and the autopilot.
void Generator::build_level_runners(Json& objects) const {
  Json controller = object("LevelController");
  Json gm;
  gm["type"] = "GameManager";
  Json level_paths = Json::array();
  // Levels count from 1, as in the route paths of the rule book, which start with the same
  // "Levels/Level" names.
  for (int l = 1; l <= kTransportLevels; ++l) level_paths.push_back(fmt::format("Levels/Level{}", l));
  gm["Levels"] = level_paths;
  Json ring_paths = Json::array();
  // `ring_level_count_` must have its final value by now: with 0 the list is empty, and ring
  // levels added later would not be in it.
  for (int r = 1; r <= ring_level_count_; ++r) ring_paths.push_back(fmt::format("RingLevels/RingLevel{}", r));
  gm["RingLevels"] = ring_paths;
  gm["pausePanel"] = "Canvas/PausePanel";
  gm["gamePlayPanel"] = "Canvas/GamePlay";
  // The timer names this same panel as its `fuelendPanel`, so two components refer to one object.
  gm["failPanel"] = "Canvas/FuelEndPanel";
  gm["instructionPanel"] = "Canvas/TransportInstructions";
  gm["islandInstPanel"] = "Canvas/RingInstructions";
  gm["islandInstPanel22"] = "Canvas/IslandInstructions";
  gm["mainCamera"] = "MainCamera";
  gm["slider"] = "Canvas/GamePlay/TimeBarGroup";
  gm["timer"] = "Canvas/GamePlay/TimerGroup";
  gm["score"] = "Canvas/GamePlay/Score";
  gm["checkPoint"] = "Canvas/GamePlay/CheckPoint";
  gm["standardPosition"] = "RingStart";
  gm["islandPosition"] = "IslandStart";
  gm["standardBoundry"] = "RingBoundary";
  gm["standardRings"] = "RingRings";
  gm["standardRamps"] = "RingRamps";
  gm["islandRings"] = "IslandRings";
  gm["islandRamps"] = "IslandRamps";
  gm["menuLoadingScene"] = "Loading";  // the way back to the menu shows the loading page
  gm["ShowRingsCount"] = "Canvas/GamePlay/RingCount";
  gm["touchButtons"] = "Canvas/GamePlay/DriveButtons/Pad";
  gm["sirenButton"] = "Canvas/GamePlay/PoliceLights";
  gm["hudReadouts"] = Json::array({"Canvas/GamePlay/Readouts", "Canvas/GamePlay/MiniMap"});
  component(controller, gm);
  objects.push_back(std::move(controller));

  Json timer = object("Timer");
  component(timer, {{"type", "Timer"},
                    {"slider", "Canvas/GamePlay/TimeBarGroup/Bar"},
                    {"Timetxt", "Canvas/GamePlay/TimeText"},
                    {"timeEndAudio", "Sounds/Warning"},
                    {"GamePad", "Canvas/GamePlay/DriveButtons"},
                    {"fuelendPanel", "Canvas/FuelEndPanel"},
                    {"GameOverPanal", "Canvas/GameOverPanel"},
                    {"loading", "Canvas/Loading"},
                    {"highestScoreText", "Canvas/GameOverPanel/Highest"},
                    {"totalScoreText", "Canvas/GameOverPanel/Total"}});
  objects.push_back(std::move(timer));

  Json autopilot = object("Autopilot");
  // Present but switched off, so a level starts without it. The buttons listed belong to the three
  // instruction panels the level controller is given, so a new instruction panel needs an entry
  // here as well.
  component(autopilot, {{"type", "Autopilot"},
                        {"enabled", false},
                        {"paths", "AutopilotPaths"},
                        {"instructionButtons", Json::array({"Canvas/TransportInstructions/Ok",
                                                            "Canvas/RingInstructions/Ok",
                                                            "Canvas/IslandInstructions/Ok"})}});
  objects.push_back(std::move(autopilot));
}

// What the bus models draw with; the level's own objects use some of these too (crates, markers).
Json Generator::bus_assets() const {
  // Call this after build_buses_camera_and_hud: the paints and body assets it reads are filled
  // while the models are built. Before that, the result would lack every "Paint" material the
  // bodies refer to.
  Json a;
  auto material = [&](const std::string& name, Json m) { a["material"][name] = std::move(m); };
  material("Glass", {{"color", Json::array({0.55, 0.75, 0.95, 0.6})}, {"blend", "transparent"}, {"glass", true}});
  material("MarkerGreen", {{"color", "#30e060"}, {"emissive", Json::array({0.05, 0.3, 0.1})}});
  material("Crate", {{"color", "#b8834a"}});
  material("Rack", {{"color", "#50545a"}});
  material("Stripe", {{"color", "#2050b0"}});
  material("Driver", {{"color", "#3060c0"}});
  material("Tyre", {{"color", "#1c1c1e"}});
  for (size_t k = 0; k < bus_paints_.size(); ++k) material(fmt::format("Paint{}", k), {{"color", bus_paints_[k]}});
  add_bus_effect_materials(a);
  // Kinds are merged name by name, so the materials set above survive; where a name occurs in
  // both, the body's version replaces the earlier one. The `contains` test is needed because
  // reading a missing key from a const JSON object is undefined.
  for (const char* kind : {"mesh", "material", "texture"})
    if (bus_body_assets_.contains(kind))
      for (const auto& [name, value] : bus_body_assets_[kind].items()) a[kind][name] = value;
  add_bus_wheel_assets(a, 0.45);
  return a;
}

}  // namespace rr::citygen
