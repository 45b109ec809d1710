#pragma once
// Reads a whole file of outside bytes (a scene, the settings, a recording) into memory, but only
// a regular file and only up to a size limit: a FIFO or a device in its place would hang the start
// or fill the memory, and a runaway file would do the same slowly. A link is followed to what it
// names, and that must be a regular file too.

#include <cstddef>
#include <string>

namespace rr {

// Far above any file the game writes or ships (the generated level scene is a few MB).
inline constexpr std::size_t kMaxReadBytes = std::size_t{64} << 20;

// True with the whole file in `bytes`; false with the reason in `problem` ("not a regular file
// (a FIFO)", "larger than 64 MB", "cannot open the file: ..."), which callers prefix with the name.
bool read_bounded_file(const std::string& path, std::string& bytes, std::string& problem,
                       std::size_t limit = kMaxReadBytes);

}  // namespace rr
