#pragma once
// Small helpers for widgets that draw into the UI's draw list: the engine's vectors and colours
// in the draw list's own types. Shared by the built-in widgets and the game's own (the street map).
#include <imgui.h>

#include <cmath>

#include "platform/core/math.h"

namespace rr::ui_draw {

inline ImVec2 im(Vec2 v) { return {v.x, v.y}; }

inline ImU32 to_imgui(const Color& c) {
  const auto byte = [](float v) { return static_cast<ImU32>(std::lround(math::clamp01(v) * 255.0f)); };
  return IM_COL32(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

}  // namespace rr::ui_draw
