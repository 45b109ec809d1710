#include "platform/present/input/gamepad_mapping.h"

#include <algorithm>
#include <cmath>

namespace rr {
namespace {

constexpr PadKeyBinding kBindings[] = {
    {PadButton::south, Key::Space, "hand brake"},
    {PadButton::west, Key::LeftShift, "boost"},
    {PadButton::right_shoulder, Key::PageUp, "gear up"},
    {PadButton::left_shoulder, Key::PageDown, "gear down"},
    {PadButton::north, Key::C, "camera view"},
    {PadButton::east, Key::E, "lights"},
    {PadButton::back, Key::G, "upright reset"},
    {PadButton::right_stick, Key::R, "restart level"},
    {PadButton::start, Key::Escape, "back / pause"},
    {PadButton::dpad_up, Key::Up, "up"},
    {PadButton::dpad_down, Key::Down, "down"},
    {PadButton::dpad_left, Key::Left, "left"},
    {PadButton::dpad_right, Key::Right, "right"},
};

// Rescales past the dead zone so that the output still starts at 0 and reaches 1.
float beyond_dead_zone(float value, float dead_zone) {
  const float size = std::fabs(value);
  if (size <= dead_zone) return 0.0f;
  return std::copysign(std::min(1.0f, (size - dead_zone) / (1.0f - dead_zone)), value);
}

}  // namespace

std::span<const PadKeyBinding> pad_key_bindings() { return kBindings; }

PadActions map_gamepad(const GamepadSnapshot& pad) {
  PadActions out;
  // Radial dead zone on the left stick: a stick resting slightly off-centre in any direction
  // steers nothing, and a full push along a diagonal still gives the full sideways share.
  const float x = pad.axis(PadAxis::left_x), y = pad.axis(PadAxis::left_y);
  const float length = std::sqrt(x * x + y * y);
  if (length > kStickDeadZone) {
    const float scaled = beyond_dead_zone(length, kStickDeadZone);
    out.horizontal = std::clamp(x / length * scaled, -1.0f, 1.0f);
  }
  const float throttle = beyond_dead_zone(pad.axis(PadAxis::right_trigger), kTriggerDeadZone);
  const float brake = beyond_dead_zone(pad.axis(PadAxis::left_trigger), kTriggerDeadZone);
  out.vertical = std::clamp(throttle - brake, -1.0f, 1.0f);
  for (const PadKeyBinding& binding : kBindings) {
    if (pad.button(binding.button)) out.keys[static_cast<size_t>(binding.key)] = true;
  }
  return out;
}

}  // namespace rr
