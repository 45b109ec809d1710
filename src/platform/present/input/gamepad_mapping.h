#pragma once
// How a game pad drives the game: what each stick, trigger and button becomes in the input state.
// The pad feeds the very axes and keys the keyboard does, so the game cannot tell them apart.
//
//   left stick, left/right    axis "Horizontal" (steering; radial dead zone 0.2)
//   right trigger             axis "Vertical" forward (throttle)
//   left trigger              axis "Vertical" backward (brake, reverse)
//   d-pad                     arrow keys (menus, the bus switcher; up/down also throttle)
//   south (A)                 Space: hand brake (button "Jump")
//   west (X)                  Left Shift: boost
//   right / left shoulder     Page Up / Page Down: gear up / down (manual gearbox)
//   north (Y)                 C: next camera view
//   east (B)                  E: lights and siren
//   back                      G: set the bus upright
//   right stick press         R: restart the level
//   start                     Escape: the back key (pause page, exit page)
//   right stick               moves the UI's pad cursor; south (A) presses what is under it
//                             while the cursor shows (see ui_system.h)
//
// Values: axes in [-1, 1] after the dead zone, 0 when released.

#include <array>
#include <span>

#include "platform/core/input.h"

namespace rr {

// Pad controls in the layout of SDL's game controller (positions, not labels).
enum class PadButton {
  south, east, west, north, back, guide, start, left_stick, right_stick, left_shoulder, right_shoulder,
  dpad_up, dpad_down, dpad_left, dpad_right, count
};
enum class PadAxis { left_x, left_y, right_x, right_y, left_trigger, right_trigger, count };

struct GamepadSnapshot {
  std::array<float, static_cast<size_t>(PadAxis::count)> axes{};       // sticks [-1, 1], triggers [0, 1]
  std::array<bool, static_cast<size_t>(PadButton::count)> buttons{};

  float axis(PadAxis a) const { return axes[static_cast<size_t>(a)]; }
  bool button(PadButton b) const { return buttons[static_cast<size_t>(b)]; }
};

struct PadKeyBinding {
  PadButton button;
  Key key;
  const char* action;
};

// The button-to-key table above, in one place.
std::span<const PadKeyBinding> pad_key_bindings();

struct PadActions {
  float horizontal = 0.0f;  // "Horizontal"
  float vertical = 0.0f;    // "Vertical"
  std::array<bool, static_cast<size_t>(Key::Count)> keys{};  // held by the pad

  bool key(Key k) const { return keys[static_cast<size_t>(k)]; }
};

inline constexpr float kStickDeadZone = 0.2f;
inline constexpr float kTriggerDeadZone = 0.05f;

PadActions map_gamepad(const GamepadSnapshot& pad);

}  // namespace rr
