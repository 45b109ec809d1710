// The engine math with its exact definitions, the Euler convention and input axis smoothing.
#include <gtest/gtest.h>

#include "platform/core/input.h"
#include "platform/core/math.h"

namespace rr {
namespace {

// Checks math helpers against values worked out by hand, then drives an InputState frame by frame.
// Angles are in degrees. In the input tests, events are queued first, begin_frame turns them into
// the state of that frame, and the queries read that state, so an event has no visible effect
// until the next begin_frame. Each test builds its own InputState, so nothing carries over between
// them.
TEST(Math, ScalarHelpersFollowTheirDefinitions) {
  struct Case {
    float got, want;
    const char* why;
  };
  // From 350 to 10 the shorter way is +20, so lerp_angle at one half gives 350 + 10 = 360 and does
  // not wrap to 0. The reversed clamp rows fix the order of the tests: 9 is not below 8, so the
  // upper bound applies and gives 2, while 1 is below 8 and gives 8.
  const Case cases[] = {
      {math::lerp(10, 20, 0.25f), 12.5f, "lerp inside"},
      {math::lerp(10, 20, 1.5f), 20.0f, "lerp clamps t above 1"},
      {math::lerp(10, 20, -1.0f), 10.0f, "lerp clamps t below 0"},
      {math::move_towards(0, 10, 3), 3.0f, "move-towards steps"},
      {math::move_towards(9, 10, 3), 10.0f, "move-towards never passes the target"},
      {math::move_towards(5, -5, 20), -5.0f, "move-towards downward"},
      {math::repeat(370, 360), 10.0f, "repeat wraps above"},
      {math::repeat(-10, 360), 350.0f, "repeat wraps below"},
      {math::repeat(360, 360), 0.0f, "repeat is half-open"},
      {math::lerp_angle(350, 10, 0.5f), 360.0f, "lerp-angle takes the shorter arc"},
      {math::delta_angle(350, 10), 20.0f, "delta across 0"},
      {math::delta_angle(10, 350), -20.0f, "delta backward across 0"},
      {math::clamp(5.0f, 0.0f, 10.0f), 5.0f, "clamp inside"},
      {math::clamp(9.0f, 8.0f, 2.0f), 2.0f, "lo > hi: a value at or above lo gives hi"},
      {math::clamp(1.0f, 8.0f, 2.0f), 8.0f, "lo > hi: a value below lo gives lo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_NEAR(c.got, c.want, 1e-4f);
  }
}

TEST(Math, SmoothDampAngleApproachesWithoutOvershoot) {
  // The velocity is carried from call to call and must start at 0. The huge first gap lets the
  // first comparison pass.
  float angle = 350.0f, velocity = 0.0f, previous_gap = 1e9f;
  for (int i = 0; i < 200; ++i) {
    // 200 steps of 0.02 s make 4 s, twenty times the smoothing time, to close a gap of 20 degrees
    // across the wrap.
    angle = math::smooth_damp_angle(angle, 10.0f, velocity, 0.2f, math::kInfinity, 0.02f);
    float gap = std::fabs(math::delta_angle(angle, 10.0f));
    // The gap is absolute, so swinging past the target would show up as a gap that grows again.
    EXPECT_LE(gap, previous_gap + 1e-4f);
    previous_gap = gap;
  }
  EXPECT_LT(previous_gap, 0.01f);
}

TEST(Math, EulerConventionRoundTripsAndAppliesZThenXThenY) {
  const Vec3 angles[] = {{0, 0, 0}, {10, 20, 30}, {350, 5, 271}, {45, 180, 90}, {80, 300, 12}, {0, 359.5f, 0}};
  for (const Vec3& a : angles) {
    Vec3 back = math::to_euler(math::euler(a));
    Quat again = math::euler(back);
    // Compares rotations rather than angles, since different Euler triples can describe the same
    // rotation.
    EXPECT_LT(math::angle(math::euler(a), again), 0.01f) << a.x << " " << a.y << " " << a.z;
    for (int i = 0; i < 3; ++i) {
      // The range is half-open: 0 may come back, 360 may not.
      EXPECT_GE(back[i], 0.0f);
      EXPECT_LT(back[i], 360.0f);
    }
  }
  // Left-handed, y up, +z forward: yaw 90 turns forward to +x, pitch 90 turns it down.
  Vec3 yawed = math::euler(0, 90, 0) * Vec3(0, 0, 1);
  EXPECT_NEAR(yawed.x, 1.0f, 1e-5f);
  Vec3 pitched = math::euler(90, 0, 0) * Vec3(0, 0, 1);
  EXPECT_NEAR(pitched.y, -1.0f, 1e-5f);
  // z first: roll 90 then yaw 90 maps +x to +y (the roll), not to -z (the yaw alone).
  Vec3 combined = math::euler(0, 90, 90) * Vec3(1, 0, 0);
  EXPECT_NEAR(combined.y, 1.0f, 1e-5f);
}

TEST(Math, LookRotationAndRotateAround) {
  Quat look = math::look_rotation({1, 0, 0});
  EXPECT_NEAR(math::to_euler(look).y, 90.0f, 1e-3f);
  Vec3 forward = look * Vec3(0, 0, 1);
  EXPECT_NEAR(forward.x, 1.0f, 1e-5f);
  // With forward along the up axis the usual cross product is zero, so the function needs another
  // way to choose its side axis.
  Vec3 straight_up = math::look_rotation({0, 1, 0}) * Vec3(0, 0, 1);
  EXPECT_NEAR(straight_up.y, 1.0f, 1e-5f) << "forward parallel to up still works";
  // The offset from the pivot is (1, 0, 0); yaw 90 turns it to (0, 0, -1), and adding the pivot
  // back gives (1, 0, -1).
  Vec3 p = math::rotate_point_around({2, 0, 0}, {1, 0, 0}, {0, 1, 0}, 90);
  EXPECT_NEAR(p.z, -1.0f, 1e-5f);
  EXPECT_NEAR(p.x, 1.0f, 1e-5f);
  Quat half = math::slerp(math::euler(0, 350, 0), math::euler(0, 10, 0), 0.5f);
  // The longer way round would give 180. delta_angle also accepts a yaw just below 360 as close to
  // 0.
  EXPECT_NEAR(math::delta_angle(math::to_euler(half).y, 0.0f), 0.0f, 1e-3f) << "the shorter arc";
}

TEST(Input, AxesSmoothKeyPressesAndSnapOnReversal) {
  InputState input;
  input.set_key(Key::D, true);
  input.begin_frame(0.1f);
  // 0.1 s gives 0.3, a rate of 3 per second, while the raw axis jumps straight to 1.
  EXPECT_NEAR(input.axis("Horizontal"), 0.3f, 1e-5f);
  EXPECT_EQ(input.axis_raw("Horizontal"), 1.0f);
  EXPECT_TRUE(input.key_pressed(Key::D));
  // Another 0.5 s would add 1.5; the axis stops at 1.
  input.begin_frame(0.5f);
  EXPECT_EQ(input.axis("Horizontal"), 1.0f);
  EXPECT_FALSE(input.key_pressed(Key::D)) << "pressed only in the frame it went down";
  EXPECT_TRUE(input.key_held(Key::D));
  input.set_key(Key::D, false);
  // D and Left are different keys on the same axis, so this turns its direction from positive to
  // negative.
  input.set_key(Key::Left, true);
  input.begin_frame(0.1f);
  // Easing down from 1 without the snap would leave 0.7 here.
  EXPECT_NEAR(input.axis("Horizontal"), -0.3f, 1e-5f) << "snaps to 0 before moving the other way";
  input.set_key(Key::Left, false);
  // With no key held the axis falls back at the same rate: -0.3 + 0.05 * 3 = -0.15.
  input.begin_frame(0.05f);
  EXPECT_NEAR(input.axis("Horizontal"), -0.15f, 1e-5f);
  input.begin_frame(1.0f);
  EXPECT_EQ(input.axis("Horizontal"), 0.0f);
  input.set_axis("Vertical", 0.5f);
  input.begin_frame(0.02f);
  EXPECT_EQ(input.axis("Vertical"), 0.5f) << "an analog value wins";
}

TEST(Input, TapWithinOneFrameStillCountsAsPressedAndTouchesHavePhases) {
  InputState input;
  input.set_key(Key::G, true);
  // Both events arrive before begin_frame, so reading only the final key state would miss the
  // press.
  input.set_key(Key::G, false);
  input.begin_frame(0.016f);
  EXPECT_TRUE(input.key_pressed(Key::G));
  EXPECT_FALSE(input.key_held(Key::G));

  input.touch_down(3, {100, 100});
  input.begin_frame(0.016f);
  ASSERT_EQ(input.touch_count(), 1);
  EXPECT_EQ(input.touches()[0].phase, TouchPhase::began);
  input.touch_move(3, {110, 100});
  input.begin_frame(0.016f);
  EXPECT_EQ(input.touches()[0].phase, TouchPhase::moved);
  EXPECT_EQ(input.touches()[0].delta.x, 10.0f);
  // No event came for this touch, so it stays listed as stationary with its finger still down.
  input.begin_frame(0.016f);
  EXPECT_EQ(input.touches()[0].phase, TouchPhase::stationary);
  input.touch_up(3, {110, 100});
  input.begin_frame(0.016f);
  EXPECT_EQ(input.touches()[0].phase, TouchPhase::ended);
  // An ended touch is reported for one frame and is gone in the next.
  input.begin_frame(0.016f);
  EXPECT_EQ(input.touch_count(), 0);
}

TEST(Input, MouseMotionDrivesTheMouseAxes) {
  InputState input;
  input.set_mouse_position({100, 100});
  // Makes (100, 100) the starting point, so the next frame measures only the move from there.
  input.begin_frame(0.016f);
  input.set_mouse_position({150, 80});
  input.begin_frame(0.016f);
  // 50 pixels give 5.0, a factor of 0.1 per pixel; the -20 in y gives -2.0 with its sign kept.
  EXPECT_NEAR(input.axis("Mouse X"), 5.0f, 1e-5f);
  EXPECT_NEAR(input.axis("Mouse Y"), -2.0f, 1e-5f);
  input.begin_frame(0.016f);
  EXPECT_EQ(input.axis("Mouse X"), 0.0f);
}

TEST(Input, TouchDragMovesTheMouseAxesAndTheMouseStandsInForATouch) {
  InputState input;
  input.touch_down(1, {10, 10});
  input.begin_frame(0.016f);
  input.touch_move(1, {30, 10});
  input.begin_frame(0.016f);
  EXPECT_NEAR(input.axis("Mouse X"), 2.0f, 1e-5f) << "a finger's drag while the mouse stands still";
  input.touch_up(1, {30, 10});
  input.begin_frame(0.016f);
  // The frame before reports the touch as ended and this one drops it, so the count below is of
  // the mouse's touch alone.
  input.begin_frame(0.016f);

  input.set_mouse_as_touch(true);
  // Placed before the button goes down, so the touch begins at (100, 100) and the move to 90 gives
  // a delta of -10.
  input.set_mouse_position({100, 100});
  input.set_mouse_button(0, true);
  input.begin_frame(0.016f);
  ASSERT_EQ(input.touch_count(), 1);
  EXPECT_EQ(input.touches()[0].phase, TouchPhase::began);
  input.set_mouse_position({90, 100});
  input.begin_frame(0.016f);
  EXPECT_EQ(input.touches()[0].phase, TouchPhase::moved);
  EXPECT_EQ(input.touches()[0].delta.x, -10.0f) << "a mouse drag is a moving touch";
  input.set_mouse_button(0, false);
  input.begin_frame(0.016f);
  EXPECT_EQ(input.touches()[0].phase, TouchPhase::ended);
  input.begin_frame(0.016f);
  EXPECT_EQ(input.touch_count(), 0);
}

TEST(Input, ReleaseAllCancelsTouches) {
  InputState input;
  input.touch_down(4, {5, 5});
  input.begin_frame(0.016f);
  // The touch stays listed for one more frame as canceled, so a reader can tell an interruption
  // from a lifted finger.
  input.release_all();
  input.begin_frame(0.016f);
  ASSERT_EQ(input.touch_count(), 1);
  EXPECT_EQ(input.touches()[0].phase, TouchPhase::canceled);
}

}  // namespace
}  // namespace rr
