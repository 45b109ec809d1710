#pragma once
// Where a damaged file is moved aside: "<path>.corrupt-<unix seconds>", with "-N" added when a file
// of that name exists already, so a second damaged file in the same second never replaces the
// first one kept for inspection.

#include <string>

namespace rr {

std::string free_aside_path(const std::string& path);

}  // namespace rr
