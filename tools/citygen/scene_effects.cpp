/*
 * Builds JSON object trees for the level's vehicles and scenery: nodes with a name and position,
 * child parts hung on them, and component entries that carry settings. Some builders write into a
 * bus, steering wheel or asset table owned by the caller, while others return a finished object
 * for the caller to place. Pieces refer to one another only by path strings, object names and
 * material names, so a rename in one function must be repeated wherever that string is used. Each
 * part is filled before it is moved into its parent, because the local variable is spent after the
 * move.
 */
#include "scene_effects.h"

#include <utility>
#include <vector>

#include "scene_json/scene_json.h"

namespace rr::citygen {

namespace {

using Json = EffectsJson;
using scene_json::child;
using scene_json::node;
using scene_json::turned;
using scene_json::round3;
using scene_json::shape;
using scene_json::vec3;

// ---- the driver figure ----------------------------------------------------------------------

// An arm below the chest: upper arm, forearm and hand, `side` -1 left, +1 right.
Json arm(const char* prefix, double side) {
  // Each joint node sits at the top of its segment, so rotating it swings everything below. The
  // mesh hangs half its length under the joint and the next joint a full length: 0.28 long gives
  // the mesh at -0.14 and the elbow at -0.28. Change a length in all three places. The names made
  // from the prefix are the ones driver_animator spells out in its paths.
  Json upper = node(std::string(prefix) + "UpperArm", side * 0.21, 0.16, 0);
  child(upper, shape("Mesh", 0, -0.14, 0, 0.1, 0.28, 0.1, "Cylinder", "DriverShirt"));
  Json lower = node(std::string(prefix) + "LowerArm", 0, -0.28, 0);
  child(lower, shape("Mesh", 0, -0.13, 0, 0.085, 0.26, 0.085, "Cylinder", "DriverShirt"));
  Json hand = node(std::string(prefix) + "Hand", 0, -0.26, 0);
  child(hand, shape("Mesh", 0, -0.03, 0, 0.09, 0.1, 0.09, "Sphere", "DriverSkin"));
  child(lower, std::move(hand));
  child(upper, std::move(lower));
  return upper;
}

// Works like arm: thigh and shin are each 0.42 long, which puts the knee and the ankle 0.42 below
// the joint above. The foot's mesh is shifted 0.06 along +z, so the ankle sits toward the heel and
// the toes point forward.
Json leg(const char* prefix, double side) {
  Json thigh = node(std::string(prefix) + "Thigh", side * 0.1, -0.04, 0);
  child(thigh, shape("Mesh", 0, -0.21, 0, 0.14, 0.42, 0.14, "Cylinder", "DriverTrousers"));
  Json shin = node(std::string(prefix) + "Shin", 0, -0.42, 0);
  child(shin, shape("Mesh", 0, -0.21, 0, 0.11, 0.42, 0.11, "Cylinder", "DriverTrousers"));
  Json foot = node(std::string(prefix) + "Foot", 0, -0.42, 0);
  child(foot, shape("Mesh", 0, -0.03, 0.06, 0.1, 0.07, 0.25, "Cube", "DriverShoe"));
  child(shin, std::move(foot));
  child(thigh, std::move(shin));
  return thigh;
}

// The whole skeleton, built as one chain so that bending the spine carries chest, arms and head
// along while the legs stay put. Both legs hang from the hips, not the spine, for that reason. The
// nesting and the joint names form the bone paths in driver_animator; an extra node in between
// would change every path below it.
Json hips() {
  Json h = node("Hips", 0, 0.12, 0);
  child(h, shape("Mesh", 0, 0, 0, 0.36, 0.14, 0.24, "Cube", "DriverTrousers"));
  Json spine = node("Spine", 0, 0.08, 0);
  child(spine, shape("Mesh", 0, 0.12, 0, 0.34, 0.26, 0.2, "Cube", "DriverShirt"));
  Json chest = node("Chest", 0, 0.26, 0);
  child(chest, shape("Mesh", 0, 0.12, 0, 0.42, 0.28, 0.22, "Cube", "DriverShirt"));
  child(chest, arm("Left", -1));
  child(chest, arm("Right", 1));
  Json neck = node("Neck", 0, 0.24, 0);
  child(neck, shape("Mesh", 0, 0.04, 0, 0.09, 0.1, 0.09, "Cylinder", "DriverSkin"));
  Json head = node("Head", 0, 0.08, 0);
  child(head, shape("Mesh", 0, 0.1, 0, 0.2, 0.24, 0.22, "Sphere", "DriverSkin"));
  child(head, shape("Cap", 0, 0.2, 0, 0.22, 0.06, 0.23, "Cylinder", "DriverCap"));
  child(neck, std::move(head));
  child(chest, std::move(neck));
  child(spine, std::move(chest));
  child(h, std::move(spine));
  child(h, leg("Left", -1));
  child(h, leg("Right", 1));
  return h;
}

// One bone's entry in a pose: its path from the driver object down, starting at "Hips", and its
// angles in degrees. The path's text is copied into the JSON, so the pointer need only last for
// the call.
Json bone(const char* path, double x, double y, double z) { return {{"bone", path}, {"rotation", vec3(x, y, z)}}; }

// Seated, leaning with "right", bracing while not "grounded"; hands and feet by IK.
Json driver_animator() {
  // Paths of the arms and the head all pass through the chest; this prefix must follow the nesting
  // that hips builds.
  const char* chest = "Hips/Spine/Chest";
  auto in_chest = [chest](const char* rest) { return std::string(chest) + "/" + rest; };
  // Negative x swings a hanging limb forward. The thighs go to -85, nearly level, and the shins
  // turn back by 80, which leaves the lower legs about 5 degrees off upright. The strings behind
  // the c_str() calls are temporaries that live until the end of this whole statement, long enough
  // for bone to copy them.
  Json seated = {{"name", "seated"},
                 {"bones", Json::array({bone("Hips/LeftThigh", -85, -4, 0), bone("Hips/RightThigh", -85, 4, 0),
                                        bone("Hips/LeftThigh/LeftShin", 80, 0, 0), bone("Hips/RightThigh/RightShin", 80, 0, 0),
                                        bone(in_chest("LeftUpperArm").c_str(), -45, 0, -8),
                                        bone(in_chest("RightUpperArm").c_str(), -45, 0, 8),
                                        bone(in_chest("LeftUpperArm/LeftLowerArm").c_str(), -40, 0, 0),
                                        bone(in_chest("RightUpperArm/RightLowerArm").c_str(), -40, 0, 0),
                                        bone("Hips/Spine", -4, 0, 0)})}};
  const std::string head = in_chest("Neck/Head");
  // The spine repeats the seated pose's -4 about x, so that only the sideways roll of 12 degrees
  // differs from sitting. The head turns 10 degrees and rolls a further 6 the same way. The left
  // pose mirrors the y and z signs.
  Json lean_right = {{"name", "leanRight"},
                     {"bones", Json::array({bone("Hips/Spine", -4, 0, -12), bone(head.c_str(), 0, 10, -6)})}};
  Json lean_left = {{"name", "leanLeft"},
                    {"bones", Json::array({bone("Hips/Spine", -4, 0, 12), bone(head.c_str(), 0, -10, 6)})}};
  Json brace = {{"name", "brace"}, {"bones", Json::array({bone("Hips/Spine", -16, 0, 0), bone(head.c_str(), 10, 0, 0)})}};
  // A null parameter or rule, or a blend of 0, leaves its key out altogether. The seated layer
  // uses this: it consists of a pose name alone, with no condition attached.
  auto layer = [](const char* pose, const char* parameter, const char* rule, double blend) {
    Json l = {{"pose", pose}};
    if (parameter) l["parameter"] = parameter;
    if (rule) l["rule"] = rule;
    if (blend > 0) l["blendSpeed"] = blend;
    return l;
  };
  // Takes the lower and end bones as bare names and joins them to full paths: "Hips/LeftThigh",
  // "LeftShin" and "LeftFoot" give the end "Hips/LeftThigh/LeftShin/LeftFoot". The hint is a
  // direction for the middle joint: elbows outward, down and back, knees up and forward.
  auto limb = [](const std::string& upper, const std::string& lower, const std::string& end, Json hint) {
    return Json{{"upper", upper}, {"lower", upper + "/" + lower}, {"end", upper + "/" + lower + "/" + end},
                {"hint", std::move(hint)}};
  };
  Json a;
  a["type"] = "Animator";
  // The starting values select no lean and no brace: "right" at 0 is neither positive nor
  // negative, and "grounded" begins true. The layers below refer to these parameters and to the
  // poses by name.
  a["floatParameters"] = Json::array({{{"name", "speed"}, {"value", 0}}, {{"name", "right"}, {"value", 0}}});
  a["boolParameters"] = Json::array({{{"name", "grounded"}, {"value", true}}});
  a["poses"] = Json::array({seated, lean_right, lean_left, brace});
  a["layers"] = Json::array({layer("seated", nullptr, nullptr, 0), layer("leanRight", "right", "floatPositive", 4),
                             layer("leanLeft", "right", "floatNegative", 4), layer("brace", "grounded", "boolFalse", 6)});
  // These four limb names are also the keys of "IKPoints" in add_driver, where each is given its
  // target; keep both sets the same.
  a["limbs"] = {{"leftHand", limb(in_chest("LeftUpperArm"), "LeftLowerArm", "LeftHand", vec3(-0.6, -1, -0.4))},
                {"rightHand", limb(in_chest("RightUpperArm"), "RightLowerArm", "RightHand", vec3(0.6, -1, -0.4))},
                {"leftFoot", limb("Hips/LeftThigh", "LeftShin", "LeftFoot", vec3(0, 0.6, 1))},
                {"rightFoot", limb("Hips/RightThigh", "RightShin", "RightFoot", vec3(0, 0.6, 1))}};
  return a;
}

// The returned node doubles as the target for a foot, so moving or tilting it moves the driver's
// foot too. It lies 0.3 behind the cab front, and the -30 about x lifts the far end of the pad.
Json pedal(const char* name, double x, double front, double pad_length) {
  Json p = node(name, x, 0.5, front - 0.3);
  turned(p, -30, 0, 0);
  child(p, shape("Pad", 0, 0, 0.03, 0.1, 0.02, pad_length, "Cube", "DriverPedal"));
  return p;
}

// A point light, switched off as authored, at 0.25 above the bar's root, which is within the
// height of the lenses (0.10 to 0.28). add_police_lights lists it by name in the PoliceLights
// component.
Json lamp(const char* name, double x, double z, Json color, double intensity) {
  Json o = node(name, x, 0.25, z);
  o["components"].push_back({{"type", "Light"}, {"enabled", false}, {"color", std::move(color)}, {"intensity", intensity},
                             {"range", 16}, {"haloSize", 0.7}});
  return o;
}

}  // namespace

// Call this before the steering wheel is attached to the body, since the grips are added to
// `steering` here. The paths below expect the body to be named "MainBody" and the wheel
// "SteeringWheel", directly under it.
void add_driver(Json& body, Json& steering, const std::string& bus_path, double cab_front) {
  const double front = cab_front;
  const double seat_z = front - 0.94;  // the arms reach the wheel with the elbows a little bent
  child(body, shape("Seat", -0.7, 0.73, seat_z, 0.5, 0.12, 0.5, "Cube", "DriverSeat"));
  Json back = shape("SeatBack", -0.7, 1.08, seat_z - 0.27, 0.5, 0.62, 0.1, "Cube", "DriverSeat");
  turned(back, -10, 0, 0);
  child(body, std::move(back));
  // Pedals and seat are both measured from the cab front, so the reach is the same in every bus.
  // From hip joint to pedal it is 0.64 forward and 0.37 down, about 0.74, against a leg of 0.84:
  // the knee stays a little bent. Moving the seat back by more than about 0.1 would leave the feet
  // short.
  child(body, pedal("Clutch", -0.82, front, 0.14));
  child(body, pedal("Throttle", -0.57, front, 0.16));
  // The grips are children of the wheel, not of the body, so they go round with it and the hands
  // that aim at them follow.
  Json left_grip = node("LeftGrip", -0.2, 0, 0.02);
  child(steering, std::move(turned(left_grip, 0, 0, 80)));
  Json right_grip = node("RightGrip", 0.2, 0, 0.02);
  child(steering, std::move(turned(right_grip, 0, 0, -80)));

  // The driver's root rests on top of the seat: the cushion's centre at 0.73 plus half its 0.12
  // thickness is 0.79. Change the two together.
  Json driver = node("Driver", -0.7, 0.79, seat_z);
  driver["components"].push_back(driver_animator());
  const std::string body_path = bus_path + "/MainBody";
  // All references are full scene paths from `bus_path`. "EventPoint" is not made here but by
  // add_event_point, which has to be called for the same bus.
  driver["components"].push_back(
      {{"type", "BikeAnimation"},
       {"myBike", bus_path},
       {"player", body_path + "/Driver"},
       {"eventPoint", bus_path + "/EventPoint"},
       {"ikActive", true},
       {"RestTime", 2},
       {"IKPoints",
        {{"leftHand", body_path + "/SteeringWheel/LeftGrip"}, {"rightHand", body_path + "/SteeringWheel/RightGrip"},
         {"leftFoot", body_path + "/Clutch"}, {"rightFoot", body_path + "/Throttle"}}}});
  child(driver, hips());
  child(body, std::move(driver));
}

// The bus's origin is at the middle of its length, so a 10 m bus gets its probe at z = 5.15.
void add_event_point(Json& bus, double length) { child(bus, node("EventPoint", 0, 1.0, length / 2 + 0.15)); }

// The bus must already have its "Sounds" child, since the siren is hung under it and the component
// refers to it by path. The bar sits 1.4 behind the front end: z = 3.6 on a 10 m bus.
void add_police_lights(Json& bus, const std::string& bus_path, double length, double roof) {
  Json bar = node("LightBar", 0, roof, length / 2 - 1.4);
  child(bar, shape("Base", 0, 0.05, 0, 1.7, 0.1, 0.4, "Cube", "LightBarBase"));
  child(bar, shape("RedLens", -0.45, 0.19, 0, 0.7, 0.18, 0.34, "Cube", "LampRed", false));
  child(bar, shape("BlueLens", 0.45, 0.19, 0, 0.7, 0.18, 0.34, "Cube", "LampBlue", false));
  const Json red = vec3(1, 0.06, 0.04), blue = vec3(0.1, 0.3, 1);
  // Each colour has one lamp ahead of the bar and one behind. At z = 0.3 they stand clear of the
  // lenses, which reach only 0.17 from the bar's middle.
  child(bar, lamp("RedFront", -0.45, 0.3, red, 5));
  child(bar, lamp("RedBack", -0.45, -0.3, red, 5));
  child(bar, lamp("BlueFront", 0.45, 0.3, blue, 6));
  child(bar, lamp("BlueBack", 0.45, -0.3, blue, 6));
  child(bus, std::move(bar));

  Json siren;
  siren["name"] = "Siren";
  siren["components"].push_back({{"type", "AudioSource"}, {"loop", true}, {"volume", 0.5}});
  // The siren is moved into the part that matches, so the loop counts on a single "Sounds". Adding
  // to a part's own children leaves the list being walked unchanged.
  for (Json& part : bus["children"]) {
    if (part["name"] == "Sounds") child(part, std::move(siren));
  }
  const std::string bar_path = bus_path + "/LightBar/";
  bus["components"].push_back({{"type", "PoliceLights"},
                               {"activeLight", false},
                               {"time", 20},
                               {"policeAudioSource", bus_path + "/Sounds/Siren"},
                               {"policeAudioClips", Json::array({"siren_wail", "siren_yelp", "siren_hi_lo"})},
                               {"RedLights", Json::array({bar_path + "RedFront", bar_path + "RedBack"})},
                               {"BlueLights", Json::array({bar_path + "BlueFront", bar_path + "BlueBack"})}});
}

// Anchor and pivot are both the middle of the right edge, so the button keeps its place at any
// screen size: 30 units in from the edge and 180 wide. The click names its target object,
// component and operation as strings, which must match the camera's.
EffectsJson police_lights_button() {
  Json o;
  o["name"] = "PoliceLights";
  o["components"].push_back({{"type", "UiButton"},
                             {"anchorMin", Json::array({1, 0.5})},
                             {"anchorMax", Json::array({1, 0.5})},
                             {"pivot", Json::array({1, 0.5})},
                             {"anchoredPosition", Json::array({-30, 0})},
                             {"sizeDelta", Json::array({180, 100})},
                             {"color", "#1030a088"},
                             {"cornerRadius", 14},
                             {"onClick", Json::array({{{"target", "MainCamera"},
                                                       {"component", "BikeCamera"},
                                                       {"operation", "PoliceLightSwitch"}}})}});
  // The anchors span the whole button and the zero size adds nothing, so the caption fills it. It
  // takes no raycasts, which leaves the clicks to the button underneath.
  Json caption;
  caption["name"] = "Caption";
  caption["components"].push_back({{"type", "UiText"},
                                   {"anchorMin", Json::array({0, 0})},
                                   {"anchorMax", Json::array({1, 1})},
                                   {"sizeDelta", Json::array({0, 0})},
                                   {"text", "SIREN"},
                                   {"fontSize", 34},
                                   {"bold", true},
                                   {"raycastTarget", false}});
  o["children"].push_back(std::move(caption));
  return o;
}

// Adds to the "material" table, creating it if absent and replacing entries of the same name. The
// shapes above use these names. An ordered_json keeps its members in a vector, so adding another
// top-level key to `assets` while `m` is held would leave the reference dangling.
void add_bus_effect_materials(Json& assets) {
  Json& m = assets["material"];
  m["DriverSkin"] = {{"color", "#e0b090"}};
  m["DriverShirt"] = {{"color", "#3a6ea8"}};
  m["DriverTrousers"] = {{"color", "#30343c"}};
  m["DriverShoe"] = {{"color", "#201a16"}};
  m["DriverCap"] = {{"color", "#c03028"}};
  m["DriverSeat"] = {{"color", "#5a4a8a"}};
  m["DriverPedal"] = {{"color", "#505458"}};
  m["DriverPillar"] = {{"color", "#2a2a2e"}};
  m["LightBarBase"] = {{"color", "#202226"}};
  m["LampRed"] = {{"color", Json::array({0.9, 0.1, 0.08, 0.85})}, {"emissive", Json::array({0.35, 0.02, 0.01})},
                  {"blend", "transparent"}};
  m["LampBlue"] = {{"color", Json::array({0.1, 0.25, 0.95, 0.85})}, {"emissive", Json::array({0.02, 0.06, 0.4})},
                   {"blend", "transparent"}};
}

EffectsJson time_of_day(const std::string& sun_path, const std::vector<std::string>& lamps) {
  auto rgb = [](double r, double g, double b) { return Json::array({r, g, b}); };
  // Eight of the arguments share the type Json, so two swapped colours still compile. The order is
  // sun colour, intensity and rotation, then sky zenith, horizon and ground, the two ambients, and
  // last the fog's colour, start and end.
  auto preset = [&](const char* name, Json sun_color, double sun, Json sun_rotation, Json zenith, Json horizon,
                    Json below, Json sky_ambient, Json ground_ambient, Json fog, double fog_start, double fog_end) {
    return Json{{"name", name},           {"sunColor", std::move(sun_color)}, {"sunIntensity", sun},
                {"sunRotation", std::move(sun_rotation)}, {"skyZenith", std::move(zenith)},
                {"skyHorizon", std::move(horizon)}, {"skyGround", std::move(below)},
                {"skyAmbient", std::move(sky_ambient)}, {"groundAmbient", std::move(ground_ambient)},
                {"fogColor", std::move(fog)},        {"fogStart", fog_start}, {"fogEnd", fog_end}};
  };
  // By day the fog has exactly the horizon's colour, so distant streets fade into the sky; change
  // the two together. The first angle of the sun is its height: 50 degrees by day, 6 at dusk.
  Json presets = Json::array(
      {preset("day", rgb(1.0, 0.95, 0.86), 1.0, vec3(50, -30, 0), rgb(0.23, 0.45, 0.8), rgb(0.72, 0.82, 0.92),
              rgb(0.38, 0.4, 0.42), rgb(0.42, 0.47, 0.56), rgb(0.26, 0.24, 0.22), rgb(0.72, 0.82, 0.92), 60, 400),
       preset("dusk", rgb(1.0, 0.55, 0.3), 0.45, vec3(6, -70, 0), rgb(0.16, 0.18, 0.38), rgb(0.92, 0.5, 0.32),
              rgb(0.2, 0.16, 0.16), rgb(0.24, 0.2, 0.28), rgb(0.14, 0.11, 0.1), rgb(0.6, 0.38, 0.3), 40, 320),
       preset("night", rgb(0.55, 0.65, 1.0), 0.15, vec3(40, 150, 0), rgb(0.01, 0.015, 0.05), rgb(0.05, 0.07, 0.13),
              rgb(0.02, 0.02, 0.03), rgb(0.12, 0.13, 0.2), rgb(0.05, 0.05, 0.06), rgb(0.04, 0.05, 0.09), 30, 250)});
  // Matched to the presets by position, so a new preset needs its own entry here at the same
  // index. The loop must also run before `presets` is moved into the component.
  const double lamp_intensity[] = {0, 1.5, 2.5};  // day, dusk, night
  for (size_t k = 0; k < presets.size(); ++k) presets[k]["lampIntensity"] = lamp_intensity[k];
  Json o;
  o["name"] = "TimeOfDay";
  Json preset_component = {{"type", "LightingPreset"}, {"current", "day"}, {"sun", sun_path}, {"key", "L"},
                           {"presets", std::move(presets)}};
  // Without lamps the key is left out rather than written as an empty list.
  if (!lamps.empty()) preset_component["lamps"] = lamps;
  o["components"].push_back(std::move(preset_component));
  return o;
}

// The root is at street level: a 6 m post centred at 3 stands on it, and a 2 m arm centred at x =
// 1 runs from the post's axis out to x = 2.
EffectsJson street_lamp(const std::string& name) {
  Json lamp = node(name, 0, 0, 0);
  Json post = shape("Post", 0, 3, 0, 0.18, 6, 0.18, "Cylinder", "LampPost");
  post["components"].push_back({{"type", "BoxCollider"}});  // the bus stops at a post, not through it
  child(lamp, std::move(post));
  child(lamp, shape("Arm", 1.0, 6, 0, 2.0, 0.12, 0.12, "Cube", "LampPost"));
  child(lamp, shape("Head", 1.9, 5.9, 0, 0.6, 0.15, 0.35, "Cube", "LampGlass", false));
  // Hangs just below the head, whose underside is at 5.825. The path to hand to time_of_day is
  // that of this child, not of the lamp's root, since the Light component is here.
  Json light = node("Light", 1.9, 5.7, 0);
  light["components"].push_back({{"type", "Light"},
                                 {"enabled", false},
                                 {"color", Json::array({1, 0.82, 0.55})},
                                 {"intensity", 0},
                                 {"range", 14},
                                 {"haloSize", 0.5}});
  child(lamp, std::move(light));
  return lamp;
}

// The stack is centred half its height up so that its foot meets the roof, and the smoke starts
// 0.1 above its top. Five particles a second living 6 seconds make about 30 at once, just under
// the limit of 32; raise the limit along with either value.
EffectsJson chimney(const std::string& name, double x, double roof, double z) {
  Json c = node(name, x, roof, z);
  child(c, shape("Stack", 0, 1.0, 0, 0.9, 2.0, 0.9, "Cube", "ChimneyBrick"));
  Json smoke = node("Smoke", 0, 2.1, 0);
  turned(smoke, -90, 0, 0);  // emits upward
  smoke["components"].push_back({{"type", "ParticleEmitter"},
                                 {"rate", 5},
                                 {"startColor", Json::array({0.6, 0.6, 0.62, 0.6})},
                                 {"lifetime", 6},
                                 {"startSpeed", 1.8},
                                 {"spread", 18},
                                 {"startSize", 1.4},
                                 {"endSize", 5.0},
                                 {"gravity", -0.12},
                                 {"maxParticles", 32}});
  child(c, std::move(smoke));
  return c;
}

EffectsJson fountain(const std::string& name, double x, double z) {
  Json f = node(name, x, 0.1, z);
  f["components"].push_back({{"type", "BoxCollider"}, {"size", vec3(4, 1, 4)}, {"center", vec3(0, 0.3, 0)}});
  Json entries = Json::array();
  // One burst on each side of the jet, going round in a circle. At 1.2 from the centre they fall
  // within the pool, whose radius is 1.8.
  const double offsets[4][2] = {{1.2, 0}, {0, 1.2}, {-1.2, 0}, {0, -1.2}};
  for (int k = 0; k < 4; ++k) {
    // Starts at 0, 0.6, 1.2 and 1.8; with the duration of 2.4 the gap from the last burst to the
    // next round is also 0.6, so the loop shows no pause. Another burst needs a longer duration.
    // In doubles 3 * 0.6 is 1.7999999999999998, hence round3.
    entries.push_back({{"time", round3(k * 0.6)}, {"effect", "models/FountainBurst"},
                       {"offset", vec3(offsets[k][0], 0.6, offsets[k][1])}, {"lifetime", 2.0}});
  }
  f["components"].push_back({{"type", "ParticleTimeline"}, {"duration", 2.4}, {"loop", true}, {"entries", std::move(entries)}});
  child(f, shape("Basin", 0, 0.3, 0, 4, 0.6, 4, "Cylinder", "FountainStone"));
  child(f, shape("Pool", 0, 0.62, 0, 3.6, 0.04, 3.6, "Cylinder", "FountainWater", false));
  Json jet = node("Jet", 0, 0.7, 0);
  turned(jet, -90, 0, 0);
  // About 70 * 1.4 = 98 particles are alive at once, which the limit of 100 just holds.
  jet["components"].push_back({{"type", "ParticleEmitter"},
                               {"rate", 70},
                               {"startColor", Json::array({0.8, 0.9, 1.0, 0.75})},
                               {"lifetime", 1.4},
                               {"startSpeed", 8},
                               {"spread", 5},
                               {"startSize", 0.22},
                               {"endSize", 0.5},
                               {"gravity", 9},
                               {"maxParticles", 100}});
  child(f, std::move(jet));
  return f;
}

// Covers the street lamps as well, so a file with lamps but no chimneys or fountains needs this
// too. The lamp glass has a fixed emissive colour that does not depend on its light being on.
void add_scenery_materials(Json& assets) {
  Json& m = assets["material"];
  m["LampPost"] = {{"color", "#44484c"}};
  m["LampGlass"] = {{"color", Json::array({1.0, 0.9, 0.7, 1.0})}, {"emissive", Json::array({0.25, 0.22, 0.15})}};
  m["ChimneyBrick"] = {{"color", "#8a4a3a"}};
  m["FountainStone"] = {{"color", "#b8b0a0"}};
  m["FountainWater"] = {{"color", Json::array({0.3, 0.55, 0.8, 0.7})}, {"blend", "transparent"}};
}

// `models` must be an array or null, as push_back throws on an object. The name given below is the
// one that fountain's timeline asks for as "models/FountainBurst".
void add_scenery_models(Json& models) {
  // One burst of spray: a short upward puff, then the copy is freed by the timeline.
  Json burst;
  burst["name"] = "FountainBurst";
  // The upward turn belongs to the model itself, because the timeline's entries give only an
  // offset and a lifetime.
  burst["rotation"] = vec3(-90, 0, 0);
  burst["components"].push_back({{"type", "ParticleEmitter"},
                                 {"rate", 40},
                                 {"startColor", Json::array({0.85, 0.93, 1.0, 0.7})},
                                 {"lifetime", 1.0},
                                 {"startSpeed", 5},
                                 {"spread", 10},
                                 {"startSize", 0.18},
                                 {"endSize", 0.4},
                                 {"gravity", 9},
                                 {"maxParticles", 40}});
  models.push_back(std::move(burst));
}

}  // namespace rr::citygen
