// The city and level generator (see city_generator.h).
//
// Sections: numbers and the seeded generator · reading the description · scene JSON helpers ·
// the street grid (ground, streets, buildings, park, crossings) · lanes and their successors ·
// route planning on the street graph · transport levels · ring mode · the island · buses, camera,
// sounds and the HUD · assembling the files.
//
// Layout: intersections sit on a square grid, (i, j) at (i * pitch, j * pitch), i in 0..columns,
// j in 0..rows. Streets join neighbouring intersections; blocks of buildings fill the squares
// between them. Left-handed, y up: heading 0 is +z, 90 is +x, and the right of a heading is
// (forward.z, -forward.x). The normal marking set drives on the right, the reversed set on the left.
//
// Crossings, as traffic meets them: a lane starts `lane_end_margin` past one meeting of streets and
// ends `lane_end` before the centre of the next, inside it. A car heads for the next lane's first
// node from 5 m before a lane's end, so straight on it crosses in a line and a right turn is a
// short chord over the crossing's corner (the entry lies 9 m off at 74 degrees, inside the
// successor window). Every block corner also carries a street surface, cut at 45 degrees, for a
// car that slides wide. The stop barriers stand on the stop line `stop_line` before the centre,
// the light heads just behind it on the near kerb, and every meeting of three or four streets has
// lights; the grid's corners, where the two ways on never meet, have none.
#include "city_generator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <queue>
#include <tuple>
#include <stdexcept>

#include <fmt/format.h>

#include "play/car_collision.h"
#include "play/level_timer.h"
#include "scene_effects.h"

namespace rr::citygen {

using Json = nlohmann::ordered_json;
using nlohmann::json;

namespace {

// ---- numbers and the seeded generator ------------------------------------------------------

constexpr double kPi = 3.14159265358979323846;
// Where a bus stands at a start pose: its axles 0.6 m above the street surface (0.1 m).
constexpr double kStartHeight = 0.7;
// How far past a pick-up box's centre (toward the kerb) its street path ends, m.
constexpr double kPickAimBeyond = 1.5;
// Radius of the autopilot's right turns: a bus's tightest turn is about 11 m, and it slides a little.
constexpr double kRightTurnRadius = 16.0;
// The traffic's barrier layer (the traffic module's kTrafficBarrierLayer).
constexpr int kBarrierLayer = 9;
double deg(double radians) { return radians * 180.0 / kPi; }
double rad(double degrees) { return degrees * kPi / 180.0; }

struct V2 {
  double x = 0, z = 0;
};
V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.z + b.z}; }
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.z - b.z}; }
V2 operator*(V2 a, double s) { return {a.x * s, a.z * s}; }
double dot(V2 a, V2 b) { return a.x * b.x + a.z * b.z; }
double length(V2 a) { return std::sqrt(dot(a, a)); }
V2 normalized(V2 a) {
  const double l = length(a);
  return l > 0 ? a * (1.0 / l) : V2{0, 1};
}
V2 right_of(V2 forward) { return {forward.z, -forward.x}; }
double yaw_of(V2 forward) { return deg(std::atan2(forward.x, forward.z)); }
V2 forward_of(double yaw) { return {std::sin(rad(yaw)), std::cos(rad(yaw))}; }
// Heading of `target` from a point facing `forward`: 0 ahead, clockwise from above, [0, 360).
double heading_from(V2 origin, V2 forward, V2 target) {
  const V2 v = target - origin;
  double a = deg(std::atan2(dot(v, right_of(forward)), dot(v, forward)));
  if (a < 0) a += 360;
  return a;
}

// Directions of the grid: 0 +x, 1 +z, 2 -x, 3 -z.
constexpr std::array<V2, 4> kDirections{V2{1, 0}, V2{0, 1}, V2{-1, 0}, V2{0, -1}};
int opposite(int d) { return (d + 2) % 4; }

// Three decimals, no negative zero: stable text on every machine.
double r3(double v) {
  const double r = std::round(v * 1000.0) / 1000.0;
  return r == 0 ? 0.0 : r;
}

// xorshift64*: the same numbers everywhere (library distributions differ between libraries).
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed ? seed : 0x9e3779b97f4a7c15ull) {}
  uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545f4914f6cdd1dull;
  }
  int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n)); }
  double uniform(double lo, double hi) {
    return lo + (hi - lo) * (static_cast<double>(next() >> 11) / 9007199254740992.0);
  }

 private:
  uint64_t state_;
};

// ---- reading the description ---------------------------------------------------------------

const json& need(const json& d, const char* key, const std::string& where) {
  if (!d.is_object() || !d.contains(key)) throw std::runtime_error(fmt::format("{}: \"{}\" is missing", where, key));
  return d.at(key);
}
double number(const json& d, const char* key, const std::string& where) {
  const json& v = need(d, key, where);
  if (!v.is_number()) throw std::runtime_error(fmt::format("{}.{}: must be a number", where, key));
  return v.get<double>();
}
int integer(const json& d, const char* key, const std::string& where, int lo, int hi) {
  const json& v = need(d, key, where);
  if (!v.is_number_integer() || v.get<int>() < lo || v.get<int>() > hi)
    throw std::runtime_error(fmt::format("{}.{}: must be a whole number from {} to {}", where, key, lo, hi));
  return v.get<int>();
}
std::string text(const json& d, const char* key, const std::string& where) {
  const json& v = need(d, key, where);
  if (!v.is_string()) throw std::runtime_error(fmt::format("{}.{}: must be a text", where, key));
  return v.get<std::string>();
}

// ---- scene JSON helpers --------------------------------------------------------------------

Json vec3(double x, double y, double z) { return Json::array({r3(x), r3(y), r3(z)}); }
Json vec2(double x, double y) { return Json::array({r3(x), r3(y)}); }

Json object(const std::string& name) {
  Json o;
  o["name"] = name;
  return o;
}
Json& at(Json& o, double x, double y, double z) {
  o["position"] = vec3(x, y, z);
  return o;
}
Json& turned(Json& o, double pitch, double yaw, double roll = 0) {
  o["rotation"] = vec3(pitch, yaw, roll);
  return o;
}
Json& scaled(Json& o, double x, double y, double z) {
  o["scale"] = vec3(x, y, z);
  return o;
}
Json& component(Json& o, Json c) {
  o["components"].push_back(std::move(c));
  return o["components"].back();
}
Json& child(Json& parent, Json c) {
  parent["children"].push_back(std::move(c));
  return parent["children"].back();
}
Json mesh(const std::string& mesh_name, const std::string& material, bool shadows = true) {
  Json c;
  c["type"] = "MeshRenderer";
  c["mesh"] = mesh_name;
  c["material"] = material;
  if (!shadows) c["castShadows"] = false;
  return c;
}
Json box_collider(bool trigger = false) {
  Json c;
  c["type"] = "BoxCollider";
  if (trigger) c["isTrigger"] = true;
  return c;
}
// A solid box: scaled unit cube with a collider, tagged for the ground effects when it is driven on.
Json solid_box(const std::string& name, V2 centre, double bottom, double sx, double sy, double sz, double yaw,
               const std::string& material, const std::string& tag) {
  Json o = object(name);
  if (!tag.empty()) o["tag"] = tag;
  at(o, centre.x, bottom + sy / 2, centre.z);
  if (yaw != 0) turned(o, 0, yaw);
  scaled(o, sx, sy, sz);
  component(o, mesh("Cube", material));
  component(o, box_collider());
  return o;
}
// A ramp: a tilted slab rising along its heading from the ground to `height` over `run` metres.
Json ramp(const std::string& name, V2 foot, double yaw, double run, double height, double width) {
  const double slope = deg(std::atan2(height, run));
  const double slab = std::sqrt(run * run + height * height);
  const V2 middle = foot + forward_of(yaw) * (run / 2);
  Json o = object(name);
  o["tag"] = "street";
  at(o, middle.x, height / 2 - 0.2, middle.z);
  turned(o, -slope, yaw);
  scaled(o, width, 0.4, slab);
  component(o, mesh("Cube", "Concrete"));
  component(o, box_collider());
  return o;
}
Json ring_object(const std::string& name, V2 p, double height, double yaw) {
  Json o = object(name);
  o["tag"] = "Rings";
  at(o, p.x, height, p.z);
  turned(o, 90, yaw);
  component(o, mesh("Ring", "RingGold"));
  Json trigger;
  trigger["type"] = "SphereCollider";
  trigger["isTrigger"] = true;
  trigger["radius"] = 2.6;
  component(o, trigger);
  Json off;
  off["type"] = "RingSwitchOff";
  component(o, off);
  return o;
}
// The transform of a world point seen from a root at `origin` turned by `yaw`.
V2 to_local(V2 world, V2 origin, double yaw) {
  const V2 w = world - origin;
  const double c = std::cos(rad(yaw)), s = std::sin(rad(yaw));
  return {w.x * c - w.z * s, w.x * s + w.z * c};
}

// ---- the generator -------------------------------------------------------------------------

struct Vec2Like {
  double x = 0, y = 0;
};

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

class Generator {
 public:
  explicit Generator(const json& d) : d_(d), rng_(static_cast<uint64_t>(number(d, "seed", "city"))) {
    const json& grid = need(d, "grid", "city");
    columns_ = integer(grid, "columns", "grid", 2, 20);
    rows_ = integer(grid, "rows", "grid", 2, 20);
    pitch_ = number(grid, "pitch", "grid");
    street_ = number(grid, "street_width", "grid");
    lane_offset_ = number(grid, "lane_offset", "grid");
    margin_ = number(grid, "lane_end_margin", "grid");
    lane_end_ = number(grid, "lane_end", "grid");
    stop_line_ = number(grid, "stop_line", "grid");
    corner_fill_ = number(grid, "corner_fill", "grid");
    if (pitch_ < 4 * margin_ || street_ < 2 * lane_offset_ + 3)
      throw std::runtime_error("grid: the pitch must leave room for lanes between crossings and the street for two lanes");
    if (!(lane_end_ > lane_offset_ && lane_end_ < street_ / 2 + 1))
      throw std::runtime_error("grid.lane_end: a lane ends inside the crossing, past its own lane's width");
    if (!(stop_line_ >= street_ / 2 && stop_line_ < margin_))
      throw std::runtime_error("grid.stop_line: the stop line lies before the crossing, nearer than a lane's start");
    if (!(corner_fill_ >= 0 && corner_fill_ < number(need(d, "buildings", "city"), "margin", "buildings")))
      throw std::runtime_error("grid.corner_fill: the corner surface must end before the buildings");
  }

  Generated run() {
    Generated out;
    Json city = Json::array();
    build_ground_and_streets(city);
    build_blocks(city);
    build_crossings(city);
    build_street_lamps(city);
    build_lanes(city, out);
    Json level_objects = Json::array();
    Json paths;
    build_transport_levels(level_objects, paths, out);
    build_ring_mode(level_objects, paths);
    build_island(level_objects);
    build_buses_camera_and_hud(level_objects);

    // The assets go with the included files: their objects are read first and already use them.
    // The bus models live in a file of their own, which the menu's garage includes as well.
    Json buses_file;
    buses_file["assets"] = bus_assets();
    Json dust = object("WheelDust");
    component(dust, {{"type", "ParticleEmitter"}, {"emitting", false}, {"rate", 40},
                     {"startColor", Json::array({0.7, 0.7, 0.7, 0.8})}, {"lifetime", 0.8}, {"startSpeed", 1.2},
                     {"spread", 40}, {"startSize", 0.4}, {"endSize", 1.2}});
    Json models = Json::array({std::move(dust)});
    for (Json& bus : bus_models_) models.push_back(std::move(bus));
    buses_file["models"] = std::move(models);
    Json city_file;
    city_file["assets"] = assets();
    add_scenery_materials(city_file["assets"]);
    city_file["objects"] = std::move(city);
    add_scenery_models(city_file["models"]);
    Json level_file;
    level_file["include"] = Json::array({"buses.json", "level_city.json"});
    level_file["settings"]["app"]["target_frame_rate"] = 60;
    level_file["settings"]["ui"]["referenceResolution"] = Json::array({1920, 1080});
    level_file["settings"]["ui"]["match"] = 0.5;
    // The traffic's barrier layer collides with nothing: the bus and the cars pass a standing
    // barrier, while the cars' probes (casts) still see it.
    Json ignored = Json::array();
    for (int layer = 0; layer < 32; ++layer) ignored.push_back(Json::array({kBarrierLayer, layer}));
    level_file["settings"]["physics"]["ignore_layer_collisions"] = std::move(ignored);
    level_file["objects"] = std::move(level_objects);
    out.files.emplace_back("level.json", level_file.dump(1) + "\n");
    out.files.emplace_back("buses.json", buses_file.dump(1) + "\n");
    out.files.emplace_back("level_city.json", city_file.dump(0) + "\n");
    out.files.emplace_back("level_paths.json", paths.dump(1) + "\n");
    return out;
  }

 private:
  // ---- the street grid ----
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

  void build_ground_and_streets(Json& city) {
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

  void build_blocks(Json& city) {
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
        const V2 corner{bi * pitch_ + street_ / 2 + block_margin, bj * pitch_ + street_ / 2 + block_margin};
        const double inner = pitch_ - street_ - 2 * block_margin;
        Json block = object(fmt::format("Block{}_{}", bi, bj));
        if (bi == park_i_ && bj == park_j_) {
          build_park(block, corner + V2{inner / 2, inner / 2});
        } else {
          const double size = (inner - gap * (per_side - 1)) / per_side;
          for (int a = 0; a < per_side; ++a)
            for (int c = 0; c < per_side; ++c) {
              const double h = rng_.uniform(min_h, max_h);
              const V2 centre = corner + V2{a * (size + gap) + size / 2, c * (size + gap) + size / 2};
              child(block, solid_box(fmt::format("Building{}", a * per_side + c), centre, 0, size, h, size, 0,
                                     fmt::format("Facade{}", rng_.below(facade_count_)), "building"));
              if ((bi * 7 + bj * 3 + a * per_side + c) % 9 == 0)  // smoke from some of the roofs
                child(block, chimney(fmt::format("Chimney{}", a * per_side + c), centre.x + size * 0.25, h,
                                     centre.z + size * 0.25));
            }
        }
        child(blocks, block);
      }
    city.push_back(blocks);
  }

  void build_park(Json& block, V2 centre) {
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

  Json tree(const std::string& name, V2 p) {
    Json t = object(name);
    t["tag"] = "tree";
    at(t, p.x, 0, p.z);
    Json trunk = object("Trunk");
    at(trunk, 0, 2.5, 0);
    scaled(trunk, 0.6, 5, 0.6);
    component(trunk, mesh("Cylinder", "Bark"));
    component(trunk, box_collider());
    Json crown = object("Crown");
    at(crown, 0, 6, 0);
    scaled(crown, 4, 3.5, 4);
    component(crown, mesh("Sphere", "Leaves"));
    child(t, trunk);
    child(t, crown);
    return t;
  }

  // Crossings: light heads for both approaches and the barriers that hold waiting traffic.
  void build_crossings(Json& city) {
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
        const char* a_colour[] = {"LightGreen", "LightAmber", "LightRed", "LightRed", "LightRed"};
        const char* b_colour[] = {"LightRed", "LightRed", "LightGreen", "LightAmber", "LightRed"};
        Json lights;
        lights["type"] = "TrafficLights";
        const std::string here = fmt::format("Crossings/Crossing{}_{}/", i, j);
        for (int st = 0; st < 5; ++st) {
          Json state = object(states[st]);
          for (int d = 0; d < 4; ++d) {
            if (!arm(d)) continue;
            const V2 dir = kDirections[static_cast<size_t>(d)];  // the head faces traffic arriving along dir
            const V2 p = head_place(dir);
            Json head = object(fmt::format("Head{}", d));
            at(head, p.x, 3.0, p.z);
            scaled(head, 0.5, 0.5, 0.5);
            component(head, mesh("Cube", d % 2 == 0 ? a_colour[st] : b_colour[st], false));
            child(state, std::move(head));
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
  void build_street_lamps(Json& city) {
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

  // Where the light head for traffic arriving along `dir` stands, seen from the crossing's centre:
  // on the near kerb to the right, a little before the stop line, off the corner's street surface.
  V2 head_place(V2 dir) const { return dir * -(stop_line_ + 1.0) + right_of(dir) * (street_ / 2 + 1.0); }

  // ---- lanes and their successors ----
  void build_lanes(Json& city, Generated& out) {
    std::vector<Lane> lanes;
    for (bool reversed : {false, true}) {
      const double side = reversed ? -lane_offset_ : lane_offset_;
      for (int n = 0; n < node_count(); ++n)
        for (int d = 0; d < 4; ++d) {
          const int m = neighbour(n, d);
          if (m < 0) continue;
          Lane lane;
          lane.reversed = reversed;
          lane.start_intersection = n;
          lane.end_intersection = m;
          lane.direction = d;
          // The last node lies inside the next crossing, so that the way on is a short turn over
          // the crossing: straight on, the entry 18 m ahead; a right turn, the entry 9 m away at
          // about 74 degrees (inside the 80-degree window), its chord over the crossing's corner.
          lane.nodes = {lane_point(n, d, margin_, side), lane_point(n, d, pitch_ / 2, side),
                        lane_point(n, d, pitch_ - lane_end_, side)};
          lanes.push_back(lane);
        }
    }
    // A lane end without a successor is a corner whose only way on is the turn its marking set
    // does not take. That lane carries on round the corner itself, on a quarter circle from its
    // last node into the leaving lane's line (nodes about 7 m apart, so a car reaching one within
    // 5 m already steers for the next) and 6 m on along it, and the way out starts further along,
    // so it lies ahead of the turn's end at a usable distance while no other lane end sees it.
    constexpr double kCornerExitStart = 22.0;
    for (Lane& from : lanes) {
      if (has_successor(from, lanes)) continue;
      Lane* exit = nullptr;
      for (Lane& candidate : lanes)
        if (candidate.reversed == from.reversed && candidate.start_intersection == from.end_intersection &&
            candidate.direction != opposite(from.direction))
          exit = &candidate;
      if (!exit) throw std::runtime_error(fmt::format("a lane ending at crossing {} has no way on", from.end_intersection));
      const V2 c = node_pos(from.end_intersection);
      const V2 f = kDirections[static_cast<size_t>(from.direction)];
      const V2 e = kDirections[static_cast<size_t>(exit->direction)];
      // (u, w): u metres along the arriving way and w along the leaving one, from the centre.
      // Both marking sets meet the same shape here: the lane end is at (-lane_end_, -offset) and
      // the leaving lane runs along u = offset.
      auto corner = [&](double u, double w) { return c + f * u + e * w; };
      exit->nodes.front() = corner(lane_offset_, kCornerExitStart);
      const double radius = lane_end_ + lane_offset_;
      const double s45 = std::sqrt(0.5);
      from.nodes.push_back(corner(-lane_end_ + radius * s45, -lane_offset_ + radius * (1 - s45)));
      from.nodes.push_back(corner(lane_offset_, radius - lane_offset_));
      // One more node straight on, so the lane's last heading is the leaving lane's own.
      from.nodes.push_back(corner(lane_offset_, radius - lane_offset_ + 6.0));
      ++out.connector_lanes;
    }
    for (const Lane& lane : lanes) {
      if (!has_successor(lane, lanes))
        throw std::runtime_error(fmt::format("a lane ending at ({:.1f}, {:.1f}) has no successor",
                                             lane.nodes.back().x, lane.nodes.back().z));
      if (const Lane* wrong = stray_successor(lane, lanes))
        throw std::runtime_error(fmt::format("a lane ending at ({:.1f}, {:.1f}) would go on to the lane starting at "
                                             "({:.1f}, {:.1f}), which leaves another crossing or goes back",
                                             lane.nodes.back().x, lane.nodes.back().z, wrong->nodes.front().x,
                                             wrong->nodes.front().z));
      if (takes_a_u_turn(lane, lanes))
        throw std::runtime_error(fmt::format("a lane ending at ({:.1f}, {:.1f}) has a lane of the opposite way as successor",
                                             lane.nodes.back().x, lane.nodes.back().z));
      for (size_t k = 1; k < lane.nodes.size(); ++k)
        if (length(lane.nodes[k] - lane.nodes[k - 1]) <= 5.0)
          throw std::runtime_error("lane nodes closer than 5 m");
    }
    out.lanes = static_cast<int>(lanes.size());

    // Road pieces: one per street, carrying both marking sets with their lanes under them.
    Json pieces = object("RoadPieces");
    std::vector<Json> normal_children, reversed_children;
    int index = 0;
    for (const Lane& lane : lanes) {
      Json lane_object = object(fmt::format("Lane{}", index++));
      component(lane_object, {{"type", "KivoWaypointsContainer"}});
      for (size_t k = 0; k < lane.nodes.size(); ++k) {
        Json n = object(k == 0 ? std::string("TF-01") : fmt::format("Node{}", k));
        at(n, lane.nodes[k].x, 0.1, lane.nodes[k].z);
        child(lane_object, n);
      }
      (lane.reversed ? reversed_children : normal_children).push_back(std::move(lane_object));
    }
    Json mark = object("Road-Mark");
    Json mark_set = object("RoadMark");
    for (Json& lane : normal_children) child(mark_set, std::move(lane));
    child(mark, std::move(mark_set));
    Json mark_rev = object("Road-Mark-Rev");
    Json mark_rev_set = object("RoadMarkRev");
    for (Json& lane : reversed_children) child(mark_rev_set, std::move(lane));
    child(mark_rev, std::move(mark_rev_set));
    child(pieces, std::move(mark));
    child(pieces, std::move(mark_rev));
    city.push_back(std::move(pieces));
  }

  // Accepted successors whose first segment runs back against the lane's end (another lane of the
  // same street, the other way).
  static bool takes_a_u_turn(const Lane& lane, const std::vector<Lane>& lanes) {
    const V2 end = lane.nodes.back();
    const V2 forward = normalized(end - lane.nodes[lane.nodes.size() - 2]);
    for (const Lane& other : lanes) {
      if (other.reversed != lane.reversed || &other == &lane) continue;
      const V2 entry = other.nodes.front();
      if (!is_successor(length(entry - end), heading_from(end, forward, entry), lane.reversed)) continue;
      if (dot(normalized(other.nodes[1] - other.nodes[0]), forward) < -0.3) return true;
    }
    return false;
  }

  // An accepted successor that is not a way on from the crossing where the lane ends: it starts
  // at another crossing, or it runs back along the street the lane came by.
  static const Lane* stray_successor(const Lane& lane, const std::vector<Lane>& lanes) {
    const V2 end = lane.nodes.back();
    const V2 forward = normalized(end - lane.nodes[lane.nodes.size() - 2]);
    for (const Lane& other : lanes) {
      if (other.reversed != lane.reversed || &other == &lane) continue;
      const V2 entry = other.nodes.front();
      if (!is_successor(length(entry - end), heading_from(end, forward, entry), lane.reversed)) continue;
      if (other.start_intersection != lane.end_intersection || other.direction == opposite(lane.direction))
        return &other;
    }
    return nullptr;
  }

  static bool has_successor(const Lane& lane, const std::vector<Lane>& lanes) {
    const V2 end = lane.nodes.back();
    const V2 forward = normalized(end - lane.nodes[lane.nodes.size() - 2]);
    for (const Lane& other : lanes) {
      if (other.reversed != lane.reversed || &other == &lane) continue;
      const V2 entry = other.nodes.front();
      if (is_successor(length(entry - end), heading_from(end, forward, entry), lane.reversed)) return true;
    }
    return false;
  }

  // ---- route planning on the street graph ----
  // The shortest drive, without U-turns, from the middle of segment `from` (heading along it) to
  // the middle of segment `target` in either direction. Turns cost a little extra, as they do.
  Leg plan(const Stop& from, int target_a, int target_b, Stop& arrived, double side) const {
    const double kTurnPenalty = 15.0;
    const int states = node_count() * 4;
    std::vector<double> cost(static_cast<size_t>(states), std::numeric_limits<double>::infinity());
    std::vector<int> previous(static_cast<size_t>(states), -1);
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    const int first_dir = direction_between(from.from, from.to);
    const int start = from.to * 4 + first_dir;
    cost[static_cast<size_t>(start)] = pitch_ / 2;
    open.push({pitch_ / 2, start});
    double best = std::numeric_limits<double>::infinity();
    int best_state = -1, best_dir = -1;
    while (!open.empty()) {
      const auto [c, s] = open.top();
      open.pop();
      if (c > cost[static_cast<size_t>(s)] || c >= best) continue;
      const int n = s / 4, din = s % 4;
      for (int d = 0; d < 4; ++d) {
        if (d == opposite(din)) continue;
        const int m = neighbour(n, d);
        if (m < 0) continue;
        const double step = (d == din ? 0 : kTurnPenalty);
        const bool is_target = (n == target_a && m == target_b) || (n == target_b && m == target_a);
        if (is_target && c + step + pitch_ / 2 < best) {
          best = c + step + pitch_ / 2;
          best_state = s;
          best_dir = d;
        }
        const int next = m * 4 + d;
        const double nc = c + step + pitch_;
        if (nc < cost[static_cast<size_t>(next)]) {
          cost[static_cast<size_t>(next)] = nc;
          previous[static_cast<size_t>(next)] = s;
          open.push({nc, next});
        }
      }
    }
    if (best_state < 0) throw std::runtime_error("a route stop cannot be reached");
    std::vector<int> chain;
    for (int s = best_state; s >= 0; s = previous[static_cast<size_t>(s)]) chain.push_back(s);
    std::reverse(chain.begin(), chain.end());
    Leg leg;
    leg.points.push_back(stop_point(from, side));
    for (size_t k = 0; k < chain.size(); ++k) {
      const int n = chain[k] / 4, din = chain[k] % 4;
      const int dout = k + 1 < chain.size() ? chain[k + 1] % 4 : best_dir;
      add_crossing(leg.points, n, din, dout);
      if (dout != din) ++leg.turns;
    }
    const int last_node = chain.back() / 4;
    arrived = Stop{last_node, neighbour(last_node, best_dir)};
    leg.points.push_back(stop_point(arrived, side));
    for (size_t k = 1; k < leg.points.size(); ++k) leg.metres += length(leg.points[k] - leg.points[k - 1]);
    return leg;
  }

  // The drive through crossing n, arriving along din and leaving along dout: straight on, two
  // points at the lane ends; a turn, a quarter circle from the arriving lane into the leaving one,
  // wide enough for a bus (a right turn starts before the lane end and cuts over the corner).
  void add_crossing(std::vector<V2>& points, int n, int din, int dout) const {
    const V2 in = kDirections[static_cast<size_t>(din)], out = kDirections[static_cast<size_t>(dout)];
    if (din == dout) {
      points.push_back(node_pos(n) - in * margin_ + right_of(in) * lane_offset_);
      points.push_back(node_pos(n) + out * margin_ + right_of(out) * lane_offset_);
      return;
    }
    const bool right_turn = dot(right_of(in), out) > 0.5;
    const double radius = right_turn ? kRightTurnRadius : margin_ + lane_offset_;
    const V2 corner = node_pos(n) + right_of(in) * lane_offset_ + right_of(out) * lane_offset_;
    const V2 a = corner - in * radius, b = corner + out * radius;
    const V2 centre = a + right_of(in) * (right_turn ? radius : -radius);
    constexpr int kArcSteps = 6;
    for (int k = 0; k <= kArcSteps; ++k) {
      const double phi = rad(90.0 * k / kArcSteps);
      points.push_back(centre + (a - centre) * std::cos(phi) + (b - centre) * std::sin(phi));
    }
  }

  // The middle of a segment, `side` metres right of the centre line for its driving direction.
  V2 stop_point(const Stop& s, double side) const {
    const V2 a = node_pos(s.from), b = node_pos(s.to);
    const V2 forward = normalized(b - a);
    return (a + b) * 0.5 + right_of(forward) * side;
  }
  double stop_yaw(const Stop& s) const { return yaw_of(normalized(node_pos(s.to) - node_pos(s.from))); }
  Stop random_segment() {
    for (;;) {
      const int n = rng_.below(node_count());
      const int d = rng_.below(4);
      const int m = neighbour(n, d);
      if (m >= 0) return Stop{n, m};
    }
  }

  // A street path as a scene object: its children are the points in driving order.
  static Json path_object(const std::string& name, const std::vector<V2>& points) {
    Json o = object(name);
    for (size_t k = 0; k < points.size(); ++k) {
      Json point = object(fmt::format("P{}", k));
      at(point, points[k].x, 0.1, points[k].z);
      child(o, std::move(point));
    }
    return o;
  }

  static Json points_json(const std::vector<V2>& points) {
    Json out = Json::array();
    for (const V2& p : points) out.push_back(vec3(p.x, 0.1, p.z));
    return out;
  }

  // ---- transport levels ----
  void build_transport_levels(Json& objects, Json& paths, Generated& out) {
    const json& route = need(d_, "route", "city");
    const double cruise = number(route, "cruise_speed", "route");
    const double stop_seconds = number(route, "stop_seconds", "route");
    const double margin_first = number(route, "margin_first", "route");
    const double margin_last = number(route, "margin_last", "route");
    const int candidates = integer(route, "candidates", "route", 1, 100000);
    const double pick_offset = number(route, "pick_offset", "route");
    const double drop_offset = number(route, "drop_offset", "route");
    // Optional: one margin per level, each fitted to how long the level's route really takes;
    // without it the margin runs evenly from margin_first to margin_last.
    std::vector<double> level_margins;
    if (route.contains("level_margins")) {
      for (const json& m : route["level_margins"]) {
        if (!m.is_number()) throw std::runtime_error("route.level_margins: every entry must be a number");
        level_margins.push_back(m.get<double>());
      }
      if (level_margins.size() != static_cast<size_t>(kTransportLevels))
        throw std::runtime_error(fmt::format("route.level_margins: needs {} entries, has {}", kTransportLevels,
                                             level_margins.size()));
    }

    Json levels = object("Levels");
    paths["levels"] = Json::array();
    autopilot_paths_ = object("AutopilotPaths");
    for (int level = 1; level <= kTransportLevels; ++level) {
      const int goal = CarCollision::kDeliveryGoal[static_cast<size_t>(level - 1)];
      const int first = CarCollision::kRouteStart[static_cast<size_t>(level - 1)];
      const double time = Timer::level_seconds(level);
      const double margin = level_margins.empty() ? margin_first + (margin_last - margin_first) * (level - 1) / 9.0
                                                  : level_margins[static_cast<size_t>(level - 1)];
      const double target = time * (1 - margin);

      // Try many stop sequences; keep the one whose estimated drive is closest to the target.
      double best_error = std::numeric_limits<double>::infinity();
      std::vector<Stop> best_stops;
      std::vector<Leg> best_legs;
      double best_seconds = 0, best_metres = 0;
      for (int attempt = 0; attempt < candidates; ++attempt) {
        std::vector<Stop> stops{random_segment()};
        std::vector<Leg> legs;
        double metres = 0;
        // Half the attempts keep each stop near the last one: short levels need close stops.
        const bool near = attempt % 2 == 1;
        for (int k = 0; k < 2 * goal; ++k) {
          Stop target_segment = random_segment();
          for (int retry = 0; near && retry < 30; ++retry) {
            if (length(stop_point(target_segment, 0) - stop_point(stops.back(), 0)) < 2.5 * pitch_) break;
            target_segment = random_segment();
          }
          // A pick-up leg ends past the box's centre, toward the kerb: a bus driving at that point
          // touches the box even if it comes in a little wide.
          const double side = k % 2 == 0 ? pick_offset + kPickAimBeyond : drop_offset;
          Stop arrived;
          legs.push_back(plan(stops.back(), target_segment.from, target_segment.to, arrived, side));
          metres += legs.back().metres;
          stops.push_back(arrived);
        }
        int turns = 0;
        for (const Leg& l : legs) turns += l.turns;
        const double seconds = metres / cruise + 2 * goal * stop_seconds + turns * 1.5;
        const double error = std::abs(seconds - target);
        if (error < best_error) {
          best_error = error;
          best_stops = stops;
          best_legs = legs;
          best_seconds = seconds;
          best_metres = metres;
        }
      }
      out.levels.push_back({level, best_metres, best_seconds, time});
      levels_stops_.push_back(best_stops);

      const Stop& start = best_stops.front();
      const V2 start_point = stop_point(start, lane_offset_);
      const double start_yaw = stop_yaw(start);
      Json root = object(fmt::format("Level{}", level));
      at(root, start_point.x, kStartHeight, start_point.z);
      turned(root, 0, start_yaw);
      Json info;
      info["type"] = "LevelInfo";
      component(root, info);
      for (int k = 0; k < goal; ++k)
        add_route_entry(root, first + k, best_stops[static_cast<size_t>(2 * k + 1)],
                        best_stops[static_cast<size_t>(2 * k + 2)], start_point, start_yaw, k == 0, k == goal - 1,
                        pick_offset, drop_offset);
      if (level == 1)  // entry 1 is not used by any level; it exists so the route arrays stay parallel
        add_route_entry(root, 1, best_stops[1], best_stops[2], start_point, start_yaw, false, false, pick_offset,
                        drop_offset, true);
      child(levels, std::move(root));

      Json level_paths;
      level_paths["level"] = level;
      level_paths["time"] = time;
      level_paths["estimated_seconds"] = r3(best_seconds);
      level_paths["legs"] = Json::array();
      for (size_t k = 0; k < best_legs.size(); ++k) {
        Json leg;
        leg["to"] = fmt::format("{}{}", k % 2 == 0 ? "Pick" : "Drop", first + static_cast<int>(k / 2));
        leg["metres"] = r3(best_legs[k].metres);
        leg["points"] = points_json(best_legs[k].points);
        level_paths["legs"].push_back(std::move(leg));
      }
      paths["levels"].push_back(std::move(level_paths));
      Json level_object = object(fmt::format("Level{}", level));
      for (size_t k = 0; k < best_legs.size(); ++k)
        child(level_object, path_object(fmt::format("Leg{}", k), best_legs[k].points));
      child(autopilot_paths_, std::move(level_object));
    }
    objects.push_back(std::move(levels));
  }

  void add_route_entry(Json& root, int entry, const Stop& pick, const Stop& drop, V2 origin, double origin_yaw,
                       bool first_of_level, bool last_of_level, double pick_offset, double drop_offset,
                       bool unused = false) {
    auto local = [&](Json& o, V2 world, double y, double yaw) {
      const V2 l = to_local(world, origin, origin_yaw);
      at(o, l.x, y - kStartHeight, l.z);
      turned(o, 0, yaw - origin_yaw);
    };
    const V2 p = stop_point(pick, pick_offset);
    Json box = object(fmt::format("Pick{}", entry));
    box["tag"] = last_of_level ? "BoxPickFinal" : "BoxPick";
    local(box, p, 0.9, stop_yaw(pick));
    scaled(box, 1.6, 1.6, 1.6);
    component(box, mesh("Cube", "Crate"));
    Json collider = box_collider();
    if (!first_of_level) collider["enabled"] = false;
    component(box, collider);
    if (unused) box["active"] = false;
    child(root, std::move(box));

    Json pick_arrow = object(fmt::format("PickArrow{}", entry));
    pick_arrow["tag"] = "PickUpArrow";
    local(pick_arrow, p, 5, 0);
    pick_arrow["active"] = first_of_level && !unused;
    add_marker(pick_arrow, "MarkerGreen");
    child(root, std::move(pick_arrow));

    const V2 q = stop_point(drop, drop_offset);
    Json drop_point = object(fmt::format("Drop{}", entry));
    drop_point["tag"] = last_of_level ? "BoxDropFinal" : "BoxDrop";
    local(drop_point, q, 0.1, stop_yaw(drop));
    drop_point["active"] = false;
    Json capsule;
    capsule["type"] = "CapsuleCollider";
    capsule["isTrigger"] = true;
    capsule["radius"] = 2.6;
    capsule["height"] = 6.0;
    capsule["center"] = vec3(0, 3, 0);
    component(drop_point, capsule);
    Json delivered = object("Delivered");
    delivered["active"] = false;
    for (int c = 0; c < 3; ++c) {
      Json crate = object(fmt::format("Crate{}", c));
      at(crate, 4.5, 0.8 + (c == 2 ? 1.6 : 0), c == 2 ? 0.4 : c * 1.7 - 0.8);
      scaled(crate, 1.6, 1.6, 1.6);
      component(crate, mesh("Cube", "Crate"));
      child(delivered, std::move(crate));
    }
    child(drop_point, std::move(delivered));
    Json pad = object("Pad");
    at(pad, 0, 0.05, 0);
    scaled(pad, 5.2, 0.05, 5.2);
    component(pad, mesh("Cylinder", "DropZone", false));
    child(drop_point, std::move(pad));
    child(root, std::move(drop_point));

    Json drop_arrow = object(fmt::format("DropArrow{}", entry));
    drop_arrow["tag"] = "DropArrow";
    local(drop_arrow, q, 6, 0);
    drop_arrow["active"] = false;
    add_marker(drop_arrow, "MarkerRed");
    child(root, std::move(drop_arrow));
  }

  // A marker over a stop: a spinning down-pointing diamond in a column of light.
  static void add_marker(Json& marker, const std::string& material) {
    Json diamond = object("Diamond");
    turned(diamond, 90, 0, 0);
    Json spin;
    spin["type"] = "CheckPointAnimate";
    component(diamond, spin);
    Json shape = object("Shape");
    turned(shape, 0, 0, 45);
    scaled(shape, 1.4, 1.4, 0.5);
    component(shape, mesh("Cube", material, false));
    child(diamond, std::move(shape));
    child(marker, std::move(diamond));
    // A tall light column from the ground up, seen over the roofs from anywhere in the city.
    Json beacon = object("Beacon");
    at(beacon, 0, 35, 0);
    scaled(beacon, 2.4, 80, 2.4);
    component(beacon, mesh("Cylinder", material == "MarkerGreen" ? "BeaconGreen" : "BeaconRed", false));
    child(marker, std::move(beacon));
  }

  // ---- ring mode ----
  void build_ring_mode(Json& objects, Json& paths) {
    const json& ring = need(d_, "ring_mode", "city");
    const json& start = need(ring, "start", "ring_mode");
    const int count = integer(ring, "rings", "ring_mode", 1, 200);
    const double spacing = number(ring, "spacing", "ring_mode");
    const double height = number(ring, "height", "ring_mode");
    const Stop first{node(start.at(0).get<int>(), start.at(1).get<int>() - 1), node(start.at(0).get<int>(), start.at(1).get<int>())};
    if (direction_between(first.from, first.to) < 0) throw std::runtime_error("ring_mode.start: not a street of the grid");

    // A drive without U-turns through the grid, long enough for every ring.
    std::vector<V2> course{stop_point(first, lane_offset_)};
    int n = first.to, din = direction_between(first.from, first.to);
    double metres = 0;
    while (metres < count * spacing + 60) {
      std::vector<int> ways;
      for (int d = 0; d < 4; ++d)
        if (d != opposite(din) && neighbour(n, d) >= 0) ways.push_back(d);
      const int dout = ways[static_cast<size_t>(rng_.below(static_cast<int>(ways.size())))];
      const V2 before = node_pos(n) - kDirections[static_cast<size_t>(din)] * margin_ +
                        right_of(kDirections[static_cast<size_t>(din)]) * lane_offset_;
      const V2 after = node_pos(n) + kDirections[static_cast<size_t>(dout)] * margin_ +
                       right_of(kDirections[static_cast<size_t>(dout)]) * lane_offset_;
      metres += length(before - course.back()) + length(after - before);
      course.push_back(before);
      course.push_back(after);
      n = neighbour(n, dout);
      din = dout;
    }
    Json start_pose = object("RingStart");
    at(start_pose, course.front().x, kStartHeight, course.front().z);
    turned(start_pose, 0, stop_yaw(first));
    objects.push_back(std::move(start_pose));

    // Rings every `spacing` metres along the course, away from the crossings.
    Json rings = object("RingRings");
    std::vector<V2> ring_points;
    double next = 40, along = 0;
    for (size_t k = 1; k < course.size() && static_cast<int>(ring_points.size()) < count; ++k) {
      const V2 a = course[k - 1], b = course[k];
      const double l = length(b - a);
      while (next <= along + l && static_cast<int>(ring_points.size()) < count) {
        const V2 p = a + (b - a) * ((next - along) / l);
        if (l > 2 * margin_) {
          ring_points.push_back(p);
          child(rings, ring_object(fmt::format("Ring{}", ring_points.size() - 1), p, height, yaw_of(normalized(b - a))));
        }
        next += spacing;
      }
      along += l;
    }
    objects.push_back(std::move(rings));
    paths["ring_course"] = points_json(course);
    child(autopilot_paths_, path_object("RingCourse", course));
    objects.push_back(std::move(autopilot_paths_));
    paths["rings"] = points_json(ring_points);

    Json ring_levels = object("RingLevels");
    int k = 1;
    for (const json& target : need(ring, "targets", "ring_mode")) {
      Json root = object(fmt::format("RingLevel{}", k++));
      Json data;
      data["type"] = "LevelData";
      data["targetRings"] = target.get<int>();
      data["RemainingRings"] = "Canvas/GamePlay/RingCount/Value";
      component(root, data);
      child(ring_levels, std::move(root));
    }
    ring_level_count_ = k - 1;
    objects.push_back(std::move(ring_levels));

    // The boundary of ring mode: low walls around the city, and ramps in the park.
    Json boundary = object("RingBoundary");
    const double w = width(), dd = depth(), pad = street_;
    child(boundary, solid_box("North", V2{w / 2, dd + pad}, 0, w + 2 * pad, 1.5, 1, 0, "Concrete", "wall"));
    child(boundary, solid_box("South", V2{w / 2, -pad}, 0, w + 2 * pad, 1.5, 1, 0, "Concrete", "wall"));
    child(boundary, solid_box("East", V2{w + pad, dd / 2}, 0, 1, 1.5, dd + 2 * pad, 0, "Concrete", "wall"));
    child(boundary, solid_box("West", V2{-pad, dd / 2}, 0, 1, 1.5, dd + 2 * pad, 0, "Concrete", "wall"));
    objects.push_back(std::move(boundary));
    Json ramps = object("RingRamps");
    child(ramps, ramp("Ramp0", park_centre_ + V2{-30, -10}, 90, 10, 1.8, 7));
    child(ramps, ramp("Ramp1", park_centre_ + V2{10, 30}, 180, 10, 1.8, 7));
    objects.push_back(std::move(ramps));
  }

  // ---- the island ----
  void build_island(Json& objects) {
    const json& island = need(d_, "island", "city");
    const json& centre_json = need(island, "center", "island");
    const V2 centre{centre_json.at(0).get<double>(), centre_json.at(1).get<double>()};
    const double size = number(island, "size", "island");
    const int lakes = integer(island, "lakes", "island", 0, 20);
    const int ring_count = integer(island, "rings", "island", 0, 200);
    const int ramp_count = integer(island, "ramps", "island", 0, 50);
    const int palms = integer(island, "palms", "island", 0, 200);
    const double half = size / 2;

    island_area_ = Json::array({centre.x - half, centre.z - half, centre.x + half, centre.z + half});
    Json map = object("Island");
    Json sand = object("Sand");
    sand["tag"] = "sand";
    at(sand, centre.x, -0.5, centre.z);
    scaled(sand, size, 1, size);
    component(sand, mesh("Cube", "Sand", false));
    component(sand, box_collider());
    child(map, std::move(sand));
    Json sea = object("Sea");
    at(sea, centre.x, -0.3, centre.z);
    scaled(sea, size * 3, 0.1, size * 3);
    component(sea, mesh("Cube", "Water", false));
    child(map, std::move(sea));
    child(map, solid_box("ShoreNorth", centre + V2{0, half}, 0, size, 1.2, 2, 0, "Rock", "wall"));
    child(map, solid_box("ShoreSouth", centre + V2{0, -half}, 0, size, 1.2, 2, 0, "Rock", "wall"));
    child(map, solid_box("ShoreEast", centre + V2{half, 0}, 0, 2, 1.2, size, 0, "Rock", "wall"));
    child(map, solid_box("ShoreWest", centre + V2{-half, 0}, 0, 2, 1.2, size, 0, "Rock", "wall"));

    const V2 start = centre + V2{0, -half * 0.7};
    std::vector<std::pair<V2, double>> taken{{start, 30}};
    auto free_spot = [&](double radius) {
      for (int tries = 0; tries < 500; ++tries) {
        const V2 p = centre + V2{rng_.uniform(-half + 25, half - 25), rng_.uniform(-half + 25, half - 25)};
        bool ok = true;
        for (const auto& [q, r] : taken) ok = ok && length(p - q) > r + radius;
        if (ok) {
          taken.push_back({p, radius});
          return p;
        }
      }
      throw std::runtime_error("island: too small for its lakes, ramps and palms");
    };
    for (int k = 0; k < lakes; ++k) {
      const double r = rng_.uniform(16, 26);
      const V2 p = free_spot(r + 4);
      island_lakes_.push_back(vec3(p.x, p.z, r));
      Json lake = object(fmt::format("Lake{}", k));
      lake["tag"] = "Water";
      at(lake, p.x, 0.6, p.z);
      scaled(lake, 2 * r, 1.2, 2 * r);
      component(lake, box_collider(true));
      Json surface = object("Surface");
      at(surface, 0, -0.45, 0);
      scaled(surface, 1, 0.02, 1);
      component(surface, mesh("Cylinder", "Water", false));
      child(lake, std::move(surface));
      child(map, std::move(lake));
    }
    Json ramps = object("IslandRamps");
    Json rings = object("IslandRings");
    int ring_index = 0;
    for (int k = 0; k < ramp_count; ++k) {
      const V2 p = free_spot(28);
      const double yaw = rng_.below(8) * 45.0;
      child(ramps, ramp(fmt::format("Ramp{}", k), p - forward_of(yaw) * 8, yaw, 12, 2.6, 7));
      if (ring_index < ring_count)  // a high ring to jump through
        child(rings, ring_object(fmt::format("Ring{}", ring_index++), p + forward_of(yaw) * 14, 5.5, yaw));
    }
    while (ring_index < ring_count) {
      const V2 p = free_spot(8);
      child(rings, ring_object(fmt::format("Ring{}", ring_index++), p, 3.0, rng_.below(8) * 45.0));
    }
    for (int k = 0; k < palms; ++k) child(map, tree(fmt::format("Palm{}", k), free_spot(3)));
    objects.push_back(std::move(map));
    objects.push_back(std::move(ramps));
    objects.push_back(std::move(rings));
    Json start_pose = object("IslandStart");
    at(start_pose, start.x, kStartHeight - 0.1, start.z);  // the sand is 0.1 m below the streets
    objects.push_back(std::move(start_pose));
  }

  // ---- buses, camera, sounds and the HUD ----
  // One bus: a two-axle body on the vehicle controller, tuned from its description entry. Its
  // children 1 to 3 are the guidance arrow, the cargo shown while carrying and the cart.
  // One bus model: body, wheels, lights, sounds and views, with the vehicle controller. The level's
  // rule book (CarCollision) is not part of the model: the level's fleet adds it to its copies.
  Json bus_model(const json& b, const std::string& where, const std::string& path, int index) {
    const double bus_length = number(b, "length", where);
    const double axle = bus_length * 0.31;
    Json bus = object(fmt::format("Bus{}", index));
    bus["active"] = false;  // a copy stays off until the level controller picks it
    bus["tag"] = "Player";
    bus["layer"] = 8;
    at(bus, 0, kStartHeight, -30);
    Json body_rb;
    body_rb["type"] = "RigidBody";
    body_rb["mass"] = number(b, "mass", where);
    body_rb["drag"] = 0.02;
    body_rb["angularDrag"] = 10;
    component(bus, body_rb);

    Json control;
    control["type"] = "BikeControl";
    control["controlMode"] = "simple";
    control["activeControl"] = true;
    control["bikeWheels"]["wheels"] = {{"wheelFront", path + "/AxleFront/WheelFront"},
                                       {"wheelBack", path + "/AxleBack/WheelBack"},
                                       {"AxleFront", path + "/AxleFront"},
                                       {"AxleBack", path + "/AxleBack"}};
    control["bikeWheels"]["setting"] = {{"Radius", 0.45}, {"Weight", 1000}, {"Distance", 0.2}};
    control["bikeLights"]["brakeLights"] = Json::array({path + "/BrakeLightLeft", path + "/BrakeLightRight"});
    control["bikeSounds"] = {{"IdleEngine", path + "/Sounds/Idle"}, {"LowEngine", path + "/Sounds/Low"},
                             {"HighEngine", path + "/Sounds/High"}, {"lowCrash", path + "/Sounds/Crash"},
                             {"nitro", path + "/Sounds/Nitro"},     {"switchGear", path + "/Sounds/Gear"}};
    control["bikeParticles"] = {{"brakeParticlePrefab", "models/WheelDust"},
                                {"shiftParticle1", path + "/BoostLeft"},
                                {"shiftParticle2", path + "/BoostRight"}};
    Json setting;
    auto ground = [](const char* tag, bool dusty, const char* brake, const char* roll, Json color) {
      Json g;
      g["tag"] = tag;
      g["grounded"] = dusty;
      g["brakeSound"] = brake;
      g["groundSound"] = roll ? Json(roll) : Json(nullptr);
      g["brakeColor"] = std::move(color);
      return g;
    };
    setting["hitGround"] = Json::array({ground("street", false, "tyre_screech", nullptr, Json::array({0.75, 0.75, 0.75, 0.8})),
                                        ground("grass", true, "gravel_roll", "gravel_roll", Json::array({0.45, 0.35, 0.2, 0.9})),
                                        ground("sand", true, "gravel_roll", "gravel_roll", Json::array({0.85, 0.75, 0.5, 0.9}))});
    setting["bikerMan"] = path + "/MainBody/Driver";
    setting["cameraSwitchView"] = Json::array({path + "/Views/Cab", path + "/Views/Side"});
    setting["MainBody"] = path + "/MainBody";
    setting["bikeSteer"] = path + "/MainBody/SteeringWheel";
    const json& tuning = need(b, "tuning", where);
    for (auto it = tuning.begin(); it != tuning.end(); ++it) {
      if (!it.value().is_number()) throw std::runtime_error(fmt::format("{}.tuning.{}: must be a number", where, it.key()));
      setting[it.key()] = it.value();
    }
    control["bikeSetting"] = std::move(setting);
    component(bus, control);


    auto part = [](const std::string& name, double x, double y, double z, double sx, double sy, double sz,
                   const std::string& mesh_name, const std::string& material) {
      Json o = object(name);
      at(o, x, y, z);
      scaled(o, sx, sy, sz);
      component(o, mesh(mesh_name, material));
      return o;
    };
    const std::string paint = fmt::format("Paint{}", index);
    Json body = object("MainBody");  // child 0
    body["layer"] = 8;
    child(body, part("Hull", 0, 1.2, 0, 2.5, 2.6, bus_length, "Cube", paint));
    child(body, part("Windows", 0, 1.75, -0.3, 2.54, 0.9, bus_length - 1.2, "Cube", "Glass"));
    child(body, part("Windscreen", 0, 1.5, bus_length / 2 - 0.01, 2.3, 1.5, 0.05, "Cube", "Glass"));
    child(body, part("Stripe", 0, 0.6, 0, 2.54, 0.25, bus_length + 0.02, "Cube", "Stripe"));
    Json steering = object("SteeringWheel");
    at(steering, -0.7, 1.3, bus_length / 2 - 0.5);
    turned(steering, -60, 0);
    child(steering, part("Rim", 0, 0, 0, 0.45, 0.45, 0.45, "Torus", "Tyre"));
    add_driver(body, steering, path, bus_length, paint);
    child(body, std::move(steering));
    child(bus, std::move(body));

    Json arrow = object("Arrow");  // child 1
    at(arrow, 0, 3.6, 0);
    // Thick enough to read from the chase camera, which looks at it from just above.
    child(arrow, part("Shaft", 0, 0, 0, 0.6, 0.45, 2.2, "Cube", "MarkerGreen"));
    Json tip = part("Tip", 0, 0, 1.3, 1.4, 0.45, 1.4, "Cube", "MarkerGreen");
    turned(tip, 0, 45);
    child(arrow, std::move(tip));
    child(bus, std::move(arrow));
    Json cargo = part("CargoBox", 0, 3.1, -bus_length * 0.2, 1.6, 1.2, 1.6, "Cube", "Crate");  // child 2
    cargo["active"] = false;
    child(bus, std::move(cargo));
    child(bus, part("Cart", 0, 2.55, bus_length * 0.15, 2.0, 0.1, bus_length * 0.45, "Cube", "Rack"));  // child 3

    Json shell = object("Shell");
    shell["layer"] = 8;
    Json hull = box_collider();
    hull["center"] = vec3(0, 1.2, 0);
    hull["size"] = vec3(2.5, 2.6, bus_length - 1.0);
    component(shell, hull);
    child(bus, std::move(shell));
    for (const auto& [axle_name, wheel_name, z] :
         {std::tuple{"AxleFront", "WheelFront", axle}, std::tuple{"AxleBack", "WheelBack", -axle}}) {
      Json axle_object = object(axle_name);
      axle_object["layer"] = 8;
      at(axle_object, 0, 0, z);
      Json wheel = object(wheel_name);
      wheel["layer"] = 8;
      Json sphere;
      sphere["type"] = "SphereCollider";
      sphere["enabled"] = false;
      sphere["radius"] = 0.45;
      component(wheel, sphere);
      for (const auto& [tyre, x] : {std::pair{"TyreLeft", -1.1}, std::pair{"TyreRight", 1.1}}) {
        Json t = part(tyre, x, 0, 0, 0.9, 0.35, 0.9, "Cylinder", "Tyre");
        turned(t, 0, 0, 90);
        child(wheel, std::move(t));
      }
      child(axle_object, std::move(wheel));
      child(bus, std::move(axle_object));
    }
    for (const auto& [light_name, x] : {std::pair{"BrakeLightLeft", -1.0}, std::pair{"BrakeLightRight", 1.0}}) {
      Json l = object(light_name);
      at(l, x, 0.7, -bus_length / 2 - 0.05);
      component(l, {{"type", "Light"}, {"lightType", "point"}, {"color", Json::array({1, 0.08, 0.05})},
                    {"intensity", 0}, {"range", 4}, {"haloSize", 0.3}});
      child(bus, std::move(l));
    }
    for (const auto& [boost_name, x] : {std::pair{"BoostLeft", -0.6}, std::pair{"BoostRight", 0.6}}) {
      Json e = object(boost_name);
      at(e, x, 0.3, -bus_length / 2 - 0.1);
      turned(e, 0, 180);
      component(e, {{"type", "ParticleEmitter"}, {"rate", 0}, {"startColor", Json::array({0.3, 0.6, 1.0, 0.9})},
                    {"lifetime", 0.4}, {"startSpeed", 6}, {"spread", 8}, {"startSize", 0.35}, {"endSize", 0.1},
                    {"additive", true}});
      child(bus, std::move(e));
    }
    Json sounds = object("Sounds");
    for (const auto& [sound, clip, loop, volume] :
         {std::tuple{"Idle", "engine_idle", true, 1.0}, std::tuple{"Low", "engine_low", true, 0.0},
          std::tuple{"High", "engine_high", true, 0.0}, std::tuple{"Crash", "crash_thud", false, 1.0},
          std::tuple{"Nitro", "boost", true, 0.0}, std::tuple{"Gear", "gear_click", false, 0.6}}) {
      Json source;
      source["type"] = "AudioSource";
      source["clip"] = clip;
      if (loop) source["loop"] = true;
      if (loop && std::string(sound) != "Nitro") source["playOnAwake"] = true;
      if (volume != 1.0) source["volume"] = volume;
      Json o = object(sound);
      component(o, source);
      child(sounds, std::move(o));
    }
    child(bus, std::move(sounds));
    Json views = object("Views");
    Json cab = object("Cab");
    at(cab, -0.7, 2.0, bus_length / 2 - 0.8);
    turned(cab, 8, 0);
    child(views, std::move(cab));
    Json side = object("Side");
    at(side, -7, 3, 2);
    turned(side, 12, 70);
    child(views, std::move(side));
    child(bus, std::move(views));
    Json splash = object("Splash");
    at(splash, 0, 0.3, 0);
    turned(splash, -90, 0);
    component(splash, {{"type", "ParticleEmitter"}, {"rate", 80}, {"startColor", "#c8e8ffcc"}, {"lifetime", 0.8},
                       {"startSpeed", 6}, {"spread", 50}, {"gravity", 9.8}});
    splash["active"] = false;
    child(bus, std::move(splash));
    add_event_point(bus, bus_length);
    if (index == 0) add_police_lights(bus, path, bus_length);
    return bus;
  }

  void build_buses_camera_and_hud(Json& objects) {
    Json camera = object("MainCamera");
    camera["tag"] = "MainCamera";
    at(camera, 0, 4, -12);
    Json cam;
    cam["type"] = "Camera";
    cam["fieldOfView"] = 60;
    cam["farClipPlane"] = 1500;
    component(camera, cam);
    Json chase;
    chase["type"] = "BikeCamera";
    chase["distance"] = 14;
    chase["height"] = 3.5;
    chase["Angle"] = 12;
    chase["smooth"] = 0.3;
    chase["lineOfSightMask"] = 1;
    chase["BikeUI"] = {{"tachometerNeedle", "Canvas/GamePlay/Readouts/Dial/Needle"},
                       {"barShiftGUI", "Canvas/GamePlay/Readouts/Boost/Fill"},
                       {"speedText", "Canvas/GamePlay/Readouts/Speed"},
                       {"GearText", "Canvas/GamePlay/Readouts/Dial/Gear"}};
    component(camera, chase);
    Json listener;
    listener["type"] = "AudioListener";
    component(camera, listener);
    objects.push_back(std::move(camera));

    Json sun = object("Sun");
    turned(sun, 50, -30);
    Json light;
    light["type"] = "Light";
    light["lightType"] = "directional";
    light["intensity"] = 1.0;
    component(sun, light);
    objects.push_back(std::move(sun));
    objects.push_back(time_of_day("Sun", lamp_lights_));

    Json sounds = object("Sounds");
    for (const auto& [name, clip] : {std::pair{"Collect", "chime"}, std::pair{"Warning", "warning_beep"}}) {
      Json s = object(name);
      Json source;
      source["type"] = "AudioSource";
      source["clip"] = clip;
      component(s, source);
      child(sounds, std::move(s));
    }
    objects.push_back(std::move(sounds));

    // The route arrays, as paths into the level roots.
    Json picks = Json::array(), pick_arrows = Json::array(), drops = Json::array(), drop_arrows = Json::array();
    for (int entry = 0; entry < 30; ++entry) {
      int level = 1;
      for (int l = kTransportLevels; l >= 1; --l)
        if (entry >= CarCollision::kRouteStart[static_cast<size_t>(l - 1)]) {
          level = l;
          break;
        }
      const std::string root = fmt::format("Levels/Level{}/", level);
      picks.push_back(root + fmt::format("Pick{}", entry));
      pick_arrows.push_back(root + fmt::format("PickArrow{}", entry));
      drops.push_back(root + fmt::format("Drop{}", entry));
      drop_arrows.push_back(root + fmt::format("DropArrow{}", entry));
    }

    const json& bus_list = need(d_, "buses", "city");
    if (!bus_list.is_array() || bus_list.size() != static_cast<size_t>(keys::kBusCount))
      throw std::runtime_error(fmt::format("buses: must list {} buses", keys::kBusCount));
    Json model_paths = Json::array();
    int index = 0;
    for (const json& b : bus_list) {
      const std::string where = fmt::format("buses[{}]", index);
      const std::string path = fmt::format("models/Bus{}", index);
      bus_paints_.push_back(text(b, "color", where));
      bus_models_.push_back(bus_model(b, where, path, index));
      model_paths.push_back(path);
      ++index;
    }
    Json buses = object("Buses");
    component(buses, {{"type", "BusFleet"},
                      {"models", std::move(model_paths)},
                      {"rules", "BusRules"},
                      {"gameManager", "LevelController"}});
    objects.push_back(std::move(buses));

    // The rule book every bus copy gets; its own parts (cargo box, arrow, splash) are the copy's.
    Json rules = object("BusRules");
    rules["active"] = false;
    Json car;
    car["type"] = "CarCollision";
    car["pickUpBoxes"] = picks;
    car["pickUpArrows"] = pick_arrows;
    car["dropBoxes"] = drops;
    car["dropArrows"] = drop_arrows;
    car["mainCamera"] = "MainCamera";
    car["scoreText"] = "Canvas/GamePlay/RingPopup";
    car["GamePanel"] = "Canvas/GamePlay";
    car["CompeletPanel"] = "Canvas/CompletePanel";
    car["CheckPointLeftText"] = "Canvas/GamePlay/CheckPoint/Value";
    car["earnedScoreText"] = "Canvas/CompletePanel/Earned";
    car["currentScoresText"] = "Canvas/GamePlay/Score/Value";
    car["totalScoreText"] = "Canvas/CompletePanel/Total";
    car["ringCollectAudio"] = "Sounds/Collect";
    component(rules, car);
    objects.push_back(std::move(rules));

    objects.push_back(build_hud());

    Json skidmarks = object("Skidmarks");
    component(skidmarks, {{"type", "DynamicMesh"}, {"material", "SkidMarks"}});
    component(skidmarks, {{"type", "Skidmarks"}, {"maxMarks", 1024}, {"markWidth", 0.5}});
    objects.push_back(std::move(skidmarks));
    Json traffic = object("Traffic");
    component(traffic, {{"type", "TrafficSystem"}, {"intenseTraffic", true}});
    component(traffic, {{"type", "TrafficCarModels"}});
    objects.push_back(std::move(traffic));

    Json controller = object("LevelController");
    Json gm;
    gm["type"] = "GameManager";
    Json level_paths = Json::array();
    for (int l = 1; l <= kTransportLevels; ++l) level_paths.push_back(fmt::format("Levels/Level{}", l));
    gm["Levels"] = level_paths;
    Json ring_paths = Json::array();
    for (int r = 1; r <= ring_level_count_; ++r) ring_paths.push_back(fmt::format("RingLevels/RingLevel{}", r));
    gm["RingLevels"] = ring_paths;
    gm["pausePanel"] = "Canvas/PausePanel";
    gm["gamePlayPanel"] = "Canvas/GamePlay";
    gm["failPanel"] = "Canvas/FuelEndPanel";
    gm["instructionPanel"] = "Canvas/TransportInstructions";
    gm["islandInstPanel"] = "Canvas/RingInstructions";
    gm["islandInstPanel22"] = "Canvas/IslandInstructions";
    gm["mainCamera"] = "MainCamera";
    gm["slider"] = "Canvas/GamePlay/TimeBarGroup";
    gm["timer"] = "Canvas/GamePlay/TimerGroup";
    gm["score"] = "Canvas/GamePlay/Score";
    gm["checkPoint"] = "Canvas/GamePlay/CheckPoint";
    gm["standardPosition"] = "RingStart";
    gm["islandPosition"] = "IslandStart";
    gm["standardBoundry"] = "RingBoundary";
    gm["standardRings"] = "RingRings";
    gm["standardRamps"] = "RingRamps";
    gm["islandRings"] = "IslandRings";
    gm["islandRamps"] = "IslandRamps";
    gm["menuLoadingScene"] = "Loading";  // the way back to the menu shows the loading page
    gm["ShowRingsCount"] = "Canvas/GamePlay/RingCount";
    gm["touchButtons"] = "Canvas/GamePlay/DriveButtons/Pad";
    gm["sirenButton"] = "Canvas/GamePlay/PoliceLights";
    gm["hudReadouts"] = Json::array({"Canvas/GamePlay/Readouts", "Canvas/GamePlay/MiniMap"});
    component(controller, gm);
    objects.push_back(std::move(controller));

    Json timer = object("Timer");
    Json t;
    t["type"] = "Timer";
    t["slider"] = "Canvas/GamePlay/TimeBarGroup/Bar";
    t["Timetxt"] = "Canvas/GamePlay/TimeText";
    t["timeEndAudio"] = "Sounds/Warning";
    t["GamePad"] = "Canvas/GamePlay/DriveButtons";
    t["fuelendPanel"] = "Canvas/FuelEndPanel";
    t["GameOverPanal"] = "Canvas/GameOverPanel";
    t["loading"] = "Canvas/Loading";
    t["highestScoreText"] = "Canvas/GameOverPanel/Highest";
    t["totalScoreText"] = "Canvas/GameOverPanel/Total";
    component(timer, t);
    objects.push_back(std::move(timer));

    Json autopilot = object("Autopilot");
    component(autopilot, {{"type", "Autopilot"},
                          {"enabled", false},
                          {"paths", "AutopilotPaths"},
                          {"instructionButtons", Json::array({"Canvas/TransportInstructions/Ok",
                                                              "Canvas/RingInstructions/Ok",
                                                              "Canvas/IslandInstructions/Ok"})}});
    objects.push_back(std::move(autopilot));
  }

  // ---- the HUD and pages ----
  static Json widget(const std::string& name, const char* type, Vec2Like amin, Vec2Like amax, Vec2Like pivot,
                     Vec2Like pos, Vec2Like size) {
    Json o = object(name);
    Json w;
    w["type"] = type;
    w["anchorMin"] = vec2(amin.x, amin.y);
    w["anchorMax"] = vec2(amax.x, amax.y);
    w["pivot"] = vec2(pivot.x, pivot.y);
    w["anchoredPosition"] = vec2(pos.x, pos.y);
    w["sizeDelta"] = vec2(size.x, size.y);
    component(o, w);
    return o;
  }
  static Json& widget_component(Json& o) { return o["components"][0]; }
  static Json label(const std::string& name, const std::string& value, Vec2Like anchor, Vec2Like pos, Vec2Like size,
                    double font, const char* alignment = "middleCenter") {
    Json o = widget(name, "UiText", anchor, anchor, anchor, pos, size);
    Json& w = widget_component(o);
    w["text"] = value;
    w["fontSize"] = font;
    w["alignment"] = alignment;
    w["shadow"] = true;
    w["bold"] = true;
    return o;
  }
  static Json binding(const std::string& target, const std::string& type, const std::string& operation,
                      const std::string& argument = "") {
    Json b;
    b["target"] = target;
    b["component"] = type;
    b["operation"] = operation;
    if (!argument.empty()) b["argument"] = argument;
    return b;
  }
  static Json button(const std::string& name, const std::string& caption, Vec2Like anchor, Vec2Like pos,
                     Vec2Like size, Json on_click, const char* color = "#2f7de1") {
    Json o = widget(name, "UiButton", anchor, anchor, anchor, pos, size);
    Json& w = widget_component(o);
    w["color"] = color;
    w["cornerRadius"] = 14;
    w["onClick"] = std::move(on_click);
    Json text = label("Caption", caption, {0.5, 0.5}, {0, 0}, size, 40);
    child(o, std::move(text));
    return o;
  }
  // A dark rounded panel behind HUD text, so it reads over any part of the city.
  static Json backing(const std::string& name, Vec2Like amin, Vec2Like amax, Vec2Like pos, Vec2Like size) {
    Json o = widget(name, "UiImage", amin, amax, {amin.x, amin.y}, pos, size);
    Json& w = widget_component(o);
    w["color"] = Json::array({0, 0, 0, 0.5});
    w["cornerRadius"] = 14;
    w["raycastTarget"] = false;
    return o;
  }
  // The engine-speed dial's scale: a tick every 500 rpm up to 5000 and the thousands as figures,
  // on the needle's sweep (pointing down at rest, turning clockwise, 20 rpm a degree).
  static void add_dial_scale(Json& dial) {
    for (int rpm = 0; rpm <= 5000; rpm += 500) {
      const double turn = 175.0 - rpm / 20.0;  // the needle's counter-clockwise turn from up
      const double ax = -std::sin(rad(turn)), ay = -std::cos(rad(turn));
      const bool major = rpm % 1000 == 0;
      const double radius = major ? 126 : 130;
      Json tick = widget(fmt::format("Tick{}", rpm), "UiImage", {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5},
                         {r3(ax * radius), r3(ay * radius)}, {major ? 6.0 : 4.0, major ? 26.0 : 14.0});
      Json& w = widget_component(tick);
      w["color"] = rpm >= 4500 ? "#ff5a3c" : "#ffffff";
      w["raycastTarget"] = false;
      turned(tick, 0, 0, r3(turn));
      child(dial, std::move(tick));
      if (major)
        child(dial, label(fmt::format("Figure{}", rpm / 1000), std::to_string(rpm / 1000), {0.5, 0.5},
                          {r3(ax * 96), r3(ay * 96)}, {40, 36}, 30));
    }
    // The unit inside the dial, between the figures 2 and 5, where it reads on the dial's own dark.
    child(dial, label("Caption", "rpm x1000", {0.5, 0.5}, {0, -40}, {130, 28}, 22));
  }
  // The mini-map in the upper left corner: the streets (or the island) as a map with the bus,
  // the next stop and the way there.
  Json street_map() const {
    Json o = widget("MiniMap", "StreetMap", {0.03, 0.05}, {0.21, 0.33}, {0, 0}, {0, 0}, {0, 0});
    Json& w = widget_component(o);
    w["streetPitch"] = pitch_;
    w["streetColumns"] = columns_;
    w["streetRows"] = rows_;
    w["streetWidth"] = street_;
    if (park_i_ >= 0) w["parkBlock"] = vec2(park_i_, park_j_);
    w["islandArea"] = island_area_;
    w["islandLakes"] = island_lakes_;
    w["ringGroups"] = Json::array({"RingRings", "IslandRings"});
    return o;
  }
  static Json page(const std::string& name, const char* color, bool active) {
    Json o = widget(name, "UiPanel", {0, 0}, {1, 1}, {0.5, 0.5}, {0, 0}, {0, 0});
    widget_component(o)["color"] = color;
    if (!active) o["active"] = false;
    return o;
  }

  Json build_hud() const {
    const std::string gm = "LevelController";
    Json canvas = object("Canvas");

    Json play = widget("GamePlay", "UiImage", {0, 0}, {1, 1}, {0.5, 0.5}, {0, 0}, {0, 0});
    widget_component(play)["color"] = "#00000000";
    widget_component(play)["raycastTarget"] = false;
    // Top middle: the time left, as a bar (transport levels) and as minutes:seconds on a panel.
    Json bar_group = object("TimeBarGroup");
    Json bar = widget("Bar", "UiBar", {0.5, 0}, {0.5, 0}, {0.5, 0}, {0, 24}, {640, 30});
    widget_component(bar)["fillColor"] = "#3ccf5a";
    child(bar_group, std::move(bar));
    child(play, std::move(bar_group));
    child(play, backing("TimeBacking", {0.5, 0}, {0.5, 0}, {0, 62}, {440, 84}));
    // Ring and island mode show no bar; the clock alone tells the time there.
    child(play, object("TimerGroup"));
    Json time = label("TimeText", "0:00", {0.5, 0}, {60, 68}, {220, 72}, 60, "middleLeft");
    Json time_label = label("Label", "TIME", {0, 0.5}, {-16, 0}, {150, 60}, 40, "middleRight");
    widget_component(time_label)["pivot"] = vec2(1, 0.5);
    child(time, std::move(time_label));
    child(play, std::move(time));
    // Left edge, under the mini-map: the level's counters, each row on its own panel. DELIVERIES
    // (transport) and SCORE (ring and island) never show together, so they share the first row.
    auto counter = [&](const std::string& name, const std::string& caption, double top) {
      Json row = backing(name, {0, 0}, {0, 0}, {24, top}, {440, 70});
      widget_component(row)["pivot"] = vec2(0, 0);
      child(row, label("Label", caption, {0, 0.5}, {18, 0}, {240, 60}, 34, "middleLeft"));
      child(row, label("Value", "0", {1, 0.5}, {-18, 0}, {160, 64}, 44, "middleRight"));
      return row;
    };
    child(play, counter("Score", "SCORE", 380));
    child(play, counter("CheckPoint", "DELIVERIES", 380));
    child(play, counter("RingCount", "RINGS", 460));
    Json popup = label("RingPopup", "+250", {0.5, 0.5}, {0, -180}, {400, 120}, 90);
    widget_component(popup)["color"] = "#ffd23c";
    popup["active"] = false;
    child(play, std::move(popup));
    // Top right: the readouts the chase camera keeps up to date. Speed in km/h with its unit and
    // the boost charge on one panel; the engine-speed dial with its scale and the gear beside it.
    Json readouts = object("Readouts");
    child(readouts, backing("Panel", {1, 0}, {1, 0}, {-630, 50}, {270, 260}));
    widget_component(readouts["children"].back())["pivot"] = vec2(0, 0);
    Json dial = widget("Dial", "UiImage", {1, 0}, {1, 0}, {0.5, 0.5}, {-200, 200}, {300, 300});
    widget_component(dial)["color"] = Json::array({0, 0, 0, 0.55});
    widget_component(dial)["cornerRadius"] = 150;
    widget_component(dial)["raycastTarget"] = false;
    add_dial_scale(dial);
    Json needle = widget("Needle", "UiImage", {0.5, 0.5}, {0.5, 0.5}, {0.5, 1.0}, {0, 0}, {8, 130});
    widget_component(needle)["color"] = Json::array({1, 0.25, 0.1, 1});
    widget_component(needle)["raycastTarget"] = false;
    child(dial, std::move(needle));
    // The gear sits in the dial's bottom right quarter, which the scale leaves free.
    child(dial, label("Gear", "N", {0.5, 0.5}, {50, 50}, {80, 70}, 56));
    child(readouts, std::move(dial));
    Json speed = label("Speed", "0", {1, 0}, {-375, 62}, {240, 100}, 88, "middleRight");
    widget_component(speed)["pivot"] = vec2(1, 0);
    child(readouts, std::move(speed));
    Json unit = label("SpeedUnit", "km/h", {1, 0}, {-375, 164}, {240, 44}, 34, "middleRight");
    widget_component(unit)["pivot"] = vec2(1, 0);
    child(readouts, std::move(unit));
    Json boost = widget("Boost", "UiImage", {1, 0}, {1, 0}, {0, 0}, {-615, 226}, {240, 22});
    widget_component(boost)["color"] = Json::array({0, 0, 0, 0.55});
    widget_component(boost)["raycastTarget"] = false;
    Json fill = widget("Fill", "UiImage", {0, 0}, {0, 1}, {0, 0.5}, {0, 0}, {240, 0});
    widget_component(fill)["color"] = Json::array({0.3, 0.7, 1.0, 1});
    widget_component(fill)["raycastTarget"] = false;
    child(boost, std::move(fill));
    child(readouts, std::move(boost));
    Json boost_label = label("BoostLabel", "BOOST", {1, 0}, {-615, 254}, {240, 40}, 28, "middleLeft");
    widget_component(boost_label)["pivot"] = vec2(0, 0);
    child(readouts, std::move(boost_label));
    child(play, std::move(readouts));
    // On-screen drive buttons feeding the chase camera's touch relay: a press sets the axis, the
    // release sets it back. They act when the bus is in touch control.
    Json drive = object("DriveButtons");
    auto drive_button = [&](const std::string& name, const std::string& caption, Vec2Like anchor, Vec2Like pos,
                            const std::string& operation, const std::string& pressed, const std::string& released,
                            const char* color) {
      Json o = button(name, caption, anchor, pos, {180, 180}, Json::array(), color);
      widget_component(o)["onPress"] = Json::array({binding("MainCamera", "BikeCamera", operation, pressed)});
      widget_component(o)["onRelease"] = Json::array({binding("MainCamera", "BikeCamera", operation, released)});
      return o;
    };
    // The steering pair sits in the bottom left corner and the pedals in the bottom right, at the
    // screen's edges where the thumbs rest (each button's corner is its anchor). The buttons sit in "Pad", which the level controller shows only for touch control (the
    // timer switches the group itself off at time-up).
    Json pad = object("Pad");
    child(pad, drive_button("Left", "<", {0, 1}, {30, -40}, "BikeSteer", "-1", "0", "#ffffff55"));
    child(pad, drive_button("Right", ">", {0, 1}, {230, -40}, "BikeSteer", "1", "0", "#ffffff55"));
    child(pad, drive_button("Brake", "BRAKE", {1, 1}, {-230, -40}, "BikeAccelBack", "1", "0", "#e0404066"));
    child(pad, drive_button("Accelerate", "GO", {1, 1}, {-30, -40}, "BikeAccelForward", "1", "0", "#40e06066"));
    child(pad, drive_button("HandBrake", "STOP", {1, 1}, {-230, -240}, "BikeHandBrake", "true", "false", "#e0a04066"));
    child(pad, drive_button("Boost", "BOOST", {1, 1}, {-30, -240}, "BikeShift", "true", "false", "#40a0e066"));
    child(drive, std::move(pad));
    child(play, std::move(drive));
    child(play, police_lights_button());
    child(play, button("Pause", "II", {0.5, 0}, {-450, 70}, {110, 110},
                       Json::array({binding(gm, "GameManager", "Pause")}), "#00000088"));
    child(play, street_map());
    child(canvas, std::move(play));

    auto result_buttons = [&](Json& p, bool with_next) {
      const double y = 320;
      child(p, button("Menu", "MENU", {0.5, 0.5}, {with_next ? -340.0 : -170.0, y}, {300, 110},
                      Json::array({binding(gm, "GameManager", "BackToMenu")})));
      child(p, button("Restart", "RESTART", {0.5, 0.5}, {with_next ? 0.0 : 170.0, y}, {300, 110},
                      Json::array({binding(gm, "GameManager", "Restart")})));
      if (with_next)
        child(p, button("Next", "NEXT", {0.5, 0.5}, {340, y}, {300, 110},
                        Json::array({binding(gm, "GameManager", "Next")}), "#2fb35a"));
    };
    Json pause = page("PausePanel", "#000000a0", false);
    child(pause, label("Title", "PAUSED", {0.5, 0.5}, {0, -200}, {800, 140}, 110));
    child(pause, button("Resume", "RESUME", {0.5, 0.5}, {0, 0}, {360, 120},
                        Json::array({binding(gm, "GameManager", "Resume")}), "#2fb35a"));
    result_buttons(pause, false);
    child(canvas, std::move(pause));

    Json fuel = page("FuelEndPanel", "#300000b0", false);
    child(fuel, label("Title", "OUT OF TIME", {0.5, 0.5}, {0, -200}, {1000, 140}, 110));
    child(fuel, label("Hint", "The time ran out before the last delivery.", {0.5, 0.5}, {0, -60}, {1200, 80}, 44));
    result_buttons(fuel, false);
    child(canvas, std::move(fuel));

    Json over = page("GameOverPanel", "#000030b0", false);
    child(over, label("Title", "TIME UP", {0.5, 0.5}, {0, -240}, {1000, 140}, 110));
    child(over, label("Highest", "Highest Scores : 0", {0.5, 0.5}, {0, -80}, {1000, 80}, 56));
    child(over, label("Total", "Total Scores : 0", {0.5, 0.5}, {0, 20}, {1000, 80}, 56));
    result_buttons(over, false);
    child(canvas, std::move(over));

    Json complete = page("CompletePanel", "#003000b0", false);
    child(complete, label("Title", "LEVEL COMPLETE", {0.5, 0.5}, {0, -260}, {1200, 140}, 110));
    child(complete, label("EarnedLabel", "Level score", {0.5, 0.5}, {-160, -100}, {400, 80}, 48, "middleRight"));
    child(complete, label("Earned", "0", {0.5, 0.5}, {120, -100}, {300, 80}, 56, "middleLeft"));
    child(complete, label("Total", "Total Scores : 0", {0.5, 0.5}, {0, 20}, {1000, 80}, 56));
    result_buttons(complete, true);
    child(canvas, std::move(complete));

    auto instructions = [&](const std::string& name, const std::string& title, const std::string& body,
                            bool ring_line) {
      Json p = page(name, "#000000c0", false);
      child(p, label("Title", title, {0.5, 0.5}, {0, -280}, {1200, 120}, 90));
      Json b = label("Body", body, {0.5, 0.5}, {0, -90}, {1300, 260}, 44);
      widget_component(b)["wrap"] = true;
      child(p, std::move(b));
      if (ring_line) {
        Json line = label("Target", "0", {0.5, 0.5}, {0, 80}, {400, 90}, 64);
        widget_component(line)["color"] = "#ffd23c";
        child(p, std::move(line));
        Json instruction;
        instruction["type"] = "Instruction";
        instruction["RingsCountinLevels"] = "Canvas/" + name + "/Target";
        component(p, instruction);
      }
      child(p, button("Ok", "OK", {0.5, 0.5}, {0, 300}, {320, 120},
                      Json::array({binding("Canvas/" + name, "UiPanel", "Hide"), binding(gm, "GameManager", "Resume")}),
                      "#2fb35a"));
      return p;
    };
    child(canvas, instructions("TransportInstructions", "DELIVER THE CARGO",
                               "Follow the arrow to the green marker and bump the crate to load it, then drive into "
                               "the red marker to deliver. Finish every delivery before the time runs out: the green bar and "
                               "the clock at the top show what is left.",
                               false));
    child(canvas, instructions("RingInstructions", "COLLECT THE RINGS",
                               "Drive through the golden rings. Every ring adds 250 points and 5 seconds. Rings "
                               "needed in this level:",
                               true));
    child(canvas, instructions("IslandInstructions", "ISLAND RUN",
                               "Jump the ramps, splash through the lakes and collect as many rings as you can "
                               "before the time is up.",
                               false));
    Json loading = page("Loading", "#000000ff", false);
    child(loading, label("Text", "LOADING...", {0.5, 0.5}, {0, 0}, {800, 120}, 80));
    child(canvas, std::move(loading));
    return canvas;
  }

  Json assets() const {
    Json a;
    auto material = [&](const std::string& name, Json m) { a["material"][name] = std::move(m); };
    material("Grass", {{"color", "#5f9448"}});
    material("Sand", {{"color", "#e2cf96"}});
    material("Asphalt", {{"color", "#3a3c40"}});
    material("Road", {{"texture", "lane_paint"}, {"uvScale", Json::array({1, 1})}});
    material("Concrete", {{"color", "#b0aca4"}});
    material("Rock", {{"color", "#7a746a"}});
    material("Water", {{"color", Json::array({0.2, 0.45, 0.75, 0.7})}, {"blend", "transparent"}});
    material("RingGold", {{"color", "#f0c020"}, {"emissive", Json::array({0.2, 0.14, 0.0})}});
    material("MarkerRed", {{"color", "#f04040"}, {"emissive", Json::array({0.3, 0.05, 0.05})}});
    material("BeaconGreen", {{"color", Json::array({0.35, 1.0, 0.5, 0.45})}, {"unlit", true}, {"blend", "transparent"}});
    material("BeaconRed", {{"color", Json::array({1.0, 0.35, 0.3, 0.45})}, {"unlit", true}, {"blend", "transparent"}});
    material("DropZone", {{"color", Json::array({0.95, 0.3, 0.3, 0.55})}, {"blend", "transparent"}});
    material("Bark", {{"color", "#6b4a2c"}});
    material("Leaves", {{"color", "#2f7d32"}});
    material("LightGreen", {{"color", "#20ff40"}, {"emissive", Json::array({0.1, 0.9, 0.2})}});
    material("LightAmber", {{"color", "#ffb020"}, {"emissive", Json::array({0.8, 0.5, 0.05})}});
    material("LightRed", {{"color", "#ff2020"}, {"emissive", Json::array({0.9, 0.1, 0.1})}});
    for (int k = 0; k < facade_count_; ++k)
      material(fmt::format("Facade{}", k), {{"color", facade_colors_.at(static_cast<size_t>(k))},
                                            {"texture", "windows"},
                                            {"worldUv", true},
                                            {"uvScale", Json::array({0.0833, 0.0833})}});
    for (int j = 0; j <= rows_; ++j)
      a["mesh"][fmt::format("StreetRow{}", j)] = {
          {"shape", "road"},
          {"points", Json::array({vec3(-street_ / 2, 0.11, j * pitch_), vec3(width() + street_ / 2, 0.11, j * pitch_)})},
          {"width", street_},
          {"vPerMetre", 0.1}};
    // Column pieces are drawn in their slab's frame (scaled by the slab): a unit strip along z.
    a["mesh"]["StreetColumn"] = {{"shape", "plane"}, {"size", Json::array({1, 1})}};
    a["mesh"]["Ring"] = {{"shape", "torus"}, {"ringRadius", 3.0}, {"tubeRadius", 0.3}, {"segments", 40}};
    return a;
  }

  // What the bus models draw with; the level's own objects use some of these too (crates, markers).
  Json bus_assets() const {
    Json a;
    auto material = [&](const std::string& name, Json m) { a["material"][name] = std::move(m); };
    material("Glass", {{"color", Json::array({0.55, 0.75, 0.95, 0.6})}, {"blend", "transparent"}});
    material("MarkerGreen", {{"color", "#30e060"}, {"emissive", Json::array({0.05, 0.3, 0.1})}});
    material("Crate", {{"color", "#b8834a"}});
    material("Rack", {{"color", "#50545a"}});
    material("Stripe", {{"color", "#2050b0"}});
    material("Driver", {{"color", "#3060c0"}});
    material("Tyre", {{"color", "#1c1c1e"}});
    for (size_t k = 0; k < bus_paints_.size(); ++k) material(fmt::format("Paint{}", k), {{"color", bus_paints_[k]}});
    add_bus_effect_materials(a);
    return a;
  }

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
  Json autopilot_paths_;
  std::vector<std::vector<Stop>> levels_stops_;
};

}  // namespace

bool is_successor(double distance, double heading, bool reversed_set) {
  if (!(distance > 8.0 && distance < 35.0)) return false;
  return reversed_set ? (heading > 280.0 || heading < 20.0) : (heading > 340.0 || heading < 80.0);
}

Generated generate(const json& description) { return Generator(description).run(); }

}  // namespace rr::citygen
