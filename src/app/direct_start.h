#pragma once
// Starting a level straight from the command line: the mode, ring level and bus that the menu
// would otherwise choose, and the autopilot switched on in every level scene that loads.

#include <string>

namespace rr {

class Engine;
struct RunFlags;

inline constexpr int kLevelSceneIndex = 2;

// How many ring levels the level scene holds: the length of its level controller's ring level
// list (what the level counts them by), read from the scene file. -1 with a message when the
// file cannot tell.
int level_scene_ring_count(const std::string& assets_dir, std::string& error);

// Sets the in-memory selection (StageSelection, RingSelection, the instruction panel at the next
// level start, as a level choice in the menu does) and "SelectBus" from the flags.
void apply_direct_start(Engine& engine, const RunFlags& flags);

// Switches the level's Autopilot on after every scene load that has one.
void enable_autopilot_on_every_load(Engine& engine);

}  // namespace rr
