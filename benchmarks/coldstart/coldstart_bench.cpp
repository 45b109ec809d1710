// Cold-start benchmark: starts the game as on a fresh install, five times, each in a new process
// with an empty driver shader cache of its own, and plays transport level 1 in the window (its
// traffic, the HUD and mini-map, the autopilot driving) on a software rasteriser held to two
// threads at the render scale a first start picks for a two-processor machine. Each start prints
// its loading time (from the start to the level's first frame on screen, behind the loading page)
// and the worst frame of the first minute of the level after it; the last line is
// "cold-start-worst-ms: T", the worst of the five starts.
//
//   ./bench coldstart [--runs N] [--seconds S] [--scale PERCENT] [--log FILE]
// --log FILE writes every frame's time of the last start, one per line, to look at hitches.
// The frame cap and vsync are off: a frame's time is the work it takes.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/windowed_level.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "progress/desktop_settings.h"

namespace rr {
namespace {

struct Start {
  double loading_ms = 0;  // process start to the last loading-page frame
  int loading_frames = 0;
  double worst_ms = 0;    // the worst frame after it, within the first `seconds` of the level
  int worst_frame = 0;
  int frames = 0;
};

// One cold start in this process: the level loaded and played for `seconds` of game time.
bool play(int scale_percent, double seconds, const char* log_path, Start& start, std::string& error) {
  const auto began = std::chrono::steady_clock::now();
  DesktopSettings::current() = first_start_settings(2);
  if (scale_percent > 0) DesktopSettings::current().render_scale_percent = scale_percent;
  desktop_settings_file().clear();
  Engine engine(std::make_unique<PreferenceStore>());
  double build_ms = 0.0;
  auto built = std::chrono::steady_clock::now();
  if (!bench::start_windowed_game(engine, error)) return false;
  // The level's scene is built where PLAY's frame ends; that work counts as part of a frame.
  {
    const auto from = std::chrono::steady_clock::now();
    if (!bench::load_windowed_level(engine, error)) return false;
    built = std::chrono::steady_clock::now();
    build_ms = std::chrono::duration<double, std::milli>(built - from).count();
  }
  std::vector<double> times;
  double played = 0.0;
  auto last = built;
  bool first = true;
  while (played < seconds && !engine.quit_requested()) {
    const auto now = std::chrono::steady_clock::now();
    const float delta = first ? 1.0f / 60.0f : std::chrono::duration<float>(now - last).count();
    last = now;
    const bool loading = engine.scene_start_held();
    engine.run_frame(delta);
    const auto end = std::chrono::steady_clock::now();
    double ms = std::chrono::duration<double, std::milli>(end - now).count();
    if (first) ms += build_ms;  // the frame the player saw PLAY's loading page in
    first = false;
    times.push_back(ms);
    if (loading) {
      ++start.loading_frames;
      start.loading_ms = std::chrono::duration<double, std::milli>(end - began).count();
      continue;
    }
    played += delta;
  }
  start.frames = int(times.size());
  for (size_t i = 0; i < times.size(); ++i)
    if (times[i] > start.worst_ms) start.worst_ms = times[i], start.worst_frame = int(i) + 1;
  if (log_path) {
    if (FILE* f = std::fopen(log_path, "w")) {
      for (double t : times) std::fprintf(f, "%.2f\n", t);
      std::fclose(f);
    }
  }
  return true;
}

}  // namespace
}  // namespace rr

int main(int argc, char** argv) {
  using namespace rr;
  int runs = 5, scale = 0;
  double seconds = 60.0;
  const char* log_path = nullptr;
  bool child = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--scale") && i + 1 < argc) scale = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--log") && i + 1 < argc) log_path = argv[++i];
    else if (!std::strcmp(argv[i], "--child")) child = true;
  }
  if (child) {
    log::set_console_enabled(false);
    Start start;
    std::string error;
    if (!play(scale, seconds, log_path, start, error)) {
      std::fprintf(stderr, "bench coldstart: %s\n", error.c_str());
      return 1;
    }
    std::printf("%.1f %.1f %d %d %d\n", start.loading_ms, start.worst_ms, start.worst_frame, start.frames,
                start.loading_frames);
    return 0;
  }
  // Each start is a new process with a new, empty shader cache: nothing compiled before is found.
  namespace fs = std::filesystem;
  const fs::path caches = fs::temp_directory_path() / ("ringroad-coldstart-" + std::to_string(getpid()));
  double worst = 0.0;
  for (int run = 1; run <= runs; ++run) {
    const fs::path cache = caches / std::to_string(run);
    fs::create_directories(cache);
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return 1;
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(pipe_ends[1], STDOUT_FILENO);
      close(pipe_ends[0]);
      setenv("MESA_SHADER_CACHE_DIR", cache.c_str(), 1);
      unsetenv("MESA_SHADER_CACHE_DISABLE");
      setenv("LP_NUM_THREADS", "2", 1);
      std::vector<std::string> args = {"/proc/self/exe", "--child", "--seconds", std::to_string(seconds), "--scale",
                                       std::to_string(scale)};
      if (log_path && run == runs) args.insert(args.end(), {"--log", log_path});
      std::vector<char*> argv_child;
      for (std::string& a : args) argv_child.push_back(a.data());
      argv_child.push_back(nullptr);
      execv("/proc/self/exe", argv_child.data());
      _exit(127);
    }
    close(pipe_ends[1]);
    std::string out;
    char buffer[256];
    ssize_t got;
    while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0) out.append(buffer, size_t(got));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Start s;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(out.c_str(), "%lf %lf %d %d %d", &s.loading_ms, &s.worst_ms, &s.worst_frame, &s.frames,
                    &s.loading_frames) != 5) {
      std::fprintf(stderr, "bench coldstart: start %d failed\n", run);
      fs::remove_all(caches);
      return 1;
    }
    std::printf("cold start %d: loading %.0f ms, %d frames of the loading page, then %d frames in all with %.0f s "
                "of the level, worst %.1f ms (frame %d)\n",
                run, s.loading_ms, s.loading_frames, s.frames, seconds, s.worst_ms, s.worst_frame);
    std::fflush(stdout);
    worst = std::max(worst, s.worst_ms);
  }
  fs::remove_all(caches);
  std::printf("cold-start-worst-ms: %.1f\n", worst);
  return 0;
}
