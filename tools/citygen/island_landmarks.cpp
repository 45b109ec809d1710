/*
 * Builds three landmarks in the corners of the island, plus a harbour crane and four rock piles on
 * the beach, as a tree of scene nodes, with the meshes, materials and sign texture they refer to
 * by name. island_landmark_spots works out the corner places from the island's centre and size,
 * and island_landmarks takes them by index and adds the beach pieces. Nothing is drawn at random,
 * so the same description gives the same tree. The nodes hold only asset names, so
 * add_island_landmark_assets has to fill the assets of the same scene under matching keys.
 */
#include "island_landmarks.h"

#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "scene_json/scene_json.h"

namespace rr::citygen {

using namespace scene_json;

namespace {

// A separate copy of kBeach in island_dressing.cpp: change both together, or the crane and the
// beach rocks leave the middle of the strip.
constexpr double kBeach = 24.0;  // as the island's dressing lays the beach out

// The island's centre and half its side, so a shore lies at x or z plus or minus half.
struct Island {
  double x, z, half;
};
// "center" is [x, z], so its second number is z and not a height. A missing key throws from at()
// rather than giving a default.
Island island_of(const nlohmann::json& d) {
  const auto& island = d.at("island");
  return {island.at("center").at(0).get<double>(), island.at("center").at(1).get<double>(),
          island.at("size").get<double>() / 2};
}

// The corners the road loop cuts off: their landmarks stand this far in from both shores.
constexpr double kLighthouseInset = 20.0, kBarInset = 32.0, kRocksInset = 22.0;

// Appends the collider as the last component, so any tint has to be set before this call.
Json solid(Json o) {
  o["components"].push_back({{"type", "BoxCollider"}});
  return o;
}
// Writes to the last component, which is the drawn one only while nothing has been appended after
// it; on a solid() object the tint would land on the collider.
Json tinted(Json o, const char* tint) {
  o["components"].back()["tint"] = tint;
  return o;
}

Json lighthouse(double x, double z) {
  Json house = node("Lighthouse", x, 0, z);
  turned(house, 0, 225);  // its door toward the middle of the island
  child(house, solid(shape("Plinth", 0, 0.7, 0, 8, 1.4, 8, "LandmarkRock", "Rock")));
  Json tower = node("Tower", 0, 1.4, 0);
  // The tower and band meshes are modelled in metres from the tower's foot, hence the unscaled
  // node at 1.4, the top of the plinth.
  component(tower, mesh("LighthouseTower", "LighthouseWhite"));
  // One upright box stands in for the tapering tower: 3.8 m wide, between the 4.8 m of the foot
  // and the 3.4 m of the top.
  component(tower, {{"type", "BoxCollider"}, {"size", vec3(3.8, 15, 3.8)}, {"center", vec3(0, 7.5, 0)}});
  for (int band = 0; band < 2; ++band)
    child(tower, shape(fmt::format("Band{}", band), 0, 0, 0, 1, 1, 1, fmt::format("LighthouseBand{}", band),
                       "LighthouseRed", false));
  child(tower, shape("Door", 0, 1.0, 2.3, 1.1, 2.0, 0.3, "Cube", "LighthouseIron", false));
  child(tower, shape("Gallery", 0, 15.15, 0, 4.6, 0.3, 4.6, "Cylinder", "LighthouseIron"));
  child(tower, shape("Railing", 0, 15.75, 0, 4.4, 4.4, 4.4, "LandmarkRail", "LighthouseIron", false));
  child(tower, shape("Lamp", 0, 16.3, 0, 2.4, 2.0, 2.4, "Cylinder", "LighthouseLamp", false));
  // LandmarkCone has its origin at its base, so 17.3 is the roof's lower edge and its tip is at
  // 19.1; the boxes here are placed by their centres.
  child(tower, shape("Roof", 0, 17.3, 0, 3.2, 1.8, 3.2, "LandmarkCone", "LighthouseRed"));
  child(house, std::move(tower));
  return house;
}

Json beach_bar(double x, double z) {
  Json bar = node("BeachBar", x, 0, z);
  turned(bar, 0, 45);  // its counter toward the middle of the island
  child(bar, shape("Deck", 0, 0.15, 0.5, 11, 0.3, 9, "Cube", "JettyWood"));
  // The hut rests on the deck: 1.6 less half of 2.6 is 0.3, the deck's top.
  child(bar, solid(shape("Hut", 0, 1.6, -1.8, 6, 2.6, 3, "Cube", "BarHut")));
  child(bar, shape("Counter", 0, 0.85, 0.1, 6.4, 1.1, 0.7, "Cube", "JettyWood"));
  child(bar, shape("Thatch", 0, 3.1, -1.2, 7.6, 0.5, 4.8, "LandmarkThatch", "Thatch"));
  child(bar, shape("Sign", 0, 3.75, 0.9, 3.2, 0.8, 0.12, "Cube", "BeachBarSign", false));
  for (int k = 0; k < 4; ++k)
    child(bar, tinted(shape(fmt::format("Stool{}", k), -2.25 + 1.5 * k, 0.68, 1.0, 0.45, 0.75, 0.45, "Cylinder",
                            "LandmarkPaint", false),
                      "#c8322a"));
  const std::tuple<double, const char*> parasols[] = {{-3.6, "#e94f37"}, {3.6, "#2f7fc1"}};
  for (const auto& [side, colour] : parasols) {
    // Raised to the deck's top, so the heights of pole, canopy and table count from the deck.
    Json parasol = node(side < 0 ? "ParasolLeft" : "ParasolRight", side, 0.3, 3.3);
    child(parasol, shape("Pole", 0, 1.2, 0, 0.08, 2.4, 0.08, "Cylinder", "LighthouseIron", false));
    child(parasol, tinted(shape("Canopy", 0, 2.3, 0, 3.4, 0.7, 3.4, "LandmarkCone", "LandmarkPaint"), colour));
    child(parasol, shape("Table", 0, 0.72, 0, 1.0, 0.08, 1.0, "Cylinder", "JettyWood", false));
    child(bar, std::move(parasol));
  }
  return bar;
}

// A pile of rocks; the big ones are solid.
Json rock_pile(const std::string& name, double x, double z, double yaw, bool solid_ones) {
  struct Rock {
    double x, y, z, sx, sy, sz, pitch, yaw, roll;
    const char* tint;
  };
  // The order matters: the first three are the largest, and only they can become solid. Each
  // centre is a little lower than half the rock's height (1.1 against 1.2 for the first), which
  // sinks the rock into the ground.
  const Rock rocks[] = {{0, 1.1, 0, 5.2, 2.4, 4.2, 0, 20, 8, "#ffffff"},
                        {3.6, 0.7, 2.2, 3.2, 1.6, 2.6, 6, -35, 0, "#d8d2c8"},
                        {-3.2, 0.6, 3.0, 2.6, 1.4, 2.2, 10, 60, 0, "#c4beb4"},
                        {1.6, 0.45, -3.6, 2.2, 1.0, 1.8, 0, 10, -6, "#e6e0d6"},
                        {-4.2, 0.4, -1.6, 1.6, 0.9, 1.4, 0, 75, 0, "#d0cac0"},
                        {6.0, 0.35, -1.0, 1.4, 0.8, 1.2, 0, -20, 12, "#ffffff"}};
  Json pile = node(name, x, 0, z);
  turned(pile, 0, yaw);
  int k = 0;
  for (const Rock& r : rocks) {
    // Tinted before solid() below, while the drawn component is still the last one.
    Json rock = tinted(shape(fmt::format("Rock{}", k), r.x, r.y, r.z, r.sx, r.sy, r.sz, "LandmarkRock", "Rock"), r.tint);
    turned(rock, r.pitch, r.yaw, r.roll);
    if (solid_ones && k < 3) rock = solid(std::move(rock));
    child(pile, std::move(rock));
    ++k;
  }
  return pile;
}

// A harbour crane on four legs, its jib out over the sea, with a container waiting below.
Json harbour_crane(double x, double z) {
  Json crane = node("HarbourCrane", x, 0, z);
  // The half turn also swaps east and west: the containers at local x -7 stand 7 m east of the
  // crane, away from the jetty.
  turned(crane, 0, 180);  // the jib to the south, over the sea
  for (const double lx : {-2.5, 2.5})
    for (const double lz : {-2.5, 2.5})
      child(crane, shape(fmt::format("Leg{}{}", lx < 0 ? "L" : "R", lz < 0 ? "B" : "F"), lx, 4.5, lz, 0.5, 9, 0.5, "Cube",
                         "CraneYellow"));
  for (const double s : {-2.5, 2.5}) {
    child(crane, shape(fmt::format("BeamX{}", s < 0 ? "B" : "F"), 0, 9, s, 5.5, 0.5, 0.5, "Cube", "CraneYellow"));
    child(crane, shape(fmt::format("BeamZ{}", s < 0 ? "L" : "R"), s, 9, 0, 0.5, 0.5, 5.5, "Cube", "CraneYellow"));
  }
  child(crane, shape("Cab", 0, 10.2, 1.0, 2.4, 2.0, 2.4, "Cube", "CraneYellow"));
  child(crane, shape("CabWindow", 0, 10.5, 2.22, 2.0, 0.9, 0.05, "Cube", "LighthouseIron", false));
  // Runs from z -1 to 21 and meets the counter-jib at -1. From the middle of the 24 m beach, that
  // reaches 9 m past its outer edge.
  child(crane, shape("Jib", 0, 11.7, 10, 0.9, 0.9, 22, "Cube", "CraneYellow"));
  child(crane, shape("CounterJib", 0, 11.7, -4.5, 0.9, 0.9, 7, "Cube", "CraneYellow"));
  child(crane, shape("Counterweight", 0, 11.0, -7.2, 2.2, 1.6, 1.6, "Cube", "Concrete"));
  child(crane, shape("Mast", 0, 13.4, 0, 0.5, 2.6, 0.5, "Cube", "CraneYellow"));
  // Spans heights 5.3 to 11.7, from inside the hook up to the jib's centre line.
  child(crane, shape("Cable", 0, 8.5, 19, 0.06, 6.4, 0.06, "Cylinder", "LighthouseIron", false));
  child(crane, shape("Hook", 0, 5.0, 19, 0.7, 0.9, 0.5, "Cube", "LighthouseIron"));
  child(crane, tinted(shape("Container", -7, 1.3, 3, 2.4, 2.6, 6, "Cube", "LandmarkPaint"), "#b8412f"));
  child(crane, tinted(shape("ContainerTop", -7, 3.9, 3.4, 2.4, 2.6, 6, "Cube", "LandmarkPaint"), "#2f6f9f"));
  return crane;
}

}  // namespace

// Each entry is x, z and a third number that island_landmarks does not read; it relies on the
// order lighthouse, bar, rocks. With the centre at 0, 0 and size 400 they stand at (180, 180),
// (-168, -168) and (-178, 178). The bar is then about 12 m from the road's centre line and its
// deck reaches 5 m toward it, so a larger kBarInset soon puts the deck on the road.
std::vector<std::array<double, 3>> island_landmark_spots(const nlohmann::json& d) {
  const Island p = island_of(d);
  return {{p.x + p.half - kLighthouseInset, p.z + p.half - kLighthouseInset, 12},
          {p.x - p.half + kBarInset, p.z - p.half + kBarInset, 16},
          {p.x - p.half + kRocksInset, p.z + p.half - kRocksInset, 12}};
}

LandmarkJson island_landmarks(const nlohmann::json& d) {
  const Island p = island_of(d);
  const auto spots = island_landmark_spots(d);
  Json marks = node("Landmarks", 0, 0, 0);
  child(marks, lighthouse(spots[0][0], spots[0][1]));
  child(marks, beach_bar(spots[1][0], spots[1][1]));
  child(marks, rock_pile("RocksPoint", spots[2][0], spots[2][1], 30, true));
  // On the beach beside the jetty's root, and rocks along the beach (shown from the road, over
  // the shore walls).
  const double beach_middle = p.half + 1 + kBeach / 2;
  // 13 m east of the jetty, which island_dressing also places at 0.4 of the half side.
  child(marks, harbour_crane(p.x + p.half * 0.4 + 13, p.z - beach_middle));
  // Offsets from the island's centre and a yaw, one pile for each side: south, north, west, east.
  const std::tuple<double, double, double> beach_rocks[] = {
      {-p.half * 0.55, -beach_middle, 0}, {p.half * 0.75, beach_middle, 140}, {-beach_middle, p.half * 0.2, 75},
      {beach_middle, -p.half * 0.45, 200}};
  int k = 0;
  for (const auto& [bx, bz, yaw] : beach_rocks)
    child(marks, rock_pile(fmt::format("BeachRocks{}", k++), p.x + bx, p.z + bz, yaw, false));
  return marks;
}

void add_island_landmark_assets(LandmarkJson& assets) {
  Json& mesh = assets["mesh"];
  // Profile points are radius and height; starting and ending at radius 0 closes the bottom and
  // the top.
  auto lathe = [](std::initializer_list<std::pair<double, double>> points, int segments) {
    Json profile = Json::array();
    for (const auto& [r, h] : points) profile.push_back(vec2(r, h));
    return Json{{"shape", "lathe"}, {"profile", std::move(profile)}, {"segments", segments}};
  };
  // The tower tapers from 2.4 m to 1.7 m over its 15 m; each red band sits on it, a little proud.
  auto radius_at = [](double h) { return 2.4 - 0.7 * h / 15 + 0.03; };
  // Keep these radii, the 15 m height and the 18 segments in step with radius_at and the bands. At
  // height 3.5 the tower's radius is 2.237 and the band's 2.267; with other segments the band's
  // flat faces could dip below the tower's.
  mesh["LighthouseTower"] = lathe({{0, 0}, {2.4, 0}, {1.7, 15}, {0, 15}}, 18);
  int band = 0;
  for (const auto& [from, to] : {std::pair{3.5, 5.8}, std::pair{9.0, 11.3}})
    mesh[fmt::format("LighthouseBand{}", band++)] =
        lathe({{0, from}, {radius_at(from), from}, {radius_at(to), to}, {0, to}}, 18);
  mesh["LandmarkCone"] = lathe({{0, 0}, {0.5, 0}, {0, 1}}, 12);
  mesh["LandmarkRail"] = {{"shape", "torus"}, {"ringRadius", 0.5}, {"tubeRadius", 0.012}, {"segments", 18}, {"sides", 4}};
  mesh["LandmarkRock"] = {{"shape", "chamferedBox"}, {"size", vec3(1, 1, 1)}, {"radius", 0.22}};
  mesh["LandmarkThatch"] = {{"shape", "chamferedBox"}, {"size", vec3(1, 1, 1)}, {"radius", 0.3}};
  Json& m = assets["material"];
  m["LighthouseWhite"] = {{"color", "#f2f1ea"}};
  m["LighthouseRed"] = {{"color", "#c8322a"}};
  m["LighthouseIron"] = {{"color", "#2d3338"}};
  m["LighthouseLamp"] = {{"color", "#fff1b0"}, {"emissive", Json::array({1.0, 0.85, 0.45})}};
  // White, shared by stools, canopies and containers, which each bring their own tint.
  m["LandmarkPaint"] = {{"color", "#ffffff"}};
  m["BarHut"] = {{"color", "#5cc1b5"}};
  m["Thatch"] = {{"color", "#cfae6b"}};
  m["CraneYellow"] = {{"color", "#f0b429"}};
  m["BeachBarSign"] = {{"texture", "BeachBarSignText"}};
  // 256 by 64 has the same 4 to 1 proportion as the 3.2 by 0.8 m sign board, so the lettering is
  // not stretched.
  assets["texture"]["BeachBarSignText"] = {{"procedural", "sign"}, {"text", "BEACH BAR"}, {"width", 256},
                                           {"height", 64}, {"textColor", "#ffffff"}, {"background", "#e0663a"}};
}

}  // namespace rr::citygen
