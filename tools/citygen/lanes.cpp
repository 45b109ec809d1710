// The traffic lanes of both marking sets and the checks that every lane end has exactly the
// successors the traffic's successor rule should give it.
#include <cmath>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "generator.h"

namespace rr::citygen {

namespace {

// The lanes the successor rule accepts after `lane`'s end, in the order of `lanes`.
std::vector<const Lane*> successors(const Lane& lane, const std::vector<Lane>& lanes) {
  std::vector<const Lane*> accepted;
  const V2 end = lane.nodes.back();
  const V2 forward = normalized(end - lane.nodes[lane.nodes.size() - 2]);
  for (const Lane& other : lanes) {
    if (other.reversed != lane.reversed || &other == &lane) continue;
    const V2 entry = other.nodes.front();
    if (is_successor(length(entry - end), heading_from(end, forward, entry), lane.reversed)) accepted.push_back(&other);
  }
  return accepted;
}

// Accepted successors whose first segment runs back against the lane's end (another lane of the
// same street, the other way).
bool takes_a_u_turn(const Lane& lane, const std::vector<Lane>& lanes) {
  const V2 forward = normalized(lane.nodes.back() - lane.nodes[lane.nodes.size() - 2]);
  for (const Lane* other : successors(lane, lanes))
    if (dot(normalized(other->nodes[1] - other->nodes[0]), forward) < -0.3) return true;
  return false;
}

// An accepted successor that is not a way on from the crossing where the lane ends: it starts
// at another crossing, or it runs back along the street the lane came by.
const Lane* stray_successor(const Lane& lane, const std::vector<Lane>& lanes) {
  for (const Lane* other : successors(lane, lanes))
    if (other->start_intersection != lane.end_intersection || other->direction == opposite(lane.direction))
      return other;
  return nullptr;
}

bool has_successor(const Lane& lane, const std::vector<Lane>& lanes) { return !successors(lane, lanes).empty(); }

}  // namespace

void Generator::build_lanes(Json& city, Generated& out) {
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

bool is_successor(double distance, double heading, bool reversed_set) {
  if (!(distance > 8.0 && distance < 35.0)) return false;
  return reversed_set ? (heading > 280.0 || heading < 20.0) : (heading > 340.0 || heading < 80.0);
}

}  // namespace rr::citygen
