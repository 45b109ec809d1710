// The saved-progress keys: a fresh install, key creation, the bus key name and the unlock rule.
#include <gtest/gtest.h>

#include <limits>

#include "platform/core/preference_store.h"
#include "progress/progress_keys.h"

namespace rr {
namespace {

// An empty store hands back the fallback passed to get_int(), so the table pins the fallback
// constants themselves. After create_missing_progress_keys() the reads pass no fallback, and the
// 1s must come from keys that were really written.
TEST(ProgressKeys, FreshInstallReadsTheAbsentDefaults) {
  PreferenceStore store;
  struct Case {
    const char* key;
    int absent;
    int expected;
  };
  const Case cases[] = {
      {keys::kTotalScores, keys::kTotalScoresAbsent, 0},         {keys::kUnlockedLevels, keys::kUnlockedLevelsAbsent, 1},
      {keys::kUnlockedRingLevels, keys::kUnlockedRingLevelsAbsent, 1}, {keys::kSelectBus, keys::kSelectBusAbsent, 0},
      {keys::kSound, keys::kSoundAbsent, 0},                     {keys::kFirstRun, keys::kFirstRunAbsent, 0},
      {keys::kMyAdCoins, keys::kMyAdCoinsAbsent, 100},           {keys::kSessionCount, keys::kSessionCountAbsent, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(store.get_int(c.key, c.absent), c.expected);
  }
  create_missing_progress_keys(store);
  EXPECT_EQ(store.get_int(keys::bus_status(0)), keys::kBusOwned) << "bus 0 owned";
  EXPECT_EQ(store.get_int(keys::kUnlockedLevels), 1);
  EXPECT_EQ(store.get_int(keys::kUnlockedRingLevels), 1);
}

// Creation fills gaps and leaves stored values alone, with one exception: the first bus is set to
// owned even where the save says 0.
TEST(ProgressKeys, CreationKeepsExistingValuesButAlwaysOwnsTheFirstBus) {
  PreferenceStore store;
  store.set_int(keys::kTotalScores, 2100);
  store.set_int(keys::kUnlockedLevels, 5);
  store.set_int(keys::bus_status(0), 0);
  create_missing_progress_keys(store);
  EXPECT_EQ(store.get_int(keys::kTotalScores), 2100);
  EXPECT_EQ(store.get_int(keys::kUnlockedLevels), 5);
  EXPECT_EQ(store.get_int(keys::bus_status(0)), 1);
  // The test never wrote this key, so finding it shows that missing keys are added beside existing
  // ones.
  EXPECT_TRUE(store.has_key(keys::kHighScores));
}

// The name is part of the save, so changing its form would leave the buses already stored under
// keys nobody reads. Index 9 is the case where the number grows to two digits.
TEST(ProgressKeys, BusKeyNamesUseIndexPlusOneWithoutLeadingZeros) {
  EXPECT_EQ(keys::bus_status(0), "BusStatus1");
  EXPECT_EQ(keys::bus_status(8), "BusStatus9");
  EXPECT_EQ(keys::bus_status(9), "BusStatus10");
}

// Only completing the level equal to the stored value moves anything: with 5 stored, completing 5
// raises both the value and the selection to 6, while completing 3 leaves 5 and 3.
TEST(ProgressKeys, UnlockRaisesOnlyForTheHighestUnlockedLevel) {
  struct Case {
    int stored, completed, expected_stored, expected_selection;
    const char* why;
  };
  const Case cases[] = {
      {5, 3, 5, 3, "an older level changes nothing"},
      {5, 5, 6, 6, "the highest unlocked level unlocks the next"},
      {10, 10, 11, 11, "no upper limit on the stored value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PreferenceStore store;
    store.set_int(keys::kUnlockedLevels, c.stored);
    // Passed by reference: it goes in as the completed level and comes back as the next one only
    // if that was just unlocked.
    int selection = c.completed;
    apply_unlock_rule(store, keys::kUnlockedLevels, c.completed, selection);
    EXPECT_EQ(store.get_int(keys::kUnlockedLevels), c.expected_stored);
    EXPECT_EQ(selection, c.expected_selection);
  }
}

// Banking adds without wrapping at any balance a save may hold, and a ring or island time-up
// writes the high score with the coins.
TEST(ProgressKeys, BankingHoldsAtTheTopOf64Bits) {
  constexpr PreferenceStore::Value kTop = std::numeric_limits<PreferenceStore::Value>::max();
  struct Case {
    PreferenceStore::Value balance, score, expected;
    const char* why;
  };
  // In the second case only 10 coins fit below the top, so adding 550 directly would overflow a
  // signed value; the balance must stop at the top instead.
  const Case cases[] = {
      {2147483647 - 100, 550, 2147483647LL + 450, "past 32 bits"},
      {kTop - 10, 550, kTop, "held at the top"},
      {kTop, 0, kTop, "nothing earned"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PreferenceStore store;
    store.set_int(keys::kTotalScores, c.balance);
    // The new store has no unlocked-levels key, which counts as level 1 unlocked. Completing level
    // 1 is therefore completing the highest one, and both the stored value and the selection
    // become 2.
    int selection = 1;
    bool unlocked = false;
    EXPECT_EQ(bank_completed_level(store, keys::kUnlockedLevels, 1, selection, c.score, unlocked), c.expected);
    EXPECT_TRUE(unlocked);
    EXPECT_EQ(store.get_int(keys::kTotalScores), c.expected);
    EXPECT_EQ(store.get_int(keys::kUnlockedLevels), 2);
    EXPECT_EQ(selection, 2);
    // Banking the level has already changed the balance, so it is put back before the second path
    // is tried; otherwise the first case would end 1000 past the 32-bit limit and not 450.
    store.set_int(keys::kTotalScores, c.balance);
    bank_time_up(store, keys::kHighScores, c.score);
    EXPECT_EQ(store.get_int(keys::kTotalScores), c.expected);
    // The store is new in each case, so there is no earlier high score for this one to beat.
    EXPECT_EQ(store.get_int(keys::kHighScores), c.score);
  }
}

// These values belong to the whole process and outlive a scene, so they need an explicit reset.
// Three are changed beforehand; the other four are checked to make sure the reset leaves them at
// their starting values too.
TEST(SelectionState, StartsOverAtEveryAppStart) {
  SelectionState::StageSelection = 20;
  SelectionState::instPanel = true;
  SelectionState::checkLoading = 1;
  reset_selection_state();
  EXPECT_EQ(SelectionState::StageSelection, 0);
  EXPECT_EQ(SelectionState::RingSelection, 0);
  EXPECT_FALSE(SelectionState::instPanel);
  EXPECT_EQ(SelectionState::GameOverChecker, 0);
  EXPECT_FALSE(SelectionState::stop);
  EXPECT_FALSE(SelectionState::ringsCounter);
  EXPECT_EQ(SelectionState::checkLoading, 0);
}

}  // namespace
}  // namespace rr
