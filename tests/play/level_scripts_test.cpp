// The mini-map and the small level scripts.
#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/present/ui/ui_system.h"
#include "play/level_data.h"
#include "play/level_scripts.h"
#include "play/mini_map.h"
#include "play/register_play_components.h"

namespace rr::testing {
namespace {

// Components are registered before a test creates its first object. Just the play and UI
// components are registered, so a test that needs sound or physics cannot use this world as it
// stands.
struct ScriptWorld {
  ScriptWorld() {
    register_play_components();
    register_ui_components();
  }
  void frame() { engine.run_frame(0.02f); }
  Engine engine;
};

TEST(MiniMap, TheCameraKeepsItsHeightAndPitchWhileTheBusClimbs) {
  ScriptWorld w;
  SceneObject& bus = w.engine.create_object("Bus");
  bus.tag = "Player";
  SceneObject& camera = w.engine.create_object("MiniMapCamera");
  camera.transform().set_position(Vec3(0, 80, 0));
  camera.transform().set_euler_angles(Vec3(90, 0, 0));
  camera.add_component<miniCameraScript>();
  // This frame runs while the camera is still at height 80 and pitch 90. The bus moves afterwards,
  // so whatever the script takes over from the bus shows up as a difference in the checks below.
  w.frame();
  // Up a ramp: higher, pitched nose up, turned to a heading of 30 degrees.
  bus.transform().set_position(Vec3(12, 6, -40));
  bus.transform().set_euler_angles(Vec3(-15, 30, 0));
  w.frame();
  const Transform& t = camera.transform();
  EXPECT_NEAR(glm::distance(t.position(), Vec3(12, 80, -40)), 0.0f, 1e-4f);
  EXPECT_NEAR(t.euler_angles().x, 90.0f, 1e-2f);
  const Vec3 forward = t.forward();
  EXPECT_NEAR(forward.y, -1.0f, 1e-4f) << "still looking straight down";
  const Vec3 up_on_screen = t.up();  // the top of the picture points along the bus's heading
  // Looking straight down, yaw and roll turn about the same axis, so Euler angles cannot give the
  // heading reliably. The up vector lies flat instead, and atan2(x, z) measures its angle from +z
  // towards +x, the same sense as the bus's yaw of 30.
  EXPECT_NEAR(math::degrees(std::atan2(up_on_screen.x, up_on_screen.z)), 30.0f, 0.05f);
}

TEST(MiniMap, FillsTheUpperLeftCornerOfA1920By1080Screen) {
  ScriptWorld w;
  UiOptions options;
  // Nothing is painted, but the draw list is still recorded, and the test reads that.
  options.draw = false;
  UiSystem& ui = w.engine.add_system(std::make_unique<UiSystem>(options));
  w.engine.input().set_screen_size(Vec2(1920, 1080));
  w.engine.create_object("MiniMap").add_component<GUIManager1>();
  w.frame();
  ASSERT_EQ(ui.texture_draws().size(), 1u);
  // The rectangle holds left, top, width and height, so the sums below are the right and bottom
  // edges. As shares of the screen, the edges lie at 3% and 21% of 1920 across and at 5% and 33%
  // of 1080 down.
  const Vec4 r = ui.texture_draws()[0].rect;
  EXPECT_NEAR(r.x, 57.6f, 1e-3f);
  EXPECT_NEAR(r.y, 54.0f, 1e-3f);
  EXPECT_NEAR(r.x + r.z, 403.2f, 1e-3f);
  EXPECT_NEAR(r.y + r.w, 356.4f, 1e-3f);
}

TEST(ObjectRotate, TheDragClamp) {
  struct Case {
    float dragged, expected;
    const char* why;
  };
  const Case cases[] = {
      {-46, -1, "below -45 gains 45, not 360"},
      {-45, -45, "at -45 nothing is added"},
      {-400, -355, "far below: one step of 45, then inside the range"},
      {-420, -360, "below the range after the step"},
      {400, 360, "above the range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The step of 45 comes before the limits: -420 becomes -375 and is then raised to -360, while
    // -400 becomes -355 and is already in range.
    EXPECT_FLOAT_EQ(ObjectRotate::clamp_angle(c.dragged, -360, 360), c.expected);
  }
}

TEST(ObjectRotate, SpinsWhenUntouchedAndAMovingFingerTurnsIt) {
  ScriptWorld w;
  SceneObject& model = w.engine.create_object("Model");
  ObjectRotate& rotate = model.add_component<ObjectRotate>();
  rotate.speed = 50;
  for (int i = 0; i < 10; ++i) w.frame();
  // One frame turns the model by 50 * 0.02 = 1 degree. The tolerance of 1.5 therefore accepts one
  // frame more or less than the nine expected.
  EXPECT_NEAR(model.transform().euler_angles().y, 50 * 0.02f * 9, 1.5f);
  w.engine.input().touch_down(0, Vec2(100, 100));
  // The frame in which the finger lands is left out of the comparison; the resting angle is taken
  // after it.
  w.frame();
  const float resting = model.transform().euler_angles().y;
  w.frame();
  EXPECT_FLOAT_EQ(model.transform().euler_angles().y, resting) << "a resting finger changes nothing";
  w.engine.input().touch_move(0, Vec2(110, 100));
  w.frame();
  EXPECT_LT(rotate.x, 0.0f) << "a drag to the right turns the yaw down";
}

TEST(GUIManager, TheArrowKeysWrapAroundTheVehicles) {
  struct Case {
    int from;
    Key key;
    int expected;
    const char* why;
  };
  const Case cases[] = {
      {2, Key::Right, 0, "right past the last wraps to the first"},
      {0, Key::Left, 2, "left below the first wraps to the last"},
      {1, Key::Right, 2, "a plain step"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ScriptWorld w;
    GUIManager& switcher = w.engine.create_object("Switcher").add_component<GUIManager>();
    for (int i = 0; i < 3; ++i) switcher.bikes.push_back(w.engine.create_object("Bike" + std::to_string(i)));
    // The starting index is set before the first frame, and each case gets a new world, so no key
    // or index carries over. With three bikes, 2 is the last index.
    switcher.curBikeNo = c.from;
    w.frame();
    w.engine.input().set_key(c.key, true);
    w.frame();
    EXPECT_EQ(switcher.curBikeNo, c.expected);
    // Checking every bike, not just the chosen one, also catches a previous vehicle that was left
    // switched on.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(switcher.bikes[i]->active_self(), i == c.expected) << "bike " << i;
  }
}

TEST(LevelScripts, CheckPointSpinsAndTheMoverDrivesAlongItsHeading) {
  ScriptWorld w;
  SceneObject& marker = w.engine.create_object("Marker");
  marker.add_component<CheckPointAnimate>();
  SceneObject& mover = w.engine.create_object("Mover");
  mover.add_component<Player>();
  w.frame();  // starts
  w.engine.input().set_axis("Vertical", 1);
  // Fifty frames of 0.02 s make one second. A frame is worth 2 degrees or 0.2 units, so the
  // tolerances absorb the extra starting frame. The mover is never turned, so its forward
  // direction is +z.
  for (int i = 0; i < 50; ++i) w.frame();
  EXPECT_NEAR(marker.transform().euler_angles().z, 100.0f, 3.0f) << "100 degrees a second about z";
  EXPECT_NEAR(mover.transform().position().z, 10.0f, 0.5f) << "10 units a second forward";
}

}  // namespace
}  // namespace rr::testing
