// ringroad: the executable. Parses the command line, opens the preference store and the desktop
// settings beside it, registers every component type and scene, then runs the frame loop:
// headless at a fixed 1/60 s per frame (or 1/N s with --fps N) without sleeping, or in the window in real time. A run can
// be recorded (--record) and played back (--replay) frame for frame.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/direct_start.h"
#include "app/game_start.h"
#include "app/options.h"
#include "app/replay.h"
#include "app/scene_catalogue.h"
#include "app/systems.h"
#include "menu/desktop_settings_page.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/present/audio/wav_file.h"
#include "platform/present/render/presentation.h"
#include "play/result_page.h"
#include "progress/desktop_settings.h"
#include "progress/progress_keys.h"

namespace {

using namespace rr;
namespace fs = std::filesystem;

int refuse(const std::string& message) {
  std::fprintf(stderr, "ringroad: %s\n", message.c_str());
  return 2;
}

bool start_scene(Engine& engine, const std::string& requested) {
  if (requested.empty()) {
    if (engine.scenes().load_now(0)) return true;
    log::warning("starting the demo scene instead");
    return engine.scenes().load_now(std::string_view("demo"));
  }
  bool is_index = requested.find_first_not_of("0123456789") == std::string::npos;
  if (is_index) return engine.scenes().load_now(std::stoi(requested));
  return engine.scenes().load_now(std::string_view(requested));
}

// Ctrl+C or a polite kill ends the run after the frame under way, so a recording gets its ending
// and the save is closed; a second one ends the process at once.
volatile std::sig_atomic_t interrupted = 0;

void on_interrupt(int) { interrupted = 1; }

void end_cleanly_on_interrupt() {
  struct sigaction action {};
  action.sa_handler = &on_interrupt;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// The frame loop's source of delta times and its end: real time, the fixed headless step, or a
// recording's deltas.
struct Loop {
  RunPlayer* player = nullptr;
  bool keep_going(const Engine& engine) const {
    return !interrupted && !engine.quit_requested() && (!player || !player->done());
  }
};

int run_windowed(Engine& engine, const Options& options, const Loop& loop) {
  Presentation* presentation = Presentation::of(engine);
  if (!options.screenshot.empty()) presentation->capture_at_frame(options.screenshot, options.frames);
  auto last = std::chrono::steady_clock::now();
  const auto started = last;
  double played = 0.0;
  while (loop.keep_going(engine)) {
    if (!presentation->halt_while_minimised()) break;  // closed while minimised
    auto now = std::chrono::steady_clock::now();
    float delta = std::chrono::duration<float>(now - last).count();
    last = now;
    if (loop.player) {
      // A playback runs on the recorded deltas, paced to the wall clock as the run was.
      delta = loop.player->next_delta();
      played += delta;
      std::this_thread::sleep_until(started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(played)));
    }
    engine.run_frame(delta);
    if (options.screenshot.empty() && options.frames > 0 && engine.frame_count() >= options.frames) break;
  }
  return engine.exit_status();
}

int run_headless(Engine& engine, const Options& options, const Loop& loop) {
  const float frame = 1.0f / static_cast<float>(options.fps);
  auto wall_start = std::chrono::steady_clock::now();
  uint64_t frames = 0;
  double simulated = 0.0;
  while (loop.keep_going(engine) && (options.seconds <= 0.0 || simulated + 1e-9 < options.seconds) &&
         (options.frames == 0 || frames < options.frames)) {
    const float delta = loop.player ? loop.player->next_delta() : frame;
    engine.run_frame(delta);
    ++frames;
    simulated += delta;
  }
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  std::printf("headless run: %llu frames, %.2f simulated seconds, %.3f wall seconds; %s\n",
              static_cast<unsigned long long>(frames), simulated, wall, describe_level_state(engine).c_str());
  return engine.exit_status();
}

// The save of a playback: the recorded one, in memory, or in an empty --data-dir to look at later.
std::unique_ptr<PreferenceStore> replay_store(const Options& options, const Recording& recording, std::string& error) {
  std::unique_ptr<PreferenceStore> store;
  if (options.data_dir.empty()) {
    store = std::make_unique<PreferenceStore>();
  } else {
    const std::string path = PreferenceStore::path_in(options.data_dir);
    std::error_code ignored;
    if (fs::exists(path, ignored)) {
      error = "--replay starts from the recorded save and keeps it in --data-dir; " + path +
              " already holds one (give an empty folder, or none to keep the save in memory)";
      return nullptr;
    }
    store = std::make_unique<PreferenceStore>(path);
  }
  limit_progress_keys(*store);
  store->set_ints(recording.store);
  return store;
}

}  // namespace

int main(int argc, char** argv) {
  end_cleanly_on_interrupt();
  Options options;
  if (auto status = parse_options(argc, argv, options)) return *status;
  if (!options.export_sounds.empty()) {
    SoundExport exported = export_sounds(options.export_sounds);
    for (const std::string& problem : exported.errors) std::fprintf(stderr, "ringroad: %s\n", problem.c_str());
    return exported.errors.empty() ? 0 : 1;
  }

  // The run's flags: from the command line, or from the recording being played back.
  Recording recording;
  const bool replaying = !options.replay.empty();
  std::string error;
  if (replaying) {
    if (!read_recording(options.replay, recording, error))
      return refuse("--replay " + options.replay + ": " + error);
    if (recording.build != current_build_id())
      return refuse("--replay " + options.replay + ": recorded by another build of the game (" + recording.build +
                    ", this is " + current_build_id() + "); a replay repeats only on the build that recorded it");
  } else {
    RunFlags& f = recording.flags;
    f.seed = options.seed;
    f.scene = options.scene;
    if (f.scene.empty() && options.direct_level()) f.scene = std::to_string(kLevelSceneIndex);
    f.level = options.level;
    f.ring = options.ring;
    f.island = options.island;
    f.bus = options.bus;
    if (!options.controls.empty()) f.controls = controls_name(*parse_controls_name(options.controls));
    f.autopilot = options.autopilot;
    f.window = !options.headless;
    recording.build = current_build_id();
  }
  const RunFlags& flags = recording.flags;
  // Checked before the save is opened, so a refused start leaves no trace.
  const std::string assets_dir = find_assets_dir(options.assets_dir, argv[0]);
  if (replaying || !options.record.empty()) {
    const std::string assets = assets_fingerprint(assets_dir);
    if (replaying && recording.assets != assets)
      return refuse("--replay " + options.replay + ": recorded on other game data (assets " + recording.assets +
                    ", these are " + assets + " in " + assets_dir + ")");
    recording.assets = assets;
  }
  if (flags.ring > 0) {
    const int rings = level_scene_ring_count(assets_dir, error);
    if (rings < 0) log::warning("--ring {}: cannot check it against the level scene: {}", flags.ring, error);
    else if (flags.ring > rings)
      return refuse("--ring must be a ring level from 1 to " + std::to_string(rings) + ", not '" +
                    std::to_string(flags.ring) + "'");
  }

  // The save, and the desktop settings beside it.
  std::unique_ptr<PreferenceStore> store;
  if (replaying) {
    store = replay_store(options, recording, error);
    if (!store) return refuse(error);
    DesktopSettings::current() = recording.settings;
    desktop_settings_file().clear();  // a playback saves no settings
  } else {
    store = open_player_data(options.data_dir.empty() ? PreferenceStore::default_path()
                                                      : PreferenceStore::path_in(options.data_dir));
    recording.settings = DesktopSettings::current();
    recording.store = store->entries();
  }
  if (!flags.controls.empty()) DesktopSettings::controls_override() = parse_controls_name(flags.controls);

  Engine engine(std::move(store));
  prepare_game_engine(engine, flags.seed);

  SystemChoices choices;
  if (replaying || !options.record.empty()) {
    choices.ads_on_main_thread = true;
    choices.ad_viewer = flags.window ? ads_sandbox::Viewer::interactive : ads_sandbox::Viewer::scripted;
    choices.mouse_as_touch = flags.window;
  }
  // A playback keeps the pad system only for the pad the UI reads (its cursor): the recorded one
  // replaces what the real pads give.
  choices.gamepad = !replaying || uses_pad(recording);
  choices.gamepad_headless = replaying && uses_pad(recording);
  if (!add_systems(engine, options, choices, assets_dir, error)) {
    std::fprintf(stderr, "ringroad: %s (try --headless)\n", error.c_str());
    return 1;
  }
  apply_display_settings(engine);  // render scale and shadows, for direct starts too
  // A playback repeats the recorded pauses; minimising its window must not add pauses of its own,
  // or the run would no longer come out as recorded.
  if (replaying && !options.headless) Presentation::of(engine)->window().set_pause_when_minimised(false);
  if (!load_scene_catalogue(engine, assets_dir, error)) {
    std::fprintf(stderr, "ringroad: %s\n", error.c_str());
    return 1;
  }
  if (!flags.scene.empty()) {
    bool is_index = flags.scene.find_first_not_of("0123456789") == std::string::npos;
    bool known = is_index ? flags.scene.size() < 10 && std::stoll(flags.scene) < engine.scenes().build_list_size()
                          : engine.scenes().has_scene(flags.scene);
    if (!known) return refuse("--scene " + flags.scene + ": no such scene (see assets/scenes/scenes.json)");
  }
  apply_direct_start(engine, flags);
  if (flags.autopilot) enable_autopilot_on_every_load(engine);

  RunRecorder recorder;
  std::unique_ptr<RunPlayer> player;
  if (!options.record.empty()) {
    if (!recorder.open(options.record, recording, error)) return refuse("--record " + options.record + ": " + error);
    recorder.set_engine(&engine);
  }
  if (!start_scene(engine, flags.scene)) {
    std::fprintf(stderr, "ringroad: the start scene could not be loaded (see the log above)\n");
    return 1;
  }
  // The recorder and the player come last among the input sources: they see or replace what every
  // device wrote.
  Loop loop;
  if (!options.record.empty()) engine.add_input_source(&recorder);
  if (replaying) {
    player = std::make_unique<RunPlayer>(recording, engine);
    engine.add_input_source(player.get());
    loop.player = player.get();
    log::info("replay: {} frames of {}", recording.frames.size(), options.replay);
  }

  int status = options.headless ? run_headless(engine, options, loop) : run_windowed(engine, options, loop);

  const RunOutcome outcome = run_outcome(engine);
  if (!options.record.empty()) {
    engine.remove_input_source(&recorder);
    if (!recorder.finish(outcome, error)) {
      log::error("--record {}: {}", options.record, error);
      status = status == 0 ? 1 : status;
    }
    std::printf("recorded: %s\n", describe_outcome(outcome).c_str());
  }
  if (replaying) {
    std::printf("replayed: %s\n", describe_outcome(outcome).c_str());
    if (player->stopped_by_escape() || player->frames_played() < recording.frames.size()) {
      std::printf("replay: stopped after %llu of %zu frames\n",
                  static_cast<unsigned long long>(player->frames_played()), recording.frames.size());
    } else if (outcome == recording.outcome) {
      std::printf("replay: the run came out as recorded\n");
    } else {
      std::printf("replay: the run came out differently: recorded %s\n", describe_outcome(recording.outcome).c_str());
      if (auto frame = player->first_difference())
        std::printf("replay: the bus first stood elsewhere at frame %llu\n", static_cast<unsigned long long>(*frame));
      status = status == 0 ? 1 : status;
    }
  }
  return status;
}
