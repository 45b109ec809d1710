#pragma once
// A bus shelter, built where a level picks up or drops: a roof on four posts, glass at the back
// and the ends, a bench inside and a stop sign on its own post, on a pad of pavement. Shown only:
// no collider, so the pick-up box and the drop point work as they did. Its root stands on the
// ground; the open side faces local -x, the street. Units: metres, degrees.
#include <string>

#include <nlohmann/json.hpp>

namespace rr::citygen {

using StopJson = nlohmann::ordered_json;

// How far from the street's centre line the shelter's root stands, for a street `street_width`
// wide: on the pavement behind the kerb.
double shelter_offset(double street_width);

// The shelter object "name"; `sign` picks the stop sign ("Pick" or "Drop").
StopJson bus_shelter(const std::string& name, const std::string& sign);

// Its meshes, textures and materials, for the file that holds the level's objects.
void add_bus_stop_assets(StopJson& assets);

}  // namespace rr::citygen
