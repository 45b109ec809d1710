#pragma once
// The command line of the game's executable.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/present/render/window_options.h"

namespace rr {

struct Options {
  bool headless = false;
  int fps = 60;                // headless frames of 1/fps s
  double seconds = 0.0;        // simulated seconds of a headless run; 0: until the game quits
  std::string data_dir;        // empty: the default preference location (an empty --data-dir is refused)
  std::string scene;           // a name or a build index; empty: build index 0
  uint64_t seed = 1;
  std::string assets_dir;      // empty: found next to the executable or in the source tree
  render::WindowOptions window;
  std::string screenshot;      // a PNG of what the player sees at frame `frames`, then exit
  uint64_t frames = 0;         // with --screenshot: the frame to capture; alone: frames to run
  std::string export_sounds;   // write every synthesised clip as WAV here, then exit

  // Direct start into the level scene: at most one of level, ring and island.
  int level = 0;               // 1-10: a transport level; 0: none
  int ring = 0;                // 1..: a ring level (the upper bound is the level scene's count)
  bool island = false;
  int bus = -1;                // 0-9: written to "SelectBus"; -1: the stored choice
  std::string controls;        // "keyboard", "gamepad" or "touch" for this run; empty: the setting
  bool autopilot = false;      // the level's autopilot drives
  std::string record;          // write the run's seed, flags and input stream here
  std::string replay;          // play a recorded run back

  // True when a level flag chose a mode (so the level scene starts unless --scene says otherwise).
  bool direct_level() const { return level > 0 || ring > 0 || island; }
};

// Parses argv. Returns the exit status to leave with (0 after --help or --version, 2 for a wrong
// value) when the program should not run. The reason for a 2 goes to `error` when given, else to
// standard error.
std::optional<int> parse_options(int argc, char** argv, Options& options, std::string* error = nullptr);

}  // namespace rr
