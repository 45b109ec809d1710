#pragma once
// The look of the ten buses: a body style per bus, built from the mesh toolkit's shapes (an
// extruded side profile for the lower body and the roof, glass bands, rounded boxes for lamps,
// mirrors and roof gear, lathed tyres and rims) and written as scene data: the meshes and
// materials into the buses file's assets, the parts into the model's "MainBody".
//
// Only what shows changes with the style: the colliders, wheels, lights and every driving figure
// stay as the bus's own settings say, so the styles never alter how a bus drives.
// Units: metres, degrees. Bus space: +z forward, +x right (the door side), y up, the axles at
// y = 0 and at +-0.31 of the length.
#include <string>

#include <nlohmann/json.hpp>

namespace rr::citygen {

using BusJson = nlohmann::ordered_json;

// The body styles a bus of city.json can name ("body"): "city", "articulated", "double_decker",
// "coach", "school", "minibus", "electric", "trolley", "shuttle", "police". False for others.
bool is_bus_body_style(const std::string& style);

struct BusLook {
  std::string style = "city";
  double length = 10.0;
  std::string paint;        // material of the body colour
  std::string destination;  // what the destination board says ('|' breaks the line)
};

// Into `body` ("MainBody"): the style's visible parts. Into `assets`: the meshes, textures and
// materials they draw with, named after the bus index so that the buses never share a shape
// of another length.
void add_bus_body(BusJson& body, BusJson& assets, int index, const BusLook& look);

// Where the cab ends at the front (the windscreen at the driver's eye height, a little inside
// it), so that the driver, his wheel and the cab camera sit behind the glass of any style.
double bus_cab_front(const BusLook& look);

// The cab as the driver sees it: the dashboard with its instruments, the windscreen's frame, and
// the steering wheel's hub, spokes and column on `steering` (so they turn with it). Raises the
// wheel above a high belt line, so it shows over the dashboard of any style.
void add_bus_cab(BusJson& body, BusJson& steering, BusJson& assets, const BusLook& look);

// Where the side view stands in bus space (metres) and how it looks (degrees): ahead and to the
// left, looking back along the bus's side, far enough out that a bus of any length and height
// stays whole before the camera.
struct BusViewPlace {
  double x, y, z, pitch, yaw;
};
BusViewPlace bus_side_view(const BusLook& look);
// The cab view: at the driver's shoulder, seeing the road through the windscreen over the
// dashboard, its dials and the steering wheel.
BusViewPlace bus_cab_view(const BusLook& look);

// A wheel's visible tyre and rim at `x` across its axle, turning with the wheel object they go
// into. Uses the shared meshes of add_bus_wheel_assets.
BusJson bus_wheel_visual(const std::string& name, double x);
void add_bus_wheel_assets(BusJson& assets, double radius);

}  // namespace rr::citygen
