// Frame benchmark: plays transport level 1 in the window as a player gets it (its traffic, the
// HUD and mini-map, the autopilot driving), with the software rasteriser held to two threads, for
// at least 60 s of game time each at full resolution and at the render scale a first start picks
// for a two-processor machine. Prints the frame-time median, 95th and 99th percentile and worst
// frame of each (the level's first frame, which ends its loading, apart); the last line is
// "frame-time-p99-ms: T" at the two-processor scale.
//
//   ./bench frame [--seconds S] [--cold] [--anti-aliasing | --no-anti-aliasing] [--hard-shadows] [--menu]
// --menu plays the menu scene instead: its start page for S seconds (20 by default) and then the
// garage for as long, at both scales; the last line is "menu-frame-p99-ms: T", the slower of the
// two pages' 99th percentiles at the two-processor scale. --garage-shot F also writes a PNG of
// the garage at full scale.
// --cold switches the driver's shader cache off, so every program is compiled as on a fresh
// install. The settings are a two-processor first start's (no smoothing pass there);
// --threads N gives the rasteriser N threads instead of two; --anti-aliasing adds the smoothing pass, and --no-anti-aliasing and --hard-shadows leave out
// the smoothing pass and the shadows' filtered taps, for their cost against the same frames. The frame cap and vsync are off: a frame's time is the work it takes.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/windowed_level.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/object.h"
#include "progress/progress_keys.h"
#include "menu/menu_manager.h"
#include "platform/present/render/presentation.h"
#include "progress/desktop_settings.h"

namespace rr {
namespace {

struct Figures {
  double median = 0, p95 = 0, p99 = 0, worst = 0;
  double first = 0;  // the level's first frame: it finishes the loading (programs built)
  int frames = 0;
  // Frames that drew a view's kept shadow map of the settled casters again, in all and among
  // the slowest hundredth: how much of the tail those redraws are.
  int shadow_redraws = 0, slow_shadow_redraws = 0;
  render::FrameStats last;   // the renderer's counts of the last frame
};

double percentile(const std::vector<double>& sorted, double part) {
  if (sorted.empty()) return 0.0;
  const size_t at = std::min(sorted.size() - 1, size_t(part * double(sorted.size() - 1) + 0.5));
  return sorted[at];
}

// What the command line leaves out of the picture, for the cost of it.
bool g_anti_aliasing = first_start_settings(2).anti_aliasing, g_soft_shadows = true;
std::string g_threads = "2";  // the rasteriser's threads: the two-processor machine
std::string g_garage_shot;

constexpr int kMenuSceneIndex = 1;

void measure(Engine& engine, double seconds, Figures& figures);

// Runs level 1 at `scale_percent` for `seconds` of game time; frame times in milliseconds.
bool play(int scale_percent, double seconds, Figures& figures, std::string& error) {
  DesktopSettings::current() = first_start_settings(2);
  DesktopSettings::current().render_scale_percent = scale_percent;
  DesktopSettings::current().anti_aliasing = g_anti_aliasing;
  desktop_settings_file().clear();
  Engine engine(std::make_unique<PreferenceStore>());
  const bool started = bench::start_windowed_level(engine, error, [](Engine& started_engine) {
    if (Presentation* present = Presentation::of(started_engine)) present->renderer().settings().soft_shadows = g_soft_shadows;
  });
  if (!started) return false;
  measure(engine, seconds, figures);
  return true;
}

// Runs `engine`'s frames for `seconds` of game time into `figures`.
void measure(Engine& engine, double seconds, Figures& figures) {
  // The scenes cap the frame rate at 60; a capped frame would be timed with its wait.
  engine.clock().target_frame_rate = 0;
  std::vector<double> times;
  std::vector<bool> redrew;
  Presentation* present = Presentation::of(engine);
  double played = 0.0;
  auto last = std::chrono::steady_clock::now();
  while (played < seconds && !engine.quit_requested()) {
    const auto now = std::chrono::steady_clock::now();
    const float delta = std::chrono::duration<float>(now - last).count();
    last = now;
    // The loading page's frames (the level waiting for its programs) are no level frames; the
    // cold-start benchmark counts them.
    const bool loading = engine.scene_start_held();
    engine.run_frame(delta);
    if (loading) continue;
    const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - now).count();
    times.push_back(took);
    redrew.push_back(present && present->renderer().stats().static_shadow_redraws > 0);
    played += delta;
  }
  if (present) figures.last = present->renderer().stats();
  if (!times.empty()) {
    figures.first = times.front();
    times.erase(times.begin());
    redrew.erase(redrew.begin());
  }
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  figures.frames = int(times.size());
  figures.median = percentile(sorted, 0.5);
  figures.p95 = percentile(sorted, 0.95);
  figures.p99 = percentile(sorted, 0.99);
  figures.worst = sorted.empty() ? 0.0 : sorted.back();
  for (std::size_t i = 0; i < times.size(); ++i) {
    figures.shadow_redraws += redrew[i];
    figures.slow_shadow_redraws += redrew[i] && times[i] >= figures.p99;
  }
}

// Plays the menu scene at `scale_percent`: its start page and then the garage (the island mode's
// card opens it), `seconds` of game time each.
bool play_menu(int scale_percent, double seconds, Figures& start, Figures& garage, std::string& error) {
  DesktopSettings::current() = first_start_settings(2);
  DesktopSettings::current().render_scale_percent = scale_percent;
  DesktopSettings::current().anti_aliasing = g_anti_aliasing;
  desktop_settings_file().clear();
  Engine engine(std::make_unique<PreferenceStore>());
  engine.store().set_int(keys::kFirstRun, keys::kFirstRunDone);  // no consent page over the start page
  const bool started = bench::start_windowed_game(engine, error, [](Engine& started_engine) {
    if (Presentation* present = Presentation::of(started_engine)) present->renderer().settings().soft_shadows = g_soft_shadows;
  });
  if (!started) return false;
  if (!engine.scenes().load_now(kMenuSceneIndex)) {
    error = "the menu scene did not load";
    return false;
  }
  measure(engine, seconds, start);
  SceneObject* start_page = engine.find("Canvas/StartPanel", true);
  SceneObject* garage_page = engine.find("Canvas/Garage", true);
  if (!MenuManager::Instance || !start_page || !garage_page) {
    error = "the menu scene has no start page, garage or MenuManager";
    return false;
  }
  MenuManager::Instance->SelectLevels(30);
  start_page->set_active(false);
  garage_page->set_active(true);
  measure(engine, seconds, garage);
  // After the measured frames: writing the picture takes a while.
  if (Presentation* present = Presentation::of(engine); present && scale_percent == 100 && !g_garage_shot.empty()) {
    present->capture_at_frame(g_garage_shot, engine.frame_count() + 1);
    for (int i = 0; i < 3; ++i) engine.run_frame(1.0f / 60.0f);
  }
  return true;
}

void print(const char* what, int scale, double seconds, const Figures& f) {
  std::printf("%s, %d %% render scale, %s render threads: %d frames in %.0f s of game time; frame time "
              "median %.1f ms, 95th percentile %.1f ms, 99th %.1f ms, worst %.1f ms (the first: %.0f ms)\n",
              what, scale, g_threads.c_str(), f.frames, seconds, f.median, f.p95, f.p99, f.worst, f.first);
  std::printf("  last frame: %d draw calls, %d objects drawn, %d lit by lamps, %d batches lit within their lamps' rectangle\n",
              f.last.draw_calls, f.last.objects_drawn, f.last.lit_objects, f.last.light_scissors);
}

int run_menu(double seconds) {
  const int small_scale = first_start_settings(2).render_scale_percent;
  const int scales[2] = {100, small_scale};
  double last_p99 = 0.0;
  for (int scale : scales) {
    Figures start, garage;
    std::string error;
    if (!play_menu(scale, seconds, start, garage, error)) {
      std::fprintf(stderr, "bench frame: %s\n", error.c_str());
      return 1;
    }
    print("menu start page", scale, seconds, start);
    print("garage", scale, seconds, garage);
    last_p99 = std::max(start.p99, garage.p99);
  }
  std::printf("menu-frame-p99-ms: %.1f\n", last_p99);
  return 0;
}

}  // namespace
}  // namespace rr

int main(int argc, char** argv) {
  using namespace rr;
  double seconds = 60.0;
  bool menu = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--cold")) setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc) g_threads = argv[++i];
    else if (!std::strcmp(argv[i], "--anti-aliasing")) g_anti_aliasing = true;
    else if (!std::strcmp(argv[i], "--no-anti-aliasing")) g_anti_aliasing = false;
    else if (!std::strcmp(argv[i], "--hard-shadows")) g_soft_shadows = false;
    else if (!std::strcmp(argv[i], "--menu")) menu = true;
    else if (!std::strcmp(argv[i], "--garage-shot") && i + 1 < argc) g_garage_shot = argv[++i];
  }
  setenv("LP_NUM_THREADS", g_threads.c_str(), 1);  // before the GL context is made
  log::set_console_enabled(std::getenv("BENCH_LOG") != nullptr);
  if (menu) return run_menu(seconds == 60.0 ? 20.0 : seconds);
  const int small_scale = first_start_settings(2).render_scale_percent;
  const int scales[2] = {100, small_scale};
  Figures figures[2];
  for (int i = 0; i < 2; ++i) {
    std::string error;
    if (!play(scales[i], seconds, figures[i], error)) {
      std::fprintf(stderr, "bench frame: %s\n", error.c_str());
      return 1;
    }
    const Figures& f = figures[i];
    std::printf("level 1, %d %% render scale, %s render threads: %d frames in %.0f s of game time; frame time "
                "median %.1f ms, 95th percentile %.1f ms, 99th %.1f ms, worst %.1f ms (the first, which ends the "
                "loading: %.0f ms)\n",
                scales[i], g_threads.c_str(), f.frames, seconds, f.median, f.p95, f.p99, f.worst, f.first);
    std::printf("  kept shadow map drawn again in %d frames, %d of them at or over the 99th percentile\n",
                f.shadow_redraws, f.slow_shadow_redraws);
  }
  std::printf("frame-time-p99-ms: %.1f\n", figures[1].p99);
  return 0;
}
