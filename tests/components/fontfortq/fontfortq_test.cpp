// FontForTQ with a glyph source whose shapes are known: records of both types, the cut of the
// text, the block buffer, the shared preview and short arrays; then the real face once.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <vector>

#include "components/fontfortq/CFontForTQCtrl.h"
#include "tessaly/glyphs/glyph_source.h"

using namespace tessaly;
using namespace tessaly::components;
using automation::I4ArrayRef;

namespace {

// Double-byte characters: one full-height line at column (trail byte mod 16) of a 16 x 16 box.
// ASCII: a 4 x 10 box, all dots, advance 6 (8 columns); 'W' claims an advance of 300.
class FakeGlyphs : public glyphs::GlyphSource {
 public:
  std::optional<glyphs::GlyphBitmap> glyph(uint16_t code, bool doubleByte) override {
    glyphs::GlyphBitmap g;
    if (doubleByte) {
      g.boxWidth = 16;
      g.boxHeight = 16;
      g.advance = 16;
      g.rows.assign(32, 0);
      // The trail byte alone places the line: 0xC5 gives column 5, so byte 0 of each row gets
      // 0x04; 0xFD gives 13, the same bit in byte 1.
      const int k = (code & 0xFF) % 16;
      for (int y = 0; y < 16; ++y) g.rows[size_t(y * 2 + k / 8)] |= uint8_t(0x80 >> (k % 8));
      return g;
    }
    // A space has no glyph here, so its width in the records is the control's own choice.
    if (code == ' ') return std::nullopt;
    g.boxWidth = 4;
    g.boxHeight = 10;
    g.advance = code == 'W' ? 300 : 6;
    g.rows.assign(10, 0xF0);
    return g;
  }
};

// Unpacks the first n bytes, lowest byte of each element first: byte 5 is bits 8 to 15 of a[1].
// The cast to unsigned keeps the shift free of sign bits.
std::vector<uint8_t> bytesOf(const std::vector<int32_t>& a, size_t n) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(uint32_t(a[i / 4]) >> (8 * (i % 4)));
  return b;
}

class FontForTQ : public ::testing::Test {
 protected:
  std::shared_ptr<FakeGlyphs> glyphs = std::make_shared<FakeGlyphs>();
  CFontForTQCtrl control{glyphs};

  // Fetches one record as bytes. The 0xA5 fill makes a byte the control failed to write show up as
  // nonzero. Kind 1 fills 54 elements exactly (216 bytes); kind 2 uses 170 of the 172 bytes in 43
  // elements, and the last two are left out of the result.
  std::vector<uint8_t> get(int kind, const std::string& text) {
    std::vector<int32_t> a(kind == 1 ? 54 : 43, int32_t(0xA5A5A5A5));
    EXPECT_EQ(control.GetTextBitmap(kind, text, {a.data(), a.size()}), 1);
    return bytesOf(a, kind == 1 ? 216 : 170);
  }
};

// One text with the record it must give. The columns count what is drawn after both the cut of the
// text and the cut of the bitmap.
struct RecordCase {
  const char* what;
  int kind;
  std::string text;
  std::string textField;  // GB2312 bytes expected in the text field
  int columns;            // band-order columns (kind 1) or block bytes / 2 (kind 2)
};

class FontForTQRecords : public FontForTQ, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(FontForTQRecords, TextFieldAndBitmapLength) {
  const auto& c = GetParam();
  const auto r = get(c.kind, c.text);
  // Kind 1 is a four-byte bitmap length, 12 text bytes and 200 bitmap bytes; kind 2 has no length
  // and starts with 10 text bytes, followed by 160 bitmap bytes.
  const size_t textAt = c.kind == 1 ? 4 : 0, field = c.kind == 1 ? 12 : 10;
  const size_t bitmapAt = c.kind == 1 ? 16 : 10, bitmapSize = c.kind == 1 ? 200 : 160;
  EXPECT_EQ(std::string(r.begin() + textAt, r.begin() + textAt + c.textField.size()), c.textField);
  for (size_t i = textAt + c.textField.size(); i < textAt + field; ++i) EXPECT_EQ(r[i], 0) << i;
  if (c.kind == 1) {
    // Each column takes two bytes, one per band, so 32 columns give 64 and the limit of 100 gives
    // 200, which still fits the low byte.
    EXPECT_EQ(r[0], uint8_t(2 * c.columns));
    EXPECT_EQ(r[1] | r[2] | r[3], 0);
  }
  // Nothing past the rendered columns.
  for (size_t i = bitmapAt + 2 * size_t(c.columns); i < bitmapAt + bitmapSize; ++i) ASSERT_EQ(r[i], 0) << i;
}

// The text is cut to its field first, and a character that would be split is dropped whole: 13
// bytes into 12 leave 11, so A and five characters make 8 + 5 * 16 = 88 columns. Six characters
// fill 12 bytes and stop at 96 columns; the wide W alone reaches 100, leaving no column for the
// character after it, which still stands in the text field.
INSTANTIATE_TEST_SUITE_P(
    Cases, FontForTQRecords,
    ::testing::Values(
        RecordCase{"TwoCharactersKind1", 1, "张三", "\xD5\xC5\xC8\xFD", 32},
        RecordCase{"FiveCharactersKind2", 2, "张三李四王", "\xD5\xC5\xC8\xFD\xC0\xEE\xCB\xC4\xCD\xF5", 80},
        RecordCase{"EmptyText", 1, "", "", 0},
        RecordCase{"TwelveLettersKind2KeepTen", 2, "ABCDEFGHIJKL", "ABCDEFGHIJ", 80},
        RecordCase{"ThirteenBytesKind1NoHalfCharacter", 1, "A张三李四王五", "A\xD5\xC5\xC8\xFD\xC0\xEE\xCB\xC4\xCD\xF5", 88},
        RecordCase{"ElevenBytesKind2NoHalfCharacter", 2, "A张三李四王", "A\xD5\xC5\xC8\xFD\xC0\xEE\xCB\xC4", 72},
        RecordCase{"SpaceIsFourBlankColumns", 1, "A B", "A B", 20},
        RecordCase{"AtMostHundredColumns", 1, "张三李四王五中", "\xD5\xC5\xC8\xFD\xC0\xEE\xCB\xC4\xCD\xF5\xCE\xE5", 96},
        RecordCase{"AWideGlyphIsCutAtHundred", 1, "W中", "W\xD6\xD0", 100}),
    [](const auto& i) { return std::string(i.param.what); });

// Kind 1 stores the upper band of the whole text and then the lower band; kind 2 stores both bands
// of one character before the next. A full-height line therefore reads 0xFF at two offsets, 32
// bytes apart for two characters in kind 1 and 16 apart in kind 2.
TEST_F(FontForTQ, Type1BitmapIsBandOrderAndType2IsCharacterBlocks) {
  const auto r1 = get(1, "张三");  // lines at columns 5 and 16 + 13
  for (int c = 0; c < 32; ++c) {
    const uint8_t expect = (c == 5 || c == 29) ? 0xFF : 0;
    EXPECT_EQ(r1[16 + size_t(c)], expect) << c;       // upper band
    EXPECT_EQ(r1[16 + 32 + size_t(c)], expect) << c;  // lower band
  }
  const auto r2 = get(2, "张三李四王");
  // The trail bytes C5, FD, EE, C4 and F5 modulo 16.
  const int lines[] = {5, 13, 14, 4, 5};
  for (int ch = 0; ch < 5; ++ch)
    for (int c = 0; c < 16; ++c) {
      const uint8_t expect = c == lines[ch] ? 0xFF : 0;
      EXPECT_EQ(r2[10 + size_t(ch * 32 + c)], expect);
      EXPECT_EQ(r2[10 + size_t(ch * 32 + 16 + c)], expect);
    }
  // ASCII blocks are their own width: 8 upper bytes then 8 lower.
  const auto ascii = get(2, "AB");
  // The low bit is the top row of a band, so the ten-dot box occupies rows 4 to 13 of the 16.
  EXPECT_EQ(ascii[10], 0xF0);  // rows 4..7 of the upper band
  EXPECT_EQ(ascii[18], 0x3F);  // rows 8..13 of the lower band
  // The second letter starts 16 bytes after the first, at 10 + 16.
  EXPECT_EQ(ascii[26], 0xF0);
}

TEST_F(FontForTQ, ThePreviewShowsTheBandOrderAndIsSharedByEveryControl) {
  int changes = 0;
  // The hook is static and captures a local by reference, so it has to be cleared before the test
  // returns.
  FontForTQPreview::setChangeHook([&] { ++changes; });
  get(1, "中国");  // lines at columns 0 and 16 + 10
  EXPECT_GE(changes, 1);
  CFontForTQCtrl other(glyphs);  // a new control clears the preview
  EXPECT_FALSE(FontForTQPreview::dot(0, 0));
  std::vector<int32_t> a(54, 0);
  // Draws again, since creating the second control blanked what the first had drawn.
  ASSERT_EQ(control.GetTextBitmap(1, "中国", {a.data(), a.size()}), 1);
  for (int row : {0, 7, 8, 15}) {
    EXPECT_TRUE(FontForTQPreview::dot(row, 0));
    EXPECT_TRUE(FontForTQPreview::dot(row, 26));
    EXPECT_FALSE(FontForTQPreview::dot(row, 1));
  }
  EXPECT_EQ(FontForTQPreview::rows()[0], 0x01);  // the leftmost column is the low bit
  // Column 26 lies in byte 26 / 8 = 3 at bit 26 % 8 = 2, which is 0x04.
  EXPECT_EQ(FontForTQPreview::rows()[3], 0x04);  // column 26
  // The other control's reading of a record replaces what this one drew.
  std::string text;
  // An all-zero record reads as an empty text and a blank bitmap, so the preview must lose the
  // lines drawn above.
  std::vector<int32_t> empty(43, 0);
  other.SetTextBitmap(2, &text, {empty.data(), empty.size()});
  EXPECT_EQ(text, "");
  for (uint8_t b : FontForTQPreview::rows()) ASSERT_EQ(b, 0);
  // A reset clears nothing.
  control.GetTextBitmap(1, "中", {a.data(), a.size()});
  const int before = changes;
  control.OnResetState();
  EXPECT_TRUE(FontForTQPreview::dot(3, 0));
  // The reset still calls the hook, although the dots stay.
  EXPECT_GT(changes, before);
  FontForTQPreview::setChangeHook(nullptr);
}

TEST_F(FontForTQ, SetTextBitmapGivesTheTextBackAndLeavesTheArray) {
  std::vector<int32_t> a(43, 0);
  // Two characters and eight letters are 12 bytes; the field of kind 2 holds 10, so G and H are
  // lost before the text is read back.
  ASSERT_EQ(control.GetTextBitmap(2, "王五ABCDEFGH", {a.data(), a.size()}), 1);
  const auto before = a;
  std::string text = "old";
  control.SetTextBitmap(2, &text, {a.data(), a.size()});
  EXPECT_EQ(text, "王五ABCDEF");
  EXPECT_EQ(a, before);
  // The preview is drawn from the record: the first character has trail byte 0xF5, a line at
  // column 5.
  EXPECT_TRUE(FontForTQPreview::dot(0, 5));

  // A text field with no zero byte gives all its bytes.
  std::vector<int32_t> full(54, 0x41414141);
  control.SetTextBitmap(1, &text, {full.data(), full.size()});
  EXPECT_EQ(text, "AAAAAAAAAAAA");
}

TEST_F(FontForTQ, AShortArrayIsRefusedAndWrittenNowhere) {
  for (int kind : {1, 2}) {
    SCOPED_TRACE(kind);
    // One element fewer than each kind needs. The return value is 0 and the 7s must survive, while
    // reading such an array empties the caller's string.
    std::vector<int32_t> a(kind == 1 ? 53 : 42, 7);
    const auto before = a;
    EXPECT_EQ(control.GetTextBitmap(kind, "张三", {a.data(), a.size()}), 0);
    EXPECT_EQ(a, before);
    EXPECT_EQ(control.GetTextBitmap(kind, "张三", {nullptr, 0}), 0);
    std::string text = "old";
    control.SetTextBitmap(kind, &text, {a.data(), a.size()});
    EXPECT_EQ(text, "");
  }
  // A 43-element array for kind 2 keeps the top two bytes of its last element.
  std::vector<int32_t> a(43, int32_t(0xABCD0000));
  ASSERT_EQ(control.GetTextBitmap(2, "", {a.data(), a.size()}), 1);
  EXPECT_EQ(uint32_t(a[42]), 0xABCD0000u);
}

// Sends one array through both methods by dispatch id: 1 fills it from the text, 2 reads the text
// out of it again.
TEST_F(FontForTQ, MembersAnswerByDispid) {
  std::vector<int32_t> a(54, 0);
  automation::Variant result;
  ASSERT_EQ(control.invoke(1, automation::InvokeKind::Method,
                           {automation::Variant::i4(1), automation::Variant::bstr("张三"),
                            automation::Variant::callerArray({a.data(), a.size()})},
                           &result),
            automation::DispResult::Ok);
  EXPECT_TRUE(result.asBool());
  // Two double-byte characters are 32 columns, hence a bitmap length of 64.
  EXPECT_EQ(a[0] & 0xFF, 64);
  std::string text;
  ASSERT_EQ(control.invoke(2, automation::InvokeKind::Method,
                           {automation::Variant::i4(1), automation::Variant::refBStr(&text),
                            automation::Variant::callerArray({a.data(), a.size()})}),
            automation::DispResult::Ok);
  EXPECT_EQ(text, "张三");
  std::string caption;
  CFontForTQCtrl::setAboutBoxHook([&](const FontForTQAboutText& t) { caption = t.caption + "|" + t.line1; });
  EXPECT_EQ(control.invoke(-552, automation::InvokeKind::Method, {}), automation::DispResult::Ok);
  EXPECT_EQ(caption, "About FontForTQ Control|FontForTQ Control, Version 1.0");
  // Drops the static hook before the caption it captured goes out of scope.
  CFontForTQCtrl::setAboutBoxHook(nullptr);
}

TEST(FontForTQRealFace, RendersAChineseNameWithDotsInBothBands) {
  CFontForTQCtrl control;  // the installed CJK face
  std::vector<int32_t> a(54, 0);
  ASSERT_EQ(control.GetTextBitmap(1, "张三", {a.data(), a.size()}), 1);
  const auto r = bytesOf(a, 216);
  EXPECT_EQ(r[0], 64);
  // The exact shapes depend on the installed face, so only a minimum number of dots is asked for
  // in each band: bytes 16 to 47 are the upper one, 48 to 79 the lower.
  int upper = 0, lower = 0;
  for (int c = 0; c < 32; ++c) {
    upper += __builtin_popcount(r[16 + size_t(c)]);
    lower += __builtin_popcount(r[48 + size_t(c)]);
  }
  EXPECT_GT(upper, 10);
  EXPECT_GT(lower, 10);
  for (size_t i = 80; i < 216; ++i) ASSERT_EQ(r[i], 0);
}

// Uses a registry file in a folder of its own and the library that lies beside the test binary, so
// the result does not depend on the working directory. An unregistered ProgID must give null.
TEST(FontForTQFile, RegistersAndIsCreatedByProgId) {
  const auto dir = std::filesystem::temp_directory_path() / ("tessaly-fontfortq-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto registry = dir / "controls.reg";
  const auto lib = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libFontForTQ.so";
  ASSERT_EQ(automation::registerServer(CFontForTQCtrl::registration(lib.string()), registry), 0);
  auto control = automation::createObject("FONTFORTQ.FontForTQCtrl.1", registry);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(automation::createObject("FONTFORTQ.Missing.1", registry), nullptr);
  std::filesystem::remove_all(dir);
}

}  // namespace
