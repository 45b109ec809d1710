// Route planning on the street graph: the shortest drive between two street segments without
// U-turns, the way through each crossing, and street paths as scene objects and point lists.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <stdexcept>

#include <fmt/format.h>

#include "generator.h"

namespace rr::citygen {

// The shortest drive, without U-turns, from the middle of segment `from` (heading along it) to
// the middle of segment `target` in either direction. Turns cost a little extra, as they do.
Leg Generator::plan(const Stop& from, int target_a, int target_b, Stop& arrived, double side) const {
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
void Generator::add_crossing(std::vector<V2>& points, int n, int din, int dout) const {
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
V2 Generator::stop_point(const Stop& s, double side) const {
  const V2 a = node_pos(s.from), b = node_pos(s.to);
  const V2 forward = normalized(b - a);
  return (a + b) * 0.5 + right_of(forward) * side;
}

Stop Generator::random_segment() {
  for (;;) {
    const int n = rng_.below(node_count());
    const int d = rng_.below(4);
    const int m = neighbour(n, d);
    if (m >= 0) return Stop{n, m};
  }
}

// A street path as a scene object: its children are the points in driving order.
Json path_object(const std::string& name, const std::vector<V2>& points) {
  Json o = object(name);
  for (size_t k = 0; k < points.size(); ++k) {
    Json point = object(fmt::format("P{}", k));
    at(point, points[k].x, 0.1, points[k].z);
    child(o, std::move(point));
  }
  return o;
}

Json points_json(const std::vector<V2>& points) {
  Json out = Json::array();
  for (const V2& p : points) out.push_back(vec3(p.x, 0.1, p.z));
  return out;
}

}  // namespace rr::citygen
