#pragma once
// What dresses the level city's streets, beside what the traffic and the bus meet: raised
// pavements with kerbstones round every block, trees and benches along them, the stripes of a
// pedestrian crossing on every arm of a crossing with lights, and details on the roofs. Shown
// only: none of it has a collider, so the driving surface, the traffic's lanes and the routes
// stay as they are. Plain JSON builders that draw no random numbers. Units: metres, degrees.
#include <string>

#include <nlohmann/json.hpp>

namespace rr::citygen {

using FurnitureJson = nlohmann::ordered_json;

// The pavements and the trees and benches on them, as top-level objects of the city, from the
// city description (its "grid", "buildings" and "park", already checked by the generator).
FurnitureJson street_furniture(const nlohmann::json& description);

// The stripes across the arm of a crossing that traffic arrives on along (dir_x, dir_z), just
// outside the crossing's square, in the crossing's frame (its root on the street, 0.1 m up).
FurnitureJson zebra_crossing(const std::string& name, double dir_x, double dir_z, double street_width,
                             double stop_line);

// A building's roof: a cornice round its edge and, by its number, plant or a water tank.
FurnitureJson roof_details(const std::string& name, double x, double z, double size, double roof, int number);

// The meshes, textures and materials of the pieces above, for the city file's assets (after the
// generator's own): each facade material "Facade0".. gets one of a few window patterns.
void add_street_furniture_assets(FurnitureJson& assets, const nlohmann::json& description);

}  // namespace rr::citygen
