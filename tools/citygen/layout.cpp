// The city's blocks: buildings on every block but the park's, and the park with its pond,
// ramps, trees and fountains.
#include <fmt/format.h>

#include "generator.h"
#include "scene_effects.h"
#include "street_furniture.h"

namespace rr::citygen {

// Draws each building's height and then its facade from rng_, so adding, dropping or reordering a
// draw changes every building after it. The park's block goes to build_park() instead, which also
// sets park_centre_; build_ring_mode() places its ramps from that point, so the blocks must be
// built first.
void Generator::build_blocks(Json& city) {
  const json& b = need(d_, "buildings", "city");
  const int per_side = integer(b, "per_side", "buildings", 1, 6);
  const double block_margin = number(b, "margin", "buildings");
  const double gap = number(b, "gap", "buildings");
  const double min_h = number(b, "min_height", "buildings"), max_h = number(b, "max_height", "buildings");
  const json& colors = need(b, "colors", "buildings");
  if (!colors.is_array() || colors.empty()) throw std::runtime_error("buildings.colors: must list colours");
  facade_count_ = static_cast<int>(colors.size());
  facade_colors_ = colors;
  const json& park = need(d_, "park", "city");
  const json& park_block = need(park, "block", "park");
  park_i_ = park_block.at(0).get<int>();
  park_j_ = park_block.at(1).get<int>();

  Json blocks = object("Blocks");
  for (int bi = 0; bi < columns_; ++bi)
    for (int bj = 0; bj < rows_; ++bj) {
      // Half a street and the margin come off each side of the block. With a pitch of 80, a street
      // of 16 and a margin of 4, block 0_0 starts at (12, 12) and inner is 80 - 16 - 8 = 56.
      const V2 corner{bi * pitch_ + street_ / 2 + block_margin, bj * pitch_ + street_ / 2 + block_margin};
      const double inner = pitch_ - street_ - 2 * block_margin;
      Json block = object(fmt::format("Block{}_{}", bi, bj));
      if (bi == park_i_ && bj == park_j_) {
        build_park(block, corner + V2{inner / 2, inner / 2});
      } else {
        // A row has one gap fewer than it has buildings: three in 56 m with gaps of 4 are (56 - 8)
        // / 3 = 16 m wide, centred 8, 28 and 48 m from the corner.
        const double size = (inner - gap * (per_side - 1)) / per_side;
        for (int a = 0; a < per_side; ++a)
          for (int c = 0; c < per_side; ++c) {
            const double h = rng_.uniform(min_h, max_h);
            const V2 centre = corner + V2{a * (size + gap) + size / 2, c * (size + gap) + size / 2};
            child(block, solid_box(fmt::format("Building{}", a * per_side + c), centre, 0, size, h, size, 0,
                                   fmt::format("Facade{}", rng_.below(facade_count_)), "building"));
            child(block, roof_details(fmt::format("Roof{}", a * per_side + c), centre.x, centre.z, size, h,
                                      bi * 7 + bj * 3 + a * per_side + c));
            // Chosen by position and not by a draw, so the choice leaves the random sequence
            // alone. Building 2 of Block1_0 gives 7 + 0 + 2 = 9 and gets a chimney.
            if ((bi * 7 + bj * 3 + a * per_side + c) % 9 == 0)  // smoke from some of the roofs
              child(block, chimney(fmt::format("Chimney{}", a * per_side + c), centre.x + size * 0.25, h,
                                   centre.z + size * 0.25));
          }
      }
      child(blocks, block);
    }
  city.push_back(blocks);
}

void Generator::build_park(Json& block, V2 centre) {
  park_centre_ = centre;
  const json& park = d_.at("park");
  const json& pond = need(park, "pond", "park");
  const double px = pond.at(0).get<double>(), pz = pond.at(1).get<double>();
  Json water = object("Pond");
  water["tag"] = "Water";
  at(water, centre.x, 0.6, centre.z);
  scaled(water, px, 1.2, pz);
  component(water, box_collider(true));
  Json surface = object("Surface");
  // The pond's height scales this offset: 0.6 - 0.45 * 1.2 = 0.06 m above the ground. Changing
  // that height moves the surface too.
  at(surface, 0, -0.45, 0);  // local, in the scaled pond
  component(surface, mesh("Cube", "Water", false));
  scaled(surface, 1, 0.02, 1);
  child(water, surface);
  child(block, water);
  int k = 0;
  for (const json& r : need(park, "ramps", "park")) {
    const V2 foot = centre + V2{r.at(0).get<double>(), r.at(1).get<double>()};
    child(block, ramp(fmt::format("Ramp{}", k++), foot, r.at(2).get<double>(), 12, 2.2, 7));
  }
  for (int t = 0; t < 8; ++t) {
    const double a = t * 45.0 + 20;
    const V2 p = centre + forward_of(a) * 33.0;
    child(block, tree(fmt::format("Tree{}", t), p));
  }
  child(block, fountain("FountainNorth", centre.x + 20, centre.z + 24));
  child(block, fountain("FountainSouth", centre.x - 20, centre.z - 24));
}

Json Generator::tree(const std::string& name, V2 p) {
  Json t = object(name);
  t["tag"] = "tree";
  at(t, p.x, 0, p.z);
  Json trunk = object("Trunk");
  at(trunk, 0, 2.5, 0);
  scaled(trunk, 0.6, 5, 0.6);
  component(trunk, mesh("Cylinder", "Bark"));
  component(trunk, box_collider());
  // The crown has no collider; only the trunk stops a vehicle.
  Json crown = object("Crown");
  at(crown, 0, 6, 0);
  scaled(crown, 4, 3.5, 4);
  component(crown, mesh("Sphere", "Leaves"));
  child(t, trunk);
  child(t, crown);
  return t;
}

}  // namespace rr::citygen
