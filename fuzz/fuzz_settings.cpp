// libFuzzer target: arbitrary bytes as the desktop settings file. It is read, or refused with a
// message and the defaults in use; either way the values are ones the game accepts.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/log.h"
#include "progress/desktop_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  static const fs::path folder = [] {
    rr::log::set_console_enabled(false);
    // A memory-backed folder where there is one: the store syncs every write to disk.
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    return base / ("ringroad_fuzz_settings_" + std::to_string(::getpid()));
  }();
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::create_directories(folder);
  const std::string path = (folder / "settings.json").string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  rr::DesktopSettings settings;
  std::string error;
  if (!rr::load_desktop_settings(path, settings, error) && error.empty()) __builtin_trap();
  const int scale = settings.render_scale_percent;
  if (scale != 50 && scale != 75 && scale != 100) __builtin_trap();
  fs::remove_all(folder, ignored);
  return 0;
}
