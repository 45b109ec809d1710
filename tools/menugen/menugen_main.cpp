// menugen OUTPUT_FOLDER: writes the menu scene file.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "menu_generator.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: menugen OUTPUT_FOLDER\n");
    return 2;
  }
  // Creates missing parent folders too, and accepts a folder that already exists.
  std::filesystem::create_directories(argv[1]);
  for (const auto& [name, text] : rr::menugen::generate()) {
    const std::filesystem::path path = std::filesystem::path(argv[1]) / name;
    // Binary mode keeps line endings exactly as generated on every platform.
    std::ofstream out(path, std::ios::binary);
    out << text;
    // A failed open also sets the stream's fail state, so this catches it; files written earlier
    // stay in place.
    if (!out) {
      std::fprintf(stderr, "menugen: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("menugen: wrote %s\n", path.c_str());
  }
  return 0;
}
