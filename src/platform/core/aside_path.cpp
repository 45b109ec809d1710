/*
 * Stamps the path with the system clock's seconds, then tries "-1", "-2" and so on until no such
 * file exists; a failed existence check ends the search too.
 */
#include "platform/core/aside_path.h"

#include <chrono>
#include <filesystem>

namespace rr {

std::string free_aside_path(const std::string& path) {
  auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
  std::string base = path + ".corrupt-" + std::to_string(stamp);
  std::string candidate = base;
  std::error_code ignored;
  for (int n = 1; std::filesystem::exists(candidate, ignored); ++n) candidate = base + "-" + std::to_string(n);
  return candidate;
}

}  // namespace rr
