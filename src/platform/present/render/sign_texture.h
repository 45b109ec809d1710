#pragma once
// Signs drawn by our own code: a destination board, a bus-stop plate, a route board. The text
// is set in a built-in 5x7 pixel font (capitals, digits and a little punctuation; lower case
// prints as capitals, anything else as a blank), scaled up whole pixels at a time so that it
// stays crisp, centred on a plate with a thin border. No font file is needed.
#include <cstdint>
#include <string_view>

#include "platform/present/render/procedural_textures.h"

namespace rr::render {

struct SignStyle {
  std::uint8_t text[4] = {255, 176, 32, 255};       // amber, as a lit destination board
  std::uint8_t background[4] = {18, 20, 24, 255};   // near black
  std::uint8_t border[4] = {70, 74, 80, 255};
};

// A sign of `width` x `height` texels with `text` on one line, or on two where a '|' splits it.
Image make_sign(std::string_view text, int width = 256, int height = 64, const SignStyle& style = {});

// True when the font has a glyph for `c` (after folding lower case to capitals).
bool sign_font_has(char c);

}  // namespace rr::render
