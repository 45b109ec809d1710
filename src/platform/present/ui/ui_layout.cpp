/*
 * Places widget rectangles from their anchors and maps points between the screen and a widget's
 * own frame. Placement works in reference pixels, while ScreenQuad works in screen pixels.
 * corners() goes from widget to screen, to_local() undoes that, and contains() builds on
 * to_local().
 */
#include "platform/present/ui/ui_layout.h"

#include <cmath>

namespace rr {

float canvas_scale(Vec2 screen, const CanvasScaling& scaling) {
  if (screen.x <= 0.0f || screen.y <= 0.0f || scaling.reference_resolution.x <= 0.0f ||
      scaling.reference_resolution.y <= 0.0f) {
    return 1.0f;
  }
  // Averaging logs blends the ratios geometrically: 2 and 1 at match 0.5 give about 1.414, not
  // 1.5.
  const float by_width = std::log(screen.x / scaling.reference_resolution.x);
  const float by_height = std::log(screen.y / scaling.reference_resolution.y);
  return std::exp(by_width + (by_height - by_width) * math::clamp01(scaling.match));
}

UiRect place_rect(const UiRect& parent, const RectPlacement& p) {
  const Vec2 anchor_lo = parent.min + parent.size * p.anchor_min;
  const Vec2 anchor_hi = parent.min + parent.size * p.anchor_max;
  const Vec2 span = anchor_hi - anchor_lo;
  UiRect rect;
  rect.size = span + p.size_delta;
  // With a 1920-wide parent, anchors 0 and 1, pivot 0.5, no offset and size_delta -20, the width
  // is 1900, the pivot 960 and the left edge 10.
  const Vec2 pivot_point = anchor_lo + span * p.pivot + p.anchored_position;
  rect.min = pivot_point - rect.size * p.pivot;
  return rect;
}

namespace {

// Screen y grows downward, so a counter-clockwise turn on screen is a negative angle in these
// coordinates: rotate by -degrees.
Vec2 turn(Vec2 offset, float degrees) {
  const float radians = -degrees * 3.14159265358979f / 180.0f;
  const float c = std::cos(radians), s = std::sin(radians);
  return {offset.x * c - offset.y * s, offset.x * s + offset.y * c};
}

}  // namespace

std::array<Vec2, 4> ScreenQuad::corners() const {
  const Vec2 lo = rect.min, hi = rect.max();
  const std::array<Vec2, 4> flat = {Vec2(lo.x, lo.y), Vec2(hi.x, lo.y), Vec2(hi.x, hi.y), Vec2(lo.x, hi.y)};
  std::array<Vec2, 4> out{};
  for (size_t i = 0; i < 4; ++i) out[i] = pivot_point + turn((flat[i] - pivot_point) * scale, rotation_degrees);
  return out;
}

bool ScreenQuad::to_local(Vec2 screen_point, Vec2& local) const {
  if (std::fabs(scale.x) < 1e-6f || std::fabs(scale.y) < 1e-6f) return false;
  // Undoes corners() in reverse order, turning back before dividing; otherwise a rotated widget
  // with uneven scale would map wrongly.
  const Vec2 unturned = turn(screen_point - pivot_point, -rotation_degrees) / scale;
  local = pivot_point + unturned - rect.min;
  return true;
}

bool ScreenQuad::contains(Vec2 screen_point) const {
  Vec2 local;
  if (!to_local(screen_point, local)) return false;
  // Compares with the unscaled size because to_local() has divided the scale out; edges count as
  // inside.
  return local.x >= 0.0f && local.y >= 0.0f && local.x <= rect.size.x && local.y <= rect.size.y;
}

}  // namespace rr
