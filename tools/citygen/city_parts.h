#pragma once
// Pieces the city, the park and the levels are built of: solid boxes tagged for the ground
// effects, ramps and collectable rings. Units: metres, degrees.
#include <string>

#include "grid_math.h"
#include "scene_json/scene_json.h"

namespace rr::citygen {

using Json = scene_json::Json;
using scene_json::at;
using scene_json::box_collider;
using scene_json::child;
using scene_json::component;
using scene_json::mesh;
using scene_json::object;
using scene_json::round3;
using scene_json::scaled;
using scene_json::shape;
using scene_json::turned;
using scene_json::vec2;
using scene_json::vec3;

// A scaled unit cube with a collider standing on `bottom`, tagged `tag` (none when empty).
Json solid_box(const std::string& name, V2 centre, double bottom, double sx, double sy, double sz, double yaw,
               const std::string& material, const std::string& tag);
// A tilted slab rising along `yaw` from the ground at `foot` to `height` over `run` metres.
Json ramp(const std::string& name, V2 foot, double yaw, double run, double height, double width);
// A gold ring standing at `height`, facing along `yaw`, that switches off when driven through.
Json ring_object(const std::string& name, V2 p, double height, double yaw);

}  // namespace rr::citygen
