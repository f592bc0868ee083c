#pragma once
// Glyph bitmaps of single characters, in place of the platform's glyph outlines: the black box of
// the glyph as a 1-bit bitmap plus its advance width.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaly::glyphs {

struct GlyphBitmap {
  int boxWidth = 0;   // black box, in pixels
  int boxHeight = 0;
  int advance = 0;    // cell increment, in pixels
  std::vector<uint8_t> rows;  // boxHeight rows of (boxWidth + 7) / 8 bytes, most significant bit leftmost

  int stride() const { return (boxWidth + 7) / 8; }
  bool pixel(int x, int y) const {
    return (rows[static_cast<size_t>(y * stride() + x / 8)] >> (7 - x % 8)) & 1;
  }
};

class GlyphSource {
 public:
  virtual ~GlyphSource() = default;
  // code: lead x 256 + trail of a GB2312 double-byte character, or an ASCII code.
  // nullopt when the character has no glyph (an empty outline, as for the space).
  virtual std::optional<GlyphBitmap> glyph(uint16_t code, bool doubleByte) = 0;
};

// The faces the components ask for by name and what stands in for them here.
enum class FaceRequest {
  Arial,        // TQ710B and TQ710S
  ChinaGb2312,  // FontForTQ
};

// One place for the face and the pixel sizes: the double-byte size fills the 16-row cell, the
// ASCII size is half as wide, as the narrow font of the terminals' names.
struct FaceSettings {
  std::string family;  // fontconfig pattern
  int doubleByteWidth = 0, doubleByteHeight = 0;
  int asciiWidth = 0, asciiHeight = 0;
};
FaceSettings faceSettingsFor(FaceRequest request);

// FreeType monochrome rendering of the face fontconfig finds for the settings.
std::unique_ptr<GlyphSource> makeFreeTypeGlyphSource(FaceRequest request);
std::unique_ptr<GlyphSource> makeFreeTypeGlyphSource(const FaceSettings& settings);

}  // namespace tessaly::glyphs
