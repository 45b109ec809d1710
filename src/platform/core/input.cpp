/*
 * Collects device events as they arrive and turns them into a steady per-frame view of keys,
 * mouse, touches, text and named axes. Setters write to pending state; begin_frame moves that into
 * the current state, clears the one-shot events and smooths the key axes, so queries made between
 * two begin_frame calls agree with each other. The pending side can be copied out with pending and
 * put back with replace_pending, which must happen before the begin_frame meant to consume it.
 * Named controls and analog axis values skip this step and are visible as soon as they are set.
 */
#include "platform/core/input.h"

#include <algorithm>
#include <cmath>

namespace rr {
namespace {

// Indexed by the numeric value of Key, so the order must match the enum. The assertion below
// checks the count, not the order: two swapped names would still compile.
constexpr const char* kKeyNames[] = {
    "Unknown", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R",
    "S", "T", "U", "V", "W", "X", "Y", "Z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "Space",
    "Return", "Escape", "Backspace", "Tab", "LeftShift", "RightShift", "LeftCtrl", "RightCtrl", "LeftAlt",
    "RightAlt", "Up", "Down", "Left", "Right", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10",
    "F11", "F12", "Minus", "Equals", "Comma", "Period", "PageUp", "PageDown"};
static_assert(std::size(kKeyNames) == static_cast<size_t>(Key::Count));

constexpr float kSensitivity = 3.0f;  // units per second toward a pressed direction
constexpr float kGravity = 3.0f;      // units per second back to rest
constexpr float kMouseSensitivity = 0.1f;

struct ButtonKeys {
  const char* name;
  Key key;
  Key alt;
  int mouse_button;  // -1 none
};
// Key::Unknown as the second key means there is none. Lookups stop at the first entry with a
// matching name, so names must be unique.
constexpr ButtonKeys kButtons[] = {
    {"Jump", Key::Space, Key::Unknown, -1},
    {"Fire1", Key::LeftCtrl, Key::Unknown, 0},
    {"Submit", Key::Return, Key::Unknown, -1},
    {"Cancel", Key::Escape, Key::Unknown, -1},
    {"Boost", Key::LeftShift, Key::RightShift, -1},
    {"GearUp", Key::PageUp, Key::Unknown, -1},
    {"GearDown", Key::PageDown, Key::Unknown, -1},
    {"ResetBus", Key::G, Key::Unknown, -1},
    {"Reload", Key::R, Key::Unknown, -1},
    {"PoliceLights", Key::E, Key::Unknown, -1},
    {"CameraView", Key::C, Key::Unknown, -1},
};

}  // namespace

const char* key_name(Key key) {
  size_t i = static_cast<size_t>(key);
  return i < std::size(kKeyNames) ? kKeyNames[i] : "Unknown";
}

// The match is exact, including case: "Space" is found, "space" gives Key::Unknown.
Key key_from_name(std::string_view name) {
  for (size_t i = 0; i < std::size(kKeyNames); ++i)
    if (name == kKeyNames[i]) return static_cast<Key>(i);
  return Key::Unknown;
}

InputState::InputState() {
  axes_.push_back({"Horizontal", Key::A, Key::D, Key::Left, Key::Right});
  axes_.push_back({"Vertical", Key::S, Key::W, Key::Down, Key::Up});
  axes_.push_back({"Horn", Key::Unknown, Key::H, Key::Unknown, Key::Unknown});
  touches_.reserve(10);
  pending_touches_.reserve(32);
}

void InputState::set_key(Key key, bool down) {
  size_t i = index(key);
  // Slot 0 is Key::Unknown and must never become held, because axes use it for directions without
  // a key and key_direction reads it unchecked.
  if (i == 0 || i >= kKeys) return;
  // An edge is recorded on a change only, so auto-repeat gives no further presses. A tap that goes
  // down and up between two frames leaves both edges set and the key not held; the next frame
  // still sees the press.
  if (down && !next_held_[i]) down_events_[i] = true;
  if (!down && next_held_[i]) up_events_[i] = true;
  next_held_[i] = down;
}

void InputState::set_axis(std::string_view name, float value) {
  for (Axis& axis : axes_) {
    if (axis.name == name) {
      axis.analog = std::clamp(value, -1.0f, 1.0f);
      return;
    }
  }
  // An unknown name becomes a new axis without keys, driven by its analog value alone.
  axes_.push_back({std::string(name), Key::Unknown, Key::Unknown, Key::Unknown, Key::Unknown});
  axes_.back().analog = std::clamp(value, -1.0f, 1.0f);
}

void InputState::set_mouse_position(Vec2 position) {
  pending_mouse_position_ = position;
  // The first position also becomes the origin for the delta, otherwise the first frame would
  // report a jump from the initial position to the pointer.
  if (!have_mouse_position_) {
    last_mouse_position_ = position;
    mouse_position_ = position;
    have_mouse_position_ = true;
  }
}

void InputState::set_mouse_button(int button, bool down) {
  if (button < 0 || button > 2) return;
  if (down && !mouse_next_held_[button]) mouse_down_events_[button] = true;
  if (!down && mouse_next_held_[button]) mouse_up_events_[button] = true;
  mouse_next_held_[button] = down;
}

// Events are queued in arrival order, with kinds 0 down, 1 move, 2 up and 3 cancel. The numbers
// are cast to and from PendingInput::TouchEvent, so the two must stay in step. A cancel's position
// is a filler that begin_frame does not read.
void InputState::touch_down(int finger_id, Vec2 position) { pending_touches_.push_back({finger_id, position, 0}); }
void InputState::touch_move(int finger_id, Vec2 position) { pending_touches_.push_back({finger_id, position, 1}); }
void InputState::touch_up(int finger_id, Vec2 position) { pending_touches_.push_back({finger_id, position, 2}); }
void InputState::touch_cancel(int finger_id) { pending_touches_.push_back({finger_id, Vec2(0), 3}); }

void InputState::release_all() {
  // Going through the setters gives held keys and buttons a proper release edge in the next frame
  // and leaves the others untouched.
  for (size_t i = 1; i < kKeys; ++i) set_key(static_cast<Key>(i), false);
  for (int b = 0; b < 3; ++b) set_mouse_button(b, false);
  for (const Touch& touch : touches_)
    if (touch.phase != TouchPhase::ended && touch.phase != TouchPhase::canceled) touch_cancel(touch.finger_id);
  // Analog values stay: sticks are polled whatever has the focus, and the autopilot is no device.
}

// Controls live in their own list, apart from the axes: they take effect without begin_frame and
// are not part of the pending snapshot.
void InputState::set_control(std::string_view name, float value) {
  value = std::clamp(value, -1.0f, 1.0f);
  for (Control& control : controls_) {
    if (control.name == name) {
      control.value = value;
      return;
    }
  }
  controls_.push_back({std::string(name), value});
}

float InputState::control(std::string_view name) const {
  for (const Control& control : controls_)
    if (control.name == name) return control.value;
  return 0.0f;
}

void InputState::release_controls() {
  for (Control& control : controls_) control.value = 0.0f;
}

// Copies without consuming, so the coming begin_frame still sees the same events. The mouse delta
// origin goes along because the frame's delta is measured from it, and analog axes at zero are
// left out since replace_pending zeroes what is not listed.
PendingInput InputState::pending() const {
  PendingInput out;
  for (size_t i = 1; i < kKeys; ++i) {
    if (next_held_[i]) out.held.push_back(static_cast<Key>(i));
    if (down_events_[i]) out.went_down.push_back(static_cast<Key>(i));
    if (up_events_[i]) out.went_up.push_back(static_cast<Key>(i));
  }
  out.mouse_held = mouse_next_held_;
  out.mouse_went_down = mouse_down_events_;
  out.mouse_went_up = mouse_up_events_;
  out.has_mouse_position = have_mouse_position_;
  out.mouse_position = pending_mouse_position_;
  out.mouse_delta_origin = last_mouse_position_;
  out.scroll = pending_scroll_;
  out.text = pending_text_;
  for (const PendingTouch& touch : pending_touches_)
    out.touches.push_back({touch.finger_id, touch.position, static_cast<PendingInput::TouchEvent>(touch.kind)});
  for (const Axis& axis : axes_)
    if (axis.analog != 0.0f) out.analog.push_back({axis.name, axis.analog});
  out.screen_size = screen_size_;
  return out;
}

// Overwrites what has been collected since the last frame instead of merging with it. Current held
// state, live touches and smoothed axis values are kept, so the same snapshot gives the same frame
// only from the same starting state.
void InputState::replace_pending(const PendingInput& input) {
  next_held_.fill(false);
  down_events_.fill(false);
  up_events_.fill(false);
  auto mark = [](std::array<bool, kKeys>& flags, const std::vector<Key>& keys) {
    for (Key key : keys)
      if (index(key) > 0 && index(key) < kKeys) flags[index(key)] = true;
  };
  mark(next_held_, input.held);
  mark(down_events_, input.went_down);
  mark(up_events_, input.went_up);
  mouse_next_held_ = input.mouse_held;
  mouse_down_events_ = input.mouse_went_down;
  mouse_up_events_ = input.mouse_went_up;
  have_mouse_position_ = input.has_mouse_position;
  pending_mouse_position_ = input.mouse_position;
  last_mouse_position_ = input.mouse_delta_origin;
  pending_scroll_ = input.scroll;
  pending_text_ = input.text;
  pending_touches_.clear();
  for (const PendingInput::TouchChange& touch : input.touches)
    pending_touches_.push_back({touch.finger_id, touch.position, static_cast<int>(touch.event)});
  // Zero first, then apply the list: an axis missing from the snapshot must not keep its earlier
  // analog value.
  for (Axis& axis : axes_) axis.analog = 0.0f;
  for (const PendingInput::AnalogAxis& axis : input.analog) set_axis(axis.name, axis.value);
  screen_size_ = input.screen_size;
}

void InputState::begin_frame(float unscaled_delta_time) {
  // Keys: edges of this frame, then the held state as it stands after the events.
  for (size_t i = 0; i < kKeys; ++i) {
    pressed_[i] = down_events_[i];
    released_[i] = up_events_[i];
    held_[i] = next_held_[i];
    down_events_[i] = up_events_[i] = false;
  }
  for (int b = 0; b < 3; ++b) {
    mouse_pressed_[b] = mouse_down_events_[b];
    mouse_released_[b] = mouse_up_events_[b];
    mouse_held_[b] = mouse_next_held_[b];
    mouse_down_events_[b] = mouse_up_events_[b] = false;
  }
  mouse_position_ = pending_mouse_position_;
  // Measured from the previous frame's position, so several moves within a frame add up to one
  // delta.
  mouse_delta_ = mouse_position_ - last_mouse_position_;
  last_mouse_position_ = mouse_position_;
  scroll_ = pending_scroll_;
  pending_scroll_ = 0.0f;
  text_.swap(pending_text_);
  pending_text_.clear();

  // Touches: drop the ones that ended last frame, then apply this frame's events in order.
  touches_.erase(std::remove_if(touches_.begin(), touches_.end(),
                                [](const Touch& t) { return t.phase == TouchPhase::ended || t.phase == TouchPhase::canceled; }),
                 touches_.end());
  for (Touch& touch : touches_) {
    touch.phase = TouchPhase::stationary;
    touch.delta = Vec2(0);
  }
  for (const PendingTouch& event : pending_touches_) {
    auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.finger_id == event.finger_id; });
    if (event.kind == 0) {
      // A down for a finger already in the list is ignored, which keeps finger ids unique here.
      if (it == touches_.end()) {
        touches_.push_back({event.finger_id, event.position, Vec2(0), TouchPhase::began});
      }
    } else if (it != touches_.end() && event.kind == 3) {
      it->phase = TouchPhase::canceled;
    } else if (it != touches_.end()) {
      // Moves accumulate: from x = 0 to 10 and then 25 in one frame gives 10 + 15 = 25. A touch
      // that began this frame stays began even if it moved, so its first phase is not lost, but an
      // up in the same frame does turn it into ended.
      it->delta += event.position - it->position;
      it->position = event.position;
      if (event.kind == 2) {
        it->phase = TouchPhase::ended;
      } else if (it->phase != TouchPhase::began) {
        it->phase = TouchPhase::moved;
      }
    }
  }
  pending_touches_.clear();

  // The mouse as the first touch, while no finger is down.
  if (mouse_as_touch_) {
    auto mouse = std::find_if(touches_.begin(), touches_.end(), [](const Touch& t) { return t.finger_id == kMouseFinger; });
    bool fingers = std::any_of(touches_.begin(), touches_.end(), [](const Touch& t) { return t.finger_id != kMouseFinger; });
    // Tests the press edge, not the held state, so a click shorter than a frame still shows as
    // began now and ended in the next frame. Pressing while a finger is listed starts no mouse
    // touch, even after the finger lifts.
    if (mouse == touches_.end() && mouse_pressed_[0] && !fingers) {
      touches_.insert(touches_.begin(), {kMouseFinger, mouse_position_, Vec2(0), TouchPhase::began});
    } else if (mouse != touches_.end()) {
      mouse->delta = mouse_position_ - mouse->position;
      mouse->position = mouse_position_;
      if (!mouse_held_[0]) {
        mouse->phase = TouchPhase::ended;
      } else if (mouse->delta != Vec2(0)) {
        mouse->phase = TouchPhase::moved;
      }
    }
  }
  pointer_delta_ = mouse_delta_;
  if (pointer_delta_ == Vec2(0)) {
    for (const Touch& touch : touches_) {
      // The mouse's own touch is skipped because its movement is already covered by mouse_delta_.
      if (touch.finger_id == kMouseFinger) continue;
      pointer_delta_ = touch.delta;  // the first finger
      break;
    }
  }

  // Axes: keys move the smoothed value, an analog override replaces it while not zero.
  float dt = std::max(0.0f, unscaled_delta_time);
  for (Axis& axis : axes_) {
    if (axis.name == "Horizontal" || axis.name == "Vertical" || axis.negative != Key::Unknown) {
      float target = key_direction(axis);
      if (target != 0.0f) {
        // Reversing starts from rest instead of working back through the old side. With dt = 0.1
        // the step is 0.3, so 0.6 with the opposite key held becomes 0 and then -0.3 in the same
        // frame.
        if (axis.value != 0.0f && (axis.value > 0.0f) != (target > 0.0f)) axis.value = 0.0f;  // snap
        axis.value = std::clamp(axis.value + target * kSensitivity * dt, -1.0f, 1.0f);
      } else {
        float fall = kGravity * dt;
        // The comparison stops the value at zero instead of letting it overshoot and swing around
        // it: with a fall of 0.3, 0.8 drops to 0.5, while 0.2 goes straight to 0.
        axis.value = std::fabs(axis.value) <= fall ? 0.0f : axis.value - std::copysign(fall, axis.value);
      }
    }
  }
}

// Two keys for the same direction count once, and opposite directions cancel to 0, which lets the
// smoothed value fall back to rest.
float InputState::key_direction(const Axis& axis) const {
  float direction = 0.0f;
  if (held_[index(axis.positive)] || held_[index(axis.alt_positive)]) direction += 1.0f;
  if (held_[index(axis.negative)] || held_[index(axis.alt_negative)]) direction -= 1.0f;
  return direction;
}

const InputState::Axis* InputState::find_axis(std::string_view name) const {
  for (const Axis& axis : axes_)
    if (axis.name == name) return &axis;
  return nullptr;
}

float InputState::axis(std::string_view name) const {
  // Pointer movement is scaled but neither clamped nor smoothed: a delta of 20 reads as 2.0.
  if (name == "Mouse X") return pointer_delta_.x * kMouseSensitivity;
  if (name == "Mouse Y") return pointer_delta_.y * kMouseSensitivity;
  const Axis* axis = find_axis(name);
  if (!axis) return 0.0f;
  // A centred stick reads zero and so hands the axis back to the keys, whose smoothed value kept
  // updating underneath.
  return axis->analog != 0.0f ? axis->analog : axis->value;
}

float InputState::axis_raw(std::string_view name) const {
  if (name == "Mouse X" || name == "Mouse Y") return axis(name);
  const Axis* axis = find_axis(name);
  if (!axis) return 0.0f;
  // Same precedence as axis, but keys give -1, 0 or 1 at once, without the ramp.
  return axis->analog != 0.0f ? axis->analog : key_direction(*axis);
}

bool InputState::button_held(std::string_view name) const {
  for (const ButtonKeys& button : kButtons) {
    if (name != button.name) continue;
    // The mouse button is checked for -1 before it is used as an index. An unknown button name
    // reads as not held.
    return held_[index(button.key)] || (button.alt != Key::Unknown && held_[index(button.alt)]) ||
           (button.mouse_button >= 0 && mouse_held_[button.mouse_button]);
  }
  return false;
}

bool InputState::button_pressed(std::string_view name) const {
  for (const ButtonKeys& button : kButtons) {
    if (name != button.name) continue;
    // Reads this frame's press edges, so it is true for one frame per press, and also for a tap
    // already released by then.
    return pressed_[index(button.key)] || (button.alt != Key::Unknown && pressed_[index(button.alt)]) ||
           (button.mouse_button >= 0 && mouse_pressed_[button.mouse_button]);
  }
  return false;
}

bool InputState::any_key_pressed() const {
  // Starts after Key::Unknown and looks at keys alone; mouse buttons and touches do not count.
  return std::any_of(pressed_.begin() + 1, pressed_.end(), [](bool p) { return p; });
}

bool InputState::mouse_button_held(int button) const { return button >= 0 && button < 3 && mouse_held_[button]; }
bool InputState::mouse_button_pressed(int button) const {
  return button >= 0 && button < 3 && mouse_pressed_[button];
}
bool InputState::mouse_button_released(int button) const {
  return button >= 0 && button < 3 && mouse_released_[button];
}

}  // namespace rr
