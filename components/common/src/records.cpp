/*
 * Converts device records between fixed byte layouts and plain structs. Each decode reads fields
 * at set offsets or bit positions, and its encode writes the same places. Several log records
 * share one packed date word, and the enroll form chooses between a two-byte and a four-byte
 * number. The time, name and adjustment blocks follow the same pattern, so a layout change must be
 * made on both sides.
 */
#include "tessaly/components/records.h"

#include <algorithm>
#include <cstring>

namespace tessaly::components {

// From the lowest bit up: year 12 bits, month 4, day 5, hour 5, minute 6. 2024-03-15 09:30 gives
// 0x792F37E8. Seconds have no place here, and a value too large for its field loses its upper bits
// without spilling into the next.
uint32_t encodeLogDateWord(const LogDate& d) {
  return (static_cast<uint32_t>(d.year) & 0xFFF) | ((static_cast<uint32_t>(d.month) & 0xF) << 12) |
         ((static_cast<uint32_t>(d.day) & 0x1F) << 16) | ((static_cast<uint32_t>(d.hour) & 0x1F) << 21) |
         ((static_cast<uint32_t>(d.minute) & 0x3F) << 26);
}

LogDate decodeLogDateWord(uint32_t w) {
  LogDate d;
  d.year = static_cast<int32_t>(w & 0xFFF);
  d.month = static_cast<int32_t>((w >> 12) & 0xF);
  d.day = static_cast<int32_t>((w >> 16) & 0x1F);
  d.hour = static_cast<int32_t>((w >> 21) & 0x1F);
  d.minute = static_cast<int32_t>((w >> 26) & 0x3F);
  return d;
}

// Two words hold the whole record. The enroll number has the upper 28 bits of the first, and the
// year is a 7-bit offset from 2000, so 24 reads as 2024.
GLogRecord8 GLogRecord8::decode(std::span<const uint8_t, kSize> b) {
  const uint32_t w0 = readU32(&b[0]);
  const uint32_t w1 = readU32(&b[4]);
  GLogRecord8 r;
  r.flag = static_cast<int32_t>(w0 & 3);
  r.inOutMode = static_cast<int32_t>((w0 >> 2) & 3);
  r.enrollNumber = static_cast<int32_t>(w0 >> 4);
  r.verifyMode = static_cast<int32_t>(w1 & 31);
  r.date.year = static_cast<int32_t>((w1 >> 5) & 127) + 2000;
  r.date.month = static_cast<int32_t>((w1 >> 12) & 0xF);
  r.date.day = static_cast<int32_t>((w1 >> 16) & 0x1F);
  r.date.hour = static_cast<int32_t>((w1 >> 21) & 0x1F);
  r.date.minute = static_cast<int32_t>((w1 >> 26) & 0x3F);
  return r;
}

// Only years 2000 to 2127 and enroll numbers below 268435456 come back unchanged from decode; the
// masks and the shift drop higher bits.
void GLogRecord8::encode(std::span<uint8_t, kSize> b) const {
  const uint32_t w0 = (static_cast<uint32_t>(flag) & 3) | ((static_cast<uint32_t>(inOutMode) & 3) << 2) |
                      (static_cast<uint32_t>(enrollNumber) << 4);
  const uint32_t w1 = (static_cast<uint32_t>(verifyMode) & 31) |
                      ((static_cast<uint32_t>(date.year - 2000) & 127) << 5) |
                      ((static_cast<uint32_t>(date.month) & 0xF) << 12) |
                      ((static_cast<uint32_t>(date.day) & 0x1F) << 16) |
                      ((static_cast<uint32_t>(date.hour) & 0x1F) << 21) |
                      ((static_cast<uint32_t>(date.minute) & 0x3F) << 26);
  writeU32(&b[0], w0);
  writeU32(&b[4], w1);
}

// Byte 2 is not read, and encode leaves it zero, so decoding and encoding again does not preserve
// it.
SLogRecord16 SLogRecord16::decode(std::span<const uint8_t, kSize> b) {
  SLogRecord16 r;
  r.flag = b[0];
  r.manipulation = b[1];
  r.backupNumber = b[3];
  r.sEnrollNumber = static_cast<int32_t>(readU32(&b[4]));
  r.gEnrollNumber = static_cast<int32_t>(readU32(&b[8]));
  r.date = decodeLogDateWord(readU32(&b[12]));
  return r;
}

void SLogRecord16::encode(std::span<uint8_t, kSize> b) const {
  // Clearing first keeps old buffer contents out of the bytes that no field covers.
  std::fill(b.begin(), b.end(), 0);
  b[0] = static_cast<uint8_t>(flag);
  b[1] = static_cast<uint8_t>(manipulation);
  b[3] = static_cast<uint8_t>(backupNumber);
  writeU32(&b[4], static_cast<uint32_t>(sEnrollNumber));
  writeU32(&b[8], static_cast<uint32_t>(gEnrollNumber));
  writeU32(&b[12], encodeLogDateWord(date));
}

// Both enroll numbers take two bytes here, and the two mode fields pass through signedByte.
// LogRecord20 uses four-byte numbers and takes its modes as plain unsigned bytes.
LogRecord16 LogRecord16::decode(std::span<const uint8_t, kSize> b) {
  LogRecord16 r;
  r.flag = b[0];
  r.mode = signedByte(b[1]);
  r.inOutMode = signedByte(b[2]);
  r.backupNumber = b[7];
  r.enrollNumber = readU16(&b[8]);
  r.userEnrollNumber = readU16(&b[10]);
  r.date = decodeLogDateWord(readU32(&b[12]));
  return r;
}

void LogRecord16::encode(std::span<uint8_t, kSize> b) const {
  std::fill(b.begin(), b.end(), 0);
  b[0] = static_cast<uint8_t>(flag);
  b[1] = static_cast<uint8_t>(mode);
  b[2] = static_cast<uint8_t>(inOutMode);
  b[7] = static_cast<uint8_t>(backupNumber);
  writeU16(&b[8], static_cast<uint32_t>(enrollNumber));
  writeU16(&b[10], static_cast<uint32_t>(userEnrollNumber));
  writeU32(&b[12], encodeLogDateWord(date));
}

LogRecord20 LogRecord20::decode(std::span<const uint8_t, kSize> b) {
  LogRecord20 r;
  r.flag = b[0];
  r.mode = b[1];
  r.inOutMode = b[2];
  // The date word stops at minutes, so the second travels in a byte of its own and is kept outside
  // date.
  r.second = b[3];
  r.backupNumber = b[7];
  r.enrollNumber = static_cast<int32_t>(readU32(&b[8]));
  r.userEnrollNumber = static_cast<int32_t>(readU32(&b[12]));
  r.date = decodeLogDateWord(readU32(&b[16]));
  return r;
}

void LogRecord20::encode(std::span<uint8_t, kSize> b) const {
  std::fill(b.begin(), b.end(), 0);
  b[0] = static_cast<uint8_t>(flag);
  b[1] = static_cast<uint8_t>(mode);
  b[2] = static_cast<uint8_t>(inOutMode);
  b[3] = static_cast<uint8_t>(second);
  b[7] = static_cast<uint8_t>(backupNumber);
  writeU32(&b[8], static_cast<uint32_t>(enrollNumber));
  writeU32(&b[12], static_cast<uint32_t>(userEnrollNumber));
  writeU32(&b[16], encodeLogDateWord(date));
}

// A span shorter than the form needs yields a default-built record, with no error reported.
UserIdRecord UserIdRecord::decode(std::span<const uint8_t> b, EnrollForm form) {
  UserIdRecord r;
  if (b.size() < sizeOf(form)) return r;
  r.enable = signedByte(b[0]);
  r.privilege = signedByte(b[1]);
  r.backupNumber = b[3];
  r.enrollNumber = form == EnrollForm::Wide ? static_cast<int32_t>(readU32(&b[4])) : readU16(&b[4]);
  return r;
}

// A short span is left untouched. In a longer one, only the first sizeOf(form) bytes are cleared
// and written.
void UserIdRecord::encode(std::span<uint8_t> b, EnrollForm form) const {
  if (b.size() < sizeOf(form)) return;
  std::fill(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(sizeOf(form)), 0);
  b[0] = static_cast<uint8_t>(enable);
  b[1] = static_cast<uint8_t>(privilege);
  b[3] = static_cast<uint8_t>(backupNumber);
  if (form == EnrollForm::Wide) writeU32(&b[4], static_cast<uint32_t>(enrollNumber));
  else writeU16(&b[4], static_cast<uint32_t>(enrollNumber));
}

namespace enroll_template {

int32_t privilege(std::span<const uint8_t, kSize> t) { return signedByte(t[1]); }

// Patches the header of an existing template in place and leaves the rest alone. A privilege other
// than 0 or 1 keeps the one already in the template. The narrow form also sets byte 2 to 1 and
// does not touch bytes 6 and 7.
void prepareForWrite(std::span<uint8_t, kSize> t, int32_t priv, int32_t backupByte, int32_t enrollNumber,
                     EnrollForm form) {
  if (priv == 0 || priv == 1) t[1] = static_cast<uint8_t>(priv);
  t[3] = static_cast<uint8_t>(backupByte);
  if (form == EnrollForm::Wide) {
    writeU32(&t[4], static_cast<uint32_t>(enrollNumber));
  } else {
    t[2] = 1;
    writeU16(&t[4], static_cast<uint32_t>(enrollNumber));
  }
}

}  // namespace enroll_template

std::array<uint8_t, PasswordCardBlock::kSize> PasswordCardBlock::build(int32_t priv, int32_t enrollNumber,
                                                                        int32_t password, EnrollForm form) {
  // Starting from zeros fixes every byte not set below, including bytes 6 and 7 in the narrow
  // form.
  std::array<uint8_t, kSize> b{};
  b[0] = 1;
  // There is no earlier value to keep here, so a privilege outside 0 and 1 becomes 0, unlike in
  // prepareForWrite.
  b[1] = (priv == 0 || priv == 1) ? static_cast<uint8_t>(priv) : 0;
  if (form == EnrollForm::Wide) {
    writeU32(&b[4], static_cast<uint32_t>(enrollNumber));
  } else {
    b[2] = 1;
    writeU16(&b[4], static_cast<uint32_t>(enrollNumber));
  }
  writeU32(&b[8], static_cast<uint32_t>(password));
  return b;
}

// Text fields are copied at full width, padding included, and no terminator is added. A reader of
// these arrays must limit itself to 32 bytes, or 64 for the comment.
ProductBlock ProductBlock::decode(std::span<const uint8_t, kSize> b) {
  ProductBlock p;
  std::memcpy(p.productCode.data(), &b[kProductCode], 32);
  std::memcpy(p.serialNumber.data(), &b[kSerialNumber], 32);
  std::memcpy(p.dateTime.data(), &b[kDateTime], 32);
  std::memcpy(p.sendTo.data(), &b[kSendTo], 32);
  std::memcpy(p.comment.data(), &b[kComment], 64);
  p.enrollSpace = b[kEnrollSpace];
  return p;
}

void ProductBlock::encode(std::span<uint8_t, kSize> b) const {
  std::memcpy(&b[kProductCode], productCode.data(), 32);
  std::memcpy(&b[kSerialNumber], serialNumber.data(), 32);
  std::memcpy(&b[kDateTime], dateTime.data(), 32);
  std::memcpy(&b[kSendTo], sendTo.data(), 32);
  std::memcpy(&b[kComment], comment.data(), 64);
  b[kEnrollSpace] = static_cast<uint8_t>(enrollSpace);
}

namespace {
// Stops at max when no zero is found, so a completely filled field is still read within its
// bounds.
std::string zeroTerminated(const uint8_t* p, size_t max) {
  size_t n = 0;
  while (n < max && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}
}  // namespace

// The product text has bytes 0 to 95 and the serial text bytes 96 to 127.
std::string ProductBlock160::productText(std::span<const uint8_t, kSize> b) { return zeroTerminated(&b[0], 96); }
std::string ProductBlock160::serialText(std::span<const uint8_t, kSize> b) { return zeroTerminated(&b[96], 32); }

DeviceTime DeviceTime::fromLocalTime(const std::tm& tm) {
  DeviceTime t;
  // std::tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1. The weekday
  // needs no shift and stays 0 for Sunday.
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.weekday = tm.tm_wday;
  return t;
}

namespace device_time_block {

// The year goes high byte first: 2024 is stored as 7, 232.
void encode(const DeviceTime& t, std::span<uint8_t, kSize> b) {
  b[0] = static_cast<uint8_t>(t.year >> 8);
  b[1] = static_cast<uint8_t>(t.year);
  b[2] = static_cast<uint8_t>(t.month);
  b[3] = static_cast<uint8_t>(t.day);
  b[4] = static_cast<uint8_t>(t.hour);
  b[5] = static_cast<uint8_t>(t.minute);
  b[6] = static_cast<uint8_t>(t.second);
  b[7] = static_cast<uint8_t>(t.weekday);
}

// Without a seconds byte the weekday moves up to byte 6, so the short and full forms cannot be
// read with each other's decoder.
void encodeShort(const DeviceTime& t, std::span<uint8_t, kShortSize> b) {
  b[0] = static_cast<uint8_t>(t.year >> 8);
  b[1] = static_cast<uint8_t>(t.year);
  b[2] = static_cast<uint8_t>(t.month);
  b[3] = static_cast<uint8_t>(t.day);
  b[4] = static_cast<uint8_t>(t.hour);
  b[5] = static_cast<uint8_t>(t.minute);
  b[6] = static_cast<uint8_t>(t.weekday);
}

DeviceTime decode(std::span<const uint8_t, kSize> b) {
  return {b[0] * 256 + b[1], b[2], b[3], b[4], b[5], b[6], b[7]};
}

// The short form carries no seconds, so they are reported as 0.
DeviceTime decodeShort(std::span<const uint8_t, kShortSize> b) {
  return {b[0] * 256 + b[1], b[2], b[3], b[4], b[5], 0, b[6]};
}

}  // namespace device_time_block

namespace user_name_block {

// These are whole block sizes, including the bytes ahead of the name. A value outside the
// enumeration gives 0.
size_t sizeOf(UserNameLayout layout) {
  switch (layout) {
    case UserNameLayout::Tq710bWrite: return 180;
    case UserNameLayout::Tq710bRead: return 20;
    case UserNameLayout::Kind1: return 220;
    case UserNameLayout::Type2Write: return 174;
    case UserNameLayout::Type2Read: return 170;
  }
  return 0;
}

size_t recordOffset(UserNameLayout layout) {
  switch (layout) {
    case UserNameLayout::Tq710bWrite: return 8;
    case UserNameLayout::Kind1:
    case UserNameLayout::Type2Write: return 4;
    default: return 0;
  }
}

// Fills a zeroed block, so a short name is padded and a long one is cut to the room left. The
// enroll number is used only by Tq710bWrite, and leadByte only by Kind1 and Type2Write.
std::vector<uint8_t> build(UserNameLayout layout, int32_t enrollNumber, std::span<const uint8_t> nameRecord,
                           uint8_t leadByte) {
  std::vector<uint8_t> block(sizeOf(layout), 0);
  const size_t offset = recordOffset(layout);
  size_t room = block.size() - offset;
  if (layout == UserNameLayout::Tq710bWrite) {
    writeU32(&block[4], static_cast<uint32_t>(enrollNumber));
    // For this layout 180 - 8 - 2 leaves 170 bytes, the same limit that nameRecord applies when
    // reading.
    room -= 2;  // two zero bytes close the block
  }
  if (layout == UserNameLayout::Kind1 || layout == UserNameLayout::Type2Write) block[0] = leadByte;
  // An empty record may come with no storage at all: copy nothing rather than from null.
  if (!nameRecord.empty())
    std::memcpy(block.data() + offset, nameRecord.data(), std::min(room, nameRecord.size()));
  return block;
}

// Returns a view into the caller's block, so the block must outlive it. A truncated block gives a
// shorter name.
std::span<const uint8_t> nameRecord(UserNameLayout layout, std::span<const uint8_t> block) {
  const size_t offset = recordOffset(layout);
  // Without this test the subtraction below could wrap to a huge length on a short block.
  if (block.size() <= offset) return {};
  size_t len = std::min(block.size(), sizeOf(layout)) - offset;
  if (layout == UserNameLayout::Tq710bWrite) len = std::min<size_t>(len, 170);
  return block.subspan(offset, len);
}

}  // namespace user_name_block

// Two groups of eight bytes share one shape: the state first, then month, day, hour and minute in
// the last four. The three bytes after each state are not read, and encode writes them as zero.
AdjustBlock AdjustBlock::decode(std::span<const uint8_t, kSize> b) {
  AdjustBlock a;
  a.adjustedState = b[0];
  a.adjustedMonth = b[4];
  a.adjustedDay = b[5];
  a.adjustedHour = b[6];
  a.adjustedMinute = b[7];
  a.restoredState = b[8];
  a.restoredMonth = b[12];
  a.restoredDay = b[13];
  a.restoredHour = b[14];
  a.restoredMinute = b[15];
  return a;
}

void AdjustBlock::encode(std::span<uint8_t, kSize> b) const {
  std::fill(b.begin(), b.end(), 0);
  b[0] = static_cast<uint8_t>(adjustedState);
  b[4] = static_cast<uint8_t>(adjustedMonth);
  b[5] = static_cast<uint8_t>(adjustedDay);
  b[6] = static_cast<uint8_t>(adjustedHour);
  b[7] = static_cast<uint8_t>(adjustedMinute);
  b[8] = static_cast<uint8_t>(restoredState);
  b[12] = static_cast<uint8_t>(restoredMonth);
  b[13] = static_cast<uint8_t>(restoredDay);
  b[14] = static_cast<uint8_t>(restoredHour);
  b[15] = static_cast<uint8_t>(restoredMinute);
}

}  // namespace tessaly::components
