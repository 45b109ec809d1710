/*
 * Turns a finished level, late coins or a time-up into changes of stored progress, reading the
 * current values first and adding to them with saturation. Values that belong together go to the
 * store in one set_ints call. The selection is passed by reference and changes in memory alone, in
 * step with the unlock value that is written.
 */
#include "progress/progress_keys.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <vector>

#include "platform/core/preference_store.h"

namespace rr {

std::string keys::bus_status(int garage_index) { return "BusStatus" + std::to_string(garage_index + 1); }

int keys::garage_bus(std::int64_t stored, int bus_count) {
  // Clamps in 64 bits before narrowing, so a huge stored value cannot wrap into a valid index:
  // with 10 buses, 12 gives 9 and -3 gives 0. The inner max keeps the upper bound from falling
  // below 0 when there are no buses, which std::clamp does not allow.
  return static_cast<int>(std::clamp<std::int64_t>(stored, 0, std::max(bus_count - 1, 0)));
}

namespace {

std::int64_t unlock_absent(const char* unlock_key) {
  // Compares the text, not the pointers, so an equal key held at another address still matches.
  return std::string_view(unlock_key) == keys::kUnlockedRingLevels ? keys::kUnlockedRingLevelsAbsent
                                                                   : keys::kUnlockedLevelsAbsent;
}

}  // namespace

void create_missing_progress_keys(PreferenceStore& store) {
  const std::pair<const char*, int> created_in_order[] = {
      {keys::kHighScores, 0},     {keys::kIslandHighScores, 0},    {keys::kTotalScores, 0},
      {keys::kUnlockedLevels, 1}, {keys::kUnlockedRingLevels, 1},
  };
  std::vector<std::pair<std::string, PreferenceStore::Value>> writes = {{keys::bus_status(0), keys::kBusOwned}};
  for (const auto& [key, value] : created_in_order)
    if (!store.has_key(key)) writes.emplace_back(key, value);
  store.set_ints(writes);
}

bool apply_unlock_rule(PreferenceStore& store, const char* unlock_key, int completed_level, int& selection) {
  const std::int64_t unlocked = store.get_int(unlock_key, unlock_absent(unlock_key));
  if (completed_level != unlocked) return false;
  store.set_int(unlock_key, saturating_add(unlocked, 1));
  ++selection;
  return true;
}

std::int64_t bank_completed_level(PreferenceStore& store, const char* unlock_key, int completed_level, int& selection,
                                  std::int64_t level_score, bool& unlocked, const char* stars_key,
                                  std::int64_t stars) {
  const std::int64_t stored_unlock = store.get_int(unlock_key, unlock_absent(unlock_key));
  const std::int64_t balance = saturating_add(store.get_int(keys::kTotalScores, keys::kTotalScoresAbsent), level_score);
  unlocked = completed_level == stored_unlock;
  std::vector<std::pair<std::string, std::int64_t>> changes = {{keys::kTotalScores, balance}};
  if (unlocked) {
    changes.emplace_back(unlock_key, saturating_add(stored_unlock, 1));
    ++selection;
  }
  // Written without a comparison, so the caller has to pass the better of the stored best and this
  // run, as rate_completion works it out.
  if (stars_key) changes.emplace_back(stars_key, stars);
  store.set_ints(changes);
  return balance;
}

std::int64_t bank_more(PreferenceStore& store, std::int64_t score) {
  const std::int64_t balance = saturating_add(store.get_int(keys::kTotalScores, keys::kTotalScoresAbsent), score);
  // A zero score skips the write, but the current balance is still returned.
  if (score != 0) store.set_int(keys::kTotalScores, balance);
  return balance;
}

void bank_time_up(PreferenceStore& store, const char* high_score_key, std::int64_t level_score) {
  const std::int64_t balance = saturating_add(store.get_int(keys::kTotalScores, keys::kTotalScoresAbsent), level_score);
  // An equal score is no new record: with 50 stored, 50 writes just the balance and 51 writes
  // both.
  if (level_score > store.get_int(high_score_key)) {
    store.set_ints({{high_score_key, level_score}, {keys::kTotalScores, balance}});
  } else {
    store.set_int(keys::kTotalScores, balance);
  }
}

void limit_progress_keys(PreferenceStore& store) {
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  // Balances and scores are never negative; an unlock value below 1 would lock the first level.
  for (const char* key : {keys::kTotalScores, keys::kHighScores, keys::kIslandHighScores, keys::kSessionCount,
                          keys::kMyAdCoins})
    store.set_range(key, 0, kMost);
  store.set_range(keys::kUnlockedLevels, 1, kMost);
  store.set_range(keys::kUnlockedRingLevels, 1, kMost);
}

void reset_selection_state() {
  // Resets memory only; the unlock values and scores in the store stay as they are.
  SelectionState::StageSelection = 0;
  SelectionState::RingSelection = 0;
  SelectionState::instPanel = false;
  SelectionState::GameOverChecker = 0;
  SelectionState::stop = false;
  SelectionState::ringsCounter = false;
  SelectionState::checkLoading = 0;
}

}  // namespace rr
