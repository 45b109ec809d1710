// Recordings: the input a frame starts with survives the trip through the file and back into an
// input state exactly, and a broken or cut recording is refused with the line at fault.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/replay.h"
#include "platform/core/engine.h"
#include "platform/present/input/gamepad_input.h"

namespace rr {
namespace {

// Everything the game can read from an input state in one frame, for comparing two of them.
std::string observed(const InputState& input) {
  std::ostringstream out;
  // Hexadecimal floats print the exact value, so the two texts match only if the numbers do. The
  // default six digits would hide a small rounding on the way through the file.
  out << std::hexfloat;
  for (int k = 1; k < static_cast<int>(Key::Count); ++k) {
    const Key key = static_cast<Key>(k);
    // All three are asked because a tap inside one frame leaves the key up at the end, yet pressed
    // and released. Keys with nothing to report are left out to keep a failure readable.
    if (input.key_held(key) || input.key_pressed(key) || input.key_released(key))
      out << key_name(key) << input.key_held(key) << input.key_pressed(key) << input.key_released(key) << ' ';
  }
  for (const char* axis : {"Horizontal", "Vertical", "Mouse X", "Mouse Y", "Steer"})
    out << axis << '=' << input.axis(axis) << '/' << input.axis_raw(axis) << ' ';
  out << "mouse " << input.mouse_position().x << ',' << input.mouse_position().y << " d " << input.mouse_delta().x
      << ',' << input.mouse_delta().y << " scroll " << input.scroll();
  for (int b = 0; b < 3; ++b)
    out << " b" << input.mouse_button_held(b) << input.mouse_button_pressed(b) << input.mouse_button_released(b);
  // Touches are written in the order the state lists them, so a changed order counts as a
  // difference too.
  for (const Touch& t : input.touches())
    out << " touch " << t.finger_id << '@' << t.position.x << ',' << t.position.y << " d " << t.delta.x << ','
        << t.delta.y << " phase " << static_cast<int>(t.phase);
  out << " screen " << input.screen_size().x << 'x' << input.screen_size().y;
  return out.str();
}

// Device events, frame by frame: every kind of write, including the ones whose effect depends on
// what came before (the first mouse position, a tap inside one frame, a touch's delta).
const std::vector<std::function<void(InputState&)>> kDeviceFrames = {
    [](InputState& in) { in.set_screen_size(Vec2(1920, 1080)); },
    [](InputState& in) {
      in.set_mouse_position(Vec2(100.5f, 200.25f));  // the first position: no motion from 0,0
      in.set_key(Key::W, true);
    },
    [](InputState& in) {
      // The second position, so now there is a motion: 9.5, -10.25 from the one before.
      in.set_mouse_position(Vec2(110.0f, 190.0f));
      in.set_mouse_button(0, true);
      in.set_key(Key::Space, true);
      in.set_key(Key::Space, false);  // a tap inside one frame
      in.set_axis("Steer", -0.3f);
    },
    [](InputState& in) {
      in.touch_down(3, Vec2(500, 500));
      in.add_scroll(-1.5f);
      in.set_axis("Horizontal", 0.7f);
    },
    [](InputState& in) {
      in.touch_move(3, Vec2(530, 470));
      // Two moves of one finger in one frame, 30,-30 and then 10,-10, together 40,-40. Both states
      // must report the same delta for them.
      in.touch_move(3, Vec2(540, 460));
      in.set_mouse_button(0, false);
      in.set_key(Key::W, false);
      in.set_key(Key::D, true);
    },
    [](InputState& in) {
      in.touch_up(3, Vec2(541, 459));
      // A new finger lands in the frame in which the other lifts, so both kinds of change travel
      // together.
      in.touch_down(4, Vec2(10, 10));
      in.set_axis("Horizontal", 0.0f);
      // Comes last, after the frame's other writes, so the recording has to keep the outcome of
      // that order.
      in.release_all();  // focus lost
    },
    [](InputState&) {},
};

TEST(Recording, AFramesInputComesBackExactlyThroughTheFile) {
  // Two states go through the same frames side by side, one fed by the device events and one by
  // the file. They are kept over the whole loop because a frame's effect can depend on the frames
  // before it.
  InputState live, replayed;
  live.set_mouse_as_touch(true);
  // Set on both by hand, so that the two states treat the mouse alike.
  replayed.set_mouse_as_touch(true);
  for (size_t f = 0; f < kDeviceFrames.size(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    kDeviceFrames[f](live);
    RecordedFrame frame;
    frame.delta = 1.0f / 60.0f;
    // Taken before begin_frame(), while the device writes are still waiting to become the frame's
    // input.
    frame.input = live.pending();
    // The optional parts appear on some frames only, so lines with and without them are both
    // tested: the bus on frames 0, 3 and 6, the pauses on 4, the pad on 5. The value 1e-20 would
    // turn into 0 if it were written with a fixed number of decimals.
    if (f % 3 == 0) frame.bus = Vec3(-1.5f, 0.0f, 1e-20f);
    if (f == 4) frame.pause_changes = {true, false};
    if (f == 5) frame.pad = RecordedPad{{0.0f, -0.25f, 1.0f, -1.0f, 0.5f, 0.0f}, (1u << 0) | (1u << 14)};
    std::string error;
    const std::optional<RecordedFrame> read = parse_frame(format_frame(frame), error);
    ASSERT_TRUE(read) << error << "\n" << format_frame(frame);
    EXPECT_EQ(*read, frame);
    // What a real device writes during a playback is replaced, whatever it was.
    replayed.set_mouse_position(Vec2(7, 7));
    replayed.set_key(Key::Escape, true);
    replayed.touch_down(9, Vec2(1, 1));
    replayed.set_axis("Vertical", 0.5f);
    // Has to come after the stray writes above and before begin_frame(), which would otherwise
    // make them part of this frame.
    replayed.replace_pending(read->input);
    live.begin_frame(frame.delta);
    replayed.begin_frame(read->delta);
    EXPECT_EQ(observed(replayed), observed(live));
  }
}

TEST(Recording, AWholeRunWritesAndReadsBack) {
  const auto path = std::filesystem::temp_directory_path() / "ringroad_recording_test.txt";
  Engine engine;
  Recording header;
  header.build = "abc123";
  header.assets = "fnv-0123456789abcdef";
  // The largest 64-bit value, which does not fit a signed number.
  header.flags.seed = 18446744073709551615ull;  // the largest seed
  header.flags.scene = "2";
  header.flags.ring = 3;
  header.flags.bus = 7;
  header.flags.controls = "touch";
  header.flags.autopilot = true;
  header.settings.render_scale_percent = 75;
  header.settings.hud = false;
  // Spaces and a percent sign in a key must not be taken for the file's own separators or escapes,
  // and a negative value must keep its sign.
  header.store = {{"Odd key, with spaces%", -5}, {"TotalScores", 1050}};
  RunRecorder recorder;
  std::string error;
  ASSERT_TRUE(recorder.open(path.string(), header, error)) << error;
  recorder.set_engine(&engine);
  // As an input source the recorder is called by the engine in each run_frame(), so the test never
  // hands it a frame itself.
  engine.add_input_source(&recorder);
  for (size_t f = 0; f < kDeviceFrames.size(); ++f) {
    kDeviceFrames[f](engine.input());
    if (f == 3) {  // minimised and restored between two frames
      // The two changes cancel out, so comparing the paused state between frames would miss them;
      // the recording has to list both.
      engine.set_app_paused(true);
      engine.set_app_paused(false);
    }
    // One frame gets a different length, which shows that each frame keeps its own delta.
    engine.run_frame(f == 2 ? 0.25f : 1.0f / 60.0f);
  }
  RunOutcome outcome;
  outcome.has_bus = true;
  // The values are hard on a text format: a negative zero, a tiny number and one with many digits.
  // As -0 compares equal to 0, its sign is checked separately at the end.
  outcome.position = Vec3(-0.0f, 1e-30f, 12345.678f);
  outcome.rotation = Quat(0.5f, -0.5f, 0.5f, -0.5f);
  outcome.store = {{"UnlockedLevels", 2}};
  ASSERT_TRUE(recorder.finish(outcome, error)) << error;

  Recording read;
  ASSERT_TRUE(read_recording(path.string(), read, error)) << error;
  EXPECT_EQ(read.build, header.build);
  EXPECT_EQ(read.assets, header.assets);
  EXPECT_EQ(read.flags, header.flags);
  EXPECT_EQ(read.settings, header.settings);
  EXPECT_EQ(read.store, header.store);
  ASSERT_EQ(read.frames.size(), kDeviceFrames.size());
  EXPECT_EQ(read.frames[2].delta, 0.25f);
  EXPECT_EQ(read.frames[3].pause_changes, (std::vector<bool>{true, false}));
  // The changes belong to frame 3 alone; a list that was not cleared after writing would repeat
  // them here.
  EXPECT_TRUE(read.frames[4].pause_changes.empty());
  EXPECT_EQ(read.outcome, outcome);
  EXPECT_TRUE(std::signbit(read.outcome.position.x));  // bits, not a printed rounding
  std::filesystem::remove(path);
}

TEST(Recording, PlaybackReplacesTheRealInputAndEscapeEndsIt) {
  Engine engine;
  Recording recording;
  for (int f = 0; f < 3; ++f) {
    RecordedFrame frame;
    frame.delta = 0.02f;
    // Playback has to repeat the pauses, too: the engine is paused after the second frame and
    // running again after the third.
    if (f == 1) frame.pause_changes = {true};   // the recorded run lost the window
    if (f == 2) frame.pause_changes = {false};  // and got it back
    frame.input.held = {Key::W};
    // W goes down in the first frame only and is merely held afterwards, as with a real key that
    // stays down.
    frame.input.went_down = f == 0 ? std::vector<Key>{Key::W} : std::vector<Key>{};
    frame.input.screen_size = Vec2(800, 600);
    recording.frames.push_back(frame);
  }
  RunPlayer player(recording, engine);
  engine.add_input_source(&player);

  engine.input().set_key(Key::S, true);  // the real keyboard: not what the game reads
  // The player gives the delta of the frame that comes next, so it is asked right before each
  // run_frame().
  engine.run_frame(player.next_delta());
  EXPECT_TRUE(engine.input().key_pressed(Key::W));
  EXPECT_FALSE(engine.input().key_held(Key::S));
  EXPECT_EQ(engine.input().screen_size(), Vec2(800, 600));
  EXPECT_FALSE(engine.quit_requested());

  engine.run_frame(player.next_delta());
  EXPECT_TRUE(engine.app_paused());

  // The real Escape is the one key that gets through to the player, although the recording
  // replaces the rest of the real input.
  engine.input().set_key(Key::Escape, true);
  engine.run_frame(player.next_delta());
  EXPECT_FALSE(engine.app_paused());
  EXPECT_TRUE(engine.quit_requested());
  // Ties the quit request to the key, as this is also the last of the three recorded frames.
  EXPECT_TRUE(player.stopped_by_escape());
  EXPECT_FALSE(engine.input().key_held(Key::Escape)) << "the game must not see the real Escape either";
  EXPECT_TRUE(engine.input().key_held(Key::W));
}

TEST(Recording, PlaybackGivesTheUiTheRecordedPadAfterThePoll) {
  Engine engine;
  GamepadInput& pads = engine.add_system(std::make_unique<GamepadInput>());
  Recording recording;
  RecordedFrame frame;
  frame.delta = 1.0f / 60.0f;
  // Buttons are packed as one bit each, at the position given by the button's enum value.
  frame.pad = RecordedPad{{0, 0, 0.75f, -0.5f, 0, 0}, 1u << static_cast<int>(PadButton::south)};
  // The second frame has no pad, to show that the first one's values do not linger.
  recording.frames = {frame, RecordedFrame{}};
  RunPlayer player(recording, engine);
  engine.add_input_source(&player);

  engine.run_frame(player.next_delta());  // the pads are polled first, then the recording wins
  EXPECT_EQ(pads.snapshot().axis(PadAxis::right_x), 0.75f);
  EXPECT_EQ(pads.snapshot().axis(PadAxis::right_y), -0.5f);
  EXPECT_TRUE(pads.snapshot().button(PadButton::south));
  // The stick goes from 0.75 back to 0 and the button is up again, although no frame recorded
  // their release.
  engine.run_frame(player.next_delta());  // a frame without pad: at rest
  EXPECT_EQ(pads.snapshot().axis(PadAxis::right_x), 0.0f);
  EXPECT_FALSE(pads.snapshot().button(PadButton::south));
}

TEST(Recording, BrokenOrCutRecordingsAreRefusedWithTheLine) {
  const std::string head =
      "ringroad-recording 1\nbuild b\nseed 1\nscene 2\nlevel 1\nring 0\nisland 0\nbus -1\ncontrols -\n"
      "autopilot 1\nwindow 0\nsettings keyboard 100 1 1\nframes\n";
  const std::string frame = "f dt=3c888889 screen=44a00000,44340000\n";
  // The end line repeats the number of frames, here 1, and eof closes the file. Together they
  // reveal lost frames and a cut ending.
  const std::string ending = "end 1\nfinal-bus none\neof\n";
  std::string error;
  Recording recording;
  // The unchanged text must be accepted first; only then does a refusal below come from the change
  // made in its case.
  ASSERT_TRUE(parse_recording(head + frame + ending, recording, error)) << error;

  struct Case {
    std::string text;
    std::string message;
    const char* why;
  };
  // Most cases take the good text and spoil one spot. The cuts come at different depths, from an
  // empty file to a missing eof line, because a run can be stopped at any point of writing.
  const Case cases[] = {
      {"", "cut short after line 0", "an empty file"},
      {"hello\n", "line 1: not a ringroad recording", "another kind of file"},
      {head + frame, "no end line", "the run was killed before it ended"},
      {head + frame.substr(0, 20), "ends inside line 14", "cut in the middle of a frame"},
      {head + frame + "end 1\n", "no eof line", "cut in the ending"},
      {head + frame + "end 2\nfinal-bus none\neof\n", "counts 2 frames but 1 were read", "frames lost"},
      {head + "f dt=3c888889 screen=44a00000,44340000 held=999\n" + ending, "line 14: bad value in 'held=999'",
       "no such key"},
      {head + "f dt=3c888889\n" + ending, "line 14: a frame needs dt= and screen=", "no screen size"},
      {head + "f dt=bf800000 screen=44a00000,44340000\n" + ending, "bad value in 'dt=bf800000'", "negative delta"},
      {head + "f dt=3c888889 screen=44a00000,44340000 jump=1\n" + ending, "unknown item 'jump=1'", "unknown item"},
      {head + "f dt=3c888889 screen=44a00000,44340000 axis=Vertical,40000000\n" + ending, "bad value",
       "an axis beyond full travel"},
      {head.substr(0, head.find("settings")) + "frames\n" + frame + ending, "lacks its build or settings line",
       "no settings line"},
      {"ringroad-recording 1\nbuild b\nlevel many\n", "line 3: bad level line", "a header value"},
      {head + frame + ending + "more\n", "text after the end", "something appended"},
      {head + frame + "end 1\nfinal-bus 1 2 3\neof\n", "bad final-bus line", "a short final transform"},
      {head + "f dt=3c888889 screen=44a00000,44340000 pad=0,0,0,0,0,0,1\n" + ending, "bad value in 'pad=", "short axes"},
      {head + "f dt=3c888889 screen=44a00000,44340000 pad=00000000,00000000,00000000,00000000,00000000,00000000,"
              "99999\n" + ending, "bad value in 'pad=", "a button the pad does not have"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_FALSE(parse_recording(c.text, recording, error));
    // Only a part of the message is compared, but it names the line or the item at fault wherever
    // the case is about one.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace rr
