#pragma once
// The island's landmarks, the things a player drives to and looks at: a striped lighthouse on
// the north-east point, a beach bar with parasols and stools in the south-west corner, rocks
// piled in the north-west corner and along the beach, and a harbour crane on the beach beside
// the jetty. The points stand in the corners the road loop cuts off, clear of the road; the
// lighthouse, the bar and the big rocks carry a collider, as any solid thing the bus could meet.
// Plain builders that draw no random numbers. Units: metres, degrees.
#include <array>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace rr::citygen {

using LandmarkJson = nlohmann::ordered_json;

// Where the landmarks inside the shore stand, each as (x, z, radius) in world metres, so that the
// island's lakes, ramps and palms keep clear of them.
std::vector<std::array<double, 3>> island_landmark_spots(const nlohmann::json& description);

// The landmarks, as one object that island mode switches on (with the island's ramps).
LandmarkJson island_landmarks(const nlohmann::json& description);

// Their meshes and materials, for the city file's assets.
void add_island_landmark_assets(LandmarkJson& assets);

}  // namespace rr::citygen
