#include <gtest/gtest.h>

#include "tessaly/glyphs/cp936.h"
#include "tessaly/glyphs/glyph_source.h"

using namespace tessaly::glyphs;

namespace {

struct TextCase {
  const char* utf8;
  const char* cp936;
};

const TextCase kTexts[] = {
    {"A1 z", "A1 z"},
    {"张三", "\xD5\xC5\xC8\xFD"},
    {"中。", "\xD6\xD0\xA1\xA3"},
    {"，“‘", "\xA3\xAC\xA1\xB0\xA1\xAE"},
    {"", ""},
};

TEST(Cp936, ConvertsBothWays) {
  for (const auto& c : kTexts) {
    EXPECT_EQ(utf8ToCp936(c.utf8), std::string(c.cp936)) << c.utf8;
    EXPECT_EQ(cp936ToUtf8(c.cp936), std::string(c.utf8)) << c.utf8;
  }
}

TEST(Cp936, UnconvertibleTextFailsStrictlyAndBecomesQuestionMarksLossily) {
  EXPECT_FALSE(utf8ToCp936("a\xF0\x9F\x98\x80" "b"));  // an emoji has no GB form
  EXPECT_EQ(utf8ToCp936Lossy("a\xF0\x9F\x98\x80" "b"), "a?b");
  EXPECT_FALSE(utf8ToCp936("\xC3("));                // broken UTF-8
  EXPECT_EQ(utf8ToCp936Lossy("\xC3(x"), "?(x");
  EXPECT_FALSE(cp936ToUtf8("ab\xD6"));               // half a character at the end
  EXPECT_EQ(cp936ToUtf8Lossy("ab\xD6"), "ab?");
}

TEST(Cp936, CutsOnlyAtCharacterBoundaries) {
  struct Case {
    const char* text;
    size_t max, expected;
  };
  const Case cases[] = {
      {"ABCDEFGHIJKLM", 12, 12},
      {"A\xD6\xD0\xD6\xD0", 4, 3},  // the lead byte of the second character would be left alone
      {"A\xD6\xD0\xD6\xD0", 5, 5},
      {"\xD6\xD0", 1, 0},
      {"\xD6", 10, 0},               // a lone lead byte at the end of the text
      {"", 10, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(cutAtCharacter(c.text, c.max), c.expected) << c.text << " " << c.max;
}

TEST(FreeTypeGlyphs, ACjkCharacterRendersWithinTheCell) {
  auto source = makeFreeTypeGlyphSource(FaceRequest::Arial);
  for (uint16_t code : {0xD6D0, 0xD5C5, 0xC8FD, 0xF7E6 /* a dense ideograph */}) {
    auto g = source->glyph(code, true);
    ASSERT_TRUE(g) << std::hex << code;
    EXPECT_GT(g->boxHeight, 10);
    EXPECT_LE(g->boxHeight, 16);
    EXPECT_LE(g->boxWidth, 16);
    int dots = 0;
    for (int y = 0; y < g->boxHeight; ++y)
      for (int x = 0; x < g->boxWidth; ++x) dots += g->pixel(x, y);
    EXPECT_GT(dots, 10);
  }
  auto a = source->glyph('A', false);
  ASSERT_TRUE(a);
  EXPECT_LE(a->boxHeight, 14);  // capitals leave the two bottom rows to descenders
  EXPECT_GT(a->advance, 0);
  EXPECT_FALSE(source->glyph(' ', false));  // the space has no outline
  EXPECT_FALSE(source->glyph(0xA1, true));  // not a GB2312 character
}

}  // namespace
