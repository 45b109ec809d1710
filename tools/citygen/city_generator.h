#pragma once
// The city and level generator. From a small description (assets/city/city.json) it makes the
// level scene: a street grid whose surfaces are tagged for the bus's ground effects, blocks of
// buildings, a park with a pond and ramps, crossings, the lanes of both road-marking sets laid out
// so that every lane end has a successor under the traffic's successor rule, ten transport levels
// with their route objects fitted to the level times, ring mode and the island map; and, for every
// leg of every route, the street path the autopilot drives.
//
// Deterministic: the same description gives byte-identical files (its own seeded generator, no
// library distributions, fixed number formatting). Units: metres, degrees, seconds.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace rr::citygen {

struct LevelFit {
  int level = 0;
  double route_metres = 0;      // along the streets, start to final drop
  double estimated_seconds = 0; // at the description's cruise speed, stops included
  double time_seconds = 0;      // the level's time
};

struct Generated {
  // File name (inside the scene folder) and contents.
  std::vector<std::pair<std::string, std::string>> files;
  int lanes = 0;
  int connector_lanes = 0;  // lanes carried round a corner where their end had no successor
  std::vector<LevelFit> levels;
};

// Throws std::runtime_error naming the description entry that is wrong, or the lane that would be
// left without a successor.
Generated generate(const nlohmann::json& description);

// The successor rule of the traffic lanes: an entry node 8 to 35 m (exclusive) past a lane end,
// at a heading from that end (0 ahead, growing clockwise seen from above) inside the marking
// set's window: normal set above 340 or below 80, reversed set above 280 or below 20.
bool is_successor(double distance, double heading, bool reversed_set);

}  // namespace rr::citygen
