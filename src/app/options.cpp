/*
 * Turns the command line into an Options value, or into an exit status when the game should not
 * run. Checks on a single value hang on the option as validators and run while CLI11 parses;
 * checks that need several flags, or need to know whether a flag was given at all, run afterwards.
 * Both kinds of refusal go through one lambda and end in status 2. After a refusal `options` may
 * be partly filled, so it is of use only when no status comes back.
 */
#include "app/options.h"

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "progress/desktop_settings.h"
#include "progress/progress_keys.h"

namespace rr {

namespace {

// A whole number from `lo` to `hi`, with a message that says what the value is for.
CLI::Validator whole_number(int lo, int hi, const std::string& what) {
  // CLI11 takes an empty string from a validator as acceptance and other text as the error; the
  // last argument is the range shown in --help.
  return CLI::Validator(
      [lo, hi, what](std::string& text) {
        try {
          size_t used = 0;
          long value = std::stol(text, &used);
          // std::stol stops at the first character it cannot use, so without the test of `used`
          // the text "12x" would pass as 12.
          if (used == text.size() && value >= lo && value <= hi) return std::string();
        } catch (const std::exception&) {
        }
        return "must be " + what + " from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not '" + text + "'";
      },
      std::to_string(lo) + "-" + std::to_string(hi));
}

// Why `dir` cannot hold the save, or nothing when it can: an existing folder the game may enter
// and read, or a folder yet to be made under one it may write to. A read-only folder is taken
// (the save then opens read-only); an empty value is refused, as it would mean the default save.
std::string data_dir_problem(const std::string& dir) {
  namespace fs = std::filesystem;
  if (dir.empty()) return "--data-dir must name a folder, not ''";
  std::error_code error;
  const fs::path path(dir);
  // This overload reports a missing path in the status instead of throwing, so a folder not made
  // yet goes on to the test of its parents.
  const fs::file_status status = fs::status(path, error);
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) return "--data-dir " + dir + ": not a folder";
    if (::access(dir.c_str(), R_OK | X_OK) != 0) return "--data-dir " + dir + ": the folder cannot be read";
    return "";
  }
  // Made on first use: the nearest folder that exists must take a new entry.
  fs::path parent = fs::absolute(path, error).parent_path();
  while (!parent.empty() && !fs::exists(parent, error) && parent != parent.root_path()) parent = parent.parent_path();
  // For /srv/games/save with only /srv present, the climb stops at /srv. A plain file in the way
  // stops it too, hence the test of the type before the permissions.
  if (!fs::is_directory(parent, error)) return "--data-dir " + dir + ": " + parent.string() + " is not a folder";
  if (::access(parent.c_str(), W_OK | X_OK) != 0)
    return "--data-dir " + dir + ": the folder does not exist and cannot be made in " + parent.string();
  return "";
}

}  // namespace

std::optional<int> parse_options(int argc, char** argv, Options& options, std::string* error) {
  auto refuse = [error](const std::string& message) {
    if (error) *error = message;
    else std::fprintf(stderr, "ringroad: %s\n", message.c_str());
    return 2;
  };
  CLI::App app{"ringroad: a city-bus driving game. Without options it opens the game in a window."};
  app.set_version_flag("--version", std::string("ringroad ") + RINGROAD_VERSION);
  app.add_flag("--headless", options.headless, "Run without a window, audio or real time (tests, benchmarks)");
  app.add_option("--fps", options.fps, "Frames per simulated second of a headless run (default 60)")
      ->check(whole_number(1, 1000, "a frame rate"));
  app.add_option("--seconds", options.seconds, "Simulated seconds to run headless, then exit")
      ->check(CLI::Validator(
          [](std::string& text) {
            try {
              size_t used = 0;
              double value = std::stod(text, &used);
              // std::stod also reads "nan" and "inf": the first fails the comparison with 0, the
              // second the upper limit.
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
  // Kept as two switches until after parsing, since a single bool could not show that both were
  // given.
  bool fullscreen = false, windowed = false;
  std::string size;
  app.add_flag("--fullscreen", fullscreen, "Open the window full screen (F11 toggles)");
  app.add_flag("--windowed", windowed, "Open a window (the default)");
  app.add_option("--size", size, "Window size in pixels, e.g. 1280x720")
      ->check(CLI::Validator(
          [](std::string& text) {
            // The sizes found here are thrown away: this pass only judges the text, and the same
            // function fills the window options after parsing.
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
  app.add_option("--level", options.level, "Start transport level N in the level scene")
      ->check(whole_number(1, kTransportLevels, "a transport level"));
  // The upper bound is the level scene's count of ring levels, checked once the scenes are known.
  app.add_option("--ring", options.ring, "Start ring level R in the level scene")
      ->check(whole_number(1, 999, "a ring level"));
  app.add_flag("--island", options.island, "Start the island in the level scene");
  app.add_option("--bus", options.bus, "Drive bus K of the garage (stored as the chosen bus)")
      ->check(whole_number(0, keys::kBusCount - 1, "a bus of the garage"));
  app.add_option("--controls", options.controls, "Drive with keys, gamepad or touch (on-screen buttons) this run")
      ->check(CLI::Validator(
          [](std::string& text) {
            return parse_controls_name(text) ? std::string()
                                             : "must be keys, keyboard, gamepad or touch, not '" + text + "'";
          },
          "keys|gamepad|touch"));
  app.add_flag("--autopilot", options.autopilot, "The autopilot drives the bus in every level");
  app.add_option("--record", options.record, "Write the run (seed, flags, every frame's input) to FILE");
  app.add_option("--replay", options.replay, "Play a recorded run back, headless or in the window")
      ->check(CLI::ExistingFile);
  try {
    // --help and --version arrive as exceptions derived from ParseError, so their handlers must
    // stand before its own, or asking for help would end as a refusal.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return refuse(std::string(e.what()) + " (see --help)");
  }
  // The default is an empty string, which data_dir_problem() refuses, so only a folder named on
  // the command line is tested.
  if (app.count("--data-dir") > 0) {
    if (std::string problem = data_dir_problem(options.data_dir); !problem.empty()) return refuse(problem);
  }
  // The value cannot tell --fps 60 from the default, so the uses are counted.
  if (app.count("--fps") > 0 && !options.headless)
    return refuse("--fps sets the frame rate of a headless run; add --headless (the window runs in real time)");
  if (fullscreen && windowed) return refuse("--fullscreen and --windowed exclude each other");
  // --level 3 with --island gives 1 + 0 + 1 = 2 and is refused; one mode or none passes.
  const int modes = (options.level > 0) + (options.ring > 0) + (options.island ? 1 : 0);
  if (modes > 1) return refuse("--level, --ring and --island exclude each other: choose one mode");
  if (!options.record.empty() && !options.replay.empty())
    return refuse("--record and --replay exclude each other");
  if (!options.replay.empty()) {
    // The recording holds everything that shaped the run; a flag given again could only disagree.
    for (const char* flag : {"--level", "--ring", "--island", "--bus", "--controls", "--autopilot", "--seed",
                             "--scene", "--seconds", "--fps"}) {
      if (app.count(flag) > 0)
        return refuse(std::string("--replay takes the run from the recording; leave out ") + flag);
    }
    // With a screenshot --frames picks the picture to take; alone it would cut the playback short.
    if (app.count("--frames") > 0 && app.count("--screenshot") == 0)
      return refuse("--replay runs as long as the recording; --frames goes only with --screenshot");
  }
  options.window.fullscreen = fullscreen;
  // The validator has accepted this text, so the result needs no test; without --size the window
  // options keep their own values.
  if (!size.empty()) render::parse_window_size(size, options.window.width, options.window.height);
  if (!options.screenshot.empty() && options.headless)
    return refuse("--screenshot needs the window; leave out --headless");
  // The check on --frames refuses 0, so 0 here means it was left out. It is filled in only for a
  // screenshot, as the frame loops take 0 for no limit.
  if (!options.screenshot.empty() && options.frames == 0) options.frames = 60;
  return std::nullopt;
}

}  // namespace rr
