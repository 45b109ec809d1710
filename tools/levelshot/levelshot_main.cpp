// levelshot: opens the level scene in the window with a chosen stage and writes a screenshot of
// what the player sees (the chase camera and the HUD), for checking the generated level by eye.
//
//   levelshot --stage N [--ring R] [--bus K] [--drive SECONDS] [--pilot] [--dusk | --night] --screenshot FILE
//             [--frames N] [game options]
//
// --drive holds the throttle for that many seconds first, so the picture shows the bus on its way;
// with --pilot the autopilot drives those seconds instead (along the route, through the traffic);
// --dusk and --night press the time-of-day key L once or twice at the start.
// Everything else is the game's own command line (window size, data folder, assets).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/game_start.h"
#include "app/scene_catalogue.h"
#include "app/systems.h"
#include "platform/core/engine.h"
#include "platform/present/render/presentation.h"
#include "play/autopilot.h"
#include "progress/progress_keys.h"

int main(int argc, char** argv) {
  using namespace rr;
  int stage = 1, ring = 1, bus = 0;
  double drive_seconds = 0;
  bool pilot = false;
  int light_taps = 0;  // presses of L, the time-of-day key: 1 dusk, 2 night
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    auto value = [&](const char* flag) -> const char* {
      if (std::strcmp(argv[i], flag) != 0 || i + 1 >= argc) return nullptr;
      return argv[++i];
    };
    if (const char* v = value("--stage")) stage = std::atoi(v);
    else if (const char* r = value("--ring")) ring = std::atoi(r);
    else if (const char* b = value("--bus")) bus = std::atoi(b);
    else if (const char* d = value("--drive")) drive_seconds = std::atof(d);
    else if (std::strcmp(argv[i], "--pilot") == 0) pilot = true;
    else if (std::strcmp(argv[i], "--dusk") == 0) light_taps = 1;
    else if (std::strcmp(argv[i], "--night") == 0) light_taps = 2;
    else rest.push_back(argv[i]);
  }
  Options options;
  if (auto status = parse_options(static_cast<int>(rest.size()), rest.data(), options)) return *status;
  Engine engine(std::make_unique<PreferenceStore>());
  prepare_game_engine(engine, options.seed);
  std::string error;
  const std::string assets_dir = find_assets_dir(options.assets_dir, argv[0]);
  if (!add_systems(engine, options, SystemChoices{}, assets_dir, error) || !load_scene_catalogue(engine, assets_dir, error)) {
    std::fprintf(stderr, "levelshot: %s\n", error.c_str());
    return 1;
  }
  SelectionState::StageSelection = stage;
  SelectionState::RingSelection = ring;
  engine.store().set_int(keys::kSelectBus, bus);
  if (!engine.scenes().load_now(2)) {
    std::fprintf(stderr, "levelshot: the level scene did not load (see the log)\n");
    return 1;
  }
  constexpr float kFrame = 1.0f / 60.0f;
  const auto drive_frames = static_cast<uint64_t>(drive_seconds * 60);
  Presentation* presentation = Presentation::of(engine);
  // Frames are counted as the game counts them: those the level waits behind its loading page
  // while its programs are built are no frames of the game.
  const uint64_t first = engine.frame_count();
  if (!options.screenshot.empty()) presentation->capture_at_frame(options.screenshot, first + options.frames + drive_frames);
  Autopilot* autopilot = pilot ? engine.find_object_of_type<Autopilot>(true) : nullptr;
  if (pilot && !autopilot) {
    std::fprintf(stderr, "levelshot: the level scene has no autopilot\n");
    return 1;
  }
  if (autopilot) autopilot->set_enabled(true);
  while (engine.frame_count() - first < options.frames + drive_frames + 2 && !engine.quit_requested()) {
    const uint64_t frame = engine.frame_count() - first;
    if (autopilot) {
      if (frame == drive_frames) autopilot->set_enabled(false);
    } else {
      engine.input().set_axis("Vertical", frame < drive_frames ? 1.0f : 0.0f);
    }
    // The time of day is stepped as a player steps it: L pressed and let go, a frame each.
    const bool tap = frame >= 5 && frame < 5 + 2 * static_cast<uint64_t>(light_taps) && (frame - 5) % 2 == 0;
    engine.input().set_key(Key::L, tap);
    engine.run_frame(kFrame);
  }
  return 0;
}
