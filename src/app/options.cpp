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
  return std::nullopt;
}

}  // namespace rr
