/*
 * Draws a text sign into an RGBA image in memory, using a pixel font compiled in as a constant
 * table. The plate is painted first as nested rectangles, then the text is split into lines, one
 * whole-number scale is chosen for all of them, and each lit font pixel becomes a square of scale
 * by scale texels. Every write to the image after its zero fill goes through one clipping
 * rectangle fill, so the layout may place glyphs partly or wholly outside the plate. Later fills
 * replace earlier ones without blending, which makes the drawing order matter.
 */
#include "platform/present/render/sign_texture.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace rr::render {
namespace {

struct Glyph {
  char c;
  // Each string must hold at least five characters: make_sign reads columns 0 to 4 without
  // checking the length.
  std::array<const char*, 7> rows;  // '#' lit, anything else dark; 5 columns each
};

// The font, one glyph a row: capitals, digits, a few marks.
const Glyph kFont[] = {
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {',', {"     ", "     ", "     ", "     ", " ##  ", "  #  ", " #   "}},
    {'\'', {"  #  ", "  #  ", " #   ", "     ", "     ", "     ", "     "}},
    {'/', {"    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    "}},
    {'&', {" ##  ", "#  # ", "# #  ", " #   ", "# # #", "#  # ", " ## #"}},
    {'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
    {'>', {" #   ", "  #  ", "   # ", "    #", "   # ", "  #  ", " #   "}},
    {'<', {"   # ", "  #  ", " #   ", "#    ", " #   ", "  #  ", "   # "}},
    {' ', {"     ", "     ", "     ", "     ", "     ", "     ", "     "}},
};

// The advances include the gaps: 6 is five columns plus one empty, 9 is seven rows plus two empty.
constexpr int kGlyphWidth = 5, kGlyphHeight = 7, kAdvance = 6, kLineAdvance = 9;

// Only ASCII a to z change; other bytes pass through, so each byte of a multi-byte character is
// looked up on its own.
char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Searches the table linearly and returns a pointer into it, valid for the whole run, or null when
// no glyph matches.
const Glyph* glyph_for(char c) {
  c = fold(c);
  for (const Glyph& g : kFont)
    if (g.c == c) return &g;
  return nullptr;
}

// Fills the rectangle [x0, x1) x [y0, y1), cut to `inset` texels inside the image's edges.
void fill(Image& image, int x0, int y0, int x1, int y1, const std::uint8_t colour[4], int inset = 0) {
  // Clipping can leave a start at or past its end; the loops then write nothing, which covers
  // rectangles wholly outside and plates too small for an interior.
  x0 = std::max(x0, inset), y0 = std::max(y0, inset);
  x1 = std::min(x1, image.width - inset), y1 = std::min(y1, image.height - inset);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) std::copy(colour, colour + 4, &image.rgba[(y * image.width + x) * 4]);
}

// Cuts at every '|' and keeps empty pieces: "A|B" gives "A" and "B", "A|" gives "A" and "", and
// empty text gives one empty line. The views point into the caller's text and must not outlive it.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t bar = text.find('|'); bar != std::string_view::npos; bar = text.find('|', start)) {
    lines.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
  // The piece after the last bar; when the text ends in a bar, start equals its size and substr
  // yields an empty view.
  lines.push_back(text.substr(start));
  return lines;
}

}  // namespace

// True for a space, which has a glyph of its own, and false for '|', which make_sign takes as a
// line break.
bool sign_font_has(char c) { return glyph_for(c) != nullptr; }

Image make_sign(std::string_view text, int width, int height, const SignStyle& style) {
  Image image;
  // Zero or negative sizes become one texel, so the image is never empty.
  image.width = std::max(width, 1);
  image.height = std::max(height, 1);
  image.rgba.assign(static_cast<std::size_t>(image.width) * image.height * 4, 0);
  // A 24th of the shorter side, at least one texel: 256 x 64 gives 64 / 24 = 2.
  const int border = std::max(1, std::min(image.width, image.height) / 24);
  // The border colour covers the whole plate first; the background then covers all but the frame,
  // so these two fills can't be swapped.
  fill(image, 0, 0, image.width, image.height, style.border);
  fill(image, border, border, image.width - border, image.height - border, style.background);

  const std::vector<std::string_view> lines = split_lines(text);
  std::size_t longest = 0;
  for (std::string_view line : lines) longest = std::max(longest, line.size());
  // Text that is empty or only bars leaves a bare plate.
  if (longest == 0) return image;
  // Whole-texel scale that fits the longest line and every line inside the plate's margin; text
  // too long even at one texel a font pixel is cut at the border.
  const int margin = border * 3;
  // The last glyph needs no gap after it, hence the -1; likewise the last line drops its two gap
  // rows below.
  const int text_width = static_cast<int>(longest) * kAdvance - 1;
  const int text_height = static_cast<int>(lines.size()) * kLineAdvance - 2;
  // With "HELLO" on 256 x 64 the margin is 6, the text 29 x 7 font pixels, and the scale min(244 /
  // 29, 52 / 7) = min(8, 7) = 7. The outer max also catches plates smaller than their margins,
  // where the quotients are zero or negative.
  const int scale = std::max(1, std::min((image.width - 2 * margin) / text_width, (image.height - 2 * margin) / text_height));
  const int top = (image.height - text_height * scale) / 2;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const std::string_view line = lines[l];
    const int line_width = static_cast<int>(line.size()) * kAdvance - 1;
    // Each line is centred by its own length. This goes negative when the line is wider than the
    // plate, so both ends are cut.
    const int left = (image.width - line_width * scale) / 2;
    const int line_top = top + static_cast<int>(l) * kLineAdvance * scale;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const Glyph* glyph = glyph_for(line[i]);
      // An unknown character draws nothing but still takes up its cell, since the position comes
      // from i.
      if (!glyph) continue;
      const int glyph_left = left + static_cast<int>(i) * kAdvance * scale;
      for (int row = 0; row < kGlyphHeight; ++row)
        for (int column = 0; column < kGlyphWidth; ++column)
          if (glyph->rows[row][column] == '#')
            fill(image, glyph_left + column * scale, line_top + row * scale, glyph_left + (column + 1) * scale,
                 line_top + (row + 1) * scale, style.text, border);
    }
  }
  return image;
}

}  // namespace rr::render
