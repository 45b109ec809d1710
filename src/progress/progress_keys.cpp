#include "progress/progress_keys.h"

#include <algorithm>

#include "platform/core/preference_store.h"

namespace rr {

std::string keys::bus_status(int garage_index) { return "BusStatus" + std::to_string(garage_index + 1); }

int keys::garage_bus(int stored, int bus_count) { return std::clamp(stored, 0, std::max(bus_count - 1, 0)); }

void create_missing_progress_keys(PreferenceStore& store) {
  store.set_int(keys::bus_status(0), keys::kBusOwned);
  const std::pair<const char*, int> created_in_order[] = {
      {keys::kHighScores, 0},     {keys::kIslandHighScores, 0},    {keys::kTotalScores, 0},
      {keys::kUnlockedLevels, 1}, {keys::kUnlockedRingLevels, 1},
  };
  for (const auto& [key, value] : created_in_order)
    if (!store.has_key(key)) store.set_int(key, value);
}

bool apply_unlock_rule(PreferenceStore& store, const char* unlock_key, int completed_level, int& selection) {
  int absent = unlock_key == std::string(keys::kUnlockedRingLevels) ? keys::kUnlockedRingLevelsAbsent
                                                                    : keys::kUnlockedLevelsAbsent;
  int unlocked = store.get_int(unlock_key, absent);
  if (completed_level != unlocked) return false;
  store.set_int(unlock_key, unlocked + 1);
  ++selection;
  return true;
}

void reset_selection_state() {
  SelectionState::StageSelection = 0;
  SelectionState::RingSelection = 0;
  SelectionState::instPanel = false;
  SelectionState::GameOverChecker = 0;
  SelectionState::stop = false;
  SelectionState::ringsCounter = false;
  SelectionState::checkLoading = 0;
}

}  // namespace rr
