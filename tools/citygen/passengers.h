#pragma once
// The people of the transport levels: the passengers at a bus shelter (low-poly figures of a
// few parts each, under one StopPassengers component that makes them wait, board and alight),
// and the luggage on a bus's roof that shows the load while it carries them. Shown only: no
// colliders, no random numbers (the looks come from the figure's number). Units: metres, degrees.
#include <string>

#include <nlohmann/json.hpp>

namespace rr::citygen {

using PeopleJson = nlohmann::ordered_json;

// How many passengers board at route entry `entry` (and alight at its drop): two to four.
int passengers_at(int entry);

// The passengers of a shelter, in the shelter's frame (its open side toward local -x, the
// street): `count` figures who wait there and board when the object at `cue_path` (the pick-up
// box) goes off, or, with `boarding` false, ride in the bus and alight when it comes on (the
// drop point's delivered load). `look` varies their clothes from stop to stop.
PeopleJson stop_passengers(const std::string& cue_path, bool boarding, int count, int look);

// The load on a bus's roof while it carries passengers: cases and a bag, the named object at
// (0, `bottom`, `z`) in the bus's frame, switched off until a pick-up.
PeopleJson roof_luggage(const std::string& name, double bottom, double z);

// The figures' meshes and materials, for the file that holds the level's objects.
void add_passenger_assets(PeopleJson& assets);

}  // namespace rr::citygen
