#pragma once
// Puts the backend systems into the engine in the order the frame needs them: the window and
// renderer (events first, drawing last), game pads, physics, the UI (after the window, so it sees
// this frame's screen size), audio, phone services and the ad sandbox.

#include <optional>
#include <string>

#include "platform/ads/sandbox_settings.h"

namespace rr {

class Engine;
struct Options;

// What a recording or replay changes in the set-up.
struct SystemChoices {
  bool gamepad = true;                          // game pads in the window (a replay: its recorded pad)
  bool gamepad_headless = false;                // also headless (a replay of a run that used a pad)
  std::optional<bool> mouse_as_touch;           // default: on in the window
  bool ads_on_main_thread = false;              // every ad network delivers on the main loop
  std::optional<ads_sandbox::Viewer> ad_viewer; // default: scripted headless, a person in the window
};

// False with a message when a window was asked for and cannot be had.
bool add_systems(Engine& engine, const Options& options, const SystemChoices& choices, const std::string& assets_dir,
                 std::string& error);
inline bool add_systems(Engine& engine, const Options& options, const std::string& assets_dir, std::string& error) {
  return add_systems(engine, options, SystemChoices{}, assets_dir, error);
}

}  // namespace rr
