#pragma once
// The three-lamp heads of the crossings' traffic lights. A head is a dark housing on its post with
// three dark lenses facing the traffic it serves, red at the top, amber in the middle, green at
// the bottom. The lit lamps are separate objects, one per head in each light state's display
// object, so the state the crossing's controller switches on is the lamp the driver sees lit.
// Units: metres, degrees; positions are in the crossing's frame (its root 0.1 m above the ground).
#include <string>

#include <nlohmann/json.hpp>

namespace rr::citygen {

using LightJson = nlohmann::ordered_json;

enum class Lamp { red, amber, green };

// The lamp an approach shows in a state of the controller: the state's digit for that approach
// (1 red, 2 amber, 3 green, 4 red and next to turn green).
Lamp lamp_for_digit(int digit);

// The housing and its three dark lenses, standing at (x, z) and facing traffic that arrives
// along (dir_x, dir_z).
LightJson light_head(const std::string& name, double x, double z, double dir_x, double dir_z);
// The lit lamp of a head at (x, z) for traffic arriving along (dir_x, dir_z): drawn over that
// lamp's dark lens.
LightJson lit_lamp(const std::string& name, double x, double z, double dir_x, double dir_z, Lamp lamp);

// The meshes and materials of the heads, for the city file's assets.
void add_light_head_assets(LightJson& assets);

}  // namespace rr::citygen
