// The walk showroom drawn in a real window under the test X server, with both pads held: checks
// the move knob shows where the finger put it and writes walk_showroom.png into the build folder
// for a person to look at.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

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

TEST(WalkShowroom, ScreenshotWithBothPadsHeld) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  register_everything();
  LogMute quiet;
  Engine engine;
  std::string error;
  PresentationOptions options;
  options.window.vsync = false;
  auto presentation = Presentation::create(engine, options, &error);
  ASSERT_NE(presentation, nullptr) << error;
  Presentation& present = engine.add_system(std::move(presentation));
  UiSystem& ui = engine.add_system(std::make_unique<UiSystem>());
  ui.set_bridge({.begin_frame = [&] { present.begin_ui_frame(); },
                 .texture = [&](std::string_view n) { return present.imgui_texture(n); },
                 .draw_texture = [&](const Asset* t, const Asset* m, Vec4 r) { present.draw_texture(t, m, r); }});
  present.set_ui_draw_data([&] { return ui.draw_data(); });
  ASSERT_TRUE(load_scene_text(engine, read_walk_scene(), "assets/scenes/walk.json", error)) << error;
  frames(engine, 20);
  const Vec2 screen = ui.screen_size();
  const float pad = 300.0f * ui.scale();
  const Vec2 move_at{screen.x * 0.14f, screen.y * 0.74f};
  const Vec2 look_at{screen.x * 0.86f, screen.y * 0.74f};
  ui.pointer_down(1, move_at);
  ui.pointer_move(1, move_at + Vec2(pad * 0.1f, -pad * 0.3f));
  ui.pointer_down(2, look_at);
  ui.pointer_move(2, look_at + Vec2(pad * 0.06f, pad * 0.05f));
  frames(engine, 40);
  const std::string path = std::string(RINGROAD_BINARY_DIR) + "/walk_showroom.png";
  ASSERT_TRUE(present.capture_now(path, &error)) << error;
  std::vector<std::uint8_t> rgba;
  int width = 0, height = 0;
  ASSERT_TRUE(present.renderer().read_screen(rgba, width, height));
  // The move knob is drawn, pale, up and right of the pad's centre.
  const Vec2 knob = move_at + Vec2(pad * 0.1f, -pad * 0.3f) * (2.0f / 3.0f);
  const std::uint8_t* p = &rgba[(static_cast<size_t>(knob.y) * width + static_cast<size_t>(knob.x)) * 4];
  EXPECT_GT(p[0] + p[1] + p[2], 3 * 150) << "knob pixel " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);

  // Up close to the driver at the wheel, the pads let go and the walker's control off.
  ui.pointer_up(1, move_at);
  ui.pointer_up(2, look_at);
  engine.find("TouchPanel")->set_active(false);
  const Transform& cab = engine.find("Cab")->transform();
  SceneObject& player = *engine.find("Player");
  const Vec3 eye = cab.position() + cab.forward() * 1.9f + cab.right() * 1.1f + Vec3(0, 0.3f, 0);
  player.transform().set_position(eye);
  SceneObject& camera = *engine.find("Player/Camera");
  camera.transform().look_at(cab.position() + Vec3(0, 0.85f, 0) + cab.forward() * 0.2f);
  frames(engine, 3);
  ASSERT_TRUE(present.capture_now(std::string(RINGROAD_BINARY_DIR) + "/walk_driver.png", &error)) << error;
}

}  // namespace
}  // namespace rr
