/*
 * Turns names in CP936 text into dot-matrix bitmaps and packs text and bitmap together into one of
 * four fixed record layouts. A character goes from glyph box to a row-ordered cell, then to column
 * bytes in an upper and a lower band, and walk() joins the cells into two long bands. render()
 * writes the bands in the order the layout asks for and also keeps the tiled form in the work
 * area. Going back, reverse() reads only the stored text field, so no bitmap is decoded.
 */
#include "tessaly/components/dot_matrix.h"

#include <algorithm>
#include <cstring>

#include "tessaly/glyphs/cp936.h"

namespace tessaly::components {

namespace {

// In each row the text field ends where the bitmap starts and the bitmap ends at the record size:
// 4 + 12 = 16 and 16 + 200 = 216 in the first. render() relies on that when it writes both after a
// single size check.
const NameRecordFormat kFormats[] = {
    {1, 216, 4, 12, 16, 200, true},
    {2, 170, 0, 10, 10, 160, false},
    {3, 2176, 0, 128, 128, 2048, false},
    {4, 816, 0, 48, 48, 768, false},
};

// The top row of the glyph's black box in the cell, by character.
int asciiTopRow(uint16_t c, int boxHeight) {
  switch (c) {
    case 'g': case 'j': case 'p': case 'q': case 'Q': case 'y': case ',': case '_': case ';':
      return kCellRows - boxHeight;  // descenders sit on the bottom row
    case '+': case '-': case '*': case '<': case '=': case '>': case '~':
      return (kCellRows - boxHeight + 1) / 2;
    case '"': case '\'': case '^': case '`':
      return 2;
    case '$': case '(': case ')': case '[': case ']': case '{': case '|': case '}': case '@':
      return 0;
    default:
      return kCellRows - boxHeight - 2;
  }
}

constexpr uint16_t kFullWidthComma = 0xA3AC;
constexpr uint16_t kIdeographicFullStop = 0xA1A3;
constexpr uint16_t kLeftSingleQuote = 0xA1AE;
constexpr uint16_t kLeftDoubleQuote = 0xA1B0;

}  // namespace

std::optional<CellGlyph> renderCellGlyph(glyphs::GlyphSource& source, uint16_t code, bool doubleByte) {
  auto g = source.glyph(code, doubleByte);
  if (!g) {
    // A space may have no glyph, yet it must still take up room, so it becomes a blank cell 4
    // columns wide. Any other missing glyph yields nothing and walk() skips it.
    if (!doubleByte && code == 0x20) {
      CellGlyph blank;
      blank.width = 4;
      blank.rows.assign(static_cast<size_t>(kCellRows * blank.stride()), 0);
      return blank;
    }
    return std::nullopt;
  }
  const int bw = g->boxWidth, bh = g->boxHeight;
  int top = 0, left = 0, width = 0;
  if (doubleByte) {
    if (code == kFullWidthComma || code == kIdeographicFullStop) {
      top = kCellRows - bh;
      width = bw + 2;
    } else if (code == kLeftSingleQuote || code == kLeftDoubleQuote) {
      top = 0;
      width = bw + 2;
    } else {
      // Other full-width characters are centred in 16 columns. An odd spare row goes above: 5
      // spare rows give 3 above and 2 below. An odd spare column goes to the right, so a box 11
      // wide starts at column 2.
      top = (kCellRows - bh + 1) / 2;
      if (bw < 15) left = (16 - bw) / 2;
      width = 16;
    }
  } else {
    top = asciiTopRow(code, bh);
    width = g->advance + 2;
  }
  width = std::clamp(width, 1, kMaxGlyphWidth);

  CellGlyph cell;
  cell.width = width;
  cell.rows.assign(static_cast<size_t>(kCellRows * cell.stride()), 0);
  // Rows and columns of the box that fall outside the cell are dropped.
  for (int y = 0; y < bh; ++y) {
    const int row = top + y;
    if (row < 0 || row >= kCellRows) continue;
    for (int x = 0; x < bw; ++x) {
      const int col = left + x;
      if (col < 0 || col >= width || !g->pixel(x, y)) continue;
      cell.rows[static_cast<size_t>(row * cell.stride() + col / 8)] |= static_cast<uint8_t>(0x80 >> (col % 8));
    }
  }
  return cell;
}

// Row bytes hold their leftmost pixel in the top bit; the output has one byte per column and 8-row
// band, with the band's top row in bit 0. For width 12, the pixel at column 10, row 9 is bit 5 of
// input byte 19 and becomes bit 1 of output byte 22. Sizes that are not positive, heights not
// divisible by 8 and short input give an empty result.
std::vector<uint8_t> transposeColumns(std::span<const uint8_t> rows, int width, int height) {
  if (width <= 0 || height <= 0 || height % 8 != 0) return {};
  const int stride = (width + 7) / 8;
  if (rows.size() < static_cast<size_t>(stride * height)) return {};
  std::vector<uint8_t> out(static_cast<size_t>(width * (height / 8)), 0);
  for (int band = 0; band < height / 8; ++band)
    for (int x = 0; x < width; ++x) {
      uint8_t b = 0;
      for (int n = 0; n < 8; ++n) {
        const int y = band * 8 + n;
        if ((rows[static_cast<size_t>(y * stride + x / 8)] >> (7 - x % 8)) & 1) b |= static_cast<uint8_t>(1 << n);
      }
      out[static_cast<size_t>(band * width + x)] = b;
    }
  return out;
}

const NameRecordFormat* nameRecordFormat(int type) {
  for (const auto& f : kFormats)
    if (f.type == type) return &f;
  return nullptr;
}

std::vector<uint8_t> ColumnBands::bandOrder(size_t maxColumns) const {
  const size_t k = std::min(columns(), maxColumns);
  std::vector<uint8_t> out(upper.begin(), upper.begin() + static_cast<std::ptrdiff_t>(k));
  out.insert(out.end(), lower.begin(), lower.begin() + static_cast<std::ptrdiff_t>(k));
  return out;
}

// A tile is 32 bytes: 16 upper column bytes, then the 16 below them. Column 20 lands in tile 1 at
// offset 4, so its bytes go to 36 and 52. Unused columns of the last tile stay zero.
std::vector<uint8_t> ColumnBands::tileOrder() const {
  const size_t tiles = (columns() + 15) / 16;
  std::vector<uint8_t> out(tiles * 32, 0);
  for (size_t c = 0; c < columns(); ++c) {
    const size_t tile = c / 16, inTile = c % 16;
    out[tile * 32 + inTile] = upper[c];
    out[tile * 32 + 16 + inTile] = lower[c];
  }
  return out;
}

ColumnBands DotMatrixText::walk(std::string_view text) {
  ColumnBands cb;
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const bool dbl = glyphs::isLeadByte(lead);
    if (dbl && i + 1 >= text.size()) break;  // half a character: nothing to render
    const uint16_t code = dbl ? static_cast<uint16_t>(lead << 8 | static_cast<unsigned char>(text[i + 1])) : lead;
    i += dbl ? 2 : 1;
    if (!dbl && !renderAscii_) continue;
    auto cell = renderCellGlyph(source_, code, dbl);
    if (!cell) continue;
    const size_t w = static_cast<size_t>(cell->width);
    // A character that would cross the end of a 128-column line starts the next line.
    const size_t inLine = cb.columns() % kLineColumns;
    // With 120 columns used, a 16-wide cell gets 8 blank columns and starts at 128; an 8-wide one
    // fits exactly and gets none.
    const size_t pad = inLine + w > kLineColumns ? kLineColumns - inLine : 0;
    if (cb.columns() + pad + w > static_cast<size_t>(kWorkAreaColumns)) break;
    cb.upper.resize(cb.columns() + pad, 0);
    cb.lower.resize(cb.upper.size(), 0);
    const auto bands = transposeColumns(cell->rows, cell->width, kCellRows);
    cb.upper.insert(cb.upper.end(), bands.begin(), bands.begin() + static_cast<std::ptrdiff_t>(w));
    cb.lower.insert(cb.lower.end(), bands.begin() + static_cast<std::ptrdiff_t>(w), bands.end());
  }
  return cb;
}

bool DotMatrixText::render(int type, std::string_view text, std::span<uint8_t> record) {
  const NameRecordFormat* f = nameRecordFormat(type);
  if (!f || record.size() < f->size) return false;
  format_ = f;
  if (const auto zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
  // Text that fills the whole field is stored without a terminating zero, which is why reverse()
  // also stops at the field size.
  text = text.substr(0, glyphs::cutAtCharacter(text, f->textSize));

  std::fill(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(f->size), 0);
  std::memcpy(record.data() + f->textOffset, text.data(), text.size());

  const ColumnBands cb = walk(text);
  const auto tiles = cb.tileOrder();
  workArea_.fill(0);
  std::copy_n(tiles.begin(), std::min(tiles.size(), workArea_.size()), workArea_.begin());
  if (f->bandOrder) {
    // Each column takes two bytes, so at most 100 columns fit the 200-byte bitmap and the length
    // byte 2 * k stays within 200.
    const size_t k = std::min(cb.columns(), f->bitmapSize / 2);
    const auto bytes = cb.bandOrder(k);
    record[0] = static_cast<uint8_t>((2 * k) & 0xFF);
    std::copy(bytes.begin(), bytes.end(), record.begin() + static_cast<std::ptrdiff_t>(f->bitmapOffset));
  } else {
    std::copy_n(tiles.begin(), std::min(tiles.size(), f->bitmapSize),
                record.begin() + static_cast<std::ptrdiff_t>(f->bitmapOffset));
  }
  return true;
}

// The field limit applies to the converted bytes, not to the UTF-8 length.
bool DotMatrixText::renderUtf8(int type, std::string_view utf8, std::span<uint8_t> record) {
  return render(type, glyphs::utf8ToCp936Lossy(utf8), record);
}

bool DotMatrixText::reverse(int type, std::span<const uint8_t> record, std::string& text) {
  const NameRecordFormat* f = nameRecordFormat(type);
  if (!f || record.size() < f->size) return false;
  const auto* field = record.data() + f->textOffset;
  size_t n = 0;
  while (n < f->textSize && field[n] != 0) ++n;
  text.assign(reinterpret_cast<const char*>(field), n);
  return true;
}

bool DotMatrixText::reverseUtf8(int type, std::span<const uint8_t> record, std::string& utf8) {
  std::string gb;
  if (!reverse(type, record, gb)) return false;
  utf8 = glyphs::cp936ToUtf8Lossy(gb);
  return true;
}

}  // namespace tessaly::components
