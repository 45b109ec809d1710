#pragma once
// The menu scene generator: writes assets/scenes/menu.json, the menu scene (build index 1), and
// assets/scenes/loading.json, the loading page that opens the menu (the named scene "Loading"),
// from the layout in code. The files are kept in the tree so the game runs from it; a test checks
// that the committed files are what this generator makes.
//
// Object paths a scripted player presses (every button is a UiButton on the named object; lock
// overlays and hidden pages are not pointer targets a tap can pass through):
//
//   Canvas/StartPanel/Play · Settings · Exit · Share
//   Canvas/ModeSelection/Transport · Ring · Island · Back
//   Canvas/LevelPage/Levels/Level1 .. Level10 · Canvas/LevelPage/Locks/Lock2 .. Lock10 · .../Back
//   Canvas/RingPage/Levels/Ring1 .. Ring4 · Canvas/RingPage/Locks/Lock2 .. Lock4 · .../Back
//   Canvas/Garage/Prev · Next · Select (plays the bus on show) · Buy · Back
//   Canvas/Garage/Coins/Value (balance) · Canvas/Garage/Buy/Price (price of a locked bus)
//   Canvas/Garage/BusName (the bus's name) · BusIndex ("BUS n / 10") · Figures/Bar1 .. Bar4
//   Canvas/StartPanel/Coins/Value (balance) · Canvas/LevelPage/Levels/LevelN/Stars (best stars)
//   Canvas/SettingsPage/Sound/SndOn · SndOff · Controls/Keyboard · Gamepad · Touch
//   Canvas/SettingsPage/RenderScale/Scale50 · Scale75 · Scale100 · Shadows/On · Off · Hud/On · Off
//   Canvas/SettingsPage/Close
//   Canvas/AcceptPage/Box/Terms · Privacy · Accept · Close
//   Canvas/ExitPage/Box/Yes · No
//   Canvas/VideoNot, Canvas/LoadingPanel (overlays)
//   MenuController (MenuManager), ExitHandler (ExitPageHandler), MenuCam, BikeCam,
//   Garage/Turntable (ObjectRotate), Garage/Turntable/Buses/Bus0 .. Bus9 (the showroom copies)
#include <string>
#include <utility>
#include <vector>

#include "progress/level_table.h"

namespace rr::menugen {

// Bus prices by garage index, rising from bus 0 (always owned) to bus 9. One pass through the
// game (every transport level and ring level completed once) banks 15 000 coins: 10 x 550 for
// the transport levels, and for the ring levels their targets of 4, 7, 10 and 13 rings at 250
// each plus 250 apiece. The first pass buys buses 1 to 3 (10 500), the second buses 4 to 6, the
// third the last three: the garage (45 000) takes three passes. The first purchase (bus 1) takes
// three transport levels.
inline constexpr int kBusPrices[10] = {0, 1500, 4000, 5000, 5200, 5400, 5600, 5800, 6000, 6500};
inline constexpr int kTransportLevels = level_table::kTransportLevels;
inline constexpr int kRingLevels = level_table::kRingLevels;

// File name (inside the scene folder) and contents, byte for byte.
std::vector<std::pair<std::string, std::string>> generate();

}  // namespace rr::menugen
