#pragma once
// A grid city built in code: two-way streets between crossings with right-hand lanes, turnaround
// loops where a street leaves the grid, traffic lights with light heads and barriers on every
// crossing, street surfaces over lower grass, and a traffic spawner. The soak test and the traffic
// benchmark drive on it; it also shows, as working code, the scene content described at the top of
// traffic_system.h that the level generator produces.
//
// Geometry (metres): crossings `spacing` apart on x and z from the origin; lanes 2 m right of a
// street's centre line, starting 10 m past one crossing and ending 10 m before the next, with
// a second node `first_segment` on (8 m by default, so `intenseTraffic` adds no second car) and
// then nodes about every 15 m;
// crossings 24 m square. Approach A of a crossing is the traffic along x, approach B along z.

#include <string>
#include <vector>

#include "platform/core/math.h"

namespace rr {

class Engine;
class SceneObject;
class TrafficSystem;

struct LaneGridOptions {
  int columns = 3;         // crossings along x
  int rows = 3;            // crossings along z
  float spacing = 120.0f;  // m between crossing centres
  bool intenseTraffic = true;
  float first_segment = 8.0f;   // m from a lane's entry node to its second; over 50: two cars a lane
  bool lights = true;           // a TrafficLights on every crossing
  bool spawner = true;          // a TrafficSystem with the built-in models
  bool street_surfaces = true;  // street boxes tagged "street" over grass 0.3 m lower; else one flat ground
};

struct LaneGrid {
  std::vector<SceneObject*> lanes;
  std::vector<SceneObject*> crossings;
  std::vector<SceneObject*> barriers;  // every barrier collider object
  TrafficSystem* spawner = nullptr;
  Vec3 centre{0.0f};
  float half_extent = 0.0f;  // of the street area, m
};

// A flat square ground whose top is at `top_centre`: one static box collider 1 m deep (casts
// against boxes are exact, however long the box).
SceneObject& MakeFlatGround(Engine& engine, SceneObject* parent, const std::string& name, const Vec3& top_centre,
                           float size, const std::string& tag);

// Builds the city as one batch (a staged scene), so every lane initialises after the spawner's
// marking-set choice and the spawner runs after every lane. Sets the barrier layer's collisions off.
LaneGrid BuildLaneGrid(Engine& engine, const LaneGridOptions& options);

}  // namespace rr
