/*
 * Turns character codes of the terminals into 1-bit glyph bitmaps. A request is mapped to a family
 * and pixel sizes, Fontconfig resolves the family to a font file, and FreeType opens that file
 * once for the life of the source. Each glyph call then converts the code to Unicode, looks it up
 * in the face, renders it in monochrome and copies the dots out. The calls share one face, whose
 * size and glyph slot they change, so calls on the same source must not overlap.
 */
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <mutex>

#include "tessaly/glyphs/cp936.h"
#include "tessaly/glyphs/glyph_source.h"

namespace tessaly::glyphs {

FaceSettings faceSettingsFor(FaceRequest request) {
  // Both requests fall to the CJK face of fonts-wqy-microhei: at 17 pixels its ideographs are
  // 15 to 16 rows high, filling the cell the way the 18-pixel fonts of the terminals' PCs did.
  switch (request) {
    case FaceRequest::Arial: return {"WenQuanYi Micro Hei", 17, 17, 9, 17};
    case FaceRequest::ChinaGb2312: return {"WenQuanYi Micro Hei", 17, 17, 9, 17};
  }
  return {"WenQuanYi Micro Hei", 17, 17, 9, 17};
}

namespace {

std::optional<std::pair<std::string, int>> findFontFile(const std::string& family) {
  // One lock for all sources, so that lookups made from several threads run one after another.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (!FcInit()) return std::nullopt;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
  if (!pattern) return std::nullopt;
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
  // Both substitutions must come before the match, which expects a pattern completed with the
  // configured rules and defaults.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  // Fontconfig picks the nearest font, so a family that is not installed normally yields another
  // face instead of a failure.
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::optional<std::pair<std::string, int>> found;
  if (match) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      // The path belongs to the match and is copied here, before the match is destroyed.
      found = std::make_pair(std::string(reinterpret_cast<char*>(file)), index);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return found;
}

// The Unicode code point of one GB2312 character, or 0.
uint32_t toCodePoint(uint16_t code, bool doubleByte) {
  if (!doubleByte) return code < 0x80 ? code : 0;
  // Lead byte first: 0xB0A1 becomes B0 A1, in UTF-8 E5 95 8A, which the three-byte branch below
  // joins to 0x554A.
  const char gb[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  auto utf8 = cp936ToUtf8(std::string_view(gb, 2));
  if (!utf8 || utf8->empty()) return 0;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8->data());
  if (s[0] < 0x80) return s[0];
  if ((s[0] & 0xE0) == 0xC0 && utf8->size() >= 2) return ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
  if ((s[0] & 0xF0) == 0xE0 && utf8->size() >= 3)
    return ((s[0] & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
  if ((s[0] & 0xF8) == 0xF0 && utf8->size() >= 4)
    return ((s[0] & 0x07u) << 18) | ((s[1] & 0x3Fu) << 12) | ((s[2] & 0x3Fu) << 6) | (s[3] & 0x3Fu);
  return 0;
}

class FreeTypeSource : public GlyphSource {
 public:
  explicit FreeTypeSource(const FaceSettings& settings) : settings_(settings) {
    if (FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      return;
    }
    auto file = findFontFile(settings.family);
    if (!file || FT_New_Face(library_, file->first.c_str(), file->second, &face_) != 0) face_ = nullptr;
  }
  ~FreeTypeSource() override {
    // The face goes first, since it belongs to the library.
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }

  std::optional<GlyphBitmap> glyph(uint16_t code, bool doubleByte) override {
    if (!face_) return std::nullopt;
    const uint32_t cp = toCodePoint(code, doubleByte);
    if (cp == 0) return std::nullopt;
    const FT_UInt index = FT_Get_Char_Index(face_, cp);
    // Index 0 is the font's missing-character box, which must not pass for a glyph.
    if (index == 0) return std::nullopt;
    // Set on each call, because the previous character may have left the face at the other size.
    if (doubleByte) FT_Set_Pixel_Sizes(face_, static_cast<FT_UInt>(settings_.doubleByteWidth), static_cast<FT_UInt>(settings_.doubleByteHeight));
    else FT_Set_Pixel_Sizes(face_, static_cast<FT_UInt>(settings_.asciiWidth), static_cast<FT_UInt>(settings_.asciiHeight));
    if (FT_Load_Glyph(face_, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) return std::nullopt;
    const FT_Bitmap& bm = face_->glyph->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO) return std::nullopt;
    GlyphBitmap g;
    g.boxWidth = static_cast<int>(bm.width);
    g.boxHeight = static_cast<int>(bm.rows);
    // FreeType counts in 1/64 pixel: 1088 becomes 17.
    g.advance = static_cast<int>(face_->glyph->advance.x >> 6);
    g.rows.assign(static_cast<size_t>(g.stride() * g.boxHeight), 0);
    bool any = false;
    for (int y = 0; y < g.boxHeight; ++y) {
      // Source rows are pitch bytes apart, which may be more than the stride kept here.
      const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
      for (int b = 0; b < g.stride(); ++b) {
        uint8_t v = src[b];
        // Clears the padding bits: at width 13 the last byte holds 5 dots and the mask is 0xF8.
        // Stray bits would otherwise count as dots below.
        if (b == g.stride() - 1 && g.boxWidth % 8) v &= static_cast<uint8_t>(0xFF << (8 - g.boxWidth % 8));
        g.rows[static_cast<size_t>(y * g.stride() + b)] = v;
        any |= v != 0;
      }
    }
    // An outline without a single dot (the space) is no glyph at all.
    if (!any) return std::nullopt;
    return g;
  }

 private:
  FaceSettings settings_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

}  // namespace

// Not null even when no face could be opened; such a source answers nullopt for every character.
std::unique_ptr<GlyphSource> makeFreeTypeGlyphSource(const FaceSettings& settings) {
  return std::make_unique<FreeTypeSource>(settings);
}

std::unique_ptr<GlyphSource> makeFreeTypeGlyphSource(FaceRequest request) {
  return makeFreeTypeGlyphSource(faceSettingsFor(request));
}

}  // namespace tessaly::glyphs
