#pragma once
// Text rendered into the terminals' 16-row dot-matrix name records, and the text given back.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tessaly/glyphs/glyph_source.h"

namespace tessaly::components {

constexpr int kCellRows = 16;
constexpr int kLineColumns = 128;
// No glyph is wider than one line, whatever the font says.
constexpr int kMaxGlyphWidth = kLineColumns;
constexpr size_t kWorkAreaBytes = 4096;                   // tile-ordered bitmap of CTextBitmap/CNameBitmap
constexpr int kWorkAreaColumns = kWorkAreaBytes / 2;      // two band bytes per column

// One character placed in its 16-row cell.
struct CellGlyph {
  int width = 0;
  std::vector<uint8_t> rows;  // 16 rows of (width + 7) / 8 bytes, most significant bit leftmost
  int stride() const { return (width + 7) / 8; }
  bool pixel(int x, int y) const { return (rows[static_cast<size_t>(y * stride() + x / 8)] >> (7 - x % 8)) & 1; }
};

// Glyph rendering with the placement rules of the cell; nullopt when the character is dropped
// (no glyph, other than the space, which becomes 4 blank columns).
std::optional<CellGlyph> renderCellGlyph(glyphs::GlyphSource& source, uint16_t code, bool doubleByte);

// Row bitmap (width x height, height a multiple of 8, rows of (width + 7) / 8 bytes) to column
// bytes: per band of 8 rows, one byte per column whose bit n is row n of the band.
std::vector<uint8_t> transposeColumns(std::span<const uint8_t> rows, int width, int height);

struct NameRecordFormat {
  int type;
  size_t size;
  size_t textOffset, textSize;
  size_t bitmapOffset, bitmapSize;
  bool bandOrder;  // type 1; the others are in tile order
};
const NameRecordFormat* nameRecordFormat(int type);  // nullptr outside 1..4

// The columns of a text, as the upper and lower band of each column.
struct ColumnBands {
  std::vector<uint8_t> upper, lower;
  size_t columns() const { return upper.size(); }
  std::vector<uint8_t> bandOrder(size_t maxColumns) const;
  std::vector<uint8_t> tileOrder() const;
};

// The text walk shared by CTextBitmap and CNameBitmap.
class DotMatrixText {
 public:
  DotMatrixText(glyphs::GlyphSource& source, bool renderAscii) : source_(source), renderAscii_(renderAscii) {}

  // Builds the whole record of `type` from GB2312 text; false for a type outside 1..4 or a
  // record shorter than the type's size.
  bool render(int type, std::string_view gbText, std::span<uint8_t> record);
  // The same from UTF-8 text (characters without a GB2312 form become '?').
  bool renderUtf8(int type, std::string_view utf8, std::span<uint8_t> record);

  // The text field up to its first zero byte; the bitmap is not read.
  static bool reverse(int type, std::span<const uint8_t> record, std::string& gbText);
  static bool reverseUtf8(int type, std::span<const uint8_t> record, std::string& utf8);

  // Columns of a text already cut to its field, with 128-column lines.
  ColumnBands walk(std::string_view gbText);

  // The current type's sizes and the tile-ordered work area of the last rendering.
  const NameRecordFormat* format() const { return format_; }
  const std::array<uint8_t, kWorkAreaBytes>& workArea() const { return workArea_; }

 private:
  glyphs::GlyphSource& source_;
  bool renderAscii_;
  const NameRecordFormat* format_ = nullptr;
  std::array<uint8_t, kWorkAreaBytes> workArea_{};
};

// TQ710B's text bitmap: ASCII characters stay in the text but get no columns.
class CTextBitmap : public DotMatrixText {
 public:
  explicit CTextBitmap(glyphs::GlyphSource& source) : DotMatrixText(source, false) {}
};

// TQ710S's name bitmap: ASCII characters are rendered too.
class CNameBitmap : public DotMatrixText {
 public:
  explicit CNameBitmap(glyphs::GlyphSource& source) : DotMatrixText(source, true) {}
};

}  // namespace tessaly::components
