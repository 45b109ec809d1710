/*
 * Rates a completed level by picking the star thresholds and best-stars key for its stage,
 * counting the stars this run earned and comparing them with the stored best, while leaving the
 * store unwritten.
 */
#include "progress/level_stars.h"

#include <algorithm>

#include "platform/core/preference_store.h"
#include "progress/progress_keys.h"

namespace rr {

std::string keys::best_level_stars(int level) { return "LevelStars" + std::to_string(level); }
std::string keys::best_ring_stars(int ring) { return "RingStars" + std::to_string(ring); }

int earned_stars(const StarSeconds& thresholds, int seconds_left, int hard_crashes) {
  int stars = 1;
  if (seconds_left >= thresholds.two) ++stars;
  if (seconds_left >= thresholds.three) ++stars;
  // With thresholds 20 and 40, 45 seconds left gives 3 and ten crashes make it 2; at 5 seconds
  // left ten crashes give 0, which the clamp lifts to 1.
  if (hard_crashes >= kHardCrashesForAStarLess) --stars;
  return std::clamp(stars, 1, kMaxStars);
}

StarsEarned rate_completion(const PreferenceStore& store, int stage, int ring, int seconds_left, int hard_crashes) {
  StarsEarned result;
  const StarSeconds* thresholds = nullptr;
  // Transport levels are tried first, so ring mode's stage value must stay above their count, or
  // its completions would be rated as a transport level's.
  if (const TransportLevelRow* level = level_table::transport_level(stage)) {
    thresholds = &level->stars;
    result.key = keys::best_level_stars(stage);
  } else if (stage == kStageRingMode) {
    if (const RingLevelRow* ring_row = level_table::ring_level(ring)) {
      thresholds = &ring_row->stars;
      result.key = keys::best_ring_stars(ring);
    }
  }
  if (!thresholds) return result;
  result.earned = earned_stars(*thresholds, seconds_left, hard_crashes);
  // A stored best outside 0 to 3 (a hand-edited save) counts as the nearest of them.
  result.best = std::max(result.earned, static_cast<int>(std::clamp<std::int64_t>(store.get_int(result.key, keys::kBestStarsAbsent), 0, 3)));
  return result;
}

}  // namespace rr
