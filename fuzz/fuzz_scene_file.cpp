// libFuzzer target: arbitrary bytes as a scene file, with every component type, asset kind and
// settings section of the game registered and the headless systems in place, as the game loads
// one. A file loads or is refused with a message; a loaded one then runs a few frames.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/game_start.h"
#include "app/options.h"
#include "app/systems.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/scene/scene_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace rr;
  static const bool quiet = [] {
    log::set_console_enabled(false);
    return true;
  }();
  (void)quiet;
  const std::string text(reinterpret_cast<const char*>(data), size);
  Engine engine;
  prepare_game_engine(engine, 1);
  Options options;
  options.headless = true;
  std::string error;
  if (!add_systems(engine, options, RINGROAD_SOURCE_DIR "/assets", error)) __builtin_trap();
  // Includes resolve inside a folder with no scene files, so the bytes are the whole scene.
  if (load_scene_text(engine, text, "/nonexistent/fuzz.json", error)) {
    for (int frame = 0; frame < 3; ++frame) engine.run_frame(1.0f / 60);
  } else if (error.empty() || engine.object_count() != 0) {
    __builtin_trap();  // a refusal says why and keeps nothing
  }
  return 0;
}
