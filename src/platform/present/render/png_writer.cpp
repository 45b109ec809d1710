/*
 * Checks that an RGBA8 image is complete and its file can be opened, then encodes it with
 * stb_image_write.
 */
#include "platform/present/render/png_writer.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include <stb_image_write.h>

namespace rr::render {

bool write_png(const std::string& path, int width, int height,
               std::span<const std::uint8_t> rgba, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = "screenshot " + path + ": " + why;
    return false;
  };
  if (width <= 0 || height <= 0) return fail("empty image");
  // The cast makes the whole product size_t rather than int; a 2 x 2 image needs 16 bytes.
  if (rgba.size() < static_cast<std::size_t>(width) * height * 4)
    return fail("fewer pixels than the image size");
  // Open the file ourselves first, so a bad folder is reported with the system's reason.
  {
    // This truncates an existing file; the block closes it before stb opens the same path.
    std::ofstream probe(path, std::ios::binary | std::ios::trunc);
    if (!probe) return fail(std::strerror(errno));
  }
  if (stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) == 0)
    return fail("could not encode or write the PNG");
  return true;
}

}  // namespace rr::render
