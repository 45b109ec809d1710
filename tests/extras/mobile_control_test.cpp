// The twin-pad walker on a headless UI: a full-screen panel with its two pads, a walker on a
// floor. Pointer positions are screen pixels from the top left, as the UI system sends them.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "extras/mobile_control.h"
#include "extras/register_extras_components.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics_system.h"
#include "platform/present/ui/ui_system.h"

namespace rr {
namespace {

// Drives the touch control through pointer events and checks its pads, its input vectors and the
// player it moves. Walker builds the scene and runs one frame, so the pads are laid out before a
// test touches them. Pointer calls change the touch flags, the vectors and the knob at once, while
// heading, pitch and walking are read after further frames. Pad positions and the look direction
// carry over between gestures, so tests that need a fresh state build a new Walker.
constexpr float kFrame = 0.02f;
constexpr float kPad = 300.0f;  // reference pixels, square pads

class Walker {
 public:
  explicit Walker(Vec2 screen = {1920, 1080}, bool with_camera = true) {
    register_ui_components();
    register_physics_components();
    register_extras_components();
    ui = &engine.add_system(std::make_unique<UiSystem>(UiOptions{.draw = false}));
    engine.input().set_screen_size(screen);

    SceneObject& floor = engine.create_object("Floor");
    floor.transform().set_position({0, -0.5f, 0});
    floor.add_component<BoxCollider>().size = {100, 1, 100};
    player = &engine.create_object("Player");
    player->transform().set_position({0, 1.05f, 0});
    player->add_component<CharacterController>();
    if (with_camera) {
      camera = &engine.create_object("Camera", player);
      camera->transform().set_local_position({0, 0.7f, 0});
    }

    SceneObject& panel_object = engine.create_object("TouchPanel");
    panel_object.set_active(false);  // configured before its creation hook runs
    auto& panel = panel_object.add_component<UiPanel>();
    panel.anchorMin = {0, 0};
    panel.anchorMax = {1, 1};
    panel.sizeDelta = {0, 0};
    move_pad = &pad(panel_object, "AnalogLeft", {0.2f, 0.75f});
    look_pad = &pad(panel_object, "LookDirection", {0.8f, 0.75f});
    control = &panel_object.add_component<MobileControl>();
    control->player = player;
    panel_object.set_active(true);
    engine.run_frame(kFrame);  // created and laid out
  }

  // Equal anchors pin the pad to one point of the panel, so sizeDelta is its whole size. The knob
  // is a child of the pad, so its anchored position is an offset within the pad.
  UiImage& pad(SceneObject& panel, const char* name, Vec2 anchor) {
    SceneObject& pad_object = engine.create_object(name, &panel);
    auto& image = pad_object.add_component<UiImage>();
    image.anchorMin = image.anchorMax = anchor;
    image.sizeDelta = {kPad, kPad};
    auto& knob = engine.create_object("Knob", &pad_object).add_component<UiImage>();
    knob.sizeDelta = {100, 100};
    return image;
  }

  float pixels_per_reference() const { return ui->scale(); }
  float yaw() const { return player->transform().euler_angles().y; }
  // The signed difference from 0 turns an Euler angle of 300 into -60, so looking up reads as
  // negative. This needs the camera, so it must not be called on a Walker built without one.
  float pitch() const { return math::delta_angle(0, camera->transform().local_euler_angles().x); }
  void frames(int count) {
    for (int i = 0; i < count; ++i) engine.run_frame(kFrame);
  }

  Engine engine;
  UiSystem* ui = nullptr;
  SceneObject* player = nullptr;
  SceneObject* camera = nullptr;
  UiImage* move_pad = nullptr;
  UiImage* look_pad = nullptr;
  MobileControl* control = nullptr;
};

TEST(MobileControl, ThePressedSideIsDecidedAtHalfTheWidthAtAnyWindowSize) {
  struct Case {
    Vec2 screen;
    float x;
    bool look;
    const char* why;
  };
  // The 1281 row pins down the whole-pixel halving: 1281 / 2 gives 640, so 640.5 lies to the
  // right, while an exact half of 640.5 would make it the middle, which counts as left.
  const Case cases[] = {
      {{1920, 1080}, 960.0f, false, "the exact middle counts as left"},
      {{1920, 1080}, 961.0f, true, "one pixel right of it"},
      {{1280, 720}, 640.0f, false, "the middle of a smaller window"},
      {{1280, 720}, 640.5f, true, "half a pixel right"},
      {{1281, 720}, 640.5f, true, "odd width: half is 640 in whole pixels"},
      {{800, 1280}, 400.0f, false, "portrait"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Walker w(c.screen);
    w.ui->pointer_down(0, {c.x, 300});
    EXPECT_EQ(w.control->toqueLook, c.look);
    EXPECT_EQ(w.control->toqueAnalogic, !c.look);
    // The pad jumped under the finger, and a press with no motion leaves the knob centred.
    w.frames(1);
    const UiImage& pad = c.look ? *w.look_pad : *w.move_pad;
    EXPECT_NEAR(pad.screen_quad().pivot_point.x, c.x, 0.01f);
    EXPECT_NEAR(pad.screen_quad().pivot_point.y, 300.0f, 0.01f);
    EXPECT_EQ(c.look ? w.control->inputVectorLook : w.control->inputVectorAnalogic, Vec3(0));
  }
}

// Half a pad of drag is full deflection, so the vector is the drag doubled, with screen y flipped
// into z, then cut to length 1 if longer: a drag of -0.25 in y gives z = 0.5, and -2 in x gives
// -4, cut to -1. The knob moves by the vector times a third of the pad.
TEST(MobileControl, MovePadDeflectionAndKnob) {
  struct Case {
    Vec2 drag;  // from the press, in pad sizes (screen y down)
    Vec3 vector;
    Vec2 knob;  // anchored position, pad sizes (y down)
    const char* why;
  };
  const float d = std::sqrt(0.5f);
  const Case cases[] = {
      {{0.5f, -0.5f}, {d, 0, d}, {d / 3, -d / 3}, "up-right corner: (1, 0, 1) normalised, knob at 0.707 of a third"},
      {{0.0f, -0.25f}, {0, 0, 0.5f}, {0, -0.5f / 3}, "a quarter up: half forward"},
      {{-2.0f, 0.0f}, {-1, 0, 0}, {-1.0f / 3, 0}, "far left: capped at length 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Walker w;
    const float size = kPad * w.pixels_per_reference();
    const Vec2 press{300, 700};
    w.ui->pointer_down(3, press);
    w.ui->pointer_move(3, press + c.drag * size);
    EXPECT_NEAR(glm::length(w.control->inputVectorAnalogic - c.vector), 0.0f, 1e-4f);
    // Anchored positions are in reference pixels, so this divides by kPad alone, while the drag
    // above uses the size scaled to screen pixels.
    const Vec2 knob = w.control->joystickImgAnalog->anchoredPosition / kPad;
    EXPECT_NEAR(knob.x, c.knob.x, 1e-4f);
    EXPECT_NEAR(knob.y, c.knob.y, 1e-4f);
    w.ui->pointer_up(3, press + c.drag * size);
    EXPECT_EQ(w.control->inputVectorAnalogic, Vec3(0)) << "the move pad springs back";
    EXPECT_EQ(w.control->joystickImgAnalog->anchoredPosition, Vec2(0));
    EXPECT_FALSE(w.control->toqueAnalogic);
  }
}

// Full deflection turns the player 180 degrees from the heading held at the press. The first drag
// is twice that long and is capped, giving 180; the second is half a deflection, giving 180 + 90 =
// 270.
TEST(MobileControl, LookReleaseKeepsTheHeadingAndTheNextGestureStartsThere) {
  Walker w;
  const float size = kPad * w.pixels_per_reference();
  EXPECT_NEAR(w.yaw(), 0.0f, 1e-3f);
  w.ui->pointer_down(1, {1500, 500});
  w.ui->pointer_move(1, {1500 + size, 500});  // right by the full pad width
  w.frames(1);
  EXPECT_NEAR(w.yaw(), 180.0f, 1e-3f);
  w.ui->pointer_up(1, {1500 + size, 500});
  w.frames(3);
  EXPECT_NEAR(w.yaw(), 180.0f, 1e-3f) << "the player stays turned";
  EXPECT_EQ(w.control->inputVectorLook, Vec3(1, 0, 0)) << "the look knob stays where it was left";

  // The press recentres the look pad, clearing the vector left at (1, 0, 0). The base heading must
  // be taken anew with it, or the player would snap back to 0.
  w.ui->pointer_down(1, {1200, 400});
  w.frames(1);
  EXPECT_NEAR(w.yaw(), 180.0f, 1e-3f) << "a new gesture starts from the heading it found";
  w.ui->pointer_move(1, {1200 + size / 4, 400});
  w.frames(1);
  EXPECT_NEAR(w.yaw(), 270.0f, 1e-3f);
}

TEST(MobileControl, PitchFollowsTheLookPadAndStaysBoundedAcrossGestures) {
  Walker w;
  const float size = kPad * w.pixels_per_reference();
  w.ui->pointer_down(1, {1500, 600});
  w.ui->pointer_move(1, {1500, 600 - size / 2});  // full up
  w.frames(1);
  EXPECT_NEAR(w.pitch(), -60.0f, 1e-3f) << "up looks up, 60 degrees per full deflection";
  w.ui->pointer_up(1, {1500, 600 - size / 2});
  // Each swipe adds -60 to the pitch it finds: the first here heads for -120 and is cut to -80,
  // and the other two, heading for -140, must stay there. The frame runs before the release, so
  // each swipe is applied while the pad is held.
  for (int gesture = 0; gesture < 3; ++gesture) {
    w.ui->pointer_down(1, {1500, 600});
    w.ui->pointer_move(1, {1500, 600 - size / 2});
    w.frames(1);
    w.ui->pointer_up(1, {1500, 600 - size / 2});
  }
  EXPECT_NEAR(w.pitch(), -80.0f, 1e-3f) << "repeated upward swipes stop at the limit, never tip over";
}

TEST(MobileControl, ASecondFingerOnATouchedPadIsIgnored) {
  Walker w;
  const float size = kPad * w.pixels_per_reference();
  w.ui->pointer_down(1, {300, 700});
  w.ui->pointer_move(1, {300, 700 - size / 4});
  // A quarter pad up gives a half deflection, neither zero nor capped, so a change made by the
  // second finger would show.
  const Vec3 held = w.control->inputVectorAnalogic;
  const Vec2 pad_position = w.move_pad->anchoredPosition;

  w.ui->pointer_down(2, {500, 500});  // second finger, same side
  EXPECT_EQ(w.move_pad->anchoredPosition, pad_position) << "the pad stays under the first finger";
  w.ui->pointer_move(2, {500 + size, 500});
  EXPECT_EQ(w.control->inputVectorAnalogic, held) << "its drag does nothing";
  w.ui->pointer_up(2, {500 + size, 500});
  EXPECT_TRUE(w.control->toqueAnalogic) << "its release does nothing";
  EXPECT_EQ(w.control->inputVectorAnalogic, held);

  // The first finger wanders across the middle: it still works its own pad, not the look pad.
  w.ui->pointer_move(1, {1200, 700});
  EXPECT_FALSE(w.control->toqueLook);
  EXPECT_EQ(w.control->inputVectorLook, Vec3(0));
  // The finger is back at the height of its press, so the drag points straight right and, being
  // far longer than half a pad, is capped at 1.
  EXPECT_NEAR(w.control->inputVectorAnalogic.x, 1.0f, 1e-4f);
  w.ui->pointer_up(1, {1200, 700});
  EXPECT_FALSE(w.control->toqueAnalogic);
  EXPECT_EQ(w.control->inputVectorAnalogic, Vec3(0));
}

// 25 frames of 0.02 s make 0.5 s, so about 5 units walked means a speed of 10 per second. The
// finger stays down when shift is added, and the start is taken afresh so that the second stretch
// is measured alone.
TEST(MobileControl, WalksAtItsSpeedAndShiftDoublesIt) {
  Walker w;
  w.frames(20);  // settle on the floor
  const float size = kPad * w.pixels_per_reference();
  w.ui->pointer_down(1, {300, 700});
  w.ui->pointer_move(1, {300, 700 - size / 2});  // full forward
  Vec3 start = w.player->transform().position();
  w.frames(25);  // 0.5 s
  const float walked = w.player->transform().position().z - start.z;
  EXPECT_NEAR(walked, 5.0f, 0.3f);
  EXPECT_NEAR(w.player->transform().position().x, start.x, 1e-3f);

  w.engine.input().set_key(Key::LeftShift, true);
  start = w.player->transform().position();
  w.frames(25);
  EXPECT_NEAR(w.player->transform().position().z - start.z, 2.0f * walked, 0.4f);
  EXPECT_EQ(w.engine.clock().target_frame_rate, 60);
}

TEST(MobileControl, AMissingCameraIsReportedAndTheFrameStops) {
  LogMute mute;
  // Set up before the Walker, because the error is logged while its constructor runs and a later
  // capture would miss it.
  LogCapture capture;
  Walker w({1920, 1080}, /*with_camera=*/false);
  EXPECT_TRUE(capture.contains(LogLevel::error, "has no child \"Camera\""));
  w.frames(2);  // the frame update stops at the missing reference, the game goes on
  EXPECT_FALSE(w.control->camLook.is_set());
}

}  // namespace
}  // namespace rr
