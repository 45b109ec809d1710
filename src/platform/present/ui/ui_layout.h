#pragma once
// Anchored layout of UI widgets, as plain math (no ImGui, no scene).
//
// Widgets are laid out in a reference resolution (1920 x 1080 unless set otherwise) and the result
// is scaled to the window: the scale is the geometric blend of the width and height ratios,
// weighted by `match` (0 follows the width, 1 the height, 0.5 halfway in log space), so a layout
// keeps its proportions on any window and stretches only where anchors ask it to.
//
// Screen space here is pixels with the origin at the top left and y growing downward, like the
// draw lists. A widget's rectangle is placed inside its parent's rectangle (the screen for a widget
// without a widget above it) by:
//   anchor_min, anchor_max   fractions of the parent rectangle (0,0 top left; 1,1 bottom right);
//                            equal anchors pin a point, different ones stretch between them
//   pivot                    fraction of the widget's own rectangle that sits at the anchor point;
//                            also the centre of rotation and scaling
//   anchored_position        offset of the pivot from the anchor point, reference pixels, y down
//   size_delta               the size beyond the anchors' span, reference pixels (the plain size
//                            when both anchors are equal)

#include <array>

#include "platform/core/math.h"

namespace rr {

struct UiRect {
  Vec2 min{0.0f};   // top left
  Vec2 size{0.0f};

  Vec2 max() const { return min + size; }
  Vec2 centre() const { return min + size * 0.5f; }
  bool contains(Vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x <= min.x + size.x && p.y <= min.y + size.y; }
};

struct RectPlacement {
  Vec2 anchor_min{0.5f};
  Vec2 anchor_max{0.5f};
  Vec2 pivot{0.5f};
  Vec2 anchored_position{0.0f};
  Vec2 size_delta{100.0f};
};

struct CanvasScaling {
  Vec2 reference_resolution{1920.0f, 1080.0f};
  float match = 0.5f;  // 0 width, 1 height
};

// Screen pixels per reference pixel for a window of `screen` pixels.
float canvas_scale(Vec2 screen, const CanvasScaling& scaling);

// The widget's rectangle inside `parent` (both in reference pixels, y down).
UiRect place_rect(const UiRect& parent, const RectPlacement& placement);

// A laid-out widget on the screen: its unrotated rectangle in screen pixels, its pivot point,
// and the rotation (degrees, positive turns counter-clockwise as seen on screen) and scale that
// are applied about the pivot.
struct ScreenQuad {
  UiRect rect;
  Vec2 pivot_point{0.0f};
  float rotation_degrees = 0.0f;
  Vec2 scale{1.0f};

  // Corners top left, top right, bottom right, bottom left, after scale and rotation.
  std::array<Vec2, 4> corners() const;
  // The point in the widget's own unrotated, unscaled frame (screen pixels, y down, origin at the
  // rectangle's top left) under the screen point; false for a degenerate (zero-scale) widget.
  bool to_local(Vec2 screen_point, Vec2& local) const;
  bool contains(Vec2 screen_point) const;
};

}  // namespace rr
