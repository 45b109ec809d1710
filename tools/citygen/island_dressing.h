#pragma once
// What dresses the island, beside what the island run plays with (its sand, shore walls, lakes,
// ramps and rings): a road looping round inside the shore, a beach outside the walls sloping into
// the sea, a wooden jetty off the south shore, and palms in place of the city's round trees.
// Shown only (the palms keep the trunk collider the trees had), and no random numbers.
// Units: metres, degrees.
#include <string>

#include <nlohmann/json.hpp>

namespace rr::citygen {

using IslandJson = nlohmann::ordered_json;

// The road loop, the beach and the jetty, from the description's "island" (centre and size).
IslandJson island_dressing(const nlohmann::json& description);

// A palm standing at (x, z): a leaning trunk of three pieces with a crown of drooping fronds.
IslandJson palm_tree(const std::string& name, double x, double z);

// The road loop's mesh and the materials above, for the city file's assets.
void add_island_assets(IslandJson& assets, const nlohmann::json& description);

}  // namespace rr::citygen
