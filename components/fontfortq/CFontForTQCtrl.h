#pragma once
// The FontForTQ control: text rendered into the terminals' dot-matrix name records (type 1 for
// device kind 1, type 2 for the others) in a caller's I4 array, the text given back from such a
// record, and the last rendering kept in one 16 x 112 preview per process that the host paints.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tessaly/automation/dispatch.h"
#include "tessaly/automation/property_bag.h"
#include "tessaly/automation/registry.h"
#include "tessaly/glyphs/glyph_source.h"

extern "C" {
// The host's about box, set through the exported TessalySetAboutBoxHook(fn, context).
typedef void (*TessalyAboutBoxFn)(void* context, const char* caption, const char* line1, const char* line2);
}

namespace tessaly::components {

// The preview of the process: 16 rows of 14 bytes, the leftmost column of each byte in its least
// significant bit. Every FontForTQ control of the process draws into it.
class FontForTQPreview {
 public:
  static constexpr int kRows = 16, kColumns = 112, kRowBytes = kColumns / 8;
  static constexpr size_t kBytes = size_t(kRows) * kRowBytes;
  using Rows = std::array<uint8_t, kBytes>;

  static const Rows& rows();
  static bool dot(int row, int column);
  // Called after every change, on the thread of the control that changed it.
  static void setChangeHook(std::function<void()> hook);

  static void clear();
  // Rows 0-7 from the upper-band bytes, 8-15 from the lower ones; every other bit cleared.
  static void setFromBands(const std::vector<uint8_t>& upper, const std::vector<uint8_t>& lower);
  static void notify();
};

struct FontForTQAboutText {
  std::string caption, line1, line2;
};

class CFontForTQCtrl : public automation::Dispatch {
 public:
  static constexpr int kMaxColumns = 100;       // band-order columns of a type-1 record
  static constexpr size_t kBlockBuffer = 1024;  // per-character blocks; 160 bytes reach a record
  static constexpr size_t kType1Size = 216, kType2Size = 170;

  // glyphs: null renders with the face standing in for "CHINA GB2312", loaded when first needed.
  explicit CFontForTQCtrl(std::shared_ptr<glyphs::GlyphSource> glyphs = nullptr);

  // Kind 1: type-1 record (54 elements); any other kind: type-2 record (43 elements). FALSE, and
  // nothing written, for an array too short for the record.
  int32_t GetTextBitmap(int32_t deviceKind, const std::string& utf8Text, automation::I4ArrayRef textBitmap);
  // The record's text into `text` (UTF-8) and the preview; the array is not changed. An array too
  // short for the record gives an empty text.
  void SetTextBitmap(int32_t deviceKind, std::string* text, automation::I4ArrayRef textBitmap);
  void AboutBox();
  // Resetting the control's state clears nothing of the preview; the host repaints.
  void OnResetState();
  void exchangeProperties(automation::PropExchange& px) { px.version(0x10000); }

  const std::vector<uint8_t>& blockBuffer() const { return blocks_; }

  using AboutHook = std::function<void(const FontForTQAboutText&)>;
  static void setAboutBoxHook(AboutHook hook);

  static const char* progId() { return "FONTFORTQ.FontForTQCtrl.1"; }
  static const char* clsid();
  static automation::ServerRegistration registration(const std::string& library);

 private:
  struct Rendering {
    std::vector<uint8_t> upper, lower;  // at most kMaxColumns
    size_t blockBytes = 0;
  };
  // Steps common to both members: the text cut to its field, rendered into bands and blocks.
  Rendering render(const std::string& gbText, size_t textField);
  glyphs::GlyphSource& source();
  void addMembers();

  std::shared_ptr<glyphs::GlyphSource> glyphs_;
  std::vector<uint8_t> blocks_;
};

}  // namespace tessaly::components
