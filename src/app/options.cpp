#include "app/options.h"

#include <CLI/CLI.hpp>

#include <cstdio>

namespace rr {

std::optional<int> parse_options(int argc, char** argv, Options& options) {
  CLI::App app{"ringroad: a city-bus driving game. Without options it opens the game in a window."};
  app.set_version_flag("--version", std::string("ringroad ") + RINGROAD_VERSION);
  app.add_flag("--headless", options.headless, "Run without a window, audio or real time (tests, benchmarks)");
  app.add_option("--seconds", options.seconds, "Simulated seconds to run headless, then exit")
      ->check(CLI::Validator(
          [](std::string& text) {
            try {
              size_t used = 0;
              double value = std::stod(text, &used);
              if (used == text.size() && value > 0.0 && value <= 1.0e7) return std::string();
            } catch (const std::exception&) {
            }
            return "must be a number of seconds above 0 and at most 10000000, not '" + text + "'";
          },
          "SECONDS"));
  app.add_option("--data-dir", options.data_dir, "Folder for the saved progress (default $XDG_DATA_HOME/ringroad)");
  app.add_option("--scene", options.scene, "Scene to start in, by name or build index (0 start, 1 menu, 2 level)");
  app.add_option("--seed", options.seed, "Seed of the game's random numbers");
  app.add_option("--assets", options.assets_dir, "Folder of the game's assets")->check(CLI::ExistingDirectory);
  bool fullscreen = false, windowed = false;
  std::string size;
  app.add_flag("--fullscreen", fullscreen, "Open the window full screen (F11 toggles)");
  app.add_flag("--windowed", windowed, "Open a window (the default)");
  app.add_option("--size", size, "Window size in pixels, e.g. 1280x720")
      ->check(CLI::Validator(
          [](std::string& text) {
            int w = 0, h = 0;
            return render::parse_window_size(text, w, h)
                       ? std::string()
                       : "must be WIDTHxHEIGHT, each 64 to 16384, not '" + text + "'";
          },
          "WxH"));
  app.add_option("--screenshot", options.screenshot, "Write a PNG of what the player sees, then exit");
  app.add_option("--frames", options.frames, "With --screenshot: the frame to capture (default 60)")
      ->check(CLI::Range(uint64_t{1}, uint64_t{10000000}));
  app.add_option("--export-sounds", options.export_sounds, "Write every synthesised sound as a WAV file, then exit");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "ringroad: %s (see --help)\n", e.what());
    return 2;
  }
  if (fullscreen && windowed) {
    std::fprintf(stderr, "ringroad: --fullscreen and --windowed exclude each other\n");
    return 2;
  }
  options.window.fullscreen = fullscreen;
  if (!size.empty()) render::parse_window_size(size, options.window.width, options.window.height);
  if (!options.screenshot.empty() && options.headless) {
    std::fprintf(stderr, "ringroad: --screenshot needs the window; leave out --headless\n");
    return 2;
  }
  if (!options.screenshot.empty() && options.frames == 0) options.frames = 60;
  return std::nullopt;
}

}  // namespace rr
