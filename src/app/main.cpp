// ringroad: the executable. Parses the command line, opens the preference store, registers every
// component type and scene, then runs the frame loop: headless at a fixed 1/60 s per frame without
// sleeping, or in the window in real time.

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/options.h"
#include "app/registration.h"
#include "app/scene_catalogue.h"
#include "app/systems.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/present/audio/wav_file.h"
#include "platform/present/render/presentation.h"
#include "progress/progress_keys.h"

namespace {

using namespace rr;

bool start_scene(Engine& engine, const std::string& requested) {
  if (requested.empty()) {
    if (engine.scenes().load_now(0)) return true;
    log::warning("starting the demo scene instead");
    return engine.scenes().load_now(std::string_view("demo"));
  }
  bool is_index = !requested.empty() && requested.find_first_not_of("0123456789") == std::string::npos;
  if (is_index) return engine.scenes().load_now(std::stoi(requested));
  return engine.scenes().load_now(std::string_view(requested));
}

int run_windowed(Engine& engine, const Options& options) {
  Presentation* presentation = Presentation::of(engine);
  if (!options.screenshot.empty()) presentation->capture_at_frame(options.screenshot, options.frames);
  auto last = std::chrono::steady_clock::now();
  while (!engine.quit_requested()) {
    if (!presentation->halt_while_minimised()) break;  // closed while minimised
    auto now = std::chrono::steady_clock::now();
    float delta = std::chrono::duration<float>(now - last).count();
    last = now;
    engine.run_frame(delta);
    if (options.screenshot.empty() && options.frames > 0 && engine.frame_count() >= options.frames) break;
  }
  return engine.exit_status();
}

int run_headless(Engine& engine, const Options& options) {
  constexpr float kFrame = 1.0f / 60.0f;
  auto wall_start = std::chrono::steady_clock::now();
  uint64_t frames = 0;
  double simulated = 0.0;
  while (!engine.quit_requested() && (options.seconds <= 0.0 || simulated + 1e-9 < options.seconds) &&
         (options.frames == 0 || frames < options.frames)) {
    engine.run_frame(kFrame);
    ++frames;
    simulated += kFrame;
  }
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  std::printf("headless run: %llu frames, %.2f simulated seconds, %.3f wall seconds\n",
              static_cast<unsigned long long>(frames), simulated, wall);
  return engine.exit_status();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (auto status = parse_options(argc, argv, options)) return *status;
  if (!options.export_sounds.empty()) {
    SoundExport exported = export_sounds(options.export_sounds);
    for (const std::string& problem : exported.errors) std::fprintf(stderr, "ringroad: %s\n", problem.c_str());
    return exported.errors.empty() ? 0 : 1;
  }

  std::string store_path =
      options.data_dir.empty() ? PreferenceStore::default_path() : PreferenceStore::path_in(options.data_dir);
  Engine engine(std::make_unique<PreferenceStore>(store_path));
  engine.random().seed(options.seed);
  reset_selection_state();
  register_all_components();

  std::string assets_dir = find_assets_dir(options.assets_dir, argv[0]);
  std::string error;
  if (!add_systems(engine, options, assets_dir, error)) {
    std::fprintf(stderr, "ringroad: %s (try --headless)\n", error.c_str());
    return 1;
  }
  if (!load_scene_catalogue(engine, assets_dir, error)) {
    std::fprintf(stderr, "ringroad: %s\n", error.c_str());
    return 1;
  }
  if (!options.scene.empty()) {
    bool is_index = options.scene.find_first_not_of("0123456789") == std::string::npos;
    bool known = is_index ? std::stoll(options.scene) < engine.scenes().build_list_size()
                          : engine.scenes().has_scene(options.scene);
    if (!known) {
      std::fprintf(stderr, "ringroad: --scene %s: no such scene (see assets/scenes/scenes.json)\n",
                   options.scene.c_str());
      return 2;
    }
  }
  if (!start_scene(engine, options.scene)) {
    std::fprintf(stderr, "ringroad: the start scene could not be loaded (see the log above)\n");
    return 1;
  }
  return options.headless ? run_headless(engine, options) : run_windowed(engine, options);
}
