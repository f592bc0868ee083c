// Fuzz entry for the dot-matrix name texts: arbitrary text (as GB2312 bytes or as UTF-8)
// rendered into every name-record type by both bitmap walks, with the real glyph source.
#include <memory>
#include <string_view>

#include "tessaly/components/dot_matrix.h"
#include "tessaly/glyphs/glyph_source.h"

using namespace tessaly;
using namespace tessaly::components;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::unique_ptr<glyphs::GlyphSource> source = glyphs::makeFreeTypeGlyphSource(glyphs::FaceRequest::Arial);
  if (size == 0 || !source) return 0;
  const uint8_t choice = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const int type = choice % 6;  // 0 and 5 are refused
  std::vector<uint8_t> record(2048, 0);
  CTextBitmap textBitmap(*source);
  CNameBitmap nameBitmap(*source);
  DotMatrixText& walker = (choice & 8) ? static_cast<DotMatrixText&>(nameBitmap) : textBitmap;
  if (choice & 16)
    walker.renderUtf8(type, text, record);
  else
    walker.render(type, text, record);
  const auto bands = walker.walk(text.substr(0, 64));
  (void)bands.bandOrder(128);
  (void)bands.tileOrder();
  std::string back;
  (void)DotMatrixText::reverse(type, record, back);
  return 0;
}
