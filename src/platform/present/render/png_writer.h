#pragma once
// PNG output for screenshots (stb_image_write).
#include <cstdint>
#include <span>
#include <string>

namespace rr::render {

// Writes an RGBA8 image, first row on top. False (and `error` says why) when it cannot.
bool write_png(const std::string& path, int width, int height,
               std::span<const std::uint8_t> rgba, std::string* error = nullptr);

}  // namespace rr::render
