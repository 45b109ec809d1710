#pragma once
// A bus's lamps after dark: two headlights (spot lights along the road ahead, each with a pool
// of light laid on the road for when the renderer does not light with the lamp itself), two
// tail lamp glows, and the VehicleLamps that lights them with the street lamps. Plain JSON
// builders, no random numbers. Units: metres, degrees.
#include <string>

#include <nlohmann/json.hpp>

namespace rr::citygen {

// Into the bus model `bus` at scene path `bus_path`, of length `length` (its origin at the
// axles' middle, its front at +length / 2).
void add_bus_lamps(nlohmann::ordered_json& bus, const std::string& bus_path, double length);

}  // namespace rr::citygen
