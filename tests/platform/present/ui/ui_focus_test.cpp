// Keyboard focus among menu buttons, headless: the arrow keys move a focus ring to the nearest
// reachable button in that direction, Return presses the focused one like a held finger, and
// buttons that are disabled, hidden or covered are passed over.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/present/ui/ui_system.h"
#include "platform/scene/scene_file.h"

namespace rr {
namespace {

// Runs a headless engine frame by frame and checks which button holds the keyboard focus after
// each key. The fixture registers the component types, adds a UiSystem that does not draw and
// loads the page below, whose onPress and onClick bindings call Note on the Game object. Tests put
// keys and mouse positions into the engine's input state, run a frame so the UI system acts on
// them, then compare focused() and events(). Registration has to come before loading, because the
// page names its component types as strings.
class Pressed : public Component {
 public:
  std::vector<std::string> events;
  // The page's bindings find the operation by this string, so the two must change together.
  static void operations(OperationTable<Pressed>& ops) { ops.add("Note", &Pressed::Note); }
  void Note(std::string what) { events.push_back(std::move(what)); }
};

// A page of buttons in the 1920 x 1080 reference, anchored at the centre (y down):
//      Play(-300, -200)   Shop(300, -200)
//      Garage(-300, 0)    Locked(300, 0, not interactable)
//      Quit(-300, 200)                        Gone(700, 0, hidden)
const char* kPage = R"({
  "settings": {"ui": {"focusNavigation": true}},
  "objects": [
    {"name": "Game", "components": [{"type": "Pressed"}]},
    {"name": "Play", "components": [{"type": "UiButton", "anchoredPosition": [-300, -200], "sizeDelta": [300, 120],
       "onPress": [{"target": "Game", "operation": "Note", "argument": "press Play"}],
       "onClick": [{"target": "Game", "operation": "Note", "argument": "click Play"}]}]},
    {"name": "Shop", "components": [{"type": "UiButton", "anchoredPosition": [300, -200], "sizeDelta": [300, 120],
       "onClick": [{"target": "Game", "operation": "Note", "argument": "click Shop"}]}]},
    {"name": "Garage", "components": [{"type": "UiButton", "anchoredPosition": [-300, 0], "sizeDelta": [300, 120],
       "onClick": [{"target": "Game", "operation": "Note", "argument": "click Garage"}]}]},
    {"name": "Locked", "components": [{"type": "UiButton", "anchoredPosition": [300, 0], "sizeDelta": [300, 120],
       "interactable": false}]},
    {"name": "Quit", "components": [{"type": "UiButton", "anchoredPosition": [-300, 200], "sizeDelta": [300, 120]}]},
    {"name": "Gone", "active": false, "components": [{"type": "UiButton", "anchoredPosition": [700, 0]}]}
  ]})";

struct UiFocus : ::testing::Test {
  void SetUp() override {
    register_ui_components();
    registry().add<Pressed>("Pressed");
    // The engine owns the system; ui only points at it and stays valid as long as the engine does.
    ui = &engine.add_system(std::make_unique<UiSystem>(UiOptions{.draw = false}));
    // Two thirds of the reference in both directions, so Play at (-300, -200) from the centre is
    // drawn around (640 - 200, 360 - 133) = (440, 227).
    engine.input().set_screen_size({1280, 720});
    std::string error;
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a page that
    // did not load.
    ASSERT_TRUE(load_scene_text(engine, kPage, "page.json", error)) << error;
    frame();
  }
  void frame() { engine.run_frame(1.0f / 60); }
  // Down for one frame and up for the next, so a second tap of the same key is a new press and not
  // the old one still held.
  void tap(Key key) {
    engine.input().set_key(key, true);
    frame();
    engine.input().set_key(key, false);
    frame();
  }
  // Gives "none" for a null focus, so tests compare plain names and need no null check of their
  // own.
  std::string focused() const { return ui->focused() ? ui->focused()->object().name : std::string("none"); }
  // Looks the component up on each call and dereferences it unchecked, so it may only be used
  // while the page with the Game object is loaded.
  const std::vector<std::string>& events() { return engine.find("Game")->get_component<Pressed>()->events; }

  Engine engine;
  UiSystem* ui = nullptr;
};

TEST_F(UiFocus, ArrowsMoveAmongReachableButtonsInASpatialOrder) {
  EXPECT_EQ(focused(), "none") << "no ring until a key asks for it";
  struct Step {
    Key key;
    const char* focused;
    const char* why;
  };
  // The steps form one walk: each starts from the focus the previous one left, so their order
  // matters. In the fourth, Down from Shop (300, -200) skips Locked and picks Garage, 632 units
  // away, over Quit at 721.
  const Step steps[] = {
      {Key::Down, "Play", "the first press shows the ring on the top-left button"},
      {Key::Right, "Shop", "right along the row"},
      {Key::Right, "Shop", "nothing further right: the hidden button is not reachable"},
      {Key::Down, "Garage", "the disabled button below is passed over for the nearest one"},
      {Key::Down, "Quit", "down the column"},
      {Key::Down, "Quit", "the bottom: focus stays, it does not wrap"},
      {Key::Up, "Garage", "back up"},
      {Key::Left, "Garage", "nothing to the left"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.why);
    tap(s.key);
    EXPECT_EQ(focused(), s.focused);
  }
  EXPECT_TRUE(events().empty()) << "moving focus presses nothing";

  // The mouse takes over: the ring goes, and the next arrow brings it back where it was.
  engine.input().set_mouse_position({10, 10});
  frame();
  // Two positions a frame apart, x 10 and then 12, make a movement between frames wherever the
  // mouse was to begin with.
  engine.input().set_mouse_position({12, 10});
  frame();
  EXPECT_EQ(focused(), "none");
  // This key is spent on bringing the ring back: it ends on Garage itself, not on a button to its
  // right.
  tap(Key::Right);
  EXPECT_EQ(focused(), "Garage");
}

TEST_F(UiFocus, ReturnPressesTheFocusedButtonLikeAHeldFinger) {
  tap(Key::Down);
  ASSERT_EQ(focused(), "Play");
  engine.input().set_key(Key::Return, true);
  frame();
  EXPECT_EQ(events(), (std::vector<std::string>{"press Play"}));
  EXPECT_TRUE(ui->focused()->is_held());
  // A second frame with Return still down: the list checked below holds a single "press Play", so
  // holding does not repeat the press.
  frame();
  engine.input().set_key(Key::Return, false);
  frame();
  EXPECT_EQ(events(), (std::vector<std::string>{"press Play", "click Play"})) << "the click comes on release";

  // A focused button that is switched off mid-press lets go without a click; focus moves on.
  tap(Key::Right);
  ASSERT_EQ(focused(), "Shop");
  engine.input().set_key(Key::Return, true);
  frame();
  // Return is still down here, so the button disappears between its press and its release.
  engine.find("Shop")->set_active(false);
  frame();
  engine.input().set_key(Key::Return, false);
  frame();
  // The two events are Play's from before. Shop has no onPress binding, so its press adds nothing,
  // and a third entry could only be a click.
  EXPECT_EQ(events().size(), 2u) << "no click from a button that went";
  // Play, Garage and Quit are all still reachable; the test accepts any of them.
  EXPECT_NE(focused(), "Shop");
  EXPECT_NE(focused(), "none") << "the ring moved to the nearest button left";
}

TEST_F(UiFocus, ScenesWithoutTheSettingAreLeftAlone) {
  // The fixture's page switched navigation on, so it is unloaded first. The same UiSystem stays in
  // the engine and must not carry the setting over to the next scene.
  engine.notify_scene_unload();
  engine.destroy_scene_objects();
  std::string error;
  ASSERT_TRUE(load_scene_text(engine, R"({"objects": [
      {"name": "Hud", "components": [{"type": "UiButton", "sizeDelta": [200, 200]}]}]})", "hud.json", error)) << error;
  frame();
  tap(Key::Down);
  tap(Key::Right);
  EXPECT_EQ(focused(), "none") << "in a level the arrow keys steer; they move no focus";
  // A number is not accepted where a boolean is expected: the load fails, and the message has to
  // name the setting.
  EXPECT_FALSE(load_scene_text(engine, R"({"settings": {"ui": {"focusNavigation": 1}}})", "bad.json", error));
  EXPECT_NE(error.find("focusNavigation"), std::string::npos) << error;
}

}  // namespace
}  // namespace rr
