#pragma once
// The city generator's inside, shared by its parts: the street graph's records and the generator
// that walks the description once, in a fixed order, so that the random numbers fall the same way
// on every run. Each group of its steps has a file of its own: the street grid (street_grid.cpp),
// the blocks and park (layout.cpp), lanes (lanes.cpp), routes (routes.cpp), the levels
// (levels.cpp), the buses and camera (buses.cpp), the HUD (hud.cpp), and the files they make up
// (city_generator.cpp).
//
// Layout: intersections sit on a square grid, (i, j) at (i * pitch, j * pitch), i in 0..columns,
// j in 0..rows. Streets join neighbouring intersections; blocks of buildings fill the squares
// between them. The normal marking set drives on the right, the reversed set on the left.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "city_generator.h"
#include "city_parts.h"
#include "description.h"
#include "grid_math.h"

namespace rr::citygen {

struct Lane {
  std::vector<V2> nodes;
  bool reversed = false;
  int end_intersection = -1;    // where the lane ends (-1: a connector)
  int start_intersection = -1;  // where it starts
  int direction = -1;           // grid direction of a street lane
};

struct Stop {
  int from = 0, to = 0;  // the segment, driven from `from` toward `to`
};

struct Leg {
  std::vector<V2> points;
  double metres = 0;
  int turns = 0;
};

// A street path as a scene object: its children are the points in driving order.
Json path_object(const std::string& name, const std::vector<V2>& points);
// The points of a street path, just above the street surface.
Json points_json(const std::vector<V2>& points);

// The scene file of the traffic city: the description's city at the grid size of its
// "traffic_city" entry (traffic_city.cpp).
std::string traffic_city(const json& description);

class Generator {
 public:
  explicit Generator(const json& d);
  Generated run();
  // The city alone with its traffic, as one scene file (traffic_city.cpp).
  std::string traffic_city_file();

 private:
  // The street graph: intersections, their neighbours and points of the driving lanes.
  int node(int i, int j) const { return i * (rows_ + 1) + j; }
  int node_i(int n) const { return n / (rows_ + 1); }
  int node_j(int n) const { return n % (rows_ + 1); }
  V2 node_pos(int n) const { return {node_i(n) * pitch_, node_j(n) * pitch_}; }
  int neighbour(int n, int d) const {
    const int i = node_i(n) + (d == 0 ? 1 : d == 2 ? -1 : 0);
    const int j = node_j(n) + (d == 1 ? 1 : d == 3 ? -1 : 0);
    if (i < 0 || j < 0 || i > columns_ || j > rows_) return -1;
    return node(i, j);
  }
  int direction_between(int a, int b) const {
    for (int d = 0; d < 4; ++d)
      if (neighbour(a, d) == b) return d;
    return -1;
  }
  int node_count() const { return (columns_ + 1) * (rows_ + 1); }
  double width() const { return columns_ * pitch_; }
  double depth() const { return rows_ * pitch_; }
  // A point of the driving lane on a street heading `d`, `along` metres past intersection `n`.
  V2 lane_point(int n, int d, double along, double side_offset) const {
    return node_pos(n) + kDirections[static_cast<size_t>(d)] * along +
           right_of(kDirections[static_cast<size_t>(d)]) * side_offset;
  }

  // The whole city the levels drive in: ground, streets, blocks, crossings, lamps, street
  // furniture and the lanes (their list into `out`).
  void build_city(Json& city, Generated& out);
  // The street grid (street_grid.cpp) and the blocks (layout.cpp).
  void build_ground_and_streets(Json& city);
  void build_blocks(Json& city);
  void build_park(Json& block, V2 centre);
  Json tree(const std::string& name, V2 p);
  // Crossings: light heads for both approaches and the barriers that hold waiting traffic.
  void build_crossings(Json& city);
  void build_street_lamps(Json& city);
  // Where the light head for traffic arriving along `dir` stands, seen from the crossing's centre:
  // on the near kerb to the right, a little before the stop line, off the corner's street surface.
  V2 head_place(V2 dir) const { return dir * -(stop_line_ + 1.0) + right_of(dir) * (street_ / 2 + 1.0); }

  // Lanes and their successors (lanes.cpp).
  void build_lanes(Json& city, Generated& out);

  // Route planning on the street graph (routes.cpp).
  Leg plan(const Stop& from, int target_a, int target_b, Stop& arrived, double side) const;
  void add_crossing(std::vector<V2>& points, int n, int din, int dout) const;
  V2 stop_point(const Stop& s, double side) const;
  double stop_yaw(const Stop& s) const { return yaw_of(normalized(node_pos(s.to) - node_pos(s.from))); }
  Stop random_segment();

  // The levels (levels.cpp).
  void build_transport_levels(Json& objects, Json& paths, Generated& out);
  void add_route_entry(Json& root, int entry, const Stop& pick, const Stop& drop, V2 origin, double origin_yaw,
                       bool first_of_level, bool last_of_level, double pick_offset, double drop_offset,
                       bool unused = false);
  void build_ring_mode(Json& objects, Json& paths);
  void build_island(Json& objects);

  // Buses, camera, sounds and the objects that run the level (buses.cpp).
  Json bus_model(const json& b, const std::string& where, const std::string& path, int index);
  void build_buses_camera_and_hud(Json& objects);
  void build_camera_sun_and_sounds(Json& objects);
  void build_level_runners(Json& objects) const;
  Json bus_assets() const;

  // The HUD and pages (hud.cpp).
  Json street_map() const;
  Json play_page() const;
  Json build_hud() const;

  // What the city file draws with (city_generator.cpp).
  Json assets() const;

  const json& d_;
  Rng rng_;
  int columns_ = 0, rows_ = 0;
  double pitch_ = 0, street_ = 0, lane_offset_ = 0, margin_ = 0;
  double lane_end_ = 0;     // from a crossing's centre back to the last node of a lane arriving there
  double stop_line_ = 0;    // from a crossing's centre back to its stop barriers
  double corner_fill_ = 0;  // legs of the street surface cut across each block corner
  std::vector<std::string> lamp_lights_;  // the street lamps' point lights, for the time of day
  int facade_count_ = 0;
  json facade_colors_;
  int park_i_ = -1, park_j_ = -1;
  Json island_area_ = Json::array({0, 0, 0, 0});  // the island's sand for the mini-map: min x, min z, max x, max z
  Json island_lakes_ = Json::array();             // its lakes: x, z, radius
  V2 park_centre_;
  int ring_level_count_ = 0;
  std::vector<std::string> bus_paints_;
  Json bus_models_ = Json::array();
  Json bus_body_assets_;  // the bus bodies' meshes, textures and materials, for the buses file
  Json autopilot_paths_;
  std::vector<std::vector<Stop>> levels_stops_;
};

}  // namespace rr::citygen
