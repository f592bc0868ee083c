/*
 * Checks how text becomes dot-matrix records, one stage at a time: a glyph is placed in a 16-row
 * cell, cells are joined into column bytes in an upper and a lower band, and the bands are laid
 * out behind the text field of a record. Most tests draw solid boxes of known size from a fake
 * glyph source, so the expected bytes can be computed by hand. The record types differ in field
 * sizes and in bitmap order, and the reverse tests read the text back out. The last test uses a
 * real font and therefore checks limits instead of exact bytes.
 */
#include <gtest/gtest.h>

#include <map>

#include "tessaly/components/dot_matrix.h"
#include "tessaly/glyphs/glyph_source.h"

using namespace tessaly::components;
using tessaly::glyphs::GlyphBitmap;
using tessaly::glyphs::GlyphSource;

namespace {

// Inks a whole w x h box, with the most significant bit leftmost. For w = 12, x = 9 sets mask 0x40
// in the second byte of its row, and the bits past the width stay clear.
GlyphBitmap solidBox(int w, int h, int advance) {
  GlyphBitmap g;
  g.boxWidth = w;
  g.boxHeight = h;
  g.advance = advance;
  g.rows.assign(static_cast<size_t>(g.stride() * h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) g.rows[static_cast<size_t>(y * g.stride() + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return g;
}

// Solid black boxes of known sizes: double-byte characters 12 x 14, ASCII 5 x 10 advancing 6,
// no glyph for the space and for 0xB0A1.
class FakeGlyphs : public GlyphSource {
 public:
  // Looked up first and by code alone, so an entry here overrides the default boxes and also the
  // codes that otherwise have no glyph.
  std::map<uint16_t, GlyphBitmap> special;
  std::optional<GlyphBitmap> glyph(uint16_t code, bool doubleByte) override {
    if (auto it = special.find(code); it != special.end()) return it->second;
    if (code == ' ' || code == 0xB0A1) return std::nullopt;
    return doubleByte ? solidBox(12, 14, 16) : solidBox(5, 10, 6);
  }
};

// Inclusive bounds of the inked pixels; -1 in the fields means that no pixel is set.
struct Extent {
  int top = -1, bottom = -1, left = -1, right = -1;
};

// Rows are scanned from the top, so the first inked row fixes top and the last one seen fixes
// bottom. Left and right need a comparison because rows can start and end at different columns.
// Ink beyond c.width is not looked at.
Extent extentOf(const CellGlyph& c) {
  Extent e;
  for (int y = 0; y < kCellRows; ++y)
    for (int x = 0; x < c.width; ++x)
      if (c.pixel(x, y)) {
        if (e.top < 0) e.top = y;
        e.bottom = y;
        if (e.left < 0 || x < e.left) e.left = x;
        e.right = std::max(e.right, x);
      }
  return e;
}

// The box sizes and advance are fed to the fake font; top, left and width are what the cell must
// show.
struct PlacementCase {
  const char* label;
  uint16_t code;
  bool doubleByte;
  int boxW, boxH, advance;
  int top, left, width;
};

TEST(DotMatrixGlyph, PlacesEachCharacterByItsRule) {
  // Ideographs are centred in 16 x 16: a 12 x 14 box gets left (16 - 12) / 2 = 2 and top 1, and
  // for 13 x 13 the spare 1.5 rounds up for top and down for left. The punctuation rows at the
  // head of the table are as wide as their box plus 2. ASCII cells are the advance plus 2, so 6
  // gives 8. The capital and the digit end on row 13 (4 + 10 - 1 and 2 + 12 - 1), while descenders
  // end on row 15.
  const PlacementCase cases[] = {
      {"ideographic full stop", 0xA1A3, true, 4, 3, 16, 13, 0, 6},
      {"full-width comma", 0xA3AC, true, 2, 4, 16, 12, 0, 4},
      {"left double quotation mark", 0xA1B0, true, 6, 5, 16, 0, 0, 8},
      {"left single quotation mark", 0xA1AE, true, 3, 5, 16, 0, 0, 5},
      {"narrow ideograph centred", 0xD6D0, true, 12, 14, 16, 1, 2, 16},
      {"odd height rounds up", 0xD6D1, true, 13, 13, 16, 2, 1, 16},
      {"wide ideograph not moved", 0xD6D2, true, 15, 16, 16, 0, 0, 16},
      {"descender g", 'g', false, 5, 11, 6, 5, 0, 8},
      {"descender Q", 'Q', false, 6, 12, 7, 4, 0, 9},
      {"semicolon", ';', false, 2, 9, 4, 7, 0, 6},
      {"plus centred", '+', false, 5, 5, 6, 6, 0, 8},
      {"apostrophe", '\'', false, 1, 4, 3, 2, 0, 5},
      {"at sign", '@', false, 9, 13, 10, 0, 0, 12},
      {"capital on the baseline", 'A', false, 5, 10, 6, 4, 0, 8},
      {"digit", '7', false, 5, 12, 6, 2, 0, 8},
  };
  for (const auto& c : cases) {
    FakeGlyphs glyphs;
    glyphs.special[c.code] = solidBox(c.boxW, c.boxH, c.advance);
    auto cell = renderCellGlyph(glyphs, c.code, c.doubleByte);
    ASSERT_TRUE(cell) << c.label;
    EXPECT_EQ(cell->width, c.width) << c.label;
    const Extent e = extentOf(*cell);
    EXPECT_EQ(e.top, c.top) << c.label;
    EXPECT_EQ(e.bottom, std::min(c.top + c.boxH - 1, 15)) << c.label;
    EXPECT_EQ(e.left, c.left) << c.label;
  }
}

TEST(DotMatrixGlyph, ASpaceWithoutAGlyphIsFourBlankColumnsAndOthersAreDropped) {
  FakeGlyphs glyphs;
  auto space = renderCellGlyph(glyphs, ' ', false);
  ASSERT_TRUE(space);
  // The fake has no glyph for either code, yet the results differ: a space yields a blank cell
  // that takes up room, and the ideograph yields no cell at all.
  EXPECT_EQ(space->width, 4);
  EXPECT_EQ(extentOf(*space).top, -1);
  EXPECT_FALSE(renderCellGlyph(glyphs, 0xB0A1, true));
}

TEST(DotMatrixGlyph, OversizedGlyphsStayInsideTheCell) {
  FakeGlyphs glyphs;
  glyphs.special[0xD6D0] = solidBox(300, 40, 16);
  glyphs.special['W'] = solidBox(200, 30, 5000);
  auto wide = renderCellGlyph(glyphs, 0xD6D0, true);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->width, 16);
  // 16 columns take 2 bytes per row, times 16 rows, whatever the size of the source box.
  EXPECT_EQ(wide->rows.size(), 32u);
  EXPECT_EQ(extentOf(*wide).top, 0);  // rows above the cell are dropped
  auto w = renderCellGlyph(glyphs, 'W', false);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->width, kMaxGlyphWidth);

  // A whole text of them stays within the work area and the record.
  CNameBitmap bitmap(glyphs);
  // A type-3 record is 2176 bytes, 128 of text and 2048 of bitmap. The 8 bytes behind it are a
  // guard whose 0xEE must survive.
  std::vector<uint8_t> record(2176 + 8, 0xEE);
  ASSERT_TRUE(bitmap.render(3, std::string(128, 'W'), record));
  EXPECT_EQ(record[2176], 0xEE);
  EXPECT_EQ(record[2183], 0xEE);
  EXPECT_LE(bitmap.walk(std::string(128, 'W')).columns(), static_cast<size_t>(kWorkAreaColumns));
}

TEST(DotMatrixTranspose, TurnsRowsIntoColumnBytes) {
  // Three columns, 16 rows: column 0 has row 0, column 1 rows 7 and 8, column 2 every row.
  std::vector<uint8_t> rows(16, 0);
  rows[0] |= 0x80;
  rows[7] |= 0x40;
  rows[8] |= 0x40;
  for (int y = 0; y < 16; ++y) rows[static_cast<size_t>(y)] |= 0x20;
  // The first three bytes are rows 0 to 7 of the three columns and the next three are rows 8 to
  // 15, with the top row in bit 0. Column 1 has rows 7 and 8 set, which gives 0x80 in the first
  // band and 0x01 in the second.
  EXPECT_EQ(transposeColumns(rows, 3, 16), (std::vector<uint8_t>{0x01, 0x80, 0xFF, 0x00, 0x01, 0xFF}));
  EXPECT_TRUE(transposeColumns(rows, 3, 12).empty());  // height must be whole bands
  // Three columns by 16 rows need 16 bytes, so 4 are too few and nothing is returned.
  EXPECT_TRUE(transposeColumns(std::span(rows).first(4), 3, 16).empty());
}

class NameRecordTest : public ::testing::Test {
 protected:
  FakeGlyphs glyphs;
  // A 12 x 14 box centred in the cell: columns 2..13, rows 1..14.
  static constexpr uint8_t kUpper = 0xFE, kLower = 0x7F;
  const std::string fiveNames = "\xD5\xC5\xC8\xFD\xC0\xEE\xCB\xC4\xCD\xF5";  // five GB2312 characters

  // A tile is 16 upper-band bytes followed by 16 lower-band bytes, so the span must hold 32. Rows
  // 1 to 7 give bits 1 to 7, or 0xFE, and rows 8 to 14 give bits 0 to 6, or 0x7F.
  static void expectCjkTile(std::span<const uint8_t> tile) {
    for (int c = 0; c < 16; ++c) {
      const bool ink = c >= 2 && c <= 13;
      EXPECT_EQ(tile[static_cast<size_t>(c)], ink ? kUpper : 0) << c;
      EXPECT_EQ(tile[static_cast<size_t>(16 + c)], ink ? kLower : 0) << c;
    }
  }
};

TEST_F(NameRecordTest, TypeTwoWithFiveCharactersFillsFiveTiles) {
  CNameBitmap bitmap(glyphs);
  // 10 text bytes plus five tiles of 32 make 170.
  std::vector<uint8_t> record(170, 0xEE);
  ASSERT_TRUE(bitmap.render(2, fiveNames, record));
  EXPECT_EQ(std::string(record.begin(), record.begin() + 10), fiveNames);
  for (int t = 0; t < 5; ++t) expectCjkTile(std::span(record).subspan(10 + 32 * static_cast<size_t>(t), 32));
  EXPECT_EQ(bitmap.walk(fiveNames).columns(), 80u);
}

TEST_F(NameRecordTest, TypeOneWithTwoCharactersIsInBandOrder) {
  CTextBitmap bitmap(glyphs);
  std::vector<uint8_t> record(216, 0xEE);
  ASSERT_TRUE(bitmap.render(1, "\xD5\xC5\xC8\xFD", record));
  // 32 columns in two bands are 64 bitmap bytes, and that count goes in the first byte. The text
  // field starts at 4 and the bitmap at 16.
  EXPECT_EQ(record[0], 64);
  EXPECT_EQ(record[1], 0);
  EXPECT_EQ(record[3], 0);
  EXPECT_EQ(std::string(record.begin() + 4, record.begin() + 8), "\xD5\xC5\xC8\xFD");
  EXPECT_EQ(record[8], 0);
  // Unlike type 2, the whole upper band comes first, in bytes 16 to 47, and then the whole lower
  // band, in bytes 48 to 79.
  for (int c = 0; c < 32; ++c) {
    const bool ink = (c % 16) >= 2 && (c % 16) <= 13;
    EXPECT_EQ(record[16 + static_cast<size_t>(c)], ink ? kUpper : 0) << c;
    EXPECT_EQ(record[48 + static_cast<size_t>(c)], ink ? kLower : 0) << c;
  }
  for (size_t i = 80; i < 216; ++i) ASSERT_EQ(record[i], 0) << i;
}

TEST_F(NameRecordTest, TypeOneKeepsAndRendersTwelveOfThirteenBytes) {
  CNameBitmap bitmap(glyphs);
  std::vector<uint8_t> record(216);
  ASSERT_TRUE(bitmap.render(1, "ABCDEFGHIJKLM", record));
  EXPECT_EQ(std::string(record.begin() + 4, record.begin() + 16), "ABCDEFGHIJKL");
  // 12 * 8 = 96 columns in two bands are 192 bytes.
  EXPECT_EQ(record[0], 192);  // 12 letters of 8 columns
}

TEST_F(NameRecordTest, TheTq710bBitmapSkipsAsciiButKeepsItInTheText) {
  CTextBitmap skipping(glyphs);
  CNameBitmap rendering(glyphs);
  std::vector<uint8_t> mixed(170), alone(170), both(170);
  ASSERT_TRUE(skipping.render(2, "AB\xD6\xD0", mixed));
  ASSERT_TRUE(skipping.render(2, "\xD6\xD0", alone));
  EXPECT_EQ(std::string(mixed.begin(), mixed.begin() + 4), "AB\xD6\xD0");
  // From byte 10 on, the bitmap equals that of the ideograph alone, so the letters leave no gap
  // before it.
  EXPECT_TRUE(std::equal(mixed.begin() + 10, mixed.end(), alone.begin() + 10));
  expectCjkTile(std::span(mixed).subspan(10, 32));
  ASSERT_TRUE(rendering.render(2, "AB\xD6\xD0", both));
  // Two letters of 8 columns and one ideograph of 16 make 32.
  EXPECT_EQ(rendering.walk("AB\xD6\xD0").columns(), 32u);
  EXPECT_NE(both[10], 0);  // the letters now have columns of their own
}

TEST_F(NameRecordTest, ASpaceGivesFourBlankColumns) {
  CNameBitmap bitmap(glyphs);
  const ColumnBands cb = bitmap.walk("\xD6\xD0 \xD6\xD0");
  // 16 + 4 + 16 columns. The second ideograph starts at column 20, so its ink starts at 22.
  ASSERT_EQ(cb.columns(), 36u);
  for (size_t c = 16; c < 20; ++c) EXPECT_EQ(cb.upper[c] | cb.lower[c], 0) << c;
  EXPECT_EQ(cb.upper[22], kUpper);
}

TEST_F(NameRecordTest, ACharacterThatWouldCrossALineStartsTheNext) {
  CNameBitmap bitmap(glyphs);
  const std::string text = std::string(15, 'A') + "\xD6\xD0";  // 120 columns, then 16 more
  const ColumnBands cb = bitmap.walk(text);
  // 120 + 16 would pass the 128-column line, so 8 blank columns are added and the ideograph takes
  // 128 to 143. Its ink then starts at column 130.
  ASSERT_EQ(cb.columns(), 144u);
  for (size_t c = 120; c < 128; ++c) EXPECT_EQ(cb.upper[c] | cb.lower[c], 0) << c;
  EXPECT_EQ(cb.upper[130], kUpper);
  std::vector<uint8_t> record(2176);
  ASSERT_TRUE(bitmap.render(3, text, record));
  expectCjkTile(std::span(record).subspan(128 + 8 * 32, 32));  // tile 8 begins the second line
}

TEST_F(NameRecordTest, ACutTextNeverEndsInHalfACharacter) {
  CNameBitmap bitmap(glyphs);
  std::vector<uint8_t> record(170, 0xEE);
  ASSERT_TRUE(bitmap.render(2, "A" + fiveNames, record));  // 11 bytes for a 10-byte field
  // A plain cut at 10 bytes would keep the lead byte of the fifth ideograph without its second
  // byte. The text therefore stops at 9 bytes, and the free byte is 0.
  EXPECT_EQ(std::string(record.begin(), record.begin() + 9), "A" + fiveNames.substr(0, 8));
  EXPECT_EQ(record[9], 0);
  EXPECT_EQ(bitmap.walk("A" + fiveNames.substr(0, 8)).columns(), 8u + 64u);
}

TEST_F(NameRecordTest, ReverseGivesTheTextFieldOnly) {
  std::vector<uint8_t> type2(170, 0);
  for (size_t i = 0; i < 10; ++i) type2[i] = static_cast<uint8_t>('a' + i);
  type2[10] = 'X';  // bitmap bytes are not text
  std::string text;
  ASSERT_TRUE(DotMatrixText::reverse(2, type2, text));
  // The text fills its 10-byte field with no terminator, so the field length must end it.
  EXPECT_EQ(text, "abcdefghij");

  std::vector<uint8_t> type1(216, 0);
  type1[0] = 64;
  // In a type-1 record the text follows the four leading bytes, so the count in byte 0 must not
  // turn up in the result.
  type1[4] = '\xD6';
  type1[5] = '\xD0';
  ASSERT_TRUE(DotMatrixText::reverseUtf8(1, type1, text));
  EXPECT_EQ(text, "中");

  EXPECT_FALSE(DotMatrixText::reverse(5, type2, text));
  EXPECT_FALSE(DotMatrixText::reverse(3, type2, text));  // shorter than a type-3 record
  CNameBitmap bitmap(glyphs);
  EXPECT_FALSE(bitmap.render(0, "x", type2));
  EXPECT_FALSE(bitmap.render(1, "x", type2));  // 170 bytes cannot hold a type-1 record
}

TEST_F(NameRecordTest, Utf8TextRoundTrips) {
  CNameBitmap bitmap(glyphs);
  std::vector<uint8_t> record(816);
  ASSERT_TRUE(bitmap.renderUtf8(4, "张三 Li", record));
  std::string back;
  ASSERT_TRUE(DotMatrixText::reverseUtf8(4, record, back));
  EXPECT_EQ(back, "张三 Li");
  // The format stays available after a render: 768 of the 816 bytes are bitmap, which leaves 48
  // for text.
  EXPECT_EQ(bitmap.format()->bitmapSize, 768u);
}

TEST(DotMatrixRealFont, ACjkCharacterIsInkedAndInsideItsCell) {
  auto source = tessaly::glyphs::makeFreeTypeGlyphSource(tessaly::glyphs::FaceRequest::Arial);
  auto cell = renderCellGlyph(*source, 0xD6D0, true);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->width, 16);
  const Extent e = extentOf(*cell);
  EXPECT_GE(e.top, 0);
  EXPECT_LE(e.bottom, 15);
  // Exact pixels depend on the font in use, so the test asks only for ink that spans more than a
  // few rows and columns.
  EXPECT_GT(e.bottom - e.top, 8);
  EXPECT_GT(e.right - e.left, 8);
  CTextBitmap bitmap(*source);
  std::vector<uint8_t> record(216);
  ASSERT_TRUE(bitmap.renderUtf8(1, "张三", record));
  EXPECT_EQ(record[0], 64);
}

}  // namespace
