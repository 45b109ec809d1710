#pragma once
// Every key the game keeps in the preference store, with the value a read gives when it is absent,
// and the selection state that lives in memory across scene loads (but not across app starts).
//
// Keys are case-sensitive and hold integers; none is ever deleted. What each means and who writes
// it is said beside it.

#include <cstdint>
#include <string>

#include "progress/level_table.h"

namespace rr {

class PreferenceStore;

namespace keys {

// Coin balance: grows when a level score is banked, shrinks when a bus is bought. Never negative.
inline constexpr const char* kTotalScores = "TotalScores";
// Best ring-mode and island-mode level scores (replaced only by a strictly greater score).
inline constexpr const char* kHighScores = "HighScores";
inline constexpr const char* kIslandHighScores = "IslandHighScores";
// Highest unlocked transport level and ring level (levels 1 to the value are playable).
inline constexpr const char* kUnlockedLevels = "UnlockedLevels";
inline constexpr const char* kUnlockedRingLevels = "UnlockedLevels1";
// Zero-based index of the bus chosen in the garage.
inline constexpr const char* kSelectBus = "SelectBus";
// 3 once the menu's first-start steps (consent page, one interstitial) have run.
inline constexpr const char* kFirstRun = "FirstRun";
// 1: the last level was left through Next; the menu reopens that mode's level page and writes 0.
inline constexpr const char* kLastLevelContinued = "lc";
// 1: audio muted; 0: on; other values leave the sound page as it is.
inline constexpr const char* kSound = "sound";
// Earlier app starts; raised by 1 at every start.
inline constexpr const char* kSessionCount = "SessionCount";
// The ad framework's sample-page coin counter (separate from TotalScores).
inline constexpr const char* kMyAdCoins = "MyAdCoins";

// Values a read yields when the key is absent.
inline constexpr int kTotalScoresAbsent = 0;
inline constexpr int kHighScoresAbsent = 0;
inline constexpr int kIslandHighScoresAbsent = 0;
inline constexpr int kUnlockedLevelsAbsent = 1;
inline constexpr int kUnlockedRingLevelsAbsent = 1;
inline constexpr int kSelectBusAbsent = 0;
inline constexpr int kBusStatusAbsent = 0;  // not owned
inline constexpr int kFirstRunAbsent = 0;
inline constexpr int kLastLevelContinuedAbsent = 0;
inline constexpr int kSoundAbsent = 0;
inline constexpr int kSessionCountAbsent = 0;
inline constexpr int kMyAdCoinsAbsent = 100;

inline constexpr int kFirstRunDone = 3;
inline constexpr int kBusOwned = 1;
inline constexpr int kBusCount = 10;

// "BusStatus" followed by the garage index + 1 in decimal: bus 0 is "BusStatus1", bus 9 "BusStatus10".
std::string bus_status(int garage_index);

// The garage bus a stored "SelectBus" stands for among `bus_count` buses: a value outside the
// garage (an older save, a hand-edited store) means the nearest bus, so that the garage shows and
// the level drives the same one. 0 when there are no buses.
int garage_bus(std::int64_t stored, int bus_count);

}  // namespace keys

// What the menu scene does with the keys when it is created: "BusStatus1" is written 1
// unconditionally (the first bus is always owned), then "HighScores" 0, "IslandHighScores" 0,
// "TotalScores" 0, "UnlockedLevels" 1 and "UnlockedLevels1" 1, each only when it does not exist.
void create_missing_progress_keys(PreferenceStore& store);

// The unlock rule of both level kinds: completing the level whose number equals the stored unlock
// value raises the stored value and the in-memory selection by 1; an older level changes neither.
// Returns true when it unlocked.
bool apply_unlock_rule(PreferenceStore& store, const char* unlock_key, int completed_level, int& selection);

// A completed level, banked at the moment it completes: the unlock rule above and the level score
// added to "TotalScores", in one transaction, so that neither a kill nor leaving the level during
// the complete page's delay can keep one without the other; with `stars_key`, the level's best
// stars too. Returns the new balance.
std::int64_t bank_completed_level(PreferenceStore& store, const char* unlock_key, int completed_level, int& selection,
                                  std::int64_t level_score, bool& unlocked, const char* stars_key = nullptr,
                                  std::int64_t stars = 0);
// Coins a level earned after it was banked (a ring taken while the camera orbits).
std::int64_t bank_more(PreferenceStore& store, std::int64_t score);
// Time-up in ring or island mode: the high score (when beaten) and the coins, in one transaction.
void bank_time_up(PreferenceStore& store, const char* high_score_key, std::int64_t level_score);

// The sensible range of each counting key; a stored value outside it reads as the nearer bound.
void limit_progress_keys(PreferenceStore& store);

// Selection state held in memory: class-level values named after the class that holds them. They
// outlive scene loads and start over at every app start (reset_selection_state).
struct SelectionState {
  static inline int StageSelection = 0;     // MenuManager: 1-10 transport level, 20 ring, 30 island
  static inline int RingSelection = 0;      // MenuManager: ring level, 1-based
  static inline bool instPanel = false;     // GameManager: the next level start shows its instructions
  static inline int GameOverChecker = 0;    // Timer: 1 = time-up raised and not yet handled
  static inline bool stop = false;          // Timer: the running countdown must end
  static inline bool ringsCounter = false;  // CarCollision: a ring's bonus time is still to add
  static inline int checkLoading = 0;       // LoadingAds: 1 once the loading page opened the menu
};

void reset_selection_state();

// Stage values.
inline constexpr int kStageRingMode = 20;
inline constexpr int kStageIslandMode = 30;
inline constexpr int kTransportLevels = level_table::kTransportLevels;

}  // namespace rr
