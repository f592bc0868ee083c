#pragma once
// Fixed-layout byte records that the terminals and the controls exchange. All multi-byte fields
// are little-endian. Decoders widen each field to I4 (signed fields sign-extended); encoders
// take every value modulo the width of its field, so the terminal simulator and the controls
// share one definition of every layout.

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <vector>

namespace tessaly::components {

inline uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t readU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void writeU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void writeU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline int32_t signedByte(uint8_t b) { return static_cast<int8_t>(b); }

// A log time; the year is the full year.
struct LogDate {
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
  bool operator==(const LogDate&) const = default;
};

// LogDateWord: year bits 0-11 (full year, no offset), month 12-15, day 16-20, hour 21-25,
// minute 26-31.
uint32_t encodeLogDateWord(const LogDate& d);
LogDate decodeLogDateWord(uint32_t word);

// Records are valid in the log walks only with flag 1 or 2.
inline bool isValidLogFlag(int32_t flag) { return flag == 1 || flag == 2; }

// TQ710B attendance log and online record.
struct GLogRecord8 {
  static constexpr size_t kSize = 8;
  int32_t flag = 0;          // bits 0-1 of word 0
  int32_t inOutMode = 0;     // bits 2-3
  int32_t enrollNumber = 0;  // bits 4-31 (28 bits)
  int32_t verifyMode = 0;    // word 1 bits 0-4
  LogDate date;              // word 1: year - 2000 in bits 5-11, then month .. minute
  bool operator==(const GLogRecord8&) const = default;

  static GLogRecord8 decode(std::span<const uint8_t, kSize> bytes);
  void encode(std::span<uint8_t, kSize> bytes) const;
};

// TQ710B management log.
struct SLogRecord16 {
  static constexpr size_t kSize = 16;
  int32_t flag = 0;
  int32_t manipulation = 0;
  int32_t backupNumber = 0;
  int32_t sEnrollNumber = 0;  // the manager who acted
  int32_t gEnrollNumber = 0;  // the user acted on
  LogDate date;
  bool operator==(const SLogRecord16&) const = default;

  static SLogRecord16 decode(std::span<const uint8_t, kSize> bytes);
  void encode(std::span<uint8_t, kSize> bytes) const;
};

// TQ706C/TRW830C logs of device kinds 0 and 1; one layout for attendance and management logs.
struct LogRecord16 {
  static constexpr size_t kSize = 16;
  int32_t flag = 0;
  int32_t mode = 0;              // byte 1, signed: verify mode / manipulation
  int32_t inOutMode = 0;         // byte 2, signed (attendance only)
  int32_t backupNumber = 0;      // byte 7 (management only)
  int32_t enrollNumber = 0;      // bytes 8-9: the user / the manager
  int32_t userEnrollNumber = 0;  // bytes 10-11 (management only)
  LogDate date;
  bool operator==(const LogRecord16&) const = default;

  static LogRecord16 decode(std::span<const uint8_t, kSize> bytes);
  void encode(std::span<uint8_t, kSize> bytes) const;
};

// TQ710S logs, and TQ706C/TRW830C logs of device kind 2 and above.
struct LogRecord20 {
  static constexpr size_t kSize = 20;
  int32_t flag = 0;
  int32_t mode = 0;              // byte 1: verify mode / manipulation (0..255)
  int32_t inOutMode = 0;         // byte 2
  int32_t second = 0;            // byte 3
  int32_t backupNumber = 0;      // byte 7 (management)
  int32_t enrollNumber = 0;      // bytes 8-11, unsigned handed over as I4
  int32_t userEnrollNumber = 0;  // bytes 12-15 (management)
  LogDate date;                  // bytes 16-19
  bool operator==(const LogRecord20&) const = default;

  static LogRecord20 decode(std::span<const uint8_t, kSize> bytes);
  void encode(std::span<uint8_t, kSize> bytes) const;
};

// Enroll numbers take 4 bytes, or 2 bytes on TQ706C/TRW830C with device kind 0 or 1.
enum class EnrollForm { Wide, Narrow };

struct UserIdRecord {
  int32_t enable = 0;     // byte 0, signed
  int32_t privilege = 0;  // byte 1, signed
  int32_t backupNumber = 0;
  int32_t enrollNumber = 0;
  bool operator==(const UserIdRecord&) const = default;

  static constexpr size_t sizeOf(EnrollForm f) { return f == EnrollForm::Wide ? 8 : 6; }
  static UserIdRecord decode(std::span<const uint8_t> bytes, EnrollForm form);  // bytes >= sizeOf
  void encode(std::span<uint8_t> bytes, EnrollForm form) const;
};

// One fingerprint enrollment, plain as the terminal keeps it.
namespace enroll_template {
constexpr size_t kSize = 1836;
constexpr size_t kElements = kSize / 4;  // 459 I4 elements towards the host
int32_t privilege(std::span<const uint8_t, kSize> t);  // byte 1, signed
// Sets the fields a control writes: byte 1 only for privilege 0 or 1 (else the host's byte
// stays), byte 3 the backup, the enroll number, and byte 2 = 1 in the narrow form.
void prepareForWrite(std::span<uint8_t, kSize> t, int32_t privilege, int32_t backupByte,
                     int32_t enrollNumber, EnrollForm form);
}  // namespace enroll_template

// Password (backup 10) or card number (backup 11).
struct PasswordCardBlock {
  static constexpr size_t kSize = 16;
  static std::array<uint8_t, kSize> build(int32_t privilege, int32_t enrollNumber, int32_t password,
                                          EnrollForm form);
  static int32_t privilege(std::span<const uint8_t, kSize> b) { return signedByte(b[1]); }
  static int32_t password(std::span<const uint8_t, kSize> b) { return static_cast<int32_t>(readU32(&b[8])); }
  static int32_t enrollNumber(std::span<const uint8_t, kSize> b, EnrollForm form) {
    return form == EnrollForm::Wide ? static_cast<int32_t>(readU32(&b[4])) : readU16(&b[4]);
  }
};

// Product block of TQ706C, TRW830C and TQ710S: bytes exactly as the terminal keeps them.
struct ProductBlock {
  static constexpr size_t kSize = 196;
  std::array<uint8_t, 32> productCode{};
  std::array<uint8_t, 32> serialNumber{};
  std::array<uint8_t, 32> dateTime{};
  std::array<uint8_t, 32> sendTo{};
  std::array<uint8_t, 64> comment{};
  int32_t enrollSpace = 0;  // byte 192
  bool operator==(const ProductBlock&) const = default;

  static constexpr size_t kProductCode = 0, kSerialNumber = 32, kDateTime = 64, kSendTo = 96,
                          kComment = 128, kEnrollSpace = 192;
  static ProductBlock decode(std::span<const uint8_t, kSize> bytes);
  void encode(std::span<uint8_t, kSize> bytes) const;  // bytes 193-195 are left as they are
};

// TQ710B product block, read only.
struct ProductBlock160 {
  static constexpr size_t kSize = 160;
  static std::string productText(std::span<const uint8_t, kSize> b);  // to the first zero, at most 96
  static std::string serialText(std::span<const uint8_t, kSize> b);   // at most 32
  // First three bytes of the serial-number text as a 24-bit little-endian number.
  static int32_t backupNumber(std::span<const uint8_t, kSize> b) {
    return b[96] | (b[97] << 8) | (b[98] << 16);
  }
};

// Terminal clock: 8 bytes (TQ710B, TQ710S) or 7 bytes without the second (TQ706C, TRW830C).
struct DeviceTime {
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int32_t weekday = 0;  // 0 = Sunday unless the caller counts otherwise
  bool operator==(const DeviceTime&) const = default;

  static DeviceTime fromLocalTime(const std::tm& tm);
};

namespace device_time_block {
constexpr size_t kSize = 8, kShortSize = 7;
void encode(const DeviceTime& t, std::span<uint8_t, kSize> b);
void encodeShort(const DeviceTime& t, std::span<uint8_t, kShortSize> b);
DeviceTime decode(std::span<const uint8_t, kSize> b);
DeviceTime decodeShort(std::span<const uint8_t, kShortSize> b);  // second 0
}  // namespace device_time_block

// A user's name on the terminal: a dot-matrix name record wrapped for each control.
enum class UserNameLayout {
  Tq710bWrite,   // 180: 4 zero bytes, enroll number, type-2 record (170), 2 zero bytes
  Tq710bRead,    // 20: the first 20 bytes of a type-2 record
  Kind1,         // 220: byte 0 = 1 on writing, 3 zero bytes, type-1 record (216)
  Type2Write,    // 174: lead byte, 3 zero bytes, type-2 record (170)
  Type2Read,     // 170: the type-2 record itself
};
namespace user_name_block {
size_t sizeOf(UserNameLayout layout);
size_t recordOffset(UserNameLayout layout);
// nameRecord is copied as far as the block holds it; leadByte goes into byte 0 where the
// layout has one (Kind1 and Type2Write).
std::vector<uint8_t> build(UserNameLayout layout, int32_t enrollNumber,
                           std::span<const uint8_t> nameRecord, uint8_t leadByte);
std::span<const uint8_t> nameRecord(UserNameLayout layout, std::span<const uint8_t> block);
}  // namespace user_name_block

// Daylight-saving change of the terminal clock.
struct AdjustBlock {
  static constexpr size_t kSize = 16;
  int32_t adjustedState = 0, adjustedMonth = 0, adjustedDay = 0, adjustedHour = 0, adjustedMinute = 0;
  int32_t restoredState = 0, restoredMonth = 0, restoredDay = 0, restoredHour = 0, restoredMinute = 0;
  bool operator==(const AdjustBlock&) const = default;

  static AdjustBlock decode(std::span<const uint8_t, kSize> b);
  void encode(std::span<uint8_t, kSize> b) const;
};

}  // namespace tessaly::components
