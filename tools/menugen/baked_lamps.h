#pragma once
// The garage's fixed lamps, and their light baked into the vertex colours of its floor.
//
// The floor is lit by the ambient sky and the sun in the shader and by the lamps through its
// vertex colours: each vertex holds how much brighter the lamps make it than the sky and sun
// alone, over the floor material's headroom (vertex colours stop at 1; the material's colour
// is raised by the same headroom). The lamps then skip the floor, which covers most of the view.
#include <string>
#include <vector>

#include "scene_json/scene_json.h"

namespace rr::menugen {

struct GarageLamp {
  std::string name;
  double x, y, z;
  std::string color;  // "#rrggbb"
  double intensity;
  double range;
};

// The lighting of an upward face that the lamps add to: the sky ambient straight up and the
// sun's light on a level face.
struct FloorLighting {
  double ambient[3];
  double sun;
};

// One [r, g, b] per vertex of a plane `size` metres square with `tiles` cells a side, centred
// on the origin at height 0, row by row from the -x, -z corner (the plane mesh's order): the
// lamps' light as a factor on `lighting`, divided by `headroom`.
scene_json::Json baked_floor_colors(const std::vector<GarageLamp>& lamps, const FloorLighting& lighting, double size,
                                    int tiles, double headroom);

}  // namespace rr::menugen
