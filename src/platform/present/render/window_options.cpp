/*
 * Turns command-line flags into window options, stopping at the first bad size. The flag loop
 * passes the size text to parse_window_size, which splits it and has parse_dimension check each
 * side. Flags take effect as they are met, so those ahead of a bad --size stay applied when the
 * call fails.
 */
#include "platform/present/render/window_options.h"

#include <charconv>

namespace rr::render {

namespace {

bool parse_dimension(std::string_view text, int& value) {
  // Five characters are enough for 16384 and too few to overflow an int.
  if (text.empty() || text.size() > 5) return false;
  int parsed = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // The whole text must be consumed: 1280x720x2 splits into 1280 and 720x2, and the second fails
  // here.
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if (parsed < 64 || parsed > 16384) return false;
  value = parsed;
  return true;
}

}  // namespace

bool parse_window_size(std::string_view text, int& width, int& height) {
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return false;
  int w = 0, h = 0;
  if (!parse_dimension(text.substr(0, x), w) || !parse_dimension(text.substr(x + 1), h))
    return false;
  width = w;
  height = h;
  return true;
}

bool apply_window_flags(int argc, const char* const* argv, WindowOptions& options,
                        std::string* error) {
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--fullscreen") {
      options.fullscreen = true;
    } else if (arg == "--windowed") {
      options.fullscreen = false;
    } else if (arg == "--size" || arg.starts_with("--size=")) {
      std::string_view value;
      if (arg == "--size") {
        if (i + 1 >= argc) {
          if (error) *error = "--size needs a value WxH, e.g. --size 1280x720";
          return false;
        }
        // Stepping i past the value keeps the loop from reading it as a flag.
        value = argv[++i];
      } else {
        value = arg.substr(7);
      }
      if (!parse_window_size(value, options.width, options.height)) {
        if (error)
          *error = "--size " + std::string(value) +
                   ": expected WxH with each side 64..16384, e.g. 1280x720";
        return false;
      }
    }
  }
  return true;
}

}  // namespace rr::render
