// Game pads: the mapping from sticks, triggers and buttons to the game's axes and keys, and the
// SDL side read through a virtual joystick.
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/present/input/gamepad_input.h"
#include "platform/present/input/gamepad_mapping.h"
#include "platform/present/input/virtual_pad.h"

namespace rr {
namespace {

// Builds a pad from four axes, using the enum values as array indices. Buttons and other axes keep
// their defaults. Sticks run from -1 to 1 with up negative, triggers from 0 to 1.
GamepadSnapshot with_axes(float left_x, float left_y, float left_trigger, float right_trigger) {
  GamepadSnapshot pad;
  pad.axes[static_cast<size_t>(PadAxis::left_x)] = left_x;
  pad.axes[static_cast<size_t>(PadAxis::left_y)] = left_y;
  pad.axes[static_cast<size_t>(PadAxis::left_trigger)] = left_trigger;
  pad.axes[static_cast<size_t>(PadAxis::right_trigger)] = right_trigger;
  return pad;
}

struct AxisCase {
  float left_x, left_y, left_trigger, right_trigger;
  // The expected output; the four values above are the raw pad input.
  float horizontal, vertical;
  const char* why;
};
// The half-steering row fits a dead zone of 0.2 with the rest stretched to full range: (0.6 - 0.2)
// / 0.8 = 0.5. The diagonal row shows that the zone applies to the length of the push, not to each
// axis: its length is 1, so 0.7071 passes unchanged, where a cut per axis would give about 0.63.
// Vertical is the right trigger minus the left.
const AxisCase kAxisCases[] = {
    {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, "a pad at rest"},
    {0.15f, -0.1f, 0.0f, 0.0f, 0.0f, 0.0f, "a stick resting off-centre inside the dead zone"},
    {-1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, "full left steers fully left"},
    {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, "full right steers fully right"},
    {0.6f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, "half-way past the dead zone is half steering"},
    {0.7071f, -0.7071f, 0.0f, 0.0f, 0.7071f, 0.0f, "a full diagonal push keeps its sideways share"},
    {0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, "the stick's up does not throttle (the triggers do)"},
    {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, "right trigger is full throttle"},
    {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, -1.0f, "left trigger brakes or reverses"},
    {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "both triggers cancel"},
    {0.0f, 0.0f, 0.0f, 0.04f, 0.0f, 0.0f, "a trigger resting just above zero does nothing"},
};

TEST(GamepadMapping, SticksAndTriggersBecomeTheSteeringAndThrottleAxes) {
  for (const AxisCase& c : kAxisCases) {
    SCOPED_TRACE(c.why);
    const PadActions out = map_gamepad(with_axes(c.left_x, c.left_y, c.left_trigger, c.right_trigger));
    // The tolerance covers the table's rounded 0.7071.
    EXPECT_NEAR(out.horizontal, c.horizontal, 1e-3f);
    EXPECT_NEAR(out.vertical, c.vertical, 1e-3f);
  }
}

struct ButtonCase {
  PadButton button;
  Key key;
  const char* why;
};
const ButtonCase kButtonCases[] = {
    {PadButton::south, Key::Space, "hand brake: the \"Jump\" button"},
    {PadButton::west, Key::LeftShift, "boost"},
    {PadButton::right_shoulder, Key::PageUp, "manual gear up"},
    {PadButton::left_shoulder, Key::PageDown, "manual gear down"},
    {PadButton::north, Key::C, "next camera view"},
    {PadButton::east, Key::E, "police lights"},
    {PadButton::back, Key::G, "upright reset"},
    {PadButton::right_stick, Key::R, "restart the level"},
    {PadButton::start, Key::Escape, "the back key"},
    {PadButton::dpad_left, Key::Left, "previous bus"},
    {PadButton::dpad_right, Key::Right, "next bus"},
};

TEST(GamepadMapping, EachButtonHoldsExactlyTheKeyTheGameReads) {
  for (const ButtonCase& c : kButtonCases) {
    SCOPED_TRACE(c.why);
    GamepadSnapshot pad;
    pad.buttons[static_cast<size_t>(c.button)] = true;
    const PadActions out = map_gamepad(pad);
    // Goes through every key, not just the expected one. The comparison is between two booleans,
    // so a button that also holds a second key fails here, as does one that holds none.
    for (size_t k = 0; k < out.keys.size(); ++k) {
      EXPECT_EQ(out.keys[k], static_cast<Key>(k) == c.key) << key_name(static_cast<Key>(k));
    }
  }
}

TEST(GamepadInput, AVirtualPadsSticksTriggersAndButtonsAreRead) {
  LogMute quiet;
  GamepadInput pads;
  ASSERT_TRUE(pads.available()) << SDL_GetError();
  // Plugged in after GamepadInput exists, so the pad has to be discovered by the poll below.
  VirtualPad pad;
  ASSERT_TRUE(pad.ok()) << SDL_GetError();
  pads.poll();  // plugged in: the pad is opened at rest (SDL ignores a trigger already held then)
  EXPECT_EQ(pads.connected_pads(), 1);

  // The raw range is lopsided: -32768 must give exactly -1 although 32767 gives exactly 1.
  // Dividing both by 32767 would overshoot to about -1.00003 on the left.
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
  pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  pad.button(SDL_CONTROLLER_BUTTON_A, true);
  pad.button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
  const GamepadSnapshot snapshot = pads.poll();
  EXPECT_EQ(pads.connected_pads(), 1);
  EXPECT_FLOAT_EQ(snapshot.axis(PadAxis::left_x), -1.0f);
  EXPECT_FLOAT_EQ(snapshot.axis(PadAxis::right_trigger), 1.0f);
  EXPECT_TRUE(snapshot.button(PadButton::south));
  EXPECT_TRUE(snapshot.button(PadButton::right_shoulder));
  EXPECT_FALSE(snapshot.button(PadButton::north));

  // The mapping is a separate step on the snapshot, so it is called by hand here; in the next test
  // the engine's frame covers the whole path.
  const PadActions actions = map_gamepad(snapshot);
  EXPECT_FLOAT_EQ(actions.horizontal, -1.0f);
  EXPECT_FLOAT_EQ(actions.vertical, 1.0f);
  EXPECT_TRUE(actions.key(Key::Space));
  EXPECT_TRUE(actions.key(Key::PageUp));

  // Unplugged with the stick, trigger and buttons still held. If the last snapshot were kept, the
  // game would go on acting on a pad that is no longer there.
  pad.detach();
  const GamepadSnapshot after = pads.poll();
  EXPECT_EQ(pads.connected_pads(), 0) << "an unplugged pad is closed";
  EXPECT_FALSE(after.button(PadButton::south)) << "and holds nothing";
}

// The whole path: a virtual pad, the engine's frame, and what the game reads from the input state.
TEST(GamepadInput, ThePadDrivesTheAxesAndKeysTheGameReads) {
  LogMute quiet;
  Engine engine;
  GamepadInput& pads = engine.add_system(std::make_unique<GamepadInput>());
  ASSERT_TRUE(pads.available()) << SDL_GetError();
  VirtualPad pad;
  ASSERT_TRUE(pad.ok()) << SDL_GetError();
  // This frame finds the pad while it is at rest. It has to come before the trigger is pulled,
  // because SDL ignores a trigger already held when the pad is opened.
  engine.run_frame(1.0f / 60);
  InputState& input = engine.input();

  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  pad.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  pad.button(SDL_CONTROLLER_BUTTON_A, true);
  pad.button(SDL_CONTROLLER_BUTTON_X, true);
  pad.button(SDL_CONTROLLER_BUTTON_Y, true);
  // One frame must carry all five changes from the pad through the mapping into the input state.
  engine.run_frame(1.0f / 60);
  EXPECT_FLOAT_EQ(input.axis("Horizontal"), 1.0f) << "steering right at once, no key smoothing";
  EXPECT_FLOAT_EQ(input.axis("Vertical"), -1.0f) << "braking";
  EXPECT_TRUE(input.button_held("Jump")) << "hand brake";
  EXPECT_TRUE(input.key_held(Key::LeftShift)) << "boost";
  EXPECT_TRUE(input.key_pressed(Key::C)) << "a view change on the frame the button went down";

  // Nothing on the pad changes before this frame, so the key stays held but its press, which lasts
  // one frame, must be over.
  engine.run_frame(1.0f / 60);
  EXPECT_TRUE(input.key_held(Key::C));
  EXPECT_FALSE(input.key_pressed(Key::C)) << "held, not pressed again";

  // The two axes rest at different raw values: 0 is the centre of a stick, but would leave this
  // full-range trigger about half pulled.
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
  pad.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);  // a virtual trigger's full range: -32768 is released
  pad.button(SDL_CONTROLLER_BUTTON_A, false);
  pad.button(SDL_CONTROLLER_BUTTON_X, false);
  pad.button(SDL_CONTROLLER_BUTTON_Y, false);
  pad.button(SDL_CONTROLLER_BUTTON_START, true);
  engine.run_frame(1.0f / 60);
  EXPECT_FLOAT_EQ(input.axis("Horizontal"), 0.0f);
  EXPECT_FLOAT_EQ(input.axis("Vertical"), 0.0f);
  EXPECT_FALSE(input.button_held("Jump"));
  // Like a press, a release is reported on the frame where it happens, so it is checked before
  // another frame runs.
  EXPECT_TRUE(input.key_released(Key::C));
  EXPECT_TRUE(input.key_pressed(Key::Escape)) << "start is the back key";

  // A keyboard used alongside: the pad writes only its changes, so a key held on the keyboard
  // is left alone while the pad is idle.
  input.set_key(Key::Space, true);
  // Button A is up, so a pad that wrote its whole state each frame would clear Space here. The
  // second frame shows that the key is not lost later either.
  engine.run_frame(1.0f / 60);
  engine.run_frame(1.0f / 60);
  EXPECT_TRUE(input.button_held("Jump"));
}

}  // namespace
}  // namespace rr
