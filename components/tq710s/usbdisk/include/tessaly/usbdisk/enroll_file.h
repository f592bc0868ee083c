#pragma once
// The terminals' USB-disk enrollment file "AFP_001.DAT": three record counts, the fingerprint,
// password and card records, then a tail (TQ710B: user, glyph and name tables; TQ710S: filler).
// Fingerprints are kept in the host's scrambled template form.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessaly::usbdisk {

enum class EnrollFlavor { TQ710B, TQ710S };

inline constexpr char kEnrollFileName[] = "AFP_001.DAT";
constexpr size_t kHeaderBytes = 6;
constexpr size_t kFingerprintRecordBytes = 1428;
constexpr size_t kPasswordCardRecordBytes = 16;
constexpr size_t kTemplateBytes = 1836;
constexpr int32_t kMaxRecordsPerArea = 10000;
constexpr size_t kUserEntries = 3000, kUserEntryBytes = 8;
constexpr size_t kGlyphEntries = 5000, kGlyphBytes = 32;
constexpr size_t kNameEntries = 3000, kNameEntryBytes = 20, kNameTextBytes = 10, kNameChars = 5;
constexpr size_t kTq710bFillerBytes = 42988;
constexpr size_t kTq710bTailBytes = kUserEntries * kUserEntryBytes + kGlyphEntries * kGlyphBytes +
                                    kNameEntries * kNameEntryBytes + kTq710bFillerBytes;  // 286,988
constexpr size_t kTq710sTailBytes = 333492;
constexpr size_t tailBytes(EnrollFlavor f) { return f == EnrollFlavor::TQ710B ? kTq710bTailBytes : kTq710sTailBytes; }

// File name rules for reading and writing: nullopt (code 4) for a text outside 3..248 characters;
// a text without "." that names a folder gets "AFP_001.DAT" (after a "/" or "\" when it does not
// end with one); without "." and naming nothing, ".dat"; otherwise the text as it is.
std::optional<std::string> resolveEnrollFileName(const std::string& text);

// One record as the walk hands it out.
struct EnrollRecord {
  int32_t enrollNumber = 0;
  int32_t backupNumber = 0;   // 0..2 fingerprints, 10 password, 11 card
  int32_t privilege = 0;      // signed byte
  int32_t password = 0;       // password or card number; a fingerprint's is its flag byte
  int32_t enableFlag = 0;     // 1 when the record's flag is 1
  bool fingerprint = false;
  std::array<uint8_t, kTemplateBytes> hostTemplate{};  // scrambled; the stored 1428 bytes then zeros
};

class EnrollFile {
 public:
  explicit EnrollFile(EnrollFlavor flavor) : flavor_(flavor) {}
  EnrollFlavor flavor() const { return flavor_; }

  // Reading: 0; 4 bad name or unopenable file; 3 unreadable or shorter than its counts say, or no
  // records; 7 no memory. A failure leaves nothing loaded.
  int32_t load(const std::string& pathText);
  int32_t loadBytes(std::vector<uint8_t> bytes);
  bool loaded() const { return !file_.empty(); }
  int32_t total() const { return total_; }
  int32_t position() const { return position_; }
  // The next record in file order: 0; 6 past the end (the file is dropped); 4 nothing loaded.
  int32_t next(EnrollRecord& out);
  // TQ710B: the text bytes (GB2312, up to the first zero, at most 10) of an enroll number's
  // name in the loaded file or the image; empty when it has none.
  std::string nameText(int32_t enrollNumber) const;

  // Building: appends one record to the image, starting one when none is being built (which
  // drops a loaded file). 0; 4 bad backup or missing template; 6 the area is full.
  // hostTemplate: the scrambled 1836-byte template of a fingerprint, nullptr for 10 and 11.
  int32_t append(int32_t enrollNumber, int32_t backupNumber, int32_t privilege,
                 const std::array<uint8_t, kTemplateBytes>* hostTemplate, int32_t password, int32_t enableFlag);
  // TQ710B: stores a type-2 name record (10 text bytes, then one 32-byte glyph per character)
  // for the enroll number in the image's tables. False when nothing was stored.
  bool storeName(int32_t enrollNumber, std::span<const uint8_t> type2Record);
  bool building() const { return building_; }
  // Writes the image: 0; 6 no image; 4 bad name or the file cannot be created; the image is
  // dropped after a successful write.
  int32_t write(const std::string& pathText);
  // The bytes the image would be written as.
  std::vector<uint8_t> imageBytes() const;

  void clear();

 private:
  void startImage();
  std::span<const uint8_t> userTable() const;
  std::span<const uint8_t> glyphTable() const;
  std::span<const uint8_t> nameTable() const;

  EnrollFlavor flavor_;
  // Loaded file.
  std::vector<uint8_t> file_;
  int32_t fingerprints_ = 0, passwords_ = 0, cards_ = 0;
  int32_t total_ = 0;
  int32_t position_ = 1;
  // Image being built.
  bool building_ = false;
  std::vector<uint8_t> fpArea_, pwArea_, cardArea_;
  std::vector<uint8_t> users_, glyphs_, names_;
};

}  // namespace tessaly::usbdisk
