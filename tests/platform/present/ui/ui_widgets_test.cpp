// Widgets in a running engine: layout at two window sizes, hit testing with press, release and
// click, bindings, pointers from the input state, and the draw data of the UI pass.
#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/present/ui/ui_system.h"
#include "platform/present/ui/widgets.h"
#include "platform/scene/scene_file.h"

namespace rr {
namespace {

// A component whose operations record their calls, for buttons to bind to.
class Recorder : public Component {
 public:
  // Each operation appends one string with its argument already converted, so comparing the whole
  // vector checks which bindings ran, in what order and how their text arguments were parsed.
  std::vector<std::string> calls;
  // Bindings look operations up by these strings. A name that is not added here, such as
  // "NoSuchOperation" in a later test, fails when the button runs it.
  static void operations(OperationTable<Recorder>& ops) {
    ops.add("Ping", &Recorder::Ping);
    ops.add("Add", &Recorder::Add);
    ops.add("Speed", &Recorder::Speed);
    ops.add("Hold", &Recorder::Hold);
    ops.add("Go", &Recorder::Go);
    ops.add("Explode", &Recorder::Explode);
  }
  void Ping() { calls.push_back("Ping"); }
  void Add(int n) { calls.push_back("Add " + std::to_string(n)); }
  // std::to_string prints six decimals, so 0.5f becomes "0.500000" and the cut to four characters
  // records "Speed 0.50".
  void Speed(float s) { calls.push_back("Speed " + std::to_string(s).substr(0, 4)); }
  void Hold(bool h) { calls.push_back(h ? "Hold true" : "Hold false"); }
  void Go(const std::string& where) { calls.push_back("Go " + where); }
  // Throws before anything is recorded, so a binding to it shows up in the log and not in calls.
  void Explode() { throw SceneError("the bound operation failed"); }
};

// A headless engine with a UI system on a 1920 x 1080 screen and a recorder to bind to.
class UiWorld {
 public:
  // The types are registered before anything is created. The constructor runs again for each
  // fixture test and each pointer row, so the registrations are repeated within one process. With
  // drawing off, layout and hit testing still work.
  UiWorld() {
    register_ui_components();
    registry().add<Recorder>("Recorder");
    ui_ = &engine_.add_system(std::make_unique<UiSystem>(UiOptions{.draw = false}));
    engine_.input().set_screen_size({1920, 1080});
    recorder_ = &engine_.create_object("Logic").add_component<Recorder>();
  }

  // Creates an object with one widget and copies the placement onto it. Anchors are fractions of
  // the parent, or of the screen without one, measured from the top left with y downwards; offset
  // and size are in reference pixels. Rectangles are only up to date after the next frame().
  template <class W>
  W& widget(const std::string& name, RectPlacement at, SceneObject* parent = nullptr) {
    W& w = engine_.create_object(name, parent).add_component<W>();
    w.anchorMin = at.anchor_min;
    w.anchorMax = at.anchor_max;
    w.pivot = at.pivot;
    w.anchoredPosition = at.anchored_position;
    w.sizeDelta = at.size_delta;
    return w;
  }
  // The argument stays text in the binding and is converted when the operation runs, so a bad one
  // is reported at the click and not here.
  UiBinding bind(std::string operation, std::string argument = {}) {
    return {recorder_->object().ref(), "Recorder", std::move(operation), std::move(argument)};
  }
  // A 200 x 100 button centred on (400, 300) of the 1920 x 1080 screen.
  UiButton& button(const std::string& name = "Button") {
    // With a centre pivot the box covers x 300 to 500 and y 250 to 350, which is why the tests
    // press at (400, 300) inside it, at (800, 300) beside it and at (300, 250) on its corner.
    UiButton& b = widget<UiButton>(name, {{0, 0}, {0, 0}, {0.5f, 0.5f}, {400, 300}, {200, 100}});
    // Each phase leaves its own mark: a full click records "Hold true", "Hold false", "Ping",
    // while a release elsewhere lacks the "Ping".
    b.onPress = {bind("Hold", "true")};
    b.onRelease = {bind("Hold", "false")};
    b.onClick = {bind("Ping")};
    return b;
  }
  // One frame lays the widgets out and delivers the touches and mouse changes waiting in the input
  // state. Run it after a change to placement, sort order or screen size and before testing
  // positions.
  void frame() { engine_.run_frame(1.0f / 60.0f); }

  // Owns the UI system, the objects and their components. The two pointers below only refer into
  // it and are valid as long as it lives.
  Engine engine_;
  UiSystem* ui_ = nullptr;
  Recorder* recorder_ = nullptr;
};

// Inheriting the world lets tests use its helpers unqualified, and each test gets a new one. Tests
// that need a new world per table row build a UiWorld themselves.
class UiTest : public testing::Test, public UiWorld {};

// At 1280 x 720 the scale is 1280 / 1920 = 2/3: the 300 x 80 box becomes 200 x 53.33 and its 20 px
// margin 13.33, so its left edge is at 1280 - 13.33 - 200 = 1066.67 and its top at 720 - 13.33 -
// 53.33 = 653.33.
TEST_F(UiTest, LayoutScalesWithTheWindow) {
  // A 300 x 80 box 20 px in from the bottom right corner, holding a label across its top half.
  UiPanel& box = widget<UiPanel>("Box", {{1, 1}, {1, 1}, {1, 1}, {-20, -20}, {300, 80}});
  // The anchors span the parent's full width and the upper half of its height. With a size delta
  // of zero the label takes exactly that span, so it must follow the box at both window sizes.
  UiText& label = widget<UiText>("Label", {{0, 0}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0}}, &box.object());
  struct Window {
    Vec2 size;
    UiRect box, label;
    const char* why;
  };
  const Window kWindows[] = {
      {{1920, 1080}, {{1600, 980}, {300, 80}}, {{1600, 980}, {300, 40}}, "the reference size"},
      {{1280, 720}, {{1066.67f, 653.33f}, {200, 53.33f}}, {{1066.67f, 653.33f}, {200, 26.67f}}, "two thirds"},
  };
  for (const Window& w : kWindows) {
    SCOPED_TRACE(w.why);
    // The same widgets are kept across both sizes; the frame that follows has to lay them out
    // again for the new one.
    engine_.input().set_screen_size(w.size);
    frame();
    // The expected values are rounded to two decimals, so the comparison allows 0.05 px.
    for (const auto& [got, want] : {std::pair{box.screen_quad().rect, w.box}, std::pair{label.screen_quad().rect, w.label}}) {
      EXPECT_NEAR(got.min.x, want.min.x, 0.05f);
      EXPECT_NEAR(got.min.y, want.min.y, 0.05f);
      EXPECT_NEAR(got.size.x, want.size.x, 0.05f);
      EXPECT_NEAR(got.size.y, want.size.y, 0.05f);
    }
    EXPECT_NEAR(box.screen_quad().rect.max().x, w.size.x - 20.0f * w.size.x / 1920.0f, 0.05f) << "stays in its corner";
  }
}

TEST_F(UiTest, TheObjectsScaleAndTurnApplyAboutThePivot) {
  // The boost bar empties by scaling from its left end; the needle turns on its hub.
  UiImage& bar = widget<UiImage>("Bar", {{0, 0}, {0, 0}, {0, 0.5f}, {100, 100}, {400, 20}});
  // The pivot is the middle of the left end, so a quarter of the 400 px width leaves x 100 to 200.
  // The hit at 150 and the miss at 250 lie on either side of the new end.
  bar.transform().set_local_scale({0.25f, 1, 1});
  UiImage& needle = widget<UiImage>("Needle", {{0, 0}, {0, 0}, {0, 0.5f}, {1000, 500}, {200, 10}});
  // Unturned, the needle runs from its hub at (1000, 500) to x 1200. Turned by 90 degrees it
  // covers about x 995 to 1005 and y 300 to 500, so (1000, 400) hits it and (1100, 500), on its
  // old place, does not.
  needle.transform().set_local_euler_angles({0, 0, 90});
  frame();
  EXPECT_NEAR(bar.screen_quad().corners()[1].x, 200.0f, 0.01f);
  EXPECT_EQ(ui_->hit_test({150, 100}), &bar);
  EXPECT_EQ(ui_->hit_test({250, 100}), nullptr) << "the emptied part is not there";
  EXPECT_EQ(ui_->hit_test({1000, 400}), &needle) << "turned to point up";
  EXPECT_EQ(ui_->hit_test({1100, 500}), nullptr);
}

// One pointer sequence per row: where it goes down and comes up, and what the button must do.
struct PointerCase {
  // Printed through SCOPED_TRACE, so a failure names its row.
  const char* why;
  // Changes the world after the button exists and before the first frame. It may be empty, which
  // leaves the plain button.
  std::function<void(UiWorld&, UiButton&)> setup;
  // Screen pixels from the top left. On the 1920 x 1080 screen they equal reference pixels.
  Vec2 down, up;
  // The complete expected record in order; an empty list means that nothing at all may run.
  std::vector<std::string> calls;
};

// Covers differ from the button only in kind, activity or sort order. Widgets created later lie on
// top at equal order, so "Cover" takes the pointer, while text lets it through.
TEST(UiPointer, EventsGoToTheTopmostShownTarget) {
  const std::vector<PointerCase> cases = {
      {"press and release on the button", {}, {400, 300}, {410, 310}, {"Hold true", "Hold false", "Ping"}},
      {"released off the button: no click", {}, {400, 300}, {800, 300}, {"Hold true", "Hold false"}},
      {"pressed beside it, released on it", {}, {800, 300}, {400, 300}, {}},
      {"on its very edge", {}, {300, 250}, {300, 250}, {"Hold true", "Hold false", "Ping"}},
      {"not interactable: swallows, runs nothing", [](UiWorld&, UiButton& b) { b.interactable = false; }, {400, 300},
       {400, 300}, {}},
      {"a panel drawn over it takes the pointer",
       [](UiWorld& t, UiButton&) { t.widget<UiPanel>("Cover", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}); },
       {400, 300}, {400, 300}, {}},
      {"a text over it is not a target",
       [](UiWorld& t, UiButton&) { t.widget<UiText>("Caption", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}); },
       {400, 300}, {400, 300}, {"Hold true", "Hold false", "Ping"}},
      {"a hidden cover does not block",
       [](UiWorld& t, UiButton&) {
         // Inactive before the first layout, so it never becomes a target although it would lie on
         // top.
         t.widget<UiPanel>("Cover", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}).object().set_active(false);
       },
       {400, 300}, {400, 300}, {"Hold true", "Hold false", "Ping"}},
      {"a hidden button is not hit", [](UiWorld&, UiButton& b) { b.object().set_active(false); }, {400, 300},
       {400, 300}, {}},
      {"a cover under it in sort order does not block",
       [](UiWorld& t, UiButton&) {
         // Created after the button, so without the lower order it would cover it as the "Cover"
         // row does.
         t.widget<UiPanel>("Backdrop", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}).sortOrder = -1;
       },
       {400, 300}, {400, 300}, {"Hold true", "Hold false", "Ping"}},
  };
  for (const PointerCase& c : cases) {
    SCOPED_TRACE(c.why);
    // A new world per row keeps one row's covers, flags and recorded calls out of the next.
    UiWorld world;
    UiButton& b = world.button();
    // Calling an empty std::function throws std::bad_function_call, so rows without a setup are
    // skipped here.
    if (c.setup) c.setup(world, b);
    // The pointer calls below test against laid-out rectangles, so one frame must run first and
    // take in what the setup changed.
    world.frame();
    // Both calls carry the same pointer id, which ties the release to its press. No frame runs in
    // between: the bindings run inside these calls.
    world.ui_->pointer_down(kMousePointer, c.down);
    world.ui_->pointer_up(kMousePointer, c.up);
    EXPECT_EQ(world.recorder_->calls, c.calls);
  }
}

// Sort order is changed on a live widget and must take effect at the next frame, for hit testing
// and for drawing alike.
TEST_F(UiTest, ARaisedSortOrderPutsAnOverlayOnTopAtOnce) {
  UiButton& b = button();
  UiPanel& overlay = widget<UiPanel>("AdOverlay", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
  overlay.sortOrder = -5;  // created last, but kept under the game's buttons
  frame();
  EXPECT_EQ(ui_->hit_test({400, 300}), &b);
  overlay.sortOrder = 100;  // an ad shows: the overlay covers everything
  frame();
  EXPECT_EQ(ui_->hit_test({400, 300}), &overlay);
  // widgets() is in drawing order, so its last entry lies on top and is the first to be hit.
  EXPECT_EQ(ui_->widgets().back(), &overlay) << "and draws last";
  // click_on returns the widget that really received the click. It goes through the same hit test
  // as a finger, so a covered button cannot be clicked by script; the panel runs no binding and
  // the record stays empty.
  EXPECT_EQ(ui_->click_on(b), &overlay) << "a scripted click on the covered button reaches the overlay";
  EXPECT_TRUE(recorder_->calls.empty());
}

TEST_F(UiTest, GoingToTheBackgroundLetsGoOfHeldButtonsWithoutClicking) {
  UiButton& b = button();
  frame();
  // The input state counts y from the bottom: 1080 - 780 = 300, the middle of the button.
  engine_.input().touch_down(4, {400, 780});
  frame();
  EXPECT_TRUE(b.is_held());
  engine_.set_app_paused(true);  // minimised with the finger on the accelerator
  // Checked before another frame runs: the release has to happen inside set_app_paused, since a
  // paused app may not get one.
  EXPECT_FALSE(b.is_held());
  engine_.set_app_paused(false);
  frame();  // the input state now reports that touch as ended
  frame();
  // The touch that ends after the resume belongs to a press already let go, so it adds neither a
  // second "Hold false" nor a "Ping".
  EXPECT_EQ(recorder_->calls, (std::vector<std::string>{"Hold true", "Hold false"})) << "no click";
}

TEST(UiPointer, TearingDownAHeldButtonsSceneLogsNoErrors) {
  // Declared outside the block so that it outlives the world and also catches what its destructors
  // log.
  LogCapture log;
  {
    UiWorld world;
    world.button();
    world.frame();
    world.ui_->pointer_down(1, {400, 300});  // the finger is still down when the game quits
  }
  // The held button has a release binding to the recorder in the same scene. Whichever goes first
  // during teardown, no error may be logged.
  EXPECT_EQ(log.count(LogLevel::error), 0);
}

TEST_F(UiTest, BindingsRunInOrderAndAFailingOneSkipsOnlyItself) {
  UiButton& b = button();
  // Without press and release bindings the record and the log show the click's bindings alone.
  b.onPress.clear();
  b.onRelease.clear();
  // Counted from zero, bindings 2, 4, 6 and 8 fail: an unknown operation, text where a number is
  // needed, an operation that throws and a missing target. The other six must still run, in list
  // order, which gives the six calls and four errors below.
  b.onClick = {bind("Ping"),          bind("Add", "3"),          bind("NoSuchOperation"), bind("Speed", "0.5"),
               bind("Speed", "fast"), bind("Hold", "true"),      bind("Explode"),         bind("Go", "Menu"),
               {ObjectRef(), "", "Ping", ""}, {recorder_->object().ref(), "", "Add", "7"}};
  frame();
  // Starts after the layout frame, so the four errors counted come from the click.
  LogCapture log;
  LogMute quiet;
  ui_->click({400, 300});
  EXPECT_EQ(recorder_->calls, (std::vector<std::string>{"Ping", "Add 3", "Speed 0.50", "Hold true", "Go Menu", "Add 7"}));
  EXPECT_EQ(log.count(LogLevel::error), 4);
  // The message gives the button's object name, the event, the zero-based position in the list and
  // the operation, enough to find the binding in a scene file.
  EXPECT_TRUE(log.contains("button Button: click binding 2 (NoSuchOperation)"));
  EXPECT_TRUE(log.contains("argument \"fast\""));
  EXPECT_TRUE(log.contains("the bound operation failed"));
  EXPECT_TRUE(log.contains("binding 8 (Ping): no target object"));
}

TEST_F(UiTest, AHeldControlLetsGoWhenItsPageCloses) {
  UiButton& b = button();
  frame();
  ui_->pointer_down(3, {400, 300});
  EXPECT_TRUE(b.is_held());
  b.object().set_active(false);  // the page with the accelerator closes while the finger is down
  // Deactivating the object releases the button at once, with no frame in between; otherwise an
  // operation started by the press would stay on behind a closed page.
  EXPECT_EQ(recorder_->calls, (std::vector<std::string>{"Hold true", "Hold false"}));
  // The finger lifts where the button was. Its press is already finished, so this must change
  // nothing.
  ui_->pointer_up(3, {400, 300});
  EXPECT_EQ(recorder_->calls.size(), 2u) << "no second release, no click";
}

TEST_F(UiTest, TouchesAndTheMouseArriveThroughTheInputState) {
  // Input positions have their origin at the bottom left: the button at y 300 from the top is at
  // y 780 from the bottom.
  UiButton& accelerate = button("Accelerate");
  // Covers x 1400 to 1600, clear of the accelerator's 300 to 500. It has only a click binding, so
  // its presses and releases leave no record.
  UiButton& horn = widget<UiButton>("Horn", {{0, 0}, {0, 0}, {0.5f, 0.5f}, {1500, 300}, {200, 100}});
  horn.onClick = {bind("Go", "horn")};
  frame();
  InputState& input = engine_.input();

  input.touch_down(1, {400, 780});  // the first finger holds the accelerator
  frame();
  EXPECT_TRUE(accelerate.is_held());
  // Both changes arrive before the next frame. A UI that looked only at which touches are down at
  // frame time would miss this tap.
  input.touch_down(2, {1500, 780});  // a second finger taps the horn, down and up in one frame
  input.touch_up(2, {1500, 780});
  frame();
  EXPECT_TRUE(accelerate.is_held()) << "the first finger still holds";
  input.touch_up(1, {400, 780});
  frame();
  // "Go horn" falls between the two Holds: each finger has its own press, and the horn's click
  // does not end the accelerator's.
  EXPECT_EQ(recorder_->calls, (std::vector<std::string>{"Hold true", "Go horn", "Hold false", "Ping"}));

  recorder_->calls.clear();
  input.set_mouse_position({1500, 780});
  input.set_mouse_button(0, true);
  frame();
  // The position has not changed, so the release is still over the horn and counts as a click.
  input.set_mouse_button(0, false);
  frame();
  EXPECT_EQ(recorder_->calls, (std::vector<std::string>{"Go horn"})) << "the left button stands in for a touch";
}

TEST_F(UiTest, DraggingDeliversMotionToTheHandlerThatWasPressed) {
  // A handler that is no widget itself: it sits on the panel's object and gets the events of
  // widgets below it. Being added from code, it needs no entry in the registry.
  struct Pad : Component, PointerHandler {
    std::vector<Vec2> drags;
    int ups = 0;
    // The delta is the motion since the pointer's previous event and not since the press: the
    // second move runs from (500, 540) to (1500, 600), so (1000, 60).
    void on_drag(const PointerEvent& e) override { drags.push_back(e.delta); }
    void on_pointer_up(const PointerEvent&) override { ++ups; }
  };
  // Anchored to the left half of the screen, x 0 to 960 over the full height, so its centre and
  // the knob's pivot are at (480, 540). The drag to x 1500 ends well outside.
  UiPanel& panel = widget<UiPanel>("Pad", {{0, 0}, {0.5f, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
  UiImage& knob = widget<UiImage>("Knob", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100}}, &panel.object());
  Pad& pad = panel.object().add_component<Pad>();
  frame();
  ui_->pointer_down(0, {480, 540});  // on the knob: the event goes up to the pad's handler
  ui_->pointer_move(0, {500, 540});
  ui_->pointer_move(0, {1500, 600});  // far outside: still the pad's drag
  ui_->pointer_up(0, {1500, 600});
  ASSERT_EQ(pad.drags.size(), 2u);
  EXPECT_EQ(pad.drags[1], Vec2(1000, 60));
  EXPECT_EQ(pad.ups, 1);
  Vec2 local;
  // The result is the offset from the pivot, (490 - 480, 560 - 540) = (10, 20). The scale is 1 on
  // this screen, so pixels need no conversion.
  ASSERT_TRUE(knob.screen_to_local({490, 560}, local));
  EXPECT_NEAR(local.x, 10.0f, 0.01f) << "from the knob's pivot, in reference pixels";
  EXPECT_NEAR(local.y, 20.0f, 0.01f);
}

TEST_F(UiTest, ButtonsAndTextsLoadFromSceneFilesAndClickByPosition) {
  // The text mixes the forms a field may take: colours as "#" strings or as arrays, alignment by
  // name, binding targets by object path, and children nested in their parent.
  const std::string scene = R"({
    "objects": [
      {"name": "Game", "components": [{"type": "Recorder"}]},
      {"name": "Canvas", "components": [{"type": "UiPanel", "anchorMin": [0, 0], "anchorMax": [1, 1],
                                         "sizeDelta": [0, 0], "color": "#00000000", "raycastTarget": false}],
       "children": [
         {"name": "Pause", "components": [{"type": "UiButton", "anchorMin": [1, 0], "anchorMax": [1, 0],
            "pivot": [1, 0], "anchoredPosition": [-20, 20], "sizeDelta": [120, 120], "color": [0.2, 0.4, 0.9, 1],
            "onClick": [{"target": "Game", "component": "Recorder", "operation": "Go", "argument": "pause"},
                        {"target": "Game", "operation": "Add", "argument": "2"}]}]},
         {"name": "Speed", "components": [{"type": "UiText", "text": "88", "fontSize": 64, "alignment": "lowerRight",
            "color": "#ffcc00", "bold": true}]},
         {"name": "Fuel", "components": [{"type": "UiBar", "maximum": 60, "value": 15, "fillFromRight": true}]}
       ]}
    ]})";
  std::string error;
  ASSERT_TRUE(load_scene_text(engine_, scene, "ui_test.json", error)) << error;
  frame();
  const SceneObject* game = engine_.find("Game");
  ASSERT_NE(game, nullptr);
  // The pause button's 120 x 120 box ends 20 px from the top right: at 1280 x 720, 80 x 80 ending
  // 13.3 px in.
  engine_.input().set_screen_size({1280, 720});
  frame();
  // Two thirds of the 120 px box is 80 px, so its middle lies 13.3 + 40 px in from the right and
  // top edges, at about (1226.7, 53.3). click() returns the widget it reached.
  EXPECT_EQ(ui_->click({1280 - 13.3f - 40.0f, 13.3f + 40.0f}), engine_.find("Canvas/Pause")->get_component<UiButton>());
  EXPECT_EQ(game->get_component<Recorder>()->calls, (std::vector<std::string>{"Go pause", "Add 2"}));
  EXPECT_EQ(engine_.find("Canvas/Speed")->get_component<UiText>()->alignment, TextAlignment::lowerRight);
  // 15 of 60 is a quarter. Filling from the right changes the side the bar starts from, not its
  // fraction.
  EXPECT_FLOAT_EQ(engine_.find("Canvas/Fuel")->get_component<UiBar>()->fraction(), 0.25f);

  // An enum name that does not exist must refuse the scene, and the message must name the field.
  const std::string bad = R"({"objects": [{"name": "T", "components": [{"type": "UiText", "alignment": "sideways"}]}]})";
  EXPECT_FALSE(load_scene_text(engine_, bad, "bad_ui.json", error));
  EXPECT_NE(error.find("alignment"), std::string::npos) << error;
}

TEST_F(UiTest, ASceneMayChooseItsReferenceResolution) {
  // With match 0 the scale comes from the width alone: 1920 / 1080 is about 1.78, and 540
  // reference px become 960. Scaling by height, 1080 / 1920, would give about 304.
  const std::string portrait = R"({"settings": {"ui": {"referenceResolution": [1080, 1920], "match": 0}},
    "objects": [{"name": "Box", "components": [{"type": "UiPanel", "anchorMin": [0, 0], "anchorMax": [0, 0],
                 "pivot": [0, 0], "sizeDelta": [540, 100]}]}]})";
  std::string error;
  ASSERT_TRUE(load_scene_text(engine_, portrait, "portrait.json", error)) << error;
  frame();
  const auto* box = engine_.find("Box")->get_component<UiPanel>();
  EXPECT_NEAR(box->screen_quad().rect.size.x, 960.0f, 0.01f) << "half of a 1080-wide reference on 1920 px";
  EXPECT_FLOAT_EQ(ui_->scaling().match, 0.0f);

  struct Bad {
    const char* settings;
    const char* complaint;
  };
  // A zero width cannot be divided by, a string is no pair of numbers, 2 is beyond the range of
  // match, and an unknown key is refused instead of ignored.
  const Bad kBad[] = {
      {R"({"referenceResolution": [0, 1080]})", "referenceResolution"},
      {R"({"referenceResolution": "1920x1080"})", "referenceResolution"},
      {R"({"match": 2})", "match"},
      {R"({"scale": 1})", "unknown setting"},
  };
  for (const Bad& bad : kBad) {
    SCOPED_TRACE(bad.settings);
    // Wraps the row's settings object in an otherwise valid empty scene, so the refusal can only
    // come from the settings.
    const std::string text = std::string(R"({"settings": {"ui": )") + bad.settings + "}, \"objects\": []}";
    EXPECT_FALSE(load_scene_text(engine_, text, "bad.json", error));
    EXPECT_NE(error.find(bad.complaint), std::string::npos) << error;
  }
}

// ---- drawing -------------------------------------------------------------------------------------

// Every vertex of the frame's draw data, in screen pixels.
std::vector<ImVec2> vertices_of(const ImDrawData* data) {
  std::vector<ImVec2> out;
  // A system created with drawing off has null draw data; that counts as nothing drawn.
  if (data == nullptr) return out;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    for (const ImDrawVert& v : list->VtxBuffer) out.push_back(v.pos);
  }
  return out;
}

// One vertex inside is enough. An empty list gives false, so a check that something is absent
// needs a separate check that anything was drawn.
bool any_inside(const std::vector<ImVec2>& points, UiRect rect) {
  for (const ImVec2& p : points)
    if (rect.contains({p.x, p.y})) return true;
  return false;
}

// The scale is 2/3, so the text's offset of 30 becomes 20 px and its 600 x 100 box 400 x 66.7 px.
// The default options are used because drawing must be on.
TEST(UiDrawing, TheUiPassBuildsDrawDataWhereTheWidgetsAre) {
  register_ui_components();
  Engine engine;
  UiSystem& ui = engine.add_system(std::make_unique<UiSystem>());
  engine.input().set_screen_size({1280, 720});
  UiText& text = engine.create_object("Score").add_component<UiText>();
  text.text = "Score 1250";
  text.anchorMin = text.anchorMax = {0, 0};
  text.pivot = {0, 0};
  text.anchoredPosition = {30, 30};
  text.sizeDelta = {600, 100};
  text.alignment = TextAlignment::upperLeft;
  // Placed in the bottom right corner, far from the text, so that any vertex it drew would fall
  // into the region checked below.
  UiImage& hidden = engine.create_object("Hidden").add_component<UiImage>();
  hidden.anchorMin = hidden.anchorMax = {1, 1};
  hidden.pivot = {1, 1};
  hidden.object().set_active(false);
  engine.run_frame(1.0f / 60.0f);

  const auto points = vertices_of(ui.draw_data());
  ASSERT_FALSE(points.empty());
  EXPECT_TRUE(any_inside(points, {{20, 20}, {200, 50}})) << "the text's glyphs at its top left";
  EXPECT_FALSE(any_inside(points, {{1100, 600}, {180, 120}})) << "a hidden image draws nothing";
  for (const ImVec2& p : points) {
    EXPECT_LT(p.y, 720.0f * 0.3f) << "nothing else was drawn";
  }

  // The indicator takes effect in the next frame. The region checked is 80 px square around the
  // screen's centre, (640, 360).
  ui.set_busy_indicator(true);
  engine.run_frame(1.0f / 60.0f);
  EXPECT_TRUE(any_inside(vertices_of(ui.draw_data()), {{600, 320}, {80, 80}})) << "the spinner in the middle";
}

// Bounds of the glyphs drawn for one text widget alone on the screen.
struct InkBounds {
  // Starts inverted, so the first vertex sets both corners. If nothing is drawn, min stays above
  // max.
  Vec2 min{1e9f}, max{-1e9f};
};
// Builds a whole engine per call so that the text is the only thing drawn. At 1920 x 1080 the
// scale is 1, and the box and font size are in real pixels.
InkBounds ink_of(const std::string& text, TextAlignment alignment, bool wrap, UiRect* rect_out = nullptr) {
  register_ui_components();
  Engine engine;
  UiSystem& ui = engine.add_system(std::make_unique<UiSystem>());
  engine.input().set_screen_size({1920, 1080});
  UiText& t = engine.create_object("Text").add_component<UiText>();
  t.anchorMin = t.anchorMax = t.pivot = {0, 0};
  t.anchoredPosition = {100, 100};
  t.sizeDelta = {600, 300};
  t.text = text;
  t.fontSize = 36;
  t.alignment = alignment;
  t.wrap = wrap;
  engine.run_frame(1.0f / 60.0f);
  // Read after the frame, because that is what computes the rectangle.
  if (rect_out) *rect_out = t.screen_quad().rect;
  InkBounds ink;
  for (const ImVec2& p : vertices_of(ui.draw_data())) {
    ink.min = glm::min(ink.min, Vec2(p.x, p.y));
    ink.max = glm::max(ink.max, Vec2(p.x, p.y));
  }
  return ink;
}

TEST(UiDrawing, TextSitsWhereItsAlignmentSays) {
  struct Case {
    TextAlignment alignment;
    int column, row;  // 0 left/top, 1 centre, 2 right/bottom
  };
  const Case kCases[] = {
      {TextAlignment::upperLeft, 0, 0},   {TextAlignment::upperCenter, 1, 0}, {TextAlignment::upperRight, 2, 0},
      {TextAlignment::middleLeft, 0, 1},  {TextAlignment::middleCenter, 1, 1}, {TextAlignment::lowerRight, 2, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.alignment));
    const InkBounds ink = ink_of("Gear 3", c.alignment, false);  // box 100..700 x 100..400
    // Both values are the ink's distance from where it should be: the left or right edge at 100 or
    // 700, or the centre at 400; for rows 100, 400 and 250.
    const float x = c.column == 0 ? ink.min.x - 100 : c.column == 2 ? 700 - ink.max.x : (ink.min.x + ink.max.x) / 2 - 400;
    const float y = c.row == 0 ? ink.min.y - 100 : c.row == 2 ? 400 - ink.max.y : (ink.min.y + ink.max.y) / 2 - 250;
    // Glyphs do not fill their advance or line height to the edge, so the ink stays a little off
    // the box, more so vertically.
    EXPECT_NEAR(x, 0.0f, 8.0f);
    EXPECT_NEAR(y, 0.0f, 12.0f);
  }
}

TEST(UiDrawing, WrappedTextBreaksAtWordsInsideItsWidth) {
  const std::string sentence = "Deliver the cargo to the marked drop point before the time runs out";
  const InkBounds one_line = ink_of(sentence, TextAlignment::upperLeft, false);
  EXPECT_GT(one_line.max.x, 700.0f) << "unwrapped, the sentence runs past the box";
  const InkBounds wrapped = ink_of(sentence, TextAlignment::upperLeft, true);
  // The box ends at 700; one pixel is allowed for glyph edges.
  EXPECT_LE(wrapped.max.x, 701.0f);
  EXPECT_GE(wrapped.max.y - wrapped.min.y, 1.5f * 36.0f) << "on two lines (the sentence is about 1 050 px long)";
  // Two line breaks in a row make three lines. If the empty one collapsed, the ink would be
  // shorter than two line heights.
  const InkBounds lines = ink_of("Pause\n\nResume", TextAlignment::upperLeft, false);
  EXPECT_GE(lines.max.y - lines.min.y, 2 * 36.0f) << "an empty line between keeps its height";
}

TEST(UiDrawing, TextUsesTheBakedFontSizeAtOrAboveItsOwn) {
  Engine engine;
  UiSystem& ui = engine.add_system(std::make_unique<UiSystem>());
  struct Case {
    float pixels;
    bool ascii;
    float baked;
    const char* why;
  };
  // The rows agree with one rule: take the smallest baked size of at least nine tenths of the
  // request, else the largest there is. 40 needs 36 and gets it; 41 needs 36.9 and moves on to 72.
  // Text beyond ASCII cannot use 120, so its 100 ends at 72.
  const Case kCases[] = {
      {10, true, 18, "small text scales the smallest size down"},
      {36, true, 36, "an exact size"},
      {34, true, 36, "just below a baked size uses it"},
      {40, true, 36, "up to a tenth past it still scales it up"},
      {41, true, 72, "further past it, the next one"},
      {100, true, 120, "large readouts use the largest size"},
      {100, false, 72, "which has ASCII only, so other text stays a size below"},
      {400, true, 120, "beyond every size: the largest"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    ImFont* font = ui.font(c.pixels, false, c.ascii);
    ASSERT_NE(font, nullptr);
    EXPECT_FLOAT_EQ(font->FontSize, c.baked);
    EXPECT_NE(ui.font(c.pixels, true, c.ascii), font) << "bold is its own face";
  }
}

TEST(UiDrawing, MissingFontsFallBackToTheBuiltInFont) {
  // The capture must exist before the system is added, since the missing folder is reported then
  // and not at the first frame.
  LogCapture log;
  LogMute quiet;
  register_ui_components();
  Engine engine;
  UiSystem& ui = engine.add_system(std::make_unique<UiSystem>(UiOptions{.font_folder = "/no/such/fonts"}));
  EXPECT_TRUE(log.contains(LogLevel::error, "/no/such/fonts"));
  UiText& text = engine.create_object("T").add_component<UiText>();
  text.text = "still readable";
  engine.run_frame(1.0f / 60.0f);
  // The error is not fatal: the text still produces glyphs.
  EXPECT_FALSE(vertices_of(ui.draw_data()).empty());
}

TEST(UiDrawing, HeadlessWithoutDrawingStillLaysOutAndClicks) {
  register_ui_components();
  Engine engine;
  UiSystem& ui = engine.add_system(std::make_unique<UiSystem>(UiOptions{.draw = false}));
  UiButton& b = engine.create_object("Ok").add_component<UiButton>();
  engine.run_frame(1.0f / 60.0f);
  EXPECT_EQ(ui.imgui(), nullptr) << "no ImGui context at all";
  EXPECT_EQ(ui.draw_data(), nullptr);
  // No screen size or placement was set, so this also pins the defaults: a button sits in the
  // middle of its parent.
  EXPECT_EQ(ui.click({640, 360}), &b) << "the default 1280 x 720 screen, button in the middle";
}

}  // namespace
}  // namespace rr
