#pragma once
// Stars for a completed level: one to three from the seconds left on its countdown at the moment
// of completion (the level table's thresholds for two and three stars), one fewer, but never
// fewer than one, for ten or more hard crashes on the way. The best a level ever earned is kept
// in a key of its own, "LevelStars" or "RingStars" followed by the level number (absent: 0, never
// completed); the keys of saved progress keep their meaning, and coins do not depend on stars.
#include <string>

#include "progress/level_table.h"

namespace rr {

class PreferenceStore;

namespace keys {
// Best stars of transport level n ("LevelStars1" .. "LevelStars10") and of ring level n
// ("RingStars1" .. "RingStars4"); 0 when absent.
std::string best_level_stars(int level);
std::string best_ring_stars(int ring);
inline constexpr int kBestStarsAbsent = 0;
}  // namespace keys

inline constexpr int kMaxStars = 3;
inline constexpr int kHardCrashesForAStarLess = 10;

// Stars a completion earns with `seconds_left` on the countdown and `hard_crashes` on the way.
int earned_stars(const StarSeconds& thresholds, int seconds_left, int hard_crashes);

// A level's completion as the save records it: its stars this time and the best-stars key with
// the value to write there (the better of the stored best and this run). An empty key (island
// mode, or a stage outside the table) has nothing to record.
struct StarsEarned {
  int earned = 0;
  std::string key;
  int best = 0;
};

// For transport level `stage` (1 to 10), or ring level `ring` when `stage` is ring mode.
StarsEarned rate_completion(const PreferenceStore& store, int stage, int ring, int seconds_left, int hard_crashes);

}  // namespace rr
