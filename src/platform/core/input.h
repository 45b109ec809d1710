#pragma once
// The input state the game reads: keys held and pressed this frame, named axes with the usual
// smoothing of key presses, named buttons, the mouse and touches. Devices write to it (the window's
// keyboard and mouse, game pads, on-screen controls), and so do scripted sources in tests and the
// autopilot; the game cannot tell who is driving.
//
// Axes: "Horizontal" (A/D, Left/Right), "Vertical" (W/S, Up/Down) move toward the pressed
// direction at 3 units/s, fall back to 0 at 3 units/s and snap to 0 on reversing; an analog value
// set with set_axis (a stick, the autopilot) wins while it is not 0. "Mouse X" and "Mouse Y" follow
// the pointer's motion this frame times 0.1: the mouse's, or the first touch's while the mouse
// stands still. "Horn" (H) is 1 while held. Buttons:
// "Jump" (Space, the hand brake), "Fire1" (Left Ctrl, left mouse button), "Submit" (Return),
// "Cancel" (Escape), and the bus's "Boost" (either Shift), "GearUp" (Page Up), "GearDown"
// (Page Down), "ResetBus" (G), "Reload" (R), "PoliceLights" (E), "CameraView" (C). A game pad
// presses the same keys.
//
// On-screen controls: what the level's touch pedals and buttons hold, by name (the game names its
// own), from -1 to 1, 0 at rest. The buttons set them when the UI hands them a press or a release,
// and the autopilot sets them when it drives a bus in touch control; the bus reads them at its
// physics step. They are not device input: a recording keeps the touches they came from, and a
// replay presses the same buttons again.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace rr {

enum class Key : uint16_t {
  Unknown,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
  Space, Return, Escape, Backspace, Tab,
  LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt,
  Up, Down, Left, Right,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Minus, Equals, Comma, Period, PageUp, PageDown,
  Count
};

const char* key_name(Key key);
Key key_from_name(std::string_view name);  // "A", "Space", "LeftShift"...; Unknown if none

enum class TouchPhase { began, moved, stationary, ended, canceled };

struct Touch {
  int finger_id = 0;
  Vec2 position{0};  // pixels, origin bottom-left
  Vec2 delta{0};     // since the last frame
  TouchPhase phase = TouchPhase::began;
};

// What the devices and scripts have written for the coming frame, before begin_frame turns it into
// that frame's input: a replay records it before every frame and later puts it back in place of
// what the devices wrote, so the game reads exactly the same input.
struct PendingInput {
  enum class TouchEvent : uint8_t { down, move, up, cancel };
  struct TouchChange {
    int finger_id = 0;
    Vec2 position{0};
    TouchEvent event = TouchEvent::down;
    bool operator==(const TouchChange&) const = default;
  };
  struct AnalogAxis {
    std::string name;
    float value = 0.0f;
    bool operator==(const AnalogAxis&) const = default;
  };
  std::vector<Key> held;                   // keys down once the events apply, in key order
  std::vector<Key> went_down, went_up;     // key edges (a tap inside one frame has both)
  std::array<bool, 3> mouse_held{}, mouse_went_down{}, mouse_went_up{};
  bool has_mouse_position = false;         // false until a device first set one
  Vec2 mouse_position{0};
  Vec2 mouse_delta_origin{0};              // where the coming frame's mouse motion counts from
  float scroll = 0.0f;
  std::vector<TouchChange> touches;        // in the order they arrived
  std::vector<AnalogAxis> analog;          // analog overrides that are not 0, in axis order
  Vec2 screen_size{0};
  std::string text;                        // typed text (UTF-8), in the order it was typed

  bool operator==(const PendingInput&) const = default;
};

class InputState {
 public:
  InputState();

  // --- written by devices and scripts (events of the coming frame) ---
  void set_key(Key key, bool down);
  void set_axis(std::string_view axis, float value);  // analog override, 0 releases it
  void set_mouse_position(Vec2 position);              // pixels, origin bottom-left
  void set_mouse_button(int button, bool down);        // 0 left, 1 right, 2 middle
  void add_scroll(float amount) { pending_scroll_ += amount; }
  // Text the player typed (UTF-8, as the keyboard layout and input method made it), which the
  // coming frame reads as `text()`; separate from the keys, which name places on the keyboard.
  void add_text(std::string_view utf8) { pending_text_ += utf8; }
  void touch_down(int finger_id, Vec2 position);
  void touch_move(int finger_id, Vec2 position);
  void touch_up(int finger_id, Vec2 position);
  void touch_cancel(int finger_id);
  // The left mouse button stands in for the first touch (finger kMouseFinger) while no finger
  // touches the screen: what a phone game reads as a drag works with a mouse. Off by default;
  // the windowed app turns it on.
  void set_mouse_as_touch(bool on) { mouse_as_touch_ = on; }
  static constexpr int kMouseFinger = -1;
  void set_screen_size(Vec2 pixels) { screen_size_ = pixels; }
  void release_all();  // focus lost: every key and button up, touches canceled (analog values stay)

  // --- on-screen controls (written during the frame, read at once) ---
  void set_control(std::string_view name, float value);  // clamped to -1..1; 0 is at rest
  float control(std::string_view name) const;             // 0 for a control never set
  bool control_held(std::string_view name) const { return control(name) != 0.0f; }
  void release_controls();  // every on-screen control back to rest (a level starts)

  // --- replays ---
  PendingInput pending() const;
  bool key_went_down_pending(Key key) const { return down_events_[index(key)]; }  // before begin_frame
  // Drops what the devices wrote for the coming frame and puts `input` in its place.
  void replace_pending(const PendingInput& input);

  // --- once per frame, by the engine, before anything reads it ---
  void begin_frame(float unscaled_delta_time);

  // --- read by the game ---
  bool key_held(Key key) const { return held_[index(key)]; }
  bool key_pressed(Key key) const { return pressed_[index(key)]; }    // went down this frame
  bool key_released(Key key) const { return released_[index(key)]; }  // went up this frame
  bool any_key_pressed() const;
  float axis(std::string_view name) const;      // smoothed
  float axis_raw(std::string_view name) const;  // -1, 0 or 1 from keys, or the analog value
  bool button_held(std::string_view name) const;
  bool button_pressed(std::string_view name) const;
  Vec2 mouse_position() const { return mouse_position_; }
  Vec2 mouse_delta() const { return mouse_delta_; }
  float scroll() const { return scroll_; }
  const std::string& text() const { return text_; }  // typed this frame (UTF-8), often empty
  bool mouse_button_held(int button) const;
  bool mouse_button_pressed(int button) const;
  bool mouse_button_released(int button) const;
  std::span<const Touch> touches() const { return touches_; }
  int touch_count() const { return static_cast<int>(touches_.size()); }
  Vec2 screen_size() const { return screen_size_; }

 private:
  struct Axis {
    std::string name;
    Key negative, positive, alt_negative, alt_positive;
    float value = 0.0f;     // smoothed
    float analog = 0.0f;    // set_axis override
  };
  static size_t index(Key key) { return static_cast<size_t>(key); }
  const Axis* find_axis(std::string_view name) const;
  float key_direction(const Axis& axis) const;

  static constexpr size_t kKeys = static_cast<size_t>(Key::Count);
  std::array<bool, kKeys> held_{};
  std::array<bool, kKeys> pressed_{};
  std::array<bool, kKeys> released_{};
  std::array<bool, kKeys> down_events_{};
  std::array<bool, kKeys> up_events_{};
  std::array<bool, kKeys> next_held_{};
  std::vector<Axis> axes_;
  struct Control {
    std::string name;
    float value = 0.0f;
  };
  std::vector<Control> controls_;  // a handful, found by name
  std::array<bool, 3> mouse_held_{}, mouse_pressed_{}, mouse_released_{}, mouse_down_events_{},
      mouse_up_events_{}, mouse_next_held_{};
  Vec2 mouse_position_{0}, pending_mouse_position_{0}, last_mouse_position_{0}, mouse_delta_{0};
  bool have_mouse_position_ = false;
  float pending_scroll_ = 0.0f, scroll_ = 0.0f;
  std::string pending_text_, text_;
  struct PendingTouch {
    int finger_id;
    Vec2 position;
    int kind;  // 0 down, 1 move, 2 up, 3 cancel
  };
  std::vector<PendingTouch> pending_touches_;
  std::vector<Touch> touches_;
  Vec2 screen_size_{1280, 720};
  bool mouse_as_touch_ = false;
  Vec2 pointer_delta_{0};
};

// A source that writes into the input state at the start of each frame (scripted tests, replays).
class InputSource {
 public:
  virtual ~InputSource() = default;
  virtual void feed(InputState& input, uint64_t frame, double unscaled_time) = 0;
};

}  // namespace rr
