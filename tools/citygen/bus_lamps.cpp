/*
 * Builds both sides of a bus in one pass of a loop: a patch of light on the road, a spot light and
 * a tail glow, mirrored by the sign of `side`. Each part goes into the bus as a child, and its
 * scene path is noted for the single VehicleLamps component added at the end. Everything starts
 * disabled, so a bus shows no light until that component switches the lamps on.
 */
#include "bus_lamps.h"

#include <utility>

#include "scene_json/scene_json.h"

namespace rr::citygen {

namespace {
using Json = nlohmann::ordered_json;
using scene_json::child;
using scene_json::node;
using scene_json::shape;
using scene_json::turned;

constexpr double kLampHeight = 0.6;    // m above the bus's origin, at the bumper
constexpr double kRoadHeight = -0.55;  // m: the road under a bus at rest, seen from its origin
constexpr double kPoolLength = 16.0;   // m of road the stand-in pool covers ahead of a lamp
}  // namespace

void add_bus_lamps(Json& bus, const std::string& bus_path, double length) {
  Json headlights = Json::array(), tail_lamps = Json::array();
  for (const auto& [side, lr] : {std::pair{-1.0, "Left"}, std::pair{1.0, "Right"}}) {
    const std::string pool_name = std::string("HeadlightPool") + lr;
    // For a 10 m bus the centre lies 13.3 m ahead (5 + 0.3 + 8), so the pool covers the road from
    // 5.3 m to 21.3 m. The 4 cm above the road keep the two surfaces from flickering through each
    // other.
    Json pool = shape(pool_name, side * 0.75, kRoadHeight + 0.04, length / 2 + 0.3 + kPoolLength / 2, 3.4, 1,
                      kPoolLength, "Quad", "HeadlightPool", false);
    pool["components"][0]["enabled"] = false;  // the lamps light it after dark
    child(bus, std::move(pool));

    Json light = node(std::string("Headlight") + lr, side * 0.82, kLampHeight, length / 2 + 0.1);
    turned(light, 4, side * 3);  // a little down and out, as lamps are aimed
    // The component has to be added before `light` is moved into the bus. `standIn` reuses
    // `pool_name`, so the path keeps pointing at the pool of the same side.
    light["components"].push_back({{"type", "Light"},
                                   {"enabled", false},
                                   {"lightType", "spot"},
                                   {"color", Json::array({1.0, 0.93, 0.8})},
                                   {"intensity", 0},
                                   {"range", 34},
                                   {"spotAngle", 26},
                                   {"spotInner", 12},
                                   {"wrap", 0.6},
                                   {"haloSize", 0.22},
                                   {"standIn", bus_path + "/" + pool_name}});
    headlights.push_back(bus_path + "/Headlight" + lr);
    child(bus, std::move(light));

    Json glow = node(std::string("TailGlow") + lr, side * 1.0, 0.75, -length / 2 - 0.06);
    // A range of 0 leaves a halo at the lamp and throws no light on the road.
    glow["components"].push_back({{"type", "Light"},
                                  {"enabled", false},
                                  {"color", Json::array({1.0, 0.1, 0.05})},
                                  {"intensity", 0},
                                  {"range", 0},
                                  {"haloSize", 0.2}});
    tail_lamps.push_back(bus_path + "/TailGlow" + lr);
    child(bus, std::move(glow));
  }
  bus["components"].push_back({{"type", "VehicleLamps"},
                               {"headlights", std::move(headlights)},
                               {"tailLamps", std::move(tail_lamps)},
                               {"headlightIntensity", 3.0},
                               {"tailIntensity", 1.0}});
}

}  // namespace rr::citygen
