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
//   Canvas/Garage/BusName ("BUS n / 10")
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

namespace rr::menugen {

// Bus prices by garage index: rising from bus 0 (always owned) to bus 9; the first purchase
// (bus 1) takes about three transport levels' coins (550 each).
inline constexpr int kBusPrices[10] = {0, 1500, 3000, 5000, 7500, 10000, 14000, 18000, 24000, 30000};
inline constexpr int kTransportLevels = 10;
inline constexpr int kRingLevels = 4;

// File name (inside the scene folder) and contents, byte for byte.
std::vector<std::pair<std::string, std::string>> generate();

}  // namespace rr::menugen
