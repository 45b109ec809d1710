#pragma once
// Game pads through SDL's game controller layer, as an engine system. At the start of every frame
// it notices pads plugged in or pulled out, reads all of them (the strongest stick or trigger and
// any pressed button win when several are in use) and writes the result into the input state:
// the "Horizontal" and "Vertical" axes as analog values and the bound keys as key presses and
// releases (see gamepad_mapping.h). Only changes are written, so a keyboard used alongside keeps
// working; a key held on both and released on one reads as released.
//
// It needs no window: SDL's game controller subsystem is started on its own, which is how the
// test drives it with SDL's virtual joysticks. Pads are polled, not taken from the window's event
// queue, so the window and this system do not have to share an event loop.

#include <SDL.h>

#include <vector>

#include "platform/core/system.h"
#include "platform/present/input/gamepad_mapping.h"

namespace rr {

class InputState;

class GamepadInput : public EngineSystem {
 public:
  GamepadInput();
  ~GamepadInput() override;
  GamepadInput(const GamepadInput&) = delete;
  GamepadInput& operator=(const GamepadInput&) = delete;

  bool available() const { return initialised_; }  // SDL's controller subsystem started
  int connected_pads() const { return static_cast<int>(pads_.size()); }

  // Opens new pads, closes gone ones and reads them all into one snapshot.
  GamepadSnapshot poll();
  // What the last poll read (the UI's pad cursor reads the right stick and the south button).
  const GamepadSnapshot& snapshot() const { return snapshot_; }
  // A replay puts the recorded pad in place of what the last poll read, after the poll.
  void replace_snapshot(const GamepadSnapshot& snapshot) { snapshot_ = snapshot; }
  // poll(), mapped, written into the input state as changes since the last call.
  void feed(InputState& input);

  void on_frame_begin(Engine& engine) override;
  void on_app_pause(Engine& engine, bool paused) override;

 private:
  void refresh_pads();
  void release_everything(InputState& input);

  bool initialised_ = false;
  std::vector<SDL_GameController*> pads_;
  GamepadSnapshot snapshot_;
  PadActions last_;
};

}  // namespace rr
