// libFuzzer target: arbitrary bytes as the save file, opened as the game opens it. A damaged
// file is moved aside and the store starts from defaults; either way it reads, takes a write and
// reads it back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/log.h"
#include "platform/core/preference_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  static const fs::path folder = [] {
    rr::log::set_console_enabled(false);
    // A memory-backed folder where there is one: the store syncs every write to disk.
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    return base / ("ringroad_fuzz_store_" + std::to_string(::getpid()));
  }();
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::create_directories(folder);
  const std::string path = rr::PreferenceStore::path_in(folder.string());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  {
    rr::PreferenceStore store(path);
    for (const auto& entry : store.entries()) (void)store.get_int(entry.first);
    store.set_int("TotalScores", 7);
    if (store.get_int("TotalScores") != 7) __builtin_trap();
  }
  fs::remove_all(folder, ignored);
  return 0;
}
