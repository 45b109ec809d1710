// citygen DESCRIPTION OUTPUT_FOLDER: writes the level scene files and prints how each transport
// level's route fits its time.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "city_generator.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: citygen DESCRIPTION.json OUTPUT_FOLDER\n");
    return 2;
  }
  try {
    std::ifstream in(argv[1]);
    if (!in) {
      std::fprintf(stderr, "citygen: cannot read %s\n", argv[1]);
      return 1;
    }
    // Parsing and generation both finish in memory before the output folder is touched, so a
    // malformed description or one that generate rejects throws here, ends in the handler below
    // with exit code 1 and leaves earlier output as it was.
    const nlohmann::json description = nlohmann::json::parse(in);
    const rr::citygen::Generated city = rr::citygen::generate(description);
    std::filesystem::create_directories(argv[2]);
    for (const auto& [name, text] : city.files) {
      const std::filesystem::path path = std::filesystem::path(argv[2]) / name;
      // Binary mode stops platforms with their own line ending from changing the generated bytes.
      std::ofstream out(path, std::ios::binary);
      out << text;
      // One test covers a file that did not open and a write that failed; files written earlier in
      // the loop stay on disk.
      if (!out) {
        std::fprintf(stderr, "citygen: cannot write %s\n", path.c_str());
        return 1;
      }
    }
    std::printf("citygen: %d lanes (%d carried round a corner)\n", city.lanes, city.connector_lanes);
    for (const auto& fit : city.levels)
      std::printf("level %2d: route %6.0f m, about %4.0f s of %4.0f s\n", fit.level, fit.route_metres,
                  fit.estimated_seconds, fit.time_seconds);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "citygen: %s: %s\n", argv[1], error.what());
    return 1;
  }
  return 0;
}
