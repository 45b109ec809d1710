#pragma once
// The steps every start of the game takes before its systems and scenes: the executable, the
// whole-game test harness and the screenshot tools share them, so a test starts the game the
// way a player does.

#include <cstdint>
#include <memory>
#include <string>

namespace rr {

class Engine;
class PreferenceStore;

// Opens the save at `store_path` and makes the desktop settings beside it the current ones (a
// broken settings file is reported, moved aside and replaced by the defaults). Any --controls
// override of an earlier run in this process is dropped.
std::unique_ptr<PreferenceStore> open_player_data(const std::string& store_path);

// Seeds the game's random numbers, clears the in-memory selection of an earlier start and
// registers every component type.
void prepare_game_engine(Engine& engine, uint64_t seed);

}  // namespace rr
