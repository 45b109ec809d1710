#pragma once
// The source tree's files, for tests and test worlds: where the tree is (RINGROAD_SOURCE_DIR in
// the environment, else the folder the build was configured from) and a whole file as text.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace rr::testing {

inline std::string source_dir() {
  if (const char* dir = std::getenv("RINGROAD_SOURCE_DIR")) return dir;
  return RINGROAD_SOURCE_DIR;
}

// The whole file, byte for byte; empty if it cannot be read.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace rr::testing
