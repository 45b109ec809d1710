#pragma once
// How the game window opens and paces itself, and the command-line flags that set it:
// --fullscreen, --windowed, --size WxH (the last of --fullscreen/--windowed wins).
#include <string>
#include <string_view>

namespace rr::render {

struct WindowOptions {
  std::string title = "ringroad";
  int width = 1280;   // pixels, windowed
  int height = 720;
  bool fullscreen = false;       // desktop-sized borderless; F11 toggles
  bool vsync = true;             // swap on the display's refresh where it has one
  int target_frame_rate = 60;    // frame cap in frames per second; 0 or less: no cap
  bool pause_when_minimised = true;  // the loop halts, components get the app-pause hook
};

// Parses "WxH" (decimal, 64..16384 each, e.g. "1280x720"). False and untouched otherwise.
bool parse_window_size(std::string_view text, int& width, int& height);

// Applies the window flags found in `args` (program arguments without the program name).
// Unknown arguments are left to others. False with `error` naming the flag when one is bad.
bool apply_window_flags(int argc, const char* const* argv, WindowOptions& options,
                        std::string* error);

}  // namespace rr::render
