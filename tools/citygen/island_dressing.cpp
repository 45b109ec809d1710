#include "island_dressing.h"

#include <cmath>

#include <fmt/format.h>

#include "grid_math.h"
#include "scene_json/scene_json.h"

namespace rr::citygen {

using namespace scene_json;

namespace {

constexpr double kRoadInset = 18.0;  // from the shore to the loop's centre line
constexpr double kRoadCorner = 45.0;  // the loop's corners are cut this far along each side
constexpr double kBeach = 24.0;      // width of the beach outside the walls

struct Place {
  double x, z, half;
};
Place place_of(const nlohmann::json& d) {
  const auto& island = d.at("island");
  return {island.at("center").at(0).get<double>(), island.at("center").at(1).get<double>(),
          island.at("size").get<double>() / 2};
}

}  // namespace

IslandJson island_dressing(const nlohmann::json& d) {
  const Place p = place_of(d);
  IslandJson dressing = node("IslandDressing", 0, 0, 0);
  child(dressing, shape("RoadLoop", 0, 0, 0, 1, 1, 1, "IslandRoadLoop", "Road", false));
  // The beach: four strips round the walls, just under the sand's top, over the sea.
  for (int k = 0; k < 4; ++k) {
    const bool along_x = k < 2;
    const double sign = k % 2 == 0 ? -1.0 : 1.0, out = p.half + 1 + kBeach / 2;
    const double length = 2 * (p.half + 1 + kBeach);
    child(dressing, shape(fmt::format("Beach{}", k), p.x + (along_x ? 0 : sign * out), -0.2, p.z + (along_x ? sign * out : 0),
                        along_x ? length : kBeach, 0.2, along_x ? kBeach : length, "Cube", "Beach", false));
  }
  // The jetty: a deck on posts from the beach out over the sea, south of the island.
  IslandJson jetty = node("Jetty", p.x + p.half * 0.4, 0, p.z - p.half - kBeach + 2);
  const double deck = 40.0;
  child(jetty, shape("Deck", 0, 0.6, -deck / 2, 3.2, 0.2, deck, "Cube", "JettyWood"));
  for (int k = 0; k <= 5; ++k)
    for (const double side : {-1.4, 1.4})
      child(jetty, shape(fmt::format("Post{}{}", k, side < 0 ? "L" : "R"), side, 0.1, -k * deck / 5, 0.3, 1.2, 0.3,
                       "Cylinder", "JettyWood", false));
  child(jetty, shape("Hut", 0, 1.9, -deck + 2.5, 2.6, 2.4, 2.6, "Cube", "JettyHut"));
  child(dressing, std::move(jetty));
  return dressing;
}

IslandJson palm_tree(const std::string& name, double x, double z) {
  IslandJson palm = node(name, x, 0, z);
  palm["tag"] = "tree";
  // The trunk leans a little more piece by piece; the lowest piece carries the collider.
  double top_x = 0, top_y = 0;
  for (int k = 0; k < 3; ++k) {
    const double lean = 6.0 + 7.0 * k, piece = 2.4;
    const double dx = std::sin(rad(lean)) * piece, dy = std::cos(rad(lean)) * piece;
    IslandJson trunk = shape(fmt::format("Trunk{}", k), top_x + dx / 2, top_y + dy / 2, 0, 0.45 - 0.06 * k, piece + 0.1,
                             0.45 - 0.06 * k, "PalmTrunk", "PalmBark");
    turned(trunk, 0, 0, -lean);
    if (k == 0) trunk["components"].push_back({{"type", "BoxCollider"}});
    child(palm, std::move(trunk));
    top_x += dx, top_y += dy;
  }
  for (int k = 0; k < 7; ++k) {
    const double yaw = k * 360.0 / 7;
    const double cx = top_x + std::sin(rad(yaw)) * 1.4, cz = std::cos(rad(yaw)) * 1.4;
    IslandJson frond = shape(fmt::format("Frond{}", k), cx, top_y - 0.25, cz, 0.9, 0.08, 3.2, "Cube", "PalmLeaves");
    turned(frond, 22, yaw);  // drooping outward
    child(palm, std::move(frond));
  }
  return palm;
}

void add_island_assets(IslandJson& assets, const nlohmann::json& d) {
  const Place p = place_of(d);
  const double r = p.half - kRoadInset, c = kRoadCorner;
  const double corners[][2] = {{-r + c, -r}, {r - c, -r}, {r, -r + c}, {r, r - c}, {r - c, r},
                               {-r + c, r},  {-r, r - c}, {-r, -r + c}, {-r + c, -r}};
  IslandJson points = IslandJson::array();
  for (const auto& q : corners) points.push_back(vec3(p.x + q[0], 0.03, p.z + q[1]));
  assets["mesh"]["IslandRoadLoop"] = {{"shape", "road"}, {"points", std::move(points)}, {"width", 8}, {"vPerMetre", 0.1}};
  assets["mesh"]["PalmTrunk"] = {{"shape", "cylinder"}, {"segments", 8}};
  IslandJson& m = assets["material"];
  m["Beach"] = {{"color", "#ecdcaa"}};
  m["JettyWood"] = {{"color", "#8b6a48"}};
  m["JettyHut"] = {{"color", "#d9d2c0"}};
  m["PalmBark"] = {{"color", "#8a6b4a"}};
  m["PalmLeaves"] = {{"color", "#3f9a3a"}};
}

}  // namespace rr::citygen
