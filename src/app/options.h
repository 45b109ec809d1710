#pragma once
// The command line of the game's executable.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/present/render/window_options.h"

namespace rr {

struct Options {
  bool headless = false;
  double seconds = 0.0;        // simulated seconds of a headless run; 0: until the game quits
  std::string data_dir;        // empty: the default preference location
  std::string scene;           // a name or a build index; empty: build index 0
  uint64_t seed = 1;
  std::string assets_dir;      // empty: found next to the executable or in the source tree
  render::WindowOptions window;
  std::string screenshot;      // a PNG of what the player sees at frame `frames`, then exit
  uint64_t frames = 0;         // with --screenshot: the frame to capture; alone: frames to run
  std::string export_sounds;   // write every synthesised clip as WAV here, then exit
};

// Parses argv. Returns the exit status to leave with (0 after --help or --version, 2 for a wrong
// value) when the program should not run.
std::optional<int> parse_options(int argc, char** argv, Options& options);

}  // namespace rr
