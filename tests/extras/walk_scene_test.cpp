// The walk showroom as a player meets it: the scene file loads headless, the left pad walks
// the visitor forward, the right pad turns the view, the sign turns to follow, the fountain's
// timeline keeps its bursts coming and going, and the sky dome is seen from inside.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "extras/mobile_control.h"
#include "extras/mouse_look.h"
#include "extras/particle_timeline.h"
#include "extras/register_extras_components.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics_system.h"
#include "platform/present/render/presentation.h"
#include "platform/present/render/render_components.h"
#include "platform/present/ui/ui_system.h"
#include "platform/scene/scene_file.h"
#include "walk_fixture.h"

namespace rr {
namespace {

using namespace walk_test;

TEST(WalkShowroom, LoadsAndWalksHeadless) {
  register_everything();
  Engine engine;
  add_builtin_render_assets(engine);
  UiSystem& ui = engine.add_system(std::make_unique<UiSystem>(UiOptions{.draw = false}));
  engine.input().set_screen_size({1280, 720});
  LogCapture capture;
  std::string error;
  ASSERT_TRUE(load_scene_text(engine, read_walk_scene(), "assets/scenes/walk.json", error)) << error;
  frames(engine, 30);  // settle on the floor
  EXPECT_EQ(capture.count(LogLevel::error), 0) << "the scene wires up without scene errors";

  SceneObject* player = engine.find("Player");
  ASSERT_NE(player, nullptr);
  const Vec3 start = player->transform().position();
  auto* dome = engine.find("SkyDome")->get_component<MeshRenderer>();
  EXPECT_EQ(dome->mesh->name, "Sphere (inside out)");

  // Left pad, pushed fully forward for a second: about `speed` metres straight ahead.
  const float pad = 300.0f * ui.scale();
  ui.pointer_down(1, {200, 550});
  ui.pointer_move(1, {200, 550 - pad / 2});
  frames(engine, 60);
  ui.pointer_up(1, {200, 550 - pad / 2});
  const Vec3 walked = player->transform().position() - start;
  EXPECT_NEAR(walked.z, 5.0f, 0.4f);
  EXPECT_NEAR(walked.x, 0.0f, 0.05f);

  // Right pad, a quarter pad to the right: 90 degrees of turn, kept after release.
  ui.pointer_down(2, {1000, 500});
  ui.pointer_move(2, {1000 + pad / 4, 500});
  frames(engine, 2);
  ui.pointer_up(2, {1000 + pad / 4, 500});
  frames(engine, 2);
  EXPECT_NEAR(player->transform().euler_angles().y, 90.0f, 0.01f);

  // The sign turns to face the visitor, about the vertical only.
  const Transform& board = engine.find("SignPost/Board")->transform();
  Vec3 to_player = player->transform().position() - board.position();
  to_player.y = 0;
  EXPECT_LT(math::angle(board.forward(), to_player), 0.1f);

  // The driver in the cab mock-up: hands on the wheel, feet on the pedals, by the IK pass.
  struct Pin {
    const char* bone;
    const char* target;
  };
  const Pin pins[] = {
      {"Cab/Driver/Hips/Spine/Chest/LeftUpperArm/LeftLowerArm/LeftHand", "Cab/Wheel/LeftGrip"},
      {"Cab/Driver/Hips/Spine/Chest/RightUpperArm/RightLowerArm/RightHand", "Cab/Wheel/RightGrip"},
      {"Cab/Driver/Hips/LeftThigh/LeftShin/LeftFoot", "Cab/Clutch"},
      {"Cab/Driver/Hips/RightThigh/RightShin/RightFoot", "Cab/Throttle"},
  };
  for (const Pin& pin : pins) {
    SCOPED_TRACE(pin.bone);
    SceneObject* hand_or_foot = engine.find(pin.bone);
    SceneObject* target = engine.find(pin.target);
    ASSERT_TRUE(hand_or_foot && target);
    EXPECT_LT(glm::length(hand_or_foot->transform().position() - target->transform().position()), 0.01f);
  }

  // The route boards over the buses turn to face the visitor.
  const Transform& board_over_bus = engine.find("RedBus/RouteBoard")->transform();
  Vec3 to_eye = engine.find("Player/Camera")->transform().position() - board_over_bus.position();
  to_eye.y = 0;
  EXPECT_LT(math::angle(board_over_bus.forward(), to_eye), 0.1f);

  // The free-camera button switches the mouse-look camera on over the walker's view, and off.
  SceneObject& free_camera = *engine.find("FreeCamera");
  ASSERT_NE(ui.click_on(*engine.find("FreeCameraButton")->get_component<UiButton>()), nullptr);
  EXPECT_TRUE(free_camera.get_component<Camera>()->enabled());
  EXPECT_TRUE(free_camera.get_component<MouseLook>()->enabled());
  ui.click_on(*engine.find("FreeCameraButton")->get_component<UiButton>());
  EXPECT_FALSE(free_camera.get_component<Camera>()->enabled());

  // The fountain's looping timeline: bursts come and go, a steady few alive at once.
  auto* timeline = engine.find("Fountain")->get_component<ParticleTimeline>();
  frames(engine, 60 * 6);
  EXPECT_GE(timeline->spawn_count(), 10u);
  EXPECT_LE(timeline->live_effects(), 4u);
}

// The walker's two pads as a player's fingers meet them, through the input state's touches and
// the UI's hit test, at two frame rates: the left pad walks, the right pad turns the view, and a
// finger on each works at once.
TEST(WalkShowroom, FingersOnBothPadsWalkAndTurnAtAnyFrameRate) {
  for (float fps : {30.0f, 60.0f}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(fps)) + " fps");
    register_everything();
    Engine engine;
    add_builtin_render_assets(engine);
    UiSystem& ui = engine.add_system(std::make_unique<UiSystem>(UiOptions{.draw = false}));
    InputState& input = engine.input();
    input.set_screen_size({1280, 720});
    LogMute quiet;
    std::string error;
    ASSERT_TRUE(load_scene_text(engine, read_walk_scene(), "assets/scenes/walk.json", error)) << error;
    const float frame = 1.0f / fps;
    auto run = [&](float seconds) {
      for (float t = 0; t < seconds - 1e-4f; t += frame) engine.run_frame(frame);
    };
    run(0.5f);  // settle on the floor
    SceneObject& player = *engine.find("Player");
    const Vec3 start = player.transform().position();
    const float pad = 300.0f * ui.scale();
    auto at = [&](Vec2 top_left) { return Vec2(top_left.x, 720.0f - top_left.y); };  // input counts from the bottom

    input.touch_down(1, at({200, 550}));
    run(frame);
    input.touch_move(1, at({200, 550 - pad / 2}));  // fully up the move pad
    input.touch_down(2, at({1000, 500}));
    run(frame);
    input.touch_move(2, at({1000 + pad / 8, 500}));  // an eighth of the look pad to the right
    run(1.0f);
    input.touch_up(1, at({200, 550 - pad / 2}));
    input.touch_up(2, at({1000 + pad / 8, 500}));
    run(0.2f);
    const Vec3 walked = player.transform().position() - start;
    EXPECT_GT(glm::length(Vec2(walked.x, walked.z)), 3.5f) << "about a second of walking";
    EXPECT_NEAR(player.transform().euler_angles().y, 45.0f, 0.5f) << "turned and kept the turn";
    const Vec3 stopped = player.transform().position();
    run(0.5f);
    EXPECT_LT(glm::length(player.transform().position() - stopped), 0.05f) << "released: the walker stands";
  }
}

}  // namespace
}  // namespace rr
