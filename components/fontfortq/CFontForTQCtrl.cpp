/*
 * Draws short GB-encoded names as dot patterns, packs them into device records and shows the
 * latest one in a preview shared by the whole process. GetTextBitmap goes from text to record, and
 * SetTextBitmap goes from record back to text. Both draw through render and end by replacing the
 * preview, which then calls the change hook.
 */
#include "components/fontfortq/CFontForTQCtrl.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "tessaly/components/dot_matrix.h"
#include "tessaly/glyphs/cp936.h"

namespace tessaly::components {

using automation::DispArgs;
using automation::I4ArrayRef;
using automation::ParamType;
using automation::Variant;

namespace {

// This one mutex serves the preview rows and both hooks. It is not recursive, so code holding it
// must not call notify or a hook setter.
std::mutex& stateMutex() {
  static std::mutex m;
  return m;
}
// A function-local static is built on first use, so it is ready even if called during another
// file's static initialization.
FontForTQPreview::Rows& previewRows() {
  static FontForTQPreview::Rows rows{};
  return rows;
}
std::function<void()>& changeHook() {
  static std::function<void()> hook;
  return hook;
}
CFontForTQCtrl::AboutHook& aboutHook() {
  static CFontForTQCtrl::AboutHook hook;
  return hook;
}

constexpr const char* kClsid = "{7D3A1C52-6E0B-4F21-9A84-3B1D0C7E5A05}";
constexpr const char* kLibid = "{7D3A1C52-6E0B-4F21-9A84-3B1D0C7E5B05}";
constexpr const char* kPageClsid = "{7D3A1C52-6E0B-4F21-9A84-3B1D0C7E5F05}";

// The text bytes up to the first zero, at most `field` bytes, never ending in half a character.
std::string cutText(std::string_view gb, size_t field) {
  if (const auto zero = gb.find('\0'); zero != std::string_view::npos) gb = gb.substr(0, zero);
  return std::string(gb.substr(0, glyphs::cutAtCharacter(gb, field)));
}

}  // namespace

const FontForTQPreview::Rows& FontForTQPreview::rows() { return previewRows(); }

bool FontForTQPreview::dot(int row, int column) {
  if (row < 0 || row >= kRows || column < 0 || column >= kColumns) return false;
  // The lowest bit is the leftmost dot: column 10 is bit 2 of the second byte in its row.
  return (previewRows()[size_t(row * kRowBytes + column / 8)] >> (column % 8)) & 1;
}

void FontForTQPreview::setChangeHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> g(stateMutex());
  changeHook() = std::move(hook);
}

void FontForTQPreview::clear() {
  {
    // The inner scope ends the lock before notify, which takes the same mutex and would otherwise
    // deadlock.
    std::lock_guard<std::mutex> g(stateMutex());
    previewRows().fill(0);
  }
  notify();
}

// Each band byte is one column, with bit n giving row n in the upper band and row 8 + n in the
// lower. For example, upper[9] = 5 sets bit 1 of the second byte in rows 0 and 2. Columns beyond
// the shorter band or kColumns are dropped.
void FontForTQPreview::setFromBands(const std::vector<uint8_t>& upper, const std::vector<uint8_t>& lower) {
  {
    std::lock_guard<std::mutex> g(stateMutex());
    Rows& rows = previewRows();
    rows.fill(0);
    const size_t columns = std::min({upper.size(), lower.size(), size_t(kColumns)});
    for (size_t c = 0; c < columns; ++c)
      for (int n = 0; n < 8; ++n) {
        const uint8_t bit = uint8_t(1u << (c % 8));
        if ((upper[c] >> n) & 1) rows[size_t(n * kRowBytes) + c / 8] |= bit;
        if ((lower[c] >> n) & 1) rows[size_t((8 + n) * kRowBytes) + c / 8] |= bit;
      }
  }
  notify();
}

void FontForTQPreview::notify() {
  // The hook is copied under the lock and run after it, so it may itself call clear or
  // setChangeHook.
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> g(stateMutex());
    hook = changeHook();
  }
  if (hook) hook();
}

void CFontForTQCtrl::setAboutBoxHook(AboutHook hook) {
  std::lock_guard<std::mutex> g(stateMutex());
  aboutHook() = std::move(hook);
}

const char* CFontForTQCtrl::clsid() { return kClsid; }

automation::ServerRegistration CFontForTQCtrl::registration(const std::string& library) {
  using namespace automation;
  ServerRegistration s;
  s.typeLib = {kLibid, "FONTFORTQLib", "1.0", library};
  ClassRegistration control;
  control.clsid = kClsid;
  control.progId = progId();
  control.typeName = "FontForTQ Control";
  control.library = library;
  control.miscStatus = OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INSIDEOUT |
                       OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;
  s.classes.push_back(control);
  ClassRegistration page;
  page.clsid = kPageClsid;
  page.progId = "FONTFORTQ.FontForTQPropPage.1";
  page.typeName = "FontForTQ Property Page";
  page.library = library;
  page.isControl = false;
  s.classes.push_back(page);
  return s;
}

CFontForTQCtrl::CFontForTQCtrl(std::shared_ptr<glyphs::GlyphSource> glyphs)
    : glyphs_(std::move(glyphs)), blocks_(kBlockBuffer, 0) {
  // A new control starts the process's preview afresh.
  FontForTQPreview::clear();
  addMembers();
}

glyphs::GlyphSource& CFontForTQCtrl::source() {
  // The default font source is made only when first needed, and a source given to the constructor
  // takes its place.
  if (!glyphs_) glyphs_ = glyphs::makeFreeTypeGlyphSource(glyphs::FaceRequest::ChinaGb2312);
  return *glyphs_;
}

// Returns the two column bands and also fills blocks_ with one block per character. blocks_ is
// overwritten by each call, so read it before rendering again.
CFontForTQCtrl::Rendering CFontForTQCtrl::render(const std::string& gb, size_t field) {
  const std::string text = cutText(gb, field);
  Rendering r;
  std::fill(blocks_.begin(), blocks_.end(), 0);
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const bool dbl = glyphs::isLeadByte(lead);
    // A lead byte without its second byte ends the drawing.
    if (dbl && i + 1 >= text.size()) break;
    const uint16_t code = dbl ? uint16_t(lead << 8 | static_cast<unsigned char>(text[i + 1])) : lead;
    i += dbl ? 2 : 1;
    const auto cell = renderCellGlyph(source(), code, dbl);
    // A character with no glyph takes up no columns; the next one moves into its place.
    if (!cell) continue;
    const size_t w = size_t(cell->width);
    const auto bands = transposeColumns(cell->rows, cell->width, kCellRows);
    // The halves are split at w below, so any other size would misplace or overrun them.
    if (bands.size() != 2 * w) continue;
    // Characters follow each other with no lines; the band order keeps the first 100 columns.
    const size_t room = size_t(kMaxColumns) - std::min(r.upper.size(), size_t(kMaxColumns));
    // With 96 columns already filled and a width of 16, only 4 more are taken.
    const size_t take = std::min(w, room);
    r.upper.insert(r.upper.end(), bands.begin(), bands.begin() + std::ptrdiff_t(take));
    r.lower.insert(r.lower.end(), bands.begin() + std::ptrdiff_t(w), bands.begin() + std::ptrdiff_t(w + take));
    // The character's own block: its upper bytes, then its lower bytes, as far as the buffer holds.
    const size_t blockRoom = blocks_.size() - r.blockBytes;
    // Blocks are limited by the buffer size, not by the column limit, so they can hold dots that
    // the bands have dropped.
    const size_t blockTake = std::min(bands.size(), blockRoom);
    std::copy_n(bands.begin(), blockTake, blocks_.begin() + std::ptrdiff_t(r.blockBytes));
    r.blockBytes += blockTake;
  }
  return r;
}

// An array too small for the record returns 0 before anything is drawn, leaving the array and
// preview unchanged.
int32_t CFontForTQCtrl::GetTextBitmap(int32_t deviceKind, const std::string& utf8Text, I4ArrayRef textBitmap) {
  const bool type1 = deviceKind == 1;
  const size_t size = type1 ? kType1Size : kType2Size;
  if (!textBitmap.data || textBitmap.length * 4 < size) return 0;
  const std::string gb = glyphs::utf8ToCp936Lossy(utf8Text);
  const size_t field = type1 ? 12 : 10;
  const std::string text = cutText(gb, field);
  const Rendering r = render(text, field);

  std::vector<uint8_t> record(size, 0);
  if (type1) {
    const size_t columns = r.upper.size();
    // Counts both bands together: 32 columns give 64, with the upper band at bytes 16 to 47 and
    // the lower at 48 to 79. The lower band's start therefore moves with the text width.
    record[0] = uint8_t((2 * columns) & 0xFF);
    std::memcpy(&record[4], text.data(), text.size());
    std::copy(r.upper.begin(), r.upper.end(), record.begin() + 16);
    std::copy(r.lower.begin(), r.lower.end(), record.begin() + 16 + std::ptrdiff_t(columns));
  } else {
    std::memcpy(&record[0], text.data(), text.size());
    // Type 2 takes the per-character blocks instead of the bands, right after its 10 text bytes.
    std::copy_n(blocks_.begin(), std::min<size_t>(160, r.blockBytes), record.begin() + 10);
  }
  // The record's bytes, four to an element; a last partial element keeps its other bytes.
  for (size_t i = 0; i < size; ++i) {
    // Unsigned arithmetic keeps the shifts well defined. Record byte 5 lands in bits 8 to 15 of
    // element 1.
    uint32_t v = uint32_t(textBitmap.data[i / 4]);
    v &= ~(0xFFu << (8 * (i % 4)));
    v |= uint32_t(record[i]) << (8 * (i % 4));
    textBitmap.data[i / 4] = int32_t(v);
  }
  FontForTQPreview::setFromBands(r.upper, r.lower);
  return 1;
}

// The preview is redrawn from the record's text; the dots stored in the record are not used. If
// the array is too small, the text is cleared and the preview stays as it was.
void CFontForTQCtrl::SetTextBitmap(int32_t deviceKind, std::string* text, I4ArrayRef textBitmap) {
  const bool type1 = deviceKind == 1;
  const size_t size = type1 ? kType1Size : kType2Size;
  if (!textBitmap.data || textBitmap.length * 4 < size) {
    if (text) text->clear();
    return;
  }
  std::vector<uint8_t> record(size);
  for (size_t i = 0; i < size; ++i) record[i] = uint8_t(uint32_t(textBitmap.data[i / 4]) >> (8 * (i % 4)));
  const size_t offset = type1 ? 4 : 0, field = type1 ? 12 : 10;
  size_t n = 0;
  while (n < field && record[offset + n] != 0) ++n;
  const std::string gb(reinterpret_cast<const char*>(&record[offset]), n);
  if (text) *text = glyphs::cp936ToUtf8Lossy(gb);
  const Rendering r = render(gb, field);
  FontForTQPreview::setFromBands(r.upper, r.lower);
}

void CFontForTQCtrl::AboutBox() {
  AboutHook hook;
  {
    std::lock_guard<std::mutex> g(stateMutex());
    // Copied out so that the hook runs without the lock held.
    hook = aboutHook();
  }
  if (hook)
    hook({"About FontForTQ Control", "FontForTQ Control, Version 1.0", "Dot-matrix names for the terminals"});
}

// The rows are kept; listeners are only told to look again.
void CFontForTQCtrl::OnResetState() { FontForTQPreview::notify(); }

// The parameter types listed for each method must match the indexes and accessors its closure
// uses. The closures capture this, so they are valid only while the control exists.
void CFontForTQCtrl::addMembers() {
  using P = ParamType;
  addMethod({1, "GetTextBitmap", {P::I4, P::BStr, P::I4Array}, [this](DispArgs& a) {
               return Variant::boolean(GetTextBitmap(a.i4(0), a.bstr(1), a.array(2)) != 0);
             }});
  addMethod({2, "SetTextBitmap", {P::I4, P::BStrRef, P::I4Array}, [this](DispArgs& a) {
               SetTextBitmap(a.i4(0), a.bstrOut(1), a.array(2));
               return Variant();
             }});
  addMethod({-552, "AboutBox", {}, [this](DispArgs&) {
               AboutBox();
               return Variant();
             }});
}

}  // namespace tessaly::components
