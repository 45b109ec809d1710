// The pad cursor: the right stick shows and moves it, the south button clicks under it, and a
// hidden cursor presses nothing.
#include <gtest/gtest.h>

#include <memory>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/present/input/gamepad_input.h"
#include "platform/present/input/virtual_pad.h"
#include "platform/present/ui/ui_system.h"

namespace rr {
namespace {

// Drives the UI through a virtual game controller and checks that presses reach the intended
// button. Each test adds GamepadInput and a UiSystem that does not draw, opens a VirtualPad and
// builds buttons whose onClick calls Click on a Counter. Pad changes are seen when the engine runs
// a frame, so a button's press and its release each get a frame of their own. One test works
// through the stick's cursor, the other through focus navigation.
class Counter : public Component {
 public:
  int clicks = 0;
  static void operations(OperationTable<Counter>& ops) { ops.add("Click", &Counter::Click); }
  void Click() { ++clicks; }
};

// The game pads and the UI (not drawn) on a 1280x720 screen, with the Counter type registered.
UiSystem& add_pads_and_ui(Engine& engine, const UiOptions& options) {
  register_ui_components();
  registry().add<Counter>("Counter");
  engine.add_system(std::make_unique<GamepadInput>());
  UiSystem& ui = engine.add_system(std::make_unique<UiSystem>(options));
  engine.input().set_screen_size({1280, 720});
  return ui;
}

TEST(UiPadCursor, TheRightStickMovesItAndTheSouthButtonClicks) {
  LogMute quiet;
  Engine engine;
  UiSystem& ui = add_pads_and_ui(engine, UiOptions{.draw = false});
  ASSERT_TRUE(engine.system<GamepadInput>()->available()) << SDL_GetError();
  VirtualPad pad;
  ASSERT_TRUE(pad.ok()) << SDL_GetError();

  Counter& counter = engine.create_object("Game").add_component<Counter>();
  UiButton& play = engine.create_object("Play").add_component<UiButton>();
  play.anchorMin = play.anchorMax = {0.85f, 0.5f};  // right of the centre, where the cursor starts
  play.sizeDelta = {200, 200};
  play.onClick = {{counter.object().ref(), "Counter", "Click", ""}};
  engine.run_frame(1.0f / 60);

  pad.button(SDL_CONTROLLER_BUTTON_A, true);  // the cursor is hidden: A is the hand brake only
  engine.run_frame(1.0f / 60);
  pad.button(SDL_CONTROLLER_BUTTON_A, false);
  engine.run_frame(1.0f / 60);
  EXPECT_FALSE(ui.pad_cursor_shown());
  EXPECT_EQ(counter.clicks, 0);

  pad.axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);  // full right for half a second
  for (int i = 0; i < 30; ++i) engine.run_frame(1.0f / 60);
  pad.axis(SDL_CONTROLLER_AXIS_RIGHTX, 0);
  engine.run_frame(1.0f / 60);
  ASSERT_TRUE(ui.pad_cursor_shown());
  // 1 400 reference px/s at scale 2/3 for 0.5 s: about 467 px right of the centre.
  EXPECT_NEAR(ui.pad_cursor().x, 640.0f + 467.0f, 20.0f);
  EXPECT_NEAR(ui.pad_cursor().y, 360.0f, 1.0f);
  EXPECT_EQ(ui.hovered(), &play);

  pad.button(SDL_CONTROLLER_BUTTON_A, true);
  engine.run_frame(1.0f / 60);
  EXPECT_TRUE(play.is_held());
  pad.button(SDL_CONTROLLER_BUTTON_A, false);
  engine.run_frame(1.0f / 60);
  EXPECT_EQ(counter.clicks, 1);

  for (int i = 0; i < 6 * 60; ++i) engine.run_frame(1.0f / 60);
  EXPECT_FALSE(ui.pad_cursor_shown()) << "hidden again after a while without stick motion";
}

TEST(UiPadFocus, TheDpadMovesFocusAndTheSouthButtonPressesIt) {
  LogMute quiet;
  Engine engine;
  UiSystem& ui = add_pads_and_ui(engine, UiOptions{.draw = false, .focus_navigation = true});
  ASSERT_TRUE(engine.system<GamepadInput>()->available()) << SDL_GetError();
  VirtualPad pad;
  ASSERT_TRUE(pad.ok()) << SDL_GetError();
  Counter& upper = engine.create_object("Upper").add_component<Counter>();
  Counter& lower = engine.create_object("Lower").add_component<Counter>();
  for (Counter* target : {&upper, &lower}) {
    UiButton& b = engine.create_object(target == &upper ? "UpperButton" : "LowerButton").add_component<UiButton>();
    b.anchoredPosition = {0.0f, target == &upper ? -150.0f : 150.0f};
    b.sizeDelta = {300, 120};
    b.onClick = {{target->object().ref(), "Counter", "Click", ""}};
  }
  auto press = [&](SDL_GameControllerButton button) {
    pad.button(button, true);
    engine.run_frame(1.0f / 60);
    pad.button(button, false);
    engine.run_frame(1.0f / 60);
  };
  engine.run_frame(1.0f / 60);
  press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);  // shows the ring on the first button
  ASSERT_NE(ui.focused(), nullptr);
  EXPECT_EQ(ui.focused()->object().name, "UpperButton");
  press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  EXPECT_EQ(ui.focused()->object().name, "LowerButton");
  press(SDL_CONTROLLER_BUTTON_A);
  EXPECT_EQ(lower.clicks, 1);
  EXPECT_EQ(upper.clicks, 0);
  EXPECT_FALSE(ui.pad_cursor_shown()) << "focus presses need no cursor";
}

}  // namespace
}  // namespace rr
