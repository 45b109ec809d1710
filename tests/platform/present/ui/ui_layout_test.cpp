// Anchored layout: placements in the reference resolution and how they scale to windows.
#include <gtest/gtest.h>

#include "platform/present/ui/ui_layout.h"

namespace rr {
namespace {

// Checks the layout arithmetic on plain values, with no engine or widgets. canvas_scale turns a
// window size into pixels per reference unit, place_rect turns anchors, pivot, position and size
// into a rectangle inside a parent, and ScreenQuad turns and scales a rectangle about its pivot
// for corners and hit tests. Positions count from the top left with y down.
constexpr float kEps = 0.01f;

TEST(CanvasScale, FollowsTheWindowBetweenWidthAndHeight) {
  const CanvasScaling scaling;  // 1920 x 1080, match 0.5
  EXPECT_NEAR(canvas_scale({1920, 1080}, scaling), 1.0f, 1e-5f);
  EXPECT_NEAR(canvas_scale({1280, 720}, scaling), 2.0f / 3.0f, 1e-5f) << "same aspect: plain ratio";
  // A square window: width ratio 0.5208, height ratio 0.9259, geometric mean 0.6944.
  EXPECT_NEAR(canvas_scale({1000, 1000}, scaling), 0.6944f, 1e-3f);
  // Match 0 follows the width alone (0.5208) and match 1 the height alone (0.9259).
  EXPECT_NEAR(canvas_scale({1000, 1000}, {{1920, 1080}, 0.0f}), 1000.0f / 1920.0f, 1e-5f);
  EXPECT_NEAR(canvas_scale({1000, 1000}, {{1920, 1080}, 1.0f}), 1000.0f / 1080.0f, 1e-5f);
  EXPECT_NEAR(canvas_scale({0, 0}, scaling), 1.0f, 1e-6f) << "a minimised window keeps a usable scale";
}

struct PlacementCase {
  RectPlacement placement;
  UiRect expected;  // in a 1920 x 1080 parent
  const char* why;
};
// Each placement lists anchor min, anchor max, pivot, position and size delta. The size delta adds
// to the span between the anchors: for the 20 px margin, 1920 - 40 = 1880 wide, and the centred
// pivot puts the left edge at 960 - 940 = 20.
const PlacementCase kPlacements[] = {
    {{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}}, {{860, 490}, {200, 100}}, "centred"},
    {{{0, 0}, {0, 0}, {0, 0}, {20, 30}, {300, 80}}, {{20, 30}, {300, 80}}, "pinned to the top left"},
    {{{1, 1}, {1, 1}, {1, 1}, {-20, -30}, {300, 80}}, {{1600, 970}, {300, 80}}, "pinned to the bottom right"},
    {{{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}, {{0, 0}, {1920, 1080}}, "stretched over the parent"},
    {{{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -40}}, {{20, 20}, {1880, 1040}}, "stretched with a 20 px margin"},
    {{{0, 1}, {1, 1}, {0.5f, 1.0f}, {0, 0}, {0, 120}}, {{0, 960}, {1920, 120}}, "a bar along the bottom"},
    {{{0.03f, 0.05f}, {0.21f, 0.33f}, {0, 0}, {0, 0}, {0, 0}}, {{57.6f, 54}, {345.6f, 302.4f}},
     "fractions of the screen (the mini-map's corner)"},
};

TEST(PlaceRect, AnchorsPivotPositionAndSize) {
  const UiRect screen{{0, 0}, {1920, 1080}};
  for (const PlacementCase& c : kPlacements) {
    SCOPED_TRACE(c.why);
    const UiRect r = place_rect(screen, c.placement);
    EXPECT_NEAR(r.min.x, c.expected.min.x, kEps);
    EXPECT_NEAR(r.min.y, c.expected.min.y, kEps);
    EXPECT_NEAR(r.size.x, c.expected.size.x, kEps);
    EXPECT_NEAR(r.size.y, c.expected.size.y, kEps);
  }
}

TEST(PlaceRect, ChildrenArePlacedInsideTheirParent) {
  const UiRect parent{{100, 200}, {400, 300}};
  // The anchor is the parent's right edge, 100 + 400 = 500. The offset moves the child's right
  // edge to 490, and its width of 50 puts the left edge at 440.
  const UiRect child = place_rect(parent, {{1, 0}, {1, 0}, {1, 0}, {-10, 10}, {50, 20}});
  EXPECT_NEAR(child.min.x, 440.0f, kEps) << "right edge of the parent, 10 in";
  EXPECT_NEAR(child.min.y, 210.0f, kEps);
}

TEST(ScreenQuad, TurnedAndScaledAboutThePivot) {
  ScreenQuad needle;
  needle.rect = {{100, 100}, {100, 10}};
  needle.pivot_point = {100, 105};  // left middle: the needle's hub
  needle.rotation_degrees = 90.0f;  // counter-clockwise on screen: the needle points up
  const auto c = needle.corners();
  // Corner 1 is (200, 100) before turning, (100, -5) from the hub. A quarter turn makes that (-5,
  // -100), which lands on (95, 5).
  EXPECT_NEAR(c[1].x, 95.0f, kEps) << "the top right corner swings to the upper left";
  EXPECT_NEAR(c[1].y, 5.0f, kEps);
  EXPECT_TRUE(needle.contains({100, 50})) << "above the hub after turning";
  EXPECT_FALSE(needle.contains({150, 105})) << "where the unturned needle was";

  ScreenQuad bar;
  bar.rect = {{0, 0}, {200, 20}};
  bar.pivot_point = {0, 10};
  bar.scale = {0.5f, 1.0f};
  EXPECT_NEAR(bar.corners()[1].x, 100.0f, kEps) << "half width from the left pivot";
  EXPECT_TRUE(bar.contains({90, 10}));
  EXPECT_FALSE(bar.contains({150, 10}));
  bar.scale = {0.0f, 1.0f};
  // The point is the pivot itself, which stays put at any scale, so even there a bar of no width
  // must report a miss.
  EXPECT_FALSE(bar.contains({0, 10})) << "an empty bar is never hit";
}

}  // namespace
}  // namespace rr
