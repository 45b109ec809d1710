// The street grid: the ground, the street surfaces (tagged for the bus's ground effects) with the
// corner fills, the crossings with their lights and stop barriers, and the street lamps.
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "generator.h"
#include "scene_effects.h"
#include "street_furniture.h"
#include "traffic_light_heads.h"

namespace rr::citygen {

void Generator::build_ground_and_streets(Json& city) {
  Json ground = object("Ground");
  ground["tag"] = "grass";
  at(ground, width() / 2, -0.5, depth() / 2);
  scaled(ground, width() + 300, 1, depth() + 300);
  component(ground, mesh("Cube", "Grass", false));
  component(ground, box_collider());
  city.push_back(ground);

  Json streets = object("Streets");
  for (int j = 0; j <= rows_; ++j) {
    Json row = object(fmt::format("Row{}", j));
    row["tag"] = "street";
    at(row, width() / 2, 0, j * pitch_);
    scaled(row, width() + street_, 0.2, street_);
    component(row, box_collider());
    Json paint = object("Paint");
    component(paint, mesh(fmt::format("StreetRow{}", j), "Road", false));
    child(streets, paint);
    child(streets, row);
  }
  for (int i = 0; i <= columns_; ++i)
    for (int j = 0; j < rows_; ++j) {
      Json column = object(fmt::format("Column{}_{}", i, j));
      column["tag"] = "street";
      at(column, i * pitch_, 0, (j + 0.5) * pitch_);
      scaled(column, street_, 0.2, pitch_ - street_);
      component(column, mesh("Cube", "Asphalt", false));
      component(column, box_collider());
      Json paint = object("Paint");
      paint["position"] = vec3(0, 0.51, 0);  // local: just above the slab
      component(paint, mesh("StreetColumn", "Road", false));
      child(column, paint);
      child(streets, column);
    }
  // Every block corner is cut by a street surface, a square turned 45 degrees about the kerb
  // corner: the part over the block is a triangle with legs `corner_fill_` along both kerbs, so a
  // car cutting a right turn short stays on the street. It sits 2 cm under the street tops.
  if (corner_fill_ > 0) {
    const double side = corner_fill_ * std::sqrt(2.0);
    for (int bi = 0; bi < columns_; ++bi)
      for (int bj = 0; bj < rows_; ++bj)
        for (int k = 0; k < 4; ++k) {
          const V2 corner{k % 2 == 0 ? bi * pitch_ + street_ / 2 : (bi + 1) * pitch_ - street_ / 2,
                          k < 2 ? bj * pitch_ + street_ / 2 : (bj + 1) * pitch_ - street_ / 2};
          Json fill = solid_box(fmt::format("Corner{}_{}_{}", bi, bj, k), corner, -0.12, side, 0.2, side, 45,
                                "Asphalt", "street");
          fill["components"][0]["castShadows"] = false;
          child(streets, std::move(fill));
        }
  }
  city.push_back(streets);
}

// Crossings: light heads for both approaches and the barriers that hold waiting traffic.
void Generator::build_crossings(Json& city) {
  const int every = integer(need(d_, "crossings", "city"), "every", "crossings", 1, 10);
  Json crossings = object("Crossings");
  // Every meeting of three or four streets can carry lights: at a crossing without them, cars
  // meeting from the side run into each other, and at a T the turning cars merge blind into the
  // street's own traffic. The grid's corners have none: their two ways on never meet.
  for (int i = 0; i <= columns_; ++i)
    for (int j = 0; j <= rows_; ++j) {
      const bool corner = (i == 0 || i == columns_) && (j == 0 || j == rows_);
      if (corner || (i + j) % every != 0) continue;
      const int here_node = node(i, j);
      // Traffic arrives along `d` when the street behind it, in the opposite direction, exists.
      auto arm = [&](int d) { return neighbour(here_node, opposite(d)) >= 0; };
      const V2 c = node_pos(here_node);
      Json crossing = object(fmt::format("Crossing{}_{}", i, j));
      at(crossing, c.x, 0.1, c.z);
      // One object per light state holding a head for every approach; A runs along x, B along z.
      const char* states[] = {"t31", "t21", "t13", "t12", "t11"};
      const int states_code[] = {31, 21, 13, 12, 11};
      Json lights;
      lights["type"] = "TrafficLights";
      const std::string here = fmt::format("Crossings/Crossing{}_{}/", i, j);
      for (int st = 0; st < 5; ++st) {
        Json state = object(states[st]);
        for (int d = 0; d < 4; ++d) {
          if (!arm(d)) continue;
          const V2 dir = kDirections[static_cast<size_t>(d)];  // the head faces traffic arriving along dir
          const V2 p = head_place(dir);
          const int digit = d % 2 == 0 ? states_code[st] / 10 : states_code[st] % 10;
          child(state, lit_lamp(fmt::format("Lamp{}", d), p.x, p.z, dir.x, dir.z, lamp_for_digit(digit)));
        }
        lights["tState"][states[st]] = here + states[st];
        child(crossing, std::move(state));
      }
      // The posts the heads sit on (shown only: a bus cutting the corner brushes past them).
      for (int d = 0; d < 4; ++d) {
        if (!arm(d)) continue;
        const V2 dir = kDirections[static_cast<size_t>(d)];
        const V2 p = head_place(dir);
        Json post = object(fmt::format("Post{}", d));
        at(post, p.x, 1.35, p.z);
        scaled(post, 0.15, 2.9, 0.15);
        component(post, mesh("Cylinder", "Rock", false));
        child(crossing, std::move(post));
        child(crossing, light_head(fmt::format("Head{}", d), p.x, p.z, dir.x, dir.z));
        child(crossing, zebra_crossing(fmt::format("Zebra{}", d), dir.x, dir.z, street_, stop_line_));
      }
      // Barriers across the arriving lanes of each approach on the stop line, before the
      // crossing and the lanes' last node inside it: the cars' probes see them; the barrier
      // layer collides with nothing.
      for (const auto& [name, first] : {std::pair{"stop13", 0}, std::pair{"stop31", 1}}) {
        Json set = object(name);
        for (int d = first; d < 4; d += 2) {
          if (!arm(d)) continue;
          const V2 dir = kDirections[static_cast<size_t>(d)];
          const V2 p = dir * -stop_line_ + right_of(dir) * lane_offset_;
          Json bar = object(fmt::format("Barrier{}", d));
          bar["layer"] = kBarrierLayer;
          at(bar, p.x, 0.75, p.z);
          turned(bar, 0, yaw_of(dir));
          Json box = box_collider();
          box["size"] = vec3(3.5, 1.5, 0.3);
          component(bar, box);
          child(set, std::move(bar));
        }
        lights["tState"][name] = here + name;
        child(crossing, std::move(set));
      }
      component(crossing, lights);
      child(crossings, crossing);
    }
  city.push_back(crossings);
}

// Street lamps: one on every street between two meetings of streets, 30 % of the way along from
// its west or south end, beside the kerb with its arm over the street; the side alternates from
// street to street, so neighbouring streets light opposite kerbs. No random numbers: the layout
// stays where it is whatever else the description changes. The renderer lights with the eight
// lamps nearest the camera; the others still show their glowing heads.
void Generator::build_street_lamps(Json& city) {
  Json lamps = object("StreetLamps");
  int k = 0;
  for (int n = 0; n < node_count(); ++n)
    for (int d : {0, 1}) {  // the street toward +x and toward +z
      const int m = neighbour(n, d);
      if (m < 0) continue;
      const V2 along = kDirections[static_cast<size_t>(d)];
      const double side = (node_i(n) + node_j(n) + d) % 2 == 0 ? 1.0 : -1.0;
      const V2 out = right_of(along) * side;  // from the street's centre toward the lamp's kerb
      const V2 foot = node_pos(n) + along * (pitch_ * 0.3) + out * (street_ / 2 + 1.0);
      const std::string name = fmt::format("Lamp{}", k++);
      Json lamp = street_lamp(name);
      at(lamp, foot.x, 0, foot.z);
      // Local +x (the arm) points back over the street: the lamp faces `out` turned right.
      turned(lamp, 0, yaw_of(right_of(out)));
      child(lamps, std::move(lamp));
      lamp_lights_.push_back("StreetLamps/" + name + "/Light");
    }
  city.push_back(std::move(lamps));
}

}  // namespace rr::citygen
