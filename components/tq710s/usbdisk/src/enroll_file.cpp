/*
 * Reads and writes enrolment images: a header with three 16-bit counts, then the fingerprint,
 * password and card records, then a tail that holds user, glyph and name tables for the TQ710B
 * flavor. For reading, load or loadBytes checks the counts against the length, and next walks the
 * records in file order. For writing, append and storeName fill separate areas, which write joins
 * through imageBytes. An object does one or the other at a time: a successful load drops an image
 * being built, and the append that starts an image drops a loaded file.
 */
#include "tessaly/usbdisk/enroll_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <bitset>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>

#include "tessaly/components/conversions.h"
#include "tessaly/components/errors.h"
#include "tessaly/components/records.h"

namespace tessaly::usbdisk {

namespace fs = std::filesystem;
using namespace tessaly::components;

namespace {
// The largest file the counts can describe, with the longer tail.
constexpr size_t kLargestFile = kHeaderBytes + 65535 * (kFingerprintRecordBytes + 2 * kPasswordCardRecordBytes) +
                                kTq710sTailBytes;

// The image holds templates, passwords and card numbers: only its owner may read it. A file
// that exists already is narrowed too (a disk without permissions simply refuses the chmod).
bool writePrivateFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The mode given to open counts only when the file is created, hence the fchmod after it.
  // O_TRUNC drops the old content at once, so a write that fails later leaves a short file, not
  // the former one.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  size_t done = 0;
  // write may take only part of the bytes, so the loop goes on from `done`. A call broken off by a
  // signal is tried again.
  while (done < bytes.size()) {
    const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // close stands first in the test so that the descriptor is released even when bytes are missing.
  // An error it reports counts as a failed write.
  return ::close(fd) == 0 && done == bytes.size();
}
}  // namespace

// A dot anywhere in the path, folder names included, means the text is used as it stands. Without
// one, a folder gets kEnrollFileName added, an existing file keeps its name and anything else gets
// ".dat": "/mnt/list" becomes "/mnt/list.dat" while nothing is called "/mnt/list".
std::optional<std::string> resolveEnrollFileName(const std::string& given) {
  if (given.size() < 3 || given.size() > 248) return std::nullopt;
  // Folder names may come with the terminals' own separator.
  std::string text = given;
  std::replace(text.begin(), text.end(), '\\', '/');
  if (text.find('.') != std::string::npos) return text;
  std::error_code ec;
  if (fs::is_directory(text, ec)) {
    if (text.back() != '/') text.push_back('/');
    return text + kEnrollFileName;
  }
  if (!fs::exists(text, ec)) return text + ".dat";
  return text;
}

void EnrollFile::clear() {
  file_.clear();
  file_.shrink_to_fit();
  fingerprints_ = passwords_ = cards_ = total_ = 0;
  // Positions count from 1, so with total_ at 0 next answers ERR_LOG_END at once.
  position_ = 1;
  building_ = false;
  fpArea_.clear();
  pwArea_.clear();
  cardArea_.clear();
  users_.clear();
  glyphs_.clear();
  names_.clear();
}

// The reading state is reset before anything can fail, so after a failed load next finds no
// records of an earlier file. An image being built survives the failure, since only loadBytes ends
// it, after its checks.
int32_t EnrollFile::load(const std::string& pathText) {
  total_ = 0;
  position_ = 1;
  file_.clear();
  const auto path = resolveEnrollFileName(pathText);
  if (!path) return ERR_INVALID_PARAM;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return ERR_INVALID_PARAM;
  std::error_code ec;
  const auto size = fs::file_size(*path, ec);
  if (ec) return ERR_READ_FAIL;
  // Checked before the buffer is sized, so an oversized file costs no memory.
  if (size > kLargestFile) return ERR_READ_FAIL;  // no valid file is this long
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return ERR_NO_MEMORY;
  }
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file that shrank after its size was taken fails here instead of being parsed with zeros at
  // its end.
  if (static_cast<size_t>(in.gcount()) != bytes.size()) return ERR_READ_FAIL;
  return loadBytes(std::move(bytes));
}

int32_t EnrollFile::loadBytes(std::vector<uint8_t> bytes) {
  total_ = 0;
  position_ = 1;
  file_.clear();
  if (bytes.size() < kHeaderBytes) return ERR_READ_FAIL;
  const int32_t f = readU16(&bytes[0]), p = readU16(&bytes[2]), c = readU16(&bytes[4]);
  // Summed in 64 bits, and without the tail: a file that stops after its records still loads, but
  // its tables come back empty. Counts of 2, 1 and 1 need the header, two fingerprint records and
  // two password or card records.
  const uint64_t needed = kHeaderBytes + kPasswordCardRecordBytes * uint64_t(p + c) + kFingerprintRecordBytes * uint64_t(f);
  if (f + p + c == 0 || bytes.size() < needed) return ERR_READ_FAIL;
  // A new file ends an image being built: both live in the one record buffer.
  building_ = false;
  fpArea_.clear();
  pwArea_.clear();
  cardArea_.clear();
  users_.clear();
  glyphs_.clear();
  names_.clear();
  fingerprints_ = f;
  passwords_ = p;
  cards_ = c;
  total_ = f + p + c;
  file_ = std::move(bytes);
  return ERR_SUCCESS;
}

// Hands out the record at position_ and moves on. The call that finds no more records frees the
// file, so user and name tables are empty from then on; look names up before that.
int32_t EnrollFile::next(EnrollRecord& out) {
  if (position_ > total_) {
    file_.clear();
    file_.shrink_to_fit();
    return ERR_LOG_END;
  }
  if (file_.empty()) return ERR_INVALID_PARAM;
  const int32_t index = position_ - 1;
  out = EnrollRecord{};
  if (index < fingerprints_) {
    const uint8_t* rec = file_.data() + kHeaderBytes + size_t(index) * kFingerprintRecordBytes;
    std::copy(rec, rec + kFingerprintRecordBytes, out.hostTemplate.begin());
    // The template is handed out still scrambled, as stored. Its fields are read from an
    // unscrambled copy of the first 8 bytes: flag at 0, privilege at 1, backup number at 3, enroll
    // number from 4.
    std::array<uint8_t, 8> head;
    std::copy(rec, rec + head.size(), head.begin());
    scrambleTemplate(head);  // byte i only depends on its own position
    out.fingerprint = true;
    out.enrollNumber = static_cast<int32_t>(readU32(&head[4]));
    out.backupNumber = head[3];
    out.privilege = signedByte(head[1]);
    out.enableFlag = head[0] == 1 ? 1 : 0;
    out.password = flavor_ == EnrollFlavor::TQ710B ? head[0] : 0;
  } else {
    // Passwords and cards share one record form and lie back to back, so only the index tells them
    // apart. With 3 fingerprints and 2 passwords, index 4 gives k = 1 and backup number 10, index
    // 5 gives k = 2 and 11.
    const int32_t k = index - fingerprints_;
    const uint8_t* rec = file_.data() + kHeaderBytes + size_t(fingerprints_) * kFingerprintRecordBytes +
                         size_t(k) * kPasswordCardRecordBytes;
    out.backupNumber = k < passwords_ ? 10 : 11;
    out.enrollNumber = static_cast<int32_t>(readU32(rec + 4));
    out.privilege = signedByte(rec[1]);
    out.password = static_cast<int32_t>(readU32(rec + 8));
    out.enableFlag = rec[0] == 1 ? 1 : 0;
  }
  ++position_;
  return ERR_SUCCESS;
}

// The result is a view into users_ or file_, so it must not be used after a call that clears or
// replaces that buffer, such as clear, write or the next that reaches the end.
std::span<const uint8_t> EnrollFile::userTable() const {
  if (building_) return users_;
  const size_t start = kHeaderBytes + size_t(fingerprints_) * kFingerprintRecordBytes +
                       size_t(passwords_ + cards_) * kPasswordCardRecordBytes;
  if (flavor_ != EnrollFlavor::TQ710B || file_.size() < start + kUserEntries * kUserEntryBytes) return {};
  return std::span(file_).subspan(start, kUserEntries * kUserEntryBytes);
}

std::span<const uint8_t> EnrollFile::nameTable() const {
  if (building_) return names_;
  const size_t start = kHeaderBytes + size_t(fingerprints_) * kFingerprintRecordBytes +
                       size_t(passwords_ + cards_) * kPasswordCardRecordBytes + kUserEntries * kUserEntryBytes +
                       kGlyphEntries * kGlyphBytes;
  if (flavor_ != EnrollFlavor::TQ710B || file_.size() < start + kNameEntries * kNameEntryBytes) return {};
  return std::span(file_).subspan(start, kNameEntries * kNameEntryBytes);
}

std::span<const uint8_t> EnrollFile::glyphTable() const { return glyphs_; }

// Entry i of the name table belongs to entry i of the user table, so the number is searched among
// the users and the text taken at the same index. The text ends at the first zero byte or after
// kNameTextBytes; an unknown number gives an empty string.
std::string EnrollFile::nameText(int32_t enrollNumber) const {
  const auto users = userTable();
  const auto names = nameTable();
  if (users.empty() || names.empty()) return {};
  for (size_t i = 0; i < kUserEntries; ++i) {
    const uint8_t* u = users.data() + i * kUserEntryBytes;
    if (u[0] != 1 || u[2] != 1 || static_cast<int32_t>(readU32(u + 4)) != enrollNumber) continue;
    const uint8_t* n = names.data() + i * kNameEntryBytes;
    const size_t len = std::find(n, n + kNameTextBytes, 0) - n;
    return std::string(reinterpret_cast<const char*>(n), len);
  }
  return {};
}

// The 0xFF fill leaves byte 0 of each user entry different from 1, which is how storeName
// recognises a free entry.
void EnrollFile::startImage() {
  file_.clear();
  file_.shrink_to_fit();
  total_ = 0;
  position_ = 1;
  building_ = true;
  fpArea_.clear();
  pwArea_.clear();
  cardArea_.clear();
  if (flavor_ == EnrollFlavor::TQ710B) {
    users_.assign(kUserEntries * kUserEntryBytes, 0xFF);
    glyphs_.assign(kGlyphEntries * kGlyphBytes, 0xFF);
    names_.assign(kNameEntries * kNameEntryBytes, 0xFF);
  }
}

// Each kind of record has its own area, so records may be appended in any order and still end up
// grouped in the file. An unknown backup number is refused before startImage and so leaves a
// loaded file alone. A full area answers ERR_LOG_END.
int32_t EnrollFile::append(int32_t enrollNumber, int32_t backupNumber, int32_t privilege,
                           const std::array<uint8_t, kTemplateBytes>* hostTemplate, int32_t password,
                           int32_t enableFlag) {
  const bool fingerprint = backupNumber >= 0 && backupNumber <= 2;
  if (!fingerprint && backupNumber != 10 && backupNumber != 11) return ERR_INVALID_PARAM;
  if (!building_) startImage();
  // next reads back 1 as enabled and anything else as 0, so an enableFlag of 0 or 5 is stored as 2
  // and returns as 0.
  const uint8_t flag = enableFlag == 1 ? 1 : 2;
  const uint8_t priv = (privilege == 0 || privilege == 1) ? static_cast<uint8_t>(privilege) : 0;
  if (fingerprint) {
    if (!hostTemplate) return ERR_INVALID_PARAM;
    if (fpArea_.size() / kFingerprintRecordBytes >= size_t(kMaxRecordsPerArea)) return ERR_LOG_END;
    // Works on a copy, leaving the caller's template unchanged. The fields can only be set in
    // unscrambled bytes, so the copy is scrambled back afterwards.
    std::array<uint8_t, kTemplateBytes> t = *hostTemplate;
    scrambleTemplate(t);
    t[0] = flag;
    t[1] = priv;
    t[3] = static_cast<uint8_t>(backupNumber);
    writeU32(&t[4], static_cast<uint32_t>(enrollNumber));
    scrambleTemplate(t);
    fpArea_.insert(fpArea_.end(), t.begin(), t.begin() + kFingerprintRecordBytes);
    return ERR_SUCCESS;
  }
  auto& area = backupNumber == 10 ? pwArea_ : cardArea_;
  if (area.size() / kPasswordCardRecordBytes >= size_t(kMaxRecordsPerArea)) return ERR_LOG_END;
  std::array<uint8_t, kPasswordCardRecordBytes> r{};
  r[0] = flag;
  r[1] = priv;
  writeU32(&r[4], static_cast<uint32_t>(enrollNumber));
  writeU32(&r[8], static_cast<uint32_t>(password));
  area.insert(area.end(), r.begin(), r.end());
  return ERR_SUCCESS;
}

// Needs an image already started by append. The record holds kNameTextBytes of text, then one
// glyph for each two-byte character. users_ and names_ are written only at the end, so a false
// result leaves both as they were.
bool EnrollFile::storeName(int32_t enrollNumber, std::span<const uint8_t> record) {
  if (flavor_ != EnrollFlavor::TQ710B || !building_ || record.size() < kNameTextBytes) return false;
  // The user entry of the number, else the first free one.
  size_t entry = kUserEntries;
  for (size_t i = 0; i < kUserEntries && entry == kUserEntries; ++i) {
    const uint8_t* u = &users_[i * kUserEntryBytes];
    if (u[0] == 1 && static_cast<int32_t>(readU32(u + 4)) == enrollNumber) entry = i;
  }
  for (size_t i = 0; i < kUserEntries && entry == kUserEntries; ++i)
    if (users_[i * kUserEntryBytes] != 1) entry = i;
  if (entry == kUserEntries) return false;

  std::array<uint8_t, kNameEntryBytes> name{};
  std::copy(record.begin(), record.begin() + kNameTextBytes, name.begin());
  const size_t textLength = std::find(name.begin(), name.begin() + kNameTextBytes, 0) - name.begin();
  if (name[0] >= 0x80) {
    // Glyph numbers in use by the named entries, and their characters.
    auto namedChars = [&](size_t i) {
      const uint8_t* n = &names_[i * kNameEntryBytes];
      if (n[0] < 0x80) return size_t(0);
      return std::min<size_t>((std::find(n, n + kNameTextBytes, 0) - n) / 2, kNameChars);
    };
    std::bitset<kGlyphEntries> used;
    for (size_t i = 0; i < kUserEntries; ++i) {
      if (users_[i * kUserEntryBytes] != 1 || users_[i * kUserEntryBytes + 2] != 1) continue;
      for (size_t m = 0; m < namedChars(i); ++m) {
        const uint16_t g = readU16(&names_[i * kNameEntryBytes + kNameTextBytes + 2 * m]);
        if (g < kGlyphEntries) used.set(g);
      }
    }
    const size_t chars = std::min(textLength / 2, kNameChars);
    // A character found in a stored name shares that name's glyph number. Otherwise the lowest
    // unused number is taken and marked at once, so that the next character of this name cannot
    // get it too.
    for (size_t k = 0; k < chars; ++k) {
      std::optional<uint16_t> glyph;
      for (size_t i = 0; i < kUserEntries && !glyph; ++i) {
        if (users_[i * kUserEntryBytes] != 1 || users_[i * kUserEntryBytes + 2] != 1) continue;
        const uint8_t* n = &names_[i * kNameEntryBytes];
        for (size_t m = 0; m < namedChars(i) && !glyph; ++m)
          if (n[2 * m] == name[2 * k] && n[2 * m + 1] == name[2 * k + 1]) glyph = readU16(n + kNameTextBytes + 2 * m);
      }
      if (!glyph) {
        size_t free = 0;
        while (free < kGlyphEntries && used.test(free)) ++free;
        if (free == kGlyphEntries) return false;  // no glyph room: the name is not stored
        used.set(free);
        glyph = static_cast<uint16_t>(free);
        const size_t from = kNameTextBytes + kGlyphBytes * k;
        // Zeroed first because the record may end before or inside this glyph; then only the bytes
        // present are copied.
        std::fill_n(&glyphs_[free * kGlyphBytes], kGlyphBytes, 0);
        if (record.size() > from)
          std::copy_n(record.begin() + from, std::min(kGlyphBytes, record.size() - from), &glyphs_[free * kGlyphBytes]);
      }
      writeU16(&name[kNameTextBytes + 2 * k], *glyph);
    }
  }
  uint8_t* u = &users_[entry * kUserEntryBytes];
  u[0] = 1;
  u[2] = 1;
  writeU32(u + 4, static_cast<uint32_t>(enrollNumber));
  std::copy(name.begin(), name.end(), &names_[entry * kNameEntryBytes]);
  return true;
}

std::vector<uint8_t> EnrollFile::imageBytes() const {
  std::vector<uint8_t> out(kHeaderBytes);
  // The counts come from the area sizes, so they match the records that follow.
  writeU16(&out[0], static_cast<uint32_t>(fpArea_.size() / kFingerprintRecordBytes));
  writeU16(&out[2], static_cast<uint32_t>(pwArea_.size() / kPasswordCardRecordBytes));
  writeU16(&out[4], static_cast<uint32_t>(cardArea_.size() / kPasswordCardRecordBytes));
  out.insert(out.end(), fpArea_.begin(), fpArea_.end());
  out.insert(out.end(), pwArea_.begin(), pwArea_.end());
  out.insert(out.end(), cardArea_.begin(), cardArea_.end());
  if (flavor_ == EnrollFlavor::TQ710B) {
    out.insert(out.end(), users_.begin(), users_.end());
    out.insert(out.end(), glyphs_.begin(), glyphs_.end());
    out.insert(out.end(), names_.begin(), names_.end());
    out.insert(out.end(), kTq710bFillerBytes, 0xFF);
  } else {
    out.insert(out.end(), kTq710sTailBytes, 0xFF);
  }
  return out;
}

// The areas are emptied only after the whole file is written, so a failed write keeps the image
// and can be repeated with another path.
int32_t EnrollFile::write(const std::string& pathText) {
  if (!building_) return ERR_LOG_END;
  const auto path = resolveEnrollFileName(pathText);
  if (!path) return ERR_INVALID_PARAM;
  const auto bytes = imageBytes();
  if (!writePrivateFile(*path, bytes)) return ERR_INVALID_PARAM;
  building_ = false;
  fpArea_.clear();
  pwArea_.clear();
  cardArea_.clear();
  users_.clear();
  glyphs_.clear();
  names_.clear();
  return ERR_SUCCESS;
}

}  // namespace tessaly::usbdisk
