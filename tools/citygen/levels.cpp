// The levels: the ten transport levels with their routes fitted to the level times, ring mode
// (its course, rings, targets and boundary) and the island map.
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "bus_stops.h"
#include "generator.h"
#include "island_dressing.h"
#include "island_landmarks.h"
#include "passengers.h"
#include "play/level_timer.h"
#include "progress/level_table.h"
#include "progress/progress_keys.h"

namespace rr::citygen {

namespace {

// A marker over a stop: a spinning down-pointing diamond in a column of light.
void add_marker(Json& marker, const std::string& material) {
  // The animation sits on the outer object and the 45-degree tilt on the inner one, so the square
  // keeps standing on its corner whatever the outer one does.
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
  // Measured from the marker, not from the ground: a pick-up arrow hangs at 5 m, so the column's
  // centre is at 40 m and its 80 m reach from 0 to 80. Moving the arrow up or down moves the
  // column's foot with it.
  at(beacon, 0, 35, 0);
  scaled(beacon, 2.4, 80, 2.4);
  component(beacon, mesh("Cylinder", material == "MarkerGreen" ? "BeaconGreen" : "BeaconRed", false));
  child(marker, std::move(beacon));
}

}  // namespace

// For each level, plans `candidates` random routes and keeps the one whose estimated time comes
// closest to the target, then writes it three times: as scene objects under Level{n}, as legs in
// `paths`, and as objects in autopilot_paths_. This method starts autopilot_paths_ afresh and
// build_ring_mode() adds to it and hands it over, so it has to run before that one.
void Generator::build_transport_levels(Json& objects, Json& paths, Generated& out) {
  const json& route = need(d_, "route", "city");
  const double cruise = number(route, "cruise_speed", "route");
  const double stop_seconds = number(route, "stop_seconds", "route");
  const int candidates = integer(route, "candidates", "route", 1, 100000);
  const double pick_offset = number(route, "pick_offset", "route");
  const double drop_offset = number(route, "drop_offset", "route");
  Json levels = object("Levels");
  paths["levels"] = Json::array();
  autopilot_paths_ = object("AutopilotPaths");
  for (int level = 1; level <= kTransportLevels; ++level) {
    const int goal = level_table::transport_level(level)->goal;
    const int first = level_table::transport_level(level)->route_start;
    // Each level's margin is fitted to how long its route really takes (the level table).
    const double time = Timer::level_seconds(level);
    const double margin = level_table::transport_level(level)->margin;
    // The margin is the share of the level time left over: 120 s with a margin of 0.25 aims at a
    // drive of 90 s.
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
      // Two legs for each delivery, pick-up then drop. A goal of 3 gives 6 legs and 7 stops: stop
      // 0 is the start, the odd stops are pick-ups and the even ones from 2 on are drops.
      for (int k = 0; k < 2 * goal; ++k) {
        Stop target_segment = random_segment();
        // Checks a segment and draws again when it is 2.5 pitches or more away. After 30 misses
        // the last draw is taken whatever its distance, so a route is always completed and
        // closeness is only a preference.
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
        // The next leg sets out from the stop that plan() wrote to `arrived`, not from the segment
        // asked for, so the legs join up.
        stops.push_back(arrived);
      }
      int turns = 0;
      for (const Leg& l : legs) turns += l.turns;
      // Driving time, a stop at the end of each leg, and 1.5 s for each turn. For 1200 m at 12
      // m/s, a goal of 2, stops of 4 s and 10 turns: 100 + 16 + 15 = 131 s.
      const double seconds = metres / cruise + 2 * goal * stop_seconds + turns * 1.5;
      const double error = std::abs(seconds - target);
      // The error starts at infinity, so the first attempt is taken, and on a tie the earlier one
      // stays. Everything kept about the route must be copied here together, or the stops, legs
      // and figures would belong to different attempts.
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
    // The level's root is the bus's starting pose, so everything below it is stored relative to
    // that pose; add_route_entry() does the conversion.
    at(root, start_point.x, kStartHeight, start_point.z);
    turned(root, 0, start_yaw);
    Json info;
    info["type"] = "LevelInfo";
    component(root, info);
    // Delivery k uses stops 2k + 1 and 2k + 2. The first one starts switched on and the last one
    // carries the Final tags; with a goal of 1 the same entry is both.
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
    level_paths["estimated_seconds"] = round3(best_seconds);
    level_paths["legs"] = Json::array();
    for (size_t k = 0; k < best_legs.size(); ++k) {
      Json leg;
      // Leg names use the route entry's number, as the scene objects do: with `first` at 5, legs 0
      // to 3 lead to Pick5, Drop5, Pick6 and Drop6.
      leg["to"] = fmt::format("{}{}", k % 2 == 0 ? "Pick" : "Drop", first + static_cast<int>(k / 2));
      leg["metres"] = round3(best_legs[k].metres);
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


// Adds one delivery to a level's root: two shelters with passengers, the crate to pick up, the
// drop point, and an arrow over each. Only the level's first pick-up starts with its collider and
// arrow on; the other crates are in place but have theirs disabled, and drop points and drop
// arrows start inactive. An unused entry is built whole with its shelters, crate and arrow
// switched off as well.
void Generator::add_route_entry(Json& root, int entry, const Stop& pick, const Stop& drop, V2 origin,
                                double origin_yaw, bool first_of_level, bool last_of_level, double pick_offset,
                                double drop_offset, bool unused) {
  // Turns a world position and heading into the root's frame. The root stands at kStartHeight, so
  // that comes off the height; with the root at 90 degrees, a stop heading 270 becomes 180. A yaw
  // of 0, as the arrows pass, keeps the object square to the world.
  auto local = [&](Json& o, V2 world, double y, double yaw) {
    const V2 l = to_local(world, origin, origin_yaw);
    at(o, l.x, y - kStartHeight, l.z);
    turned(o, 0, yaw - origin_yaw);
  };
  for (const auto& [kind, at_stop] : {std::pair{"Pick", pick}, std::pair{"Drop", drop}}) {
    // `shelter` refers to the object stored in root, so the changes below reach the scene. Take it
    // anew for each shelter, since adding another child to root can move the stored ones.
    Json& shelter = child(root, bus_shelter(fmt::format("{}Shelter{}", kind, entry), kind));
    local(shelter, stop_point(at_stop, shelter_offset(street_)), 0, stop_yaw(at_stop));
    // `kind` is a plain character pointer, so it is made a string to compare the text and not the
    // addresses.
    const bool boarding = std::string(kind) == "Pick";
    // The scene path of the object the passengers are tied to, such as Levels/Level3/Pick5 at the
    // pick-up and Levels/Level3/Drop5/Delivered at the drop. It has to match the names given to
    // the crate, the drop point and its Delivered child further down; renaming one means changing
    // this too.
    const std::string cue = fmt::format("Levels/{}/{}{}{}", root["name"].get<std::string>(), kind, entry,
                                        boarding ? "" : "/Delivered");
    // Both stops pass the same count and the same look number, so the figures that wait at the
    // pick-up are the ones that appear at the drop. Entry 5 has 2 + 5 % 3 = 4 of them.
    child(shelter, stop_passengers(cue, boarding, passengers_at(entry), entry));
    if (unused) shelter["active"] = false;
  }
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
  // Half the width of the 5.2 m pad below, so the marked circle and the area that counts agree;
  // change them together. With a height of 6 and the centre at 3, the capsule stands on the drop
  // point.
  capsule["radius"] = 2.6;
  capsule["height"] = 6.0;
  capsule["center"] = vec3(0, 3, 0);
  component(drop_point, capsule);
  Json delivered = object("Delivered");
  delivered["active"] = false;
  for (int c = 0; c < 3; ++c) {
    Json crate = object(fmt::format("Crate{}", c));
    // Two crates side by side, at z -0.8 and 0.9, leave 0.1 m between their 1.6 m sides; the third
    // lies on top at 0.8 + 1.6 = 2.4. Their near faces are 4.5 - 0.8 = 3.7 m from the centre,
    // outside the capsule.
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

// ---- ring mode ----
void Generator::build_ring_mode(Json& objects, Json& paths) {
  const json& ring = need(d_, "ring_mode", "city");
  const json& start = need(ring, "start", "ring_mode");
  const int count = integer(ring, "rings", "ring_mode", 1, 200);
  const double spacing = number(ring, "spacing", "ring_mode");
  const double height = number(ring, "height", "ring_mode");
  // The configured crossing is where the first street ends, and the drive comes from the crossing
  // one row before it: a start of [2, 1] runs from (2, 0) to (2, 1).
  const Stop first{node(start.at(0).get<int>(), start.at(1).get<int>() - 1), node(start.at(0).get<int>(), start.at(1).get<int>())};
  if (direction_between(first.from, first.to) < 0) throw std::runtime_error("ring_mode.start: not a street of the grid");

  // A drive without U-turns through the grid, long enough for every ring.
  std::vector<V2> course{stop_point(first, lane_offset_)};
  int n = first.to, din = direction_between(first.from, first.to);
  double metres = 0;
  // 20 rings spaced 50 m apart ask for at least 1060 m. The extra 60 m covers the 40 m before the
  // first ring.
  while (metres < count * spacing + 60) {
    // Every way on except straight back. At a corner of the grid that leaves one, so the list must
    // not be narrowed further: an empty one would leave nothing to draw from.
    std::vector<int> ways;
    for (int d = 0; d < 4; ++d)
      if (d != opposite(din) && neighbour(n, d) >= 0) ways.push_back(d);
    const int dout = ways[static_cast<size_t>(rng_.below(static_cast<int>(ways.size())))];
    // Each crossing adds two points in the right-hand lane, margin_ before its centre and margin_
    // after it, so the course cuts across the crossing in one straight piece and follows the lane
    // between crossings.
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
      // `along` is the course length up to a, so this is the share of the piece already covered: a
      // ring due at 140 m on an 80 m piece that starts at 100 m lands halfway.
      const V2 p = a + (b - a) * ((next - along) / l);
      // A piece straight over a crossing is 2 * margin_ long and gets no ring. `next` moves on all
      // the same, which keeps the spacing measured along the course.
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
  // This gives autopilot_paths_ away, with the transport levels' paths in it, so anything added to
  // it later would not reach the scene.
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
  // k is already one past the last level: three targets make RingLevel1 to RingLevel3 and leave k
  // at 4.
  ring_level_count_ = k - 1;
  objects.push_back(std::move(ring_levels));

  // The boundary of ring mode: low walls around the city, and ramps in the park.
  Json boundary = object("RingBoundary");
  // The walls stand one street width outside the outermost crossings, and each is longer by two of
  // these widths so that they meet at the corners: a 400 m side with 16 m streets gets a 432 m
  // wall.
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
void Generator::build_island(Json& objects) {
  const json& island = need(d_, "island", "city");
  const json& centre_json = need(island, "center", "island");
  const V2 centre{centre_json.at(0).get<double>(), centre_json.at(1).get<double>()};
  const double size = number(island, "size", "island");
  const int lakes = integer(island, "lakes", "island", 0, 20);
  const int ring_count = integer(island, "rings", "island", 0, 200);
  const int ramp_count = integer(island, "ramps", "island", 0, 50);
  const int palms = integer(island, "palms", "island", 0, 200);
  const double half = size / 2;

  // Stored as min x, min z, max x, max z.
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
  // The sea's top is at -0.25 m, below the sand's top at 0, so although it runs under the whole
  // island it shows only beyond the shore.
  at(sea, centre.x, -0.3, centre.z);
  scaled(sea, size * 3, 0.1, size * 3);
  component(sea, mesh("Cube", "Water", false));
  child(map, std::move(sea));
  child(map, solid_box("ShoreNorth", centre + V2{0, half}, 0, size, 1.2, 2, 0, "Rock", "wall"));
  child(map, solid_box("ShoreSouth", centre + V2{0, -half}, 0, size, 1.2, 2, 0, "Rock", "wall"));
  child(map, solid_box("ShoreEast", centre + V2{half, 0}, 0, 2, 1.2, size, 0, "Rock", "wall"));
  child(map, solid_box("ShoreWest", centre + V2{-half, 0}, 0, 2, 1.2, size, 0, "Rock", "wall"));

  const V2 start = centre + V2{0, -half * 0.7};
  // Circles already in use, each a centre and a radius. The start and the landmarks go in before
  // anything is drawn, so no lake, ramp, ring or palm found by free_spot() can land on them.
  std::vector<std::pair<V2, double>> taken{{start, 30}};
  for (const auto& [x, z, radius] : island_landmark_spots(d_)) taken.push_back({V2{x, z}, radius});
  auto free_spot = [&](double radius) {
    for (int tries = 0; tries < 500; ++tries) {
      // The braces matter: they fix the order of the two draws, x before z, which call parentheses
      // would not. Spots stay 25 m inside the shore.
      const V2 p = centre + V2{rng_.uniform(-half + 25, half - 25), rng_.uniform(-half + 25, half - 25)};
      bool ok = true;
      // Circles may not even touch: a lake of radius 20 asks for 24, so its centre ends up more
      // than 54 m from the start.
      for (const auto& [q, r] : taken) ok = ok && length(p - q) > r + radius;
      if (ok) {
        taken.push_back({p, radius});
        return p;
      }
    }
    throw std::runtime_error("island: too small for its lakes, ramps and palms");
  };
  // The widest things are placed first, while there is room: lakes need up to 30 m, ramps 28,
  // loose rings 8 and palms 3. In the other order the search would run out of tries sooner.
  for (int k = 0; k < lakes; ++k) {
    const double r = rng_.uniform(16, 26);
    const V2 p = free_spot(r + 4);
    // Holds x, z and the radius, not a point in space.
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
    // The ramp's foot is 8 m behind the spot and the ring 14 m ahead of it on the same heading, 22
    // m apart. Both lie inside the 28 m circle, which keeps the run-up and the landing clear.
    child(ramps, ramp(fmt::format("Ramp{}", k), p - forward_of(yaw) * 8, yaw, 12, 2.6, 7));
    if (ring_index < ring_count)  // a high ring to jump through
      child(rings, ring_object(fmt::format("Ring{}", ring_index++), p + forward_of(yaw) * 14, 5.5, yaw));
  }
  // Rings left over once each ramp has had one stand alone and lower, at 3 m: 20 rings and 8 ramps
  // leave 12 for this loop. With fewer rings than ramps it does nothing.
  while (ring_index < ring_count) {
    const V2 p = free_spot(8);
    child(rings, ring_object(fmt::format("Ring{}", ring_index++), p, 3.0, rng_.below(8) * 45.0));
  }
  for (int k = 0; k < palms; ++k) {
    const V2 spot = free_spot(3);
    child(map, palm_tree(fmt::format("Palm{}", k), spot.x, spot.z));
  }
  child(map, island_dressing(d_));
  // The landmarks go with the ramps, which only island mode switches on: their colliders are no
  // part of the physics world of any other mode.
  child(ramps, island_landmarks(d_));
  objects.push_back(std::move(map));
  objects.push_back(std::move(ramps));
  objects.push_back(std::move(rings));
  Json start_pose = object("IslandStart");
  at(start_pose, start.x, kStartHeight - 0.1, start.z);  // the sand is 0.1 m below the streets
  objects.push_back(std::move(start_pose));
}

}  // namespace rr::citygen
