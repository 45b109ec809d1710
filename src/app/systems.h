#pragma once
// Puts the backend systems into the engine in the order the frame needs them: the window and
// renderer (events first, drawing last), game pads, physics, the UI (after the window, so it sees
// this frame's screen size), audio, phone services and the ad sandbox.

#include <string>

namespace rr {

class Engine;
struct Options;

// False with a message when a window was asked for and cannot be had.
bool add_systems(Engine& engine, const Options& options, const std::string& assets_dir, std::string& error);

}  // namespace rr
