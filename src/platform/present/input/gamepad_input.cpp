/*
 * Merges all connected pads into one snapshot per frame and passes on only what changed.
 * on_frame_begin() calls feed(), which polls, maps the snapshot to actions and compares them with
 * last_, the state this class last wrote to the input. Pausing releases whatever last_ says is
 * held. If SDL's controller subsystem did not start, poll() returns an all-zero snapshot, so the
 * rest runs on without effect.
 */
#include "platform/present/input/gamepad_input.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/core/log.h"

namespace rr {
namespace {

// Indexed by PadButton, so the entries must keep that enum's order; the assertion below catches a
// wrong count but not two swapped entries. The axis table follows PadAxis in the same way.
constexpr SDL_GameControllerButton kSdlButtons[] = {
    SDL_CONTROLLER_BUTTON_A,          SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,          SDL_CONTROLLER_BUTTON_BACK,       SDL_CONTROLLER_BUTTON_GUIDE,
    SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_LEFTSTICK,  SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_DPAD_UP,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN,  SDL_CONTROLLER_BUTTON_DPAD_LEFT,  SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
};
static_assert(std::size(kSdlButtons) == static_cast<size_t>(PadButton::count));

constexpr SDL_GameControllerAxis kSdlAxes[] = {
    SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY, SDL_CONTROLLER_AXIS_RIGHTX,
    SDL_CONTROLLER_AXIS_RIGHTY, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
};
static_assert(std::size(kSdlAxes) == static_cast<size_t>(PadAxis::count));

// Sint16 reaches one step further down than up: -32768 / 32767 is just below -1, so it is raised
// to -1.
float to_unit(Sint16 raw) { return std::max(-1.0f, static_cast<float>(raw) / 32767.0f); }

}  // namespace

GamepadInput::GamepadInput() {
  // Pads keep reporting while the window is not focused (tests under Xvfb, a second monitor).
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    log::error("gamepad: SDL game controller subsystem did not start ({}); pads are ignored", SDL_GetError());
    return;
  }
  initialised_ = true;
}

GamepadInput::~GamepadInput() {
  if (!initialised_) return;
  // A window that shut SDL down first has closed the pads already; they must not be closed twice.
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0) {
    for (SDL_GameController* pad : pads_) SDL_GameControllerClose(pad);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
}

void GamepadInput::refresh_pads() {
  // Gone pads are closed and dropped first, so the search below compares only against handles that
  // are still attached.
  std::erase_if(pads_, [](SDL_GameController* pad) {
    if (SDL_GameControllerGetAttached(pad)) return false;
    log::info("gamepad: \"{}\" disconnected", SDL_GameControllerName(pad) ? SDL_GameControllerName(pad) : "pad");
    SDL_GameControllerClose(pad);
    return true;
  });
  const int count = SDL_NumJoysticks();
  for (int index = 0; index < count; ++index) {
    if (!SDL_IsGameController(index)) continue;
    // Device indices shift as pads come and go, while an instance id stays with one connection, so
    // the id tells whether a pad is already open.
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
    const bool open = std::any_of(pads_.begin(), pads_.end(), [id](SDL_GameController* pad) {
      return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == id;
    });
    if (open) continue;
    if (SDL_GameController* pad = SDL_GameControllerOpen(index)) {
      pads_.push_back(pad);
      log::info("gamepad: \"{}\" connected", SDL_GameControllerName(pad) ? SDL_GameControllerName(pad) : "pad");
    } else {
      log::error("gamepad: pad {} could not be opened ({}); it is ignored", index, SDL_GetError());
    }
  }
}

GamepadSnapshot GamepadInput::poll() {
  GamepadSnapshot snapshot;
  if (!initialised_) return snapshot;
  // Must come before refresh_pads() and the reads, which rely on the state SDL updates here.
  SDL_GameControllerUpdate();
  refresh_pads();
  for (SDL_GameController* pad : pads_) {
    for (size_t a = 0; a < snapshot.axes.size(); ++a) {
      const float value = to_unit(SDL_GameControllerGetAxis(pad, kSdlAxes[a]));
      // Each axis is decided separately and keeps its sign: 0.3 on one pad and -0.8 on another
      // give -0.8. On equal strength the pad opened earlier wins.
      if (std::fabs(value) > std::fabs(snapshot.axes[a])) snapshot.axes[a] = value;
    }
    for (size_t b = 0; b < snapshot.buttons.size(); ++b) {
      snapshot.buttons[b] = snapshot.buttons[b] || SDL_GameControllerGetButton(pad, kSdlButtons[b]) != 0;
    }
  }
  snapshot_ = snapshot;
  return snapshot;
}

void GamepadInput::feed(InputState& input) {
  // Uses the snapshot poll() returns, not snapshot_, so a later replace_snapshot() doesn't alter
  // the axes and keys written here.
  const PadActions now = map_gamepad(poll());
  if (now.horizontal != last_.horizontal) input.set_axis("Horizontal", now.horizontal);
  if (now.vertical != last_.vertical) input.set_axis("Vertical", now.vertical);
  for (size_t k = 0; k < now.keys.size(); ++k) {
    if (now.keys[k] != last_.keys[k]) input.set_key(static_cast<Key>(k), now.keys[k]);
  }
  last_ = now;
}

void GamepadInput::release_everything(InputState& input) {
  // Only what the pad itself set is released, so keys held on the keyboard alone are left as they
  // are.
  if (last_.horizontal != 0.0f) input.set_axis("Horizontal", 0.0f);
  if (last_.vertical != 0.0f) input.set_axis("Vertical", 0.0f);
  for (size_t k = 0; k < last_.keys.size(); ++k) {
    if (last_.keys[k]) input.set_key(static_cast<Key>(k), false);
  }
  // With last_ cleared, a control still held at the next feed() counts as a change and is written
  // again, so resuming needs no step of its own.
  last_ = PadActions{};
}

void GamepadInput::on_frame_begin(Engine& engine) { feed(engine.input()); }

void GamepadInput::on_app_pause(Engine& engine, bool paused) {
  if (paused) release_everything(engine.input());
}

}  // namespace rr
