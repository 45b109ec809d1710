// Signs set in the built-in pixel font: the text is drawn, centred, kept off the border, split
// on '|', scaled by whole texels, and characters without a glyph leave a gap.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/present/render/sign_texture.h"

namespace rr::render {
namespace {

struct Ink {
  int count = 0, left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
};

// Where the text colour lies on the sign.
Ink ink_of(const Image& image, const SignStyle& style) {
  Ink ink;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (std::equal(style.text, style.text + 4, image.pixel(x, y))) {
        ++ink.count;
        ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
      }
  return ink;
}

TEST(SignTexture, TextIsCentredInsideTheBorder) {
  struct Case {
    const char* text;
    int width, height;
    const char* why;
  };
  const Case kCases[] = {
      {"12 STATION", 256, 64, "a destination board"},
      {"7 HARBOUR|VIA MARKET", 256, 96, "two lines"},
      {"I", 64, 64, "one narrow glyph"},
      {"a very long line of small print that must still fit", 128, 32, "too long for scale 2"},
  };
  const SignStyle style;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const Image sign = make_sign(c.text, c.width, c.height, style);
    ASSERT_EQ(sign.rgba.size(), static_cast<std::size_t>(c.width * c.height * 4));
    const Ink ink = ink_of(sign, style);
    ASSERT_GT(ink.count, 0);
    EXPECT_TRUE(std::equal(style.border, style.border + 4, sign.pixel(0, 0))) << "the border frames it";
    EXPECT_GT(ink.left, 0);
    EXPECT_LT(ink.right, c.width - 1);
    EXPECT_GT(ink.top, 0);
    EXPECT_LT(ink.bottom, c.height - 1);
    // Centred to within one font pixel at the sign's scale.
    const int scale = std::max(1, (c.height - 8) / 7);
    EXPECT_LE(std::abs((ink.left + ink.right) - (c.width - 1)), 2 * scale + 2);
    EXPECT_LE(std::abs((ink.top + ink.bottom) - (c.height - 1)), 2 * scale + 2);
  }
}

TEST(SignTexture, LinesStackAndUnknownCharactersLeaveGaps) {
  const SignStyle style;
  // Two lines: ink above and below a clear row between them.
  const Image two = make_sign("AB|AB", 128, 96, style);
  const Ink ink = ink_of(two, style);
  int clear_rows = 0;
  for (int y = ink.top; y <= ink.bottom; ++y) {
    bool any = false;
    for (int x = 0; x < two.width; ++x) any = any || std::equal(style.text, style.text + 4, two.pixel(x, y));
    clear_rows += any ? 0 : 1;
  }
  EXPECT_GT(clear_rows, 0) << "the second line sits below the first";
  EXPECT_EQ(ink_of(make_sign("A~B", 128, 32, style), style).count, ink_of(make_sign("A B", 128, 32, style), style).count);
  EXPECT_EQ(ink_of(make_sign("ab", 128, 32, style), style).count, ink_of(make_sign("AB", 128, 32, style), style).count)
      << "lower case prints as capitals";
  EXPECT_FALSE(sign_font_has('~'));
  EXPECT_EQ(ink_of(make_sign("", 64, 32, style), style).count, 0);
}

}  // namespace
}  // namespace rr::render
