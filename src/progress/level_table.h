#pragma once
// The per-level table: for every transport level its delivery goal, first route entry, countdown
// and the share of that time its route is fitted to leave; for every ring level its ring target;
// for both, the seconds left that earn two and three stars; and the countdowns of ring and island
// mode. The figures live in assets/city/city.json ("levels") and are compiled in from there
// (cmake/level_table.cmake), so the level generator, the menu generator and the game read the
// same ones.
#include <iterator>
#include <span>

namespace rr {

// Seconds left on the countdown at completion that earn the second and the third star.
struct StarSeconds {
  int two = 0;
  int three = 0;
};

struct TransportLevelRow {
  int goal = 0;         // deliveries shown as the level's goal
  int route_start = 0;  // the level's first entry of the route arrays
  int seconds = 0;      // the countdown
  double margin = 0;    // share of `seconds` a route fitted for the level leaves
  StarSeconds stars;
};

struct RingLevelRow {
  int target = 0;  // rings to collect
  StarSeconds stars;
};

namespace level_table {

namespace rows {
#include "progress/level_table_rows.inc"
}  // namespace rows

inline constexpr int kTransportLevels = static_cast<int>(std::size(rows::kTransportLevelRows));
inline constexpr int kRingLevels = static_cast<int>(std::size(rows::kRingLevelRows));
inline constexpr int kRingModeSeconds = rows::kRingModeSeconds;
inline constexpr int kIslandModeSeconds = rows::kIslandModeSeconds;

inline constexpr std::span<const TransportLevelRow> transport() { return rows::kTransportLevelRows; }
inline constexpr std::span<const RingLevelRow> rings() { return rows::kRingLevelRows; }

// Row of transport level `level` (1-based) or ring level `ring`; nullptr for any other.
inline constexpr const TransportLevelRow* transport_level(int level) {
  return level >= 1 && level <= kTransportLevels ? &rows::kTransportLevelRows[level - 1] : nullptr;
}
inline constexpr const RingLevelRow* ring_level(int ring) {
  return ring >= 1 && ring <= kRingLevels ? &rows::kRingLevelRows[ring - 1] : nullptr;
}

}  // namespace level_table
}  // namespace rr
