#include "bus_bodies.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "scene_json/scene_json.h"

namespace rr::citygen {
namespace {

using Json = BusJson;
using scene_json::child;
using scene_json::node;
using scene_json::turned;
using scene_json::round3;
using scene_json::shape;

constexpr double kHalfWidth = 1.25;   // the body's half width (the hull collider is 2.5 wide)
constexpr double kArchRadius = 0.62;  // wheel arches over tyres of radius 0.45

enum class RoofGear { none, air_conditioning, batteries, trolley_poles };

// One body style: the heights of its bands, its front, its doors and what it carries.
struct Style {
  const char* name;
  double floor;         // underside of the body
  double belt;          // bottom of the window band
  double band_top;      // top of the (lower deck's) window band
  double upper_belt;    // a second deck's window band, 0 for none
  double upper_top;
  double roof;          // top of the roof
  double nose;          // how far the windscreen leans back over its height
  double bonnet;        // length of a bonnet ahead of the windscreen (0: a flat front)
  int doors;            // on the right side: a front door, and a middle one when 2
  double door_width;
  RoofGear gear;
  const char* band_material;  // the stripe along the sides ("" for none)
  double band_y;
  bool bellows;         // an articulation joint in the middle
  bool tinted;          // dark glass
  const char* destination;
};

const Style kStyles[] = {
    {"city", -0.05, 1.15, 2.35, 0, 0, 2.85, 0.15, 0, 2, 1.1, RoofGear::none, "Stripe", 0.85, false, false, "12 CENTRAL"},
    {"articulated", -0.05, 1.1, 2.35, 0, 0, 2.85, 0.15, 0, 2, 1.1, RoofGear::air_conditioning, "BusWhite", 0.85, true, false,
     "88 EXPRESS"},
    {"double_decker", -0.05, 1.2, 2.05, 2.55, 3.6, 4.1, 0.05, 0, 1, 1.0, RoofGear::none, "BusWhite", 2.3, false, false,
     "24 OLD TOWN"},
    {"coach", 0.05, 1.45, 2.75, 0, 0, 3.2, 0.6, 0, 1, 0.9, RoofGear::none, "BusTrim", 0.55, false, true, "INTERCITY"},
    {"school", -0.05, 1.25, 2.3, 0, 0, 2.75, 0.1, 1.3, 1, 0.9, RoofGear::none, "RubRail", 0.95, false, false, "SCHOOL BUS"},
    {"minibus", 0.0, 1.05, 1.95, 0, 0, 2.4, 0.75, 0.8, 1, 1.1, RoofGear::none, "BusWhite", 0.7, false, false, "5 HILLS"},
    {"electric", -0.05, 1.1, 2.35, 0, 0, 2.8, 0.2, 0, 2, 1.2, RoofGear::batteries, "Charge", 0.85, false, false, "E1 HARBOUR"},
    {"trolley", -0.05, 1.15, 2.35, 0, 0, 2.85, 0.15, 0, 2, 1.1, RoofGear::trolley_poles, "BusWhite", 0.85, false, false,
     "3 STATION"},
    {"shuttle", -0.05, 0.8, 2.3, 0, 0, 2.75, 0.25, 0, 2, 1.5, RoofGear::air_conditioning, "BusWhite", 0.55, false, false,
     "AIRPORT"},
    {"police", -0.05, 1.15, 2.35, 0, 0, 2.75, 0.2, 0, 1, 1.0, RoofGear::none, "BusWhite", 0.95, false, true, "POLICE"},
};

const Style* style_named(const std::string& name) {
  for (const Style& s : kStyles)
    if (name == s.name) return &s;
  return nullptr;
}

Json point(double z, double y) { return Json::array({round3(z), round3(y)}); }

// The lower body's side profile: from the floor to the belt, with an arch over each axle and,
// for a bonnet, the full length at the belt.
Json lower_outline(const Style& s, double length) {
  const double h = length / 2, axle = length * 0.31;
  Json out = Json::array();
  out.push_back(point(-h, s.floor + 0.15));
  out.push_back(point(-h, s.belt));
  out.push_back(point(h - 0.05, s.belt));
  out.push_back(point(h, s.belt - 0.08));
  out.push_back(point(h, s.floor + 0.2));
  out.push_back(point(h - 0.15, s.floor));
  for (const double centre : {axle, -axle}) {
    out.push_back(point(centre + kArchRadius, s.floor));
    const int steps = 8;
    for (int i = 0; i <= steps; ++i) {
      const double a = std::numbers::pi * static_cast<double>(i) / steps;
      out.push_back(point(centre + kArchRadius * std::cos(a), std::max(s.floor, 0.02) + kArchRadius * std::sin(a)));
    }
    out.push_back(point(centre - kArchRadius, s.floor));
  }
  out.push_back(point(-h + 0.15, s.floor));
  return out;
}

// Where the upper body (glass and roof) ends at the front, at the belt.
double upper_front(const Style& s, double length) { return length / 2 - s.bonnet; }

// A band of the upper body from `bottom` to `top`, its front leaning back by `lean` over its height.
Json band_outline(double rear, double front, double bottom, double top, double lean) {
  return Json::array({point(rear, bottom), point(front, bottom), point(front - lean, top), point(rear, top)});
}

Json roof_outline(const Style& s, double length, double bottom) {
  const double h = length / 2, front = upper_front(s, length) - s.nose, r = std::min(0.22, (s.roof - bottom) * 0.5);
  return Json::array({point(-h, bottom), point(front, bottom), point(front, s.roof - r), point(front - r * 0.6, s.roof),
                      point(-h + r * 0.6, s.roof), point(-h, s.roof - r)});
}

Json extrusion(const Json& outline, double width) {
  return {{"shape", "extrusion"}, {"outline", outline}, {"width", round3(width)}, {"crease", 35}};
}

void add_pillars(Json& body, const Style& s, double length, double bottom, double top, const char* prefix) {
  const double h = length / 2, front = upper_front(s, length);
  const double span = front - (-h);
  const int count = std::max(3, static_cast<int>(span / 1.7));
  for (int i = 1; i < count; ++i) {
    const double z = -h + span * static_cast<double>(i) / count;
    for (const double side : {-1.0, 1.0})
      child(body, shape(fmt::format("{}Pillar{}{}", prefix, side < 0 ? "L" : "R", i), side * (kHalfWidth - 0.03),
                      (bottom + top) / 2, z, 0.04, top - bottom, 0.1, "Cube", "BusTrim"));
  }
}

void add_door(Json& body, const Style& s, const std::string& name, double z) {
  const double bottom = s.floor + 0.22, top = std::min(s.band_top, s.belt + 1.05) - 0.05;
  const double y = (bottom + top) / 2, height = top - bottom, x = kHalfWidth + 0.012;
  // Two glass leaves in a dark frame: bars at the sides, in the middle and along the top.
  child(body, shape(name + "Glass", x, y, z, 0.01, height, s.door_width, "Cube", "BusDoorGlass", false));
  for (const double offset : {-0.5, 0.0, 0.5})
    child(body, shape(fmt::format("{}Bar{}", name, static_cast<int>(offset * 2 + 1)), x + 0.006, y, z + offset * s.door_width,
                    0.012, height, 0.05, "Cube", "BusTrim", false));
  child(body, shape(name + "Header", x + 0.006, top - 0.03, z, 0.012, 0.06, s.door_width, "Cube", "BusTrim", false));
}

void add_roof_gear(Json& body, const Style& s, double length) {
  switch (s.gear) {
    case RoofGear::none:
      break;
    case RoofGear::air_conditioning:
      child(body, shape("AirCon", 0, s.roof + 0.14, -length * 0.12, 1.6, 0.28, 2.2, "BusRoundedUnit", "BusRoofGear"));
      break;
    case RoofGear::batteries:
      for (const double z : {-length * 0.22, length * 0.05})
        child(body, shape(fmt::format("Battery{}", z < 0 ? "Back" : "Front"), 0, s.roof + 0.16, z, 2.0, 0.32, 2.4,
                        "BusRoundedUnit", "BusRoofGear"));
      break;
    case RoofGear::trolley_poles:
      child(body, shape("PoleBase", 0, s.roof + 0.12, length * 0.18, 1.2, 0.24, 1.2, "BusRoundedUnit", "BusRoofGear"));
      for (const double x : {-0.3, 0.3}) {
        // Two poles trailing back and up from the base, as if reaching for wires overhead.
        Json pole = shape(fmt::format("TrolleyPole{}", x < 0 ? "L" : "R"), x, s.roof + 0.75, length * 0.18 - 2.8, 0.06, 6.0,
                          0.06, "Cylinder", "BusTrim");
        turned(pole, 78, 0);
        child(body, std::move(pole));
      }
      break;
  }
}

}  // namespace

bool is_bus_body_style(const std::string& style) { return style_named(style) != nullptr; }

double bus_cab_front(const BusLook& look) {
  const Style& s = style_named(look.style) ? *style_named(look.style) : kStyles[0];
  const double eye_height = 1.7;  // where the windscreen must stand ahead of the driver's head
  const double lean = s.nose * std::clamp(eye_height - s.belt, 0.0, s.roof - s.belt) / (s.roof - s.belt);
  return upper_front(s, look.length) - lean - 0.05;
}

void add_bus_body(Json& body, Json& assets, int index, const BusLook& look) {
  const Style& s = style_named(look.style) ? *style_named(look.style) : kStyles[0];
  const double length = look.length, h = length / 2;
  const std::string suffix = std::to_string(index);
  // The three sections exist before any reference to one is held: the file's ordered map moves
  // its entries when a key is added.
  for (const char* section : {"mesh", "material", "texture"})
    if (!assets.contains(section)) assets[section] = Json::object();
  Json& mesh = assets["mesh"];
  Json& material = assets["material"];
  Json& texture = assets["texture"];

  // Shared pieces (written once however many buses use them).
  mesh["BusRoundedUnit"] = {{"shape", "roundedBox"}, {"size", Json::array({1, 1, 1})}, {"radius", 0.2}, {"segments", 4}};
  material["BusTrim"] = {{"color", "#202226"}};
  material["BusWhite"] = {{"color", "#ecebe6"}};
  material["RubRail"] = {{"color", "#18181a"}};
  material["Charge"] = {{"color", "#3cd070"}};
  material["BusRoofGear"] = {{"color", "#b8bcc2"}};
  material["BusDoorGlass"] = {{"color", Json::array({0.14, 0.2, 0.25, 0.7})}, {"blend", "transparent"}, {"glass", true}};
  material["BusGlass"] = {{"color", Json::array({0.2, 0.29, 0.36, 0.6})}, {"blend", "transparent"}, {"glass", true}};
  material["GlassTint"] = {{"color", Json::array({0.1, 0.13, 0.17, 0.8})}, {"blend", "transparent"}, {"glass", true}};
  material["HeadLamp"] = {{"color", "#fffbe8"}, {"emissive", Json::array({0.8, 0.78, 0.68})}};
  material["TailLamp"] = {{"color", "#c01810"}, {"emissive", Json::array({0.35, 0.03, 0.02})}};
  material["Indicator"] = {{"color", "#f09018"}, {"emissive", Json::array({0.3, 0.15, 0.02})}};
  material["Bellows"] = {{"color", "#2a2a2c"}};

  const std::string glass = s.tinted ? "GlassTint" : "BusGlass";
  const double front = upper_front(s, length);
  const double deck_top = s.upper_belt > 0 ? s.upper_top : s.band_top;

  mesh["BusLower" + suffix] = extrusion(lower_outline(s, length), 2 * kHalfWidth);
  child(body, shape("LowerBody", 0, 0, 0, 1, 1, 1, "BusLower" + suffix, look.paint));
  mesh["BusGlass" + suffix] = extrusion(band_outline(-h + 0.02, front, s.belt, s.band_top, s.nose * (s.band_top - s.belt) /
                                                                                                 (s.roof - s.belt)),
                                        2 * kHalfWidth - 0.06);
  child(body, shape("WindowBand", 0, 0, 0, 1, 1, 1, "BusGlass" + suffix, glass, false));
  add_pillars(body, s, length, s.belt, s.band_top, "");
  double roof_bottom = s.band_top;
  if (s.upper_belt > 0) {
    // The upper deck: a painted band between the decks, then a second row of windows.
    const double lean_per_metre = s.nose / (s.roof - s.belt);
    const double mid_front = front - lean_per_metre * (s.band_top - s.belt);
    mesh["BusMid" + suffix] =
        extrusion(band_outline(-h, mid_front, s.band_top, s.upper_belt, lean_per_metre * (s.upper_belt - s.band_top)),
                  2 * kHalfWidth);
    child(body, shape("MidBody", 0, 0, 0, 1, 1, 1, "BusMid" + suffix, look.paint));
    const double upper_front_z = mid_front - lean_per_metre * (s.upper_belt - s.band_top);
    mesh["BusUpperGlass" + suffix] =
        extrusion(band_outline(-h + 0.02, upper_front_z, s.upper_belt, s.upper_top, lean_per_metre * (s.upper_top - s.upper_belt)),
                  2 * kHalfWidth - 0.06);
    child(body, shape("UpperWindowBand", 0, 0, 0, 1, 1, 1, "BusUpperGlass" + suffix, glass, false));
    add_pillars(body, s, length, s.upper_belt, s.upper_top, "Upper");
    roof_bottom = s.upper_top;
  }
  Style roof_style = s;
  roof_style.nose = s.nose * (roof_bottom - s.belt) / (s.roof - s.belt);
  roof_style.bonnet = s.bonnet;
  mesh["BusRoof" + suffix] = extrusion(roof_outline(roof_style, length, roof_bottom), 2 * kHalfWidth);
  child(body, shape("Roof", 0, 0, 0, 1, 1, 1, "BusRoof" + suffix, look.paint));

  // The destination board over the windscreen.
  const double board_z = front - roof_style.nose + 0.015;
  texture["DestinationText" + suffix] = {{"procedural", "sign"}, {"text", look.destination.empty() ? s.destination : look.destination},
                                                   {"width", 256},         {"height", 40}};
  material["DestinationSign" + suffix] = {{"texture", "DestinationText" + suffix}, {"unlit", true}};
  child(body, shape("DestinationBoard", 0, deck_top + std::min(0.16, (s.roof - deck_top) / 2), board_z, 1.7,
                  std::min(0.24, (s.roof - deck_top) * 0.8), 0.02, "Cube", "DestinationSign" + suffix, false));

  // The side band and the style's own marks.
  if (*s.band_material) {
    for (const double side : {-1.0, 1.0})
      child(body, shape(fmt::format("Band{}", side < 0 ? "L" : "R"), side * (kHalfWidth + 0.005), s.band_y, -0.075 + (front - h) / 2,
                      0.02, 0.14, front + h - 0.15, "Cube", s.band_material, false));
    if (std::string(s.name) == "school")
      for (const double side : {-1.0, 1.0})
        child(body, shape(fmt::format("LowRail{}", side < 0 ? "L" : "R"), side * (kHalfWidth + 0.005), 0.5, 0, 0.02, 0.1,
                        length - 0.3, "Cube", "RubRail", false));
  }
  if (std::string(s.name) == "police") {
    texture["PoliceText"] = {{"procedural", "sign"}, {"text", "POLICE"}, {"width", 256}, {"height", 48},
                                       {"textColor", "#ffffff"}, {"background", "#1a3a8a"}};
    material["PoliceSide"] = {{"texture", "PoliceText"}};
    for (const double side : {-1.0, 1.0}) {
      Json panel = shape(fmt::format("PoliceSide{}", side < 0 ? "L" : "R"), side * (kHalfWidth + 0.008), 0.55, -length * 0.1,
                         0.01, 0.5, 2.6, "Cube", "PoliceSide", false);
      child(body, std::move(panel));
    }
  }
  if (s.bellows) {
    child(body, shape("Bellows", 0, (s.floor + s.roof) / 2 + 0.02, -length * 0.05, 2 * kHalfWidth + 0.04, s.roof - s.floor - 0.12,
                    0.7, "Cube", "Bellows"));
    for (int i = 0; i < 4; ++i)
      child(body, shape(fmt::format("BellowsRib{}", i), 0, (s.floor + s.roof) / 2 + 0.02, -length * 0.05 - 0.27 + 0.18 * i,
                      2 * kHalfWidth + 0.08, s.roof - s.floor - 0.1, 0.04, "Cube", "BusTrim"));
  }
  if (std::string(s.name) == "coach")
    for (int i = -2; i <= 2; ++i)
      if (i != 0)
        for (const double side : {-1.0, 1.0})
          child(body, shape(fmt::format("Locker{}{}", side < 0 ? "L" : "R", i + 2), side * (kHalfWidth + 0.005), 0.75,
                          length * 0.09 * i, 0.02, 0.8, 0.03, "Cube", "BusTrim", false));

  // Doors on the right (the kerb side), then lamps, bumpers and mirrors.
  add_door(body, s, "FrontDoor", front - 0.2 - s.door_width / 2 - (s.bonnet > 0 ? 0.0 : 0.15));
  if (s.doors > 1) add_door(body, s, "MiddleDoor", s.bellows ? length * 0.12 : -length * 0.04);
  for (const double side : {-1.0, 1.0}) {
    const char* lr = side < 0 ? "L" : "R";
    child(body, shape(fmt::format("HeadLamp{}", lr), side * 0.82, s.floor + 0.45, h + 0.01, 0.36, 0.18, 0.06, "BusRoundedUnit",
                    "HeadLamp", false));
    child(body, shape(fmt::format("Indicator{}", lr), side * 1.1, s.floor + 0.45, h + 0.01, 0.14, 0.14, 0.05, "BusRoundedUnit",
                    "Indicator", false));
    child(body, shape(fmt::format("TailLamp{}", lr), side * 1.0, 0.75, -h - 0.01, 0.22, 0.42, 0.05, "BusRoundedUnit", "TailLamp",
                    false));
    Json arm = shape(fmt::format("MirrorArm{}", lr), side * (kHalfWidth + 0.14), deck_top - 0.1 - (s.upper_belt > 0 ? 1.6 : 0.0),
                     front - 0.12, 0.3, 0.035, 0.035, "Cube", "BusTrim");
    child(body, std::move(arm));
    child(body, shape(fmt::format("Mirror{}", lr), side * (kHalfWidth + 0.3), deck_top - 0.3 - (s.upper_belt > 0 ? 1.6 : 0.0),
                    front - 0.1, 0.07, 0.34, 0.2, "BusRoundedUnit", "BusTrim"));
  }
  for (const auto& [name, z] : {std::pair{"FrontBumper", h + 0.02}, std::pair{"RearBumper", -h - 0.02}})
    child(body, shape(name, 0, s.floor + 0.13, z, 2 * kHalfWidth + 0.02, 0.22, 0.1, "BusRoundedUnit", "BusTrim"));
  add_roof_gear(body, s, length);
}

void add_bus_cab(Json& body, Json& steering, Json& assets, const BusLook& look) {
  const Style& s = style_named(look.style) ? *style_named(look.style) : kStyles[0];
  const double front = upper_front(s, look.length);
  const double height = s.band_top - s.belt;
  const double lean = s.nose * height / (s.roof - s.belt);  // the windscreen's lean over the lower deck's band
  assets["material"]["DashPlastic"] = {{"color", "#2e3034"}};
  assets["material"]["DashDial"] = {{"color", "#e6eaee"}, {"unlit", true}};
  assets["material"]["DashNeedle"] = {{"color", "#f04020"}, {"unlit", true}};

  // The dashboard on the cab floor under the windscreen, with the instrument hood before the driver.
  Json dash = node("Dashboard", 0, 0, 0);
  child(dash, shape("Panel", 0, s.belt + 0.06, front - 0.27, 2 * kHalfWidth - 0.1, 0.14, 0.5, "BusRoundedUnit", "DashPlastic", false));
  // Beside and below the driver: a console on the door side and the cab floor before the seat.
  child(dash, shape("Console", 0.45, s.belt + 0.06, front - 0.8, 1.5, 0.14, 0.65, "BusRoundedUnit", "DashPlastic", false));
  child(dash, shape("CabFloor", -0.75, s.belt + 0.01, front - 0.9, 0.9, 0.04, 0.9, "Cube", "BusTrim", false));
  child(dash, shape("Hood", -0.7, s.belt + 0.2, front - 0.3, 0.72, 0.18, 0.26, "BusRoundedUnit", "DashPlastic", false));
  // Two round dials facing the driver's eyes, each with its needle lying on the face.
  constexpr double kDialTilt = -70.0;
  const double up_y = std::sin(-kDialTilt * std::numbers::pi / 180), up_z = std::cos(-kDialTilt * std::numbers::pi / 180);
  for (const auto& [name, x] : {std::pair{"Speedometer", -0.86}, std::pair{"RevCounter", -0.54}}) {
    const double y = s.belt + 0.2, z = front - 0.44;
    Json dial = shape(name, x, y, z, 0.17, 0.01, 0.17, "Cylinder", "DashDial", false);
    child(dash, std::move(turned(dial, kDialTilt, 0)));
    Json needle = shape(std::string(name) + "Needle", x, y + 0.035 * up_y + 0.008 * up_z, z + 0.035 * up_z - 0.008 * up_y, 0.012,
                        0.005, 0.07, "Cube", "DashNeedle", false);
    child(dash, std::move(turned(needle, kDialTilt, 0)));
  }
  // The windscreen's frame: corner pillars and a split in the middle, leaning with the glass, and
  // a header along its top.
  const double tilt = -std::atan2(lean, height) * 180.0 / std::numbers::pi;
  for (const auto& [name, x, thickness] : {std::tuple{"PillarL", -(kHalfWidth - 0.06), 0.09}, std::tuple{"PillarMid", 0.0, 0.05},
                                            std::tuple{"PillarR", kHalfWidth - 0.06, 0.09}}) {
    Json pillar = shape(name, x, s.belt + height / 2, front - lean / 2 - 0.03, thickness, std::hypot(height, lean), 0.08, "Cube",
                        "BusTrim", false);
    turned(pillar, tilt, 0);
    child(dash, std::move(pillar));
  }
  child(dash, shape("Header", 0, s.band_top - 0.05, front - lean - 0.03, 2 * kHalfWidth - 0.06, 0.12, 0.1, "Cube", "BusTrim", false));
  child(body, std::move(dash));

  // Hub, spokes and column on the steering wheel (its rim is a ring about its local y axis).
  if (s.belt + 0.15 > 1.3) steering["position"][1] = round3(s.belt + 0.15);
  child(steering, shape("Hub", 0, 0, 0, 0.1, 0.05, 0.1, "Cylinder", "DashPlastic", false));
  child(steering, shape("SpokeAcross", 0, 0, 0, 0.42, 0.025, 0.05, "Cube", "DashPlastic", false));
  child(steering, shape("SpokeDown", 0, 0, -0.1, 0.05, 0.025, 0.2, "Cube", "DashPlastic", false));
  child(steering, shape("Column", 0, -0.18, 0, 0.06, 0.18, 0.06, "Cylinder", "DashPlastic", false));
}

BusViewPlace bus_side_view(const BusLook& look) {
  // Out to the left and past the front, looking back at the middle of the side: the front and
  // the whole side in view, further out for a longer bus.
  const double out = 6.0 + 0.3 * std::max(0.0, look.length - 8.5);
  const double ahead = look.length * 0.5 + 1.0;
  const double yaw = 90.0 + std::atan2(ahead, out) * 180.0 / std::numbers::pi;
  return {-out, 3.2, ahead, 10.0, round3(yaw)};
}

BusViewPlace bus_cab_view(const BusLook& look) {
  const Style& s = style_named(look.style) ? *style_named(look.style) : kStyles[0];
  // Beside the driver's head, over his right shoulder, turned a little toward the wheel: the
  // figure leans into the wheel, so his own eyes would see the back of his hands.
  return {-0.3, std::max(1.75, s.belt + 0.55), bus_cab_front(look) - 0.95, 14.0, -10.0};
}

Json bus_wheel_visual(const std::string& name, double x) {
  Json wheel = node(name, x, 0, 0);
  child(wheel, shape("Tyre", 0, 0, 0, 1, 1, 1, "BusTyre", "Tyre"));
  child(wheel, shape("Rim", x < 0 ? -0.01 : 0.01, 0, 0, 1, 1, 1, "BusRim", "RimMetal"));
  return wheel;
}

void add_bus_wheel_assets(Json& assets, double radius) {
  assets["mesh"]["BusTyre"] = {{"shape", "tyre"}, {"radius", radius}, {"width", 0.34}, {"rimRadius", radius * 0.62}, {"segments", 24}};
  assets["mesh"]["BusRim"] = {{"shape", "rim"}, {"radius", radius}, {"width", 0.34}, {"rimRadius", radius * 0.62}, {"segments", 24}};
  assets["material"]["RimMetal"] = {{"color", "#c8ccd0"}};
}

}  // namespace rr::citygen
