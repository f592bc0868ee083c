/*
 * Carries out the control's device operations: settings, clock, enrolments, user list, product
 * data, bell and lock times, and user names. A typical method checks its arguments, fills or
 * receives a zeroed fixed-size block through channel() inside frame_.deviceCall, and then converts
 * between that block and the caller's types. Arguments are refused before the device is contacted,
 * and outputs are written only after the device call has succeeded. ReadAllUserID differs in that
 * it loads a shared record buffer, which GetAllUserID then steps through one record per call.
 */
#include <algorithm>
#include <cstdio>

#include "tessaly/components/dot_matrix.h"
#include "tessaly/tq710s/CTQ710SCtrl.h"

namespace tessaly::tq710s {

using namespace tessaly::components;
using automation::CivilTime;
using automation::I4ArrayRef;
using automation::Variant;

namespace {

// Slots below 10 hold templates, while 10 and 11 hold a number in a password/card block.
// readEnrollment relies on this split to size its buffer.
bool readableBackup(int32_t b) { return (b >= 0 && b <= 2) || b == 10 || b == 11; }
// Writing also accepts the readable slots shifted up by 20, so 20 to 22 and 30 to 31.
// writeEnrollment maps them back.
bool writableBackup(int32_t b) {
  return readableBackup(b) || (b >= 20 && b <= 22) || b == 30 || b == 31;
}

// Both ends are inclusive. Entry 0 of the table below has its low end above its high end, so no
// value fits it, and a setting number can serve directly as the index.
struct Range {
  int32_t low, high;
};
// Accepted values of the device settings 1..12.
constexpr Range kSettingRanges[13] = {{0, -1}, {1, 20}, {1, 255}, {0, 4}, {0, 255}, {0, 255}, {0, 1500},
                                      {0, 255}, {0, 255}, {3, 5},   {0, 2}, {0, 1},   {0, 1}};

// Must be checked before inRange, which indexes the table without a bounds check of its own.
bool settingKnown(int32_t info) { return info >= 1 && info <= 12; }
// The 64-bit value takes both a caller's signed number and the device's unsigned one unchanged:
// 0xFFFFFFFF stays 4294967295 and is refused, where a 32-bit signed parameter would turn it into
// -1.
bool inRange(int32_t info, int64_t value) {
  return value >= kSettingRanges[info].low && value <= kSettingRanges[info].high;
}

// Writes two lowercase digits per byte with a space between bytes and none at the end: 0x0a, 0xff
// becomes "0a ff". templateFromText reads this form back.
std::string hexText(std::span<const uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 3);
  char two[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    text += two;
    if (i + 1 < bytes.size()) text += ' ';
  }
  return text;
}

// Knows lowercase letters only, so the caller lowers the character first. Returns -1 for anything
// that is not a hex digit.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Hexadecimal pairs of a template text: a digit and the one after it make a byte; anything else
// is skipped; at most 1836 bytes.
std::array<uint8_t, kEnrollTemplateBytes> templateFromText(const std::string& text) {
  // Starts zeroed, so a text with too few digits leaves the rest of the template at 0.
  std::array<uint8_t, kEnrollTemplateBytes> out{};
  size_t n = 0;
  for (size_t i = 0; i < text.size() && n < out.size();) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char above 127 may have.
    const int hi = hexValue(static_cast<char>(std::tolower(static_cast<unsigned char>(text[i]))));
    if (hi < 0) {
      ++i;
      continue;
    }
    // lo is -1 when the digit is the last character or is followed by a non-digit. The digit then
    // makes a byte alone, and the step of 2 passes over that follower too: "7 3f" gives 0x07,
    // 0x3f.
    const int lo = i + 1 < text.size() ? hexValue(static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])))) : -1;
    out[n++] = static_cast<uint8_t>(lo < 0 ? hi : hi * 16 + lo);
    i += 2;
  }
  return out;
}

// The leading decimal digits of a text, with an optional sign, wrapping in 32 bits.
int32_t numberFromText(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  // The sign is consumed whether it is plus or minus, but only a minus sets the flag.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Unsigned arithmetic makes overflow wrap in a defined way: "4294967295" becomes -1. Parsing
  // stops at the first non-digit, so "12ab" gives 12, and a text without digits gives 0.
  uint32_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10u + static_cast<uint32_t>(text[i] - '0');
  return static_cast<int32_t>(negative ? 0u - v : v);
}

int32_t CTQ710SCtrl::DeleteEnrollData(int32_t machine, int32_t enrollNumber, int32_t backupNumber) {
  if (!readableBackup(backupNumber)) return fail(ERR_INVALID_PARAM);
  return frame_.deviceCall([&] { return channel().deleteEnrollData(machine, enrollNumber, backupNumber); });
}

// Only flag 1 enables; any other value is passed on as false.
int32_t CTQ710SCtrl::EnableUser(int32_t machine, int32_t enrollNumber, int32_t backupNumber, int32_t flag) {
  if (!readableBackup(backupNumber)) return fail(ERR_INVALID_PARAM);
  return frame_.deviceCall([&] { return channel().enableUser(machine, enrollNumber, backupNumber, flag == 1); });
}

int32_t CTQ710SCtrl::EnableDevice(int32_t machine, int32_t flag) {
  return frame_.deviceCall([&] { return channel().enableDevice(machine, flag == 1); });
}

// Accepts status 1 to 6. ReadAllUserID asks the channel directly, because it also needs status 9,
// which this check refuses.
int32_t CTQ710SCtrl::GetDeviceStatus(int32_t machine, int32_t status, int32_t* value) {
  if (status < 1 || status > 6) return fail(ERR_INVALID_PARAM);
  uint32_t v = 0;
  if (!frame_.deviceCall([&] { return channel().getDeviceStatus(machine, status, v); })) return kFalse;
  if (value) *value = static_cast<int32_t>(v);
  return kTrue;
}

int32_t CTQ710SCtrl::GetDeviceInfo(int32_t machine, int32_t info, int32_t* value) {
  if (!settingKnown(info)) return fail(ERR_INVALID_PARAM);
  uint32_t v = 0;
  if (!frame_.deviceCall([&] { return channel().getDeviceInfo(machine, info, v); })) return kFalse;
  // The device's answer is checked as well as the request. Setting 3 accepts 0 to 4, so a reported
  // 5 fails with ERR_NON_CARRYOUT and *value is left alone.
  if (!inRange(info, v)) return fail(ERR_NON_CARRYOUT);
  if (value) *value = static_cast<int32_t>(v);
  return kTrue;
}

int32_t CTQ710SCtrl::SetDeviceInfo(int32_t machine, int32_t info, int32_t value) {
  // The order matters: an unknown setting short-circuits before inRange can index outside the
  // table.
  if (!settingKnown(info) || !inRange(info, value)) return fail(ERR_INVALID_PARAM);
  return frame_.deviceCall([&] { return channel().setDeviceInfo(machine, info, value); });
}

int32_t CTQ710SCtrl::SetDeviceTime(int32_t machine) {
  const CivilTime now = clock_->localNow();
  std::array<uint8_t, kDeviceTimeBytes> block{};
  // The year goes high byte first: 2024 is 0x07E8, so the bytes are 7 and 232. The remaining
  // fields take one byte each.
  block[0] = static_cast<uint8_t>(now.year >> 8);
  block[1] = static_cast<uint8_t>(now.year);
  block[2] = static_cast<uint8_t>(now.month);
  block[3] = static_cast<uint8_t>(now.day);
  block[4] = static_cast<uint8_t>(now.hour);
  block[5] = static_cast<uint8_t>(now.minute);
  block[6] = static_cast<uint8_t>(now.second);
  // The weekday is derived from the date; the byte stays 0 if the date cannot be converted.
  if (const auto d = automation::toOleDate(now)) block[7] = static_cast<uint8_t>(automation::oleWeekday(*d));
  return frame_.deviceCall([&] { return channel().setDeviceTime(machine, block); });
}

int32_t CTQ710SCtrl::GetDeviceTime(int32_t machine, double* date) {
  std::array<uint8_t, kDeviceTimeBytes> block{};
  if (!frame_.deviceCall([&] { return channel().getDeviceTime(machine, block); })) return kFalse;
  // Reverses the layout of SetDeviceTime: 7 * 256 + 232 is 2024. The weekday byte is not used, as
  // the date already determines it.
  const CivilTime t{block[0] * 256 + block[1], block[2], block[3], block[4], block[5], block[6]};
  // *date is written only if the fields form a convertible date and the caller gave a pointer.
  if (const auto d = automation::toOleDate(t); d && date) *date = *d;
  return kTrue;
}

int32_t CTQ710SCtrl::PowerOffDevice(int32_t machine) {
  return frame_.deviceCall([&] { return channel().powerOffDevice(machine); });
}

int32_t CTQ710SCtrl::ModifyPrivilege(int32_t machine, int32_t enrollNumber, int32_t backupNumber, int32_t privilege) {
  if (!readableBackup(backupNumber)) return fail(ERR_INVALID_PARAM);
  return frame_.deviceCall(
      [&] { return channel().modifyPrivilege(machine, enrollNumber, backupNumber, privilege); });
}

// Sizes the block by slot, since the two kinds of enrolment have different lengths, and leaves it
// as the device sent it. The callers check the slot first and do the decoding.
int32_t CTQ710SCtrl::readEnrollment(int32_t machine, int32_t enrollNumber, int32_t backupNumber,
                                    std::vector<uint8_t>& block) {
  block.assign(backupNumber >= 10 ? kPasswordCardBytes : kEnrollTemplateBytes, 0);
  return frame_.deviceCall([&] { return channel().getEnrollData(machine, enrollNumber, backupNumber, block); });
}

int32_t CTQ710SCtrl::GetEnrollData(int32_t machine, int32_t enrollNumber, int32_t backupNumber, int32_t* privilege,
                                   Variant* enrollData, int32_t* password) {
  if (!readableBackup(backupNumber)) return fail(ERR_INVALID_PARAM);
  std::vector<uint8_t> block;
  if (!readEnrollment(machine, enrollNumber, backupNumber, block)) return kFalse;
  // The privilege is in byte 1 of both block kinds. It is read before scrambleTemplate works on
  // the block in place.
  if (privilege) *privilege = signedByte(block[1]);
  if (backupNumber >= 10) {
    // For slots 10 and 11 only the password is returned, from the four bytes at offset 8, and
    // enrollData stays untouched. For template slots it is the other way round.
    if (password) *password = static_cast<int32_t>(readU32(&block[8]));
  } else {
    scrambleTemplate(block);
    if (enrollData) recordToArray(block, ArrayPacking::FourBytesPerElement, *enrollData);
  }
  return kTrue;
}

int32_t CTQ710SCtrl::GetEnrollDataWithString(int32_t machine, int32_t enrollNumber, int32_t backupNumber,
                                             int32_t* privilege, std::string* text) {
  // Here the text is the only carrier of the data, so a null pointer is refused, unlike the
  // optional outputs of GetEnrollData.
  if (!readableBackup(backupNumber) || !text) return fail(ERR_INVALID_PARAM);
  std::vector<uint8_t> block;
  if (!readEnrollment(machine, enrollNumber, backupNumber, block)) return kFalse;
  if (privilege) *privilege = signedByte(block[1]);
  if (backupNumber >= 10) {
    *text = std::to_string(static_cast<int32_t>(readU32(&block[8])));
  } else {
    // The host gets the template after scrambleTemplate, and writeEnrollment applies the same
    // function to what the host sends, so the two directions have to change together.
    scrambleTemplate(block);
    *text = hexText(block);
  }
  return kTrue;
}

// Shared end of both enrolment setters. Slots 10, 11, 30 and 31 use password and ignore
// hostTemplate; the others do the reverse. Callers must have passed writableBackup.
int32_t CTQ710SCtrl::writeEnrollment(int32_t machine, int32_t enrollNumber, int32_t backupNumber, int32_t privilege,
                                     std::span<const uint8_t> hostTemplate, int32_t password) {
  // 30 becomes 10 and 31 becomes 11, so these pairs are written identically from here on.
  if (backupNumber == 30 || backupNumber == 31) backupNumber -= 20;
  if (backupNumber == 10 || backupNumber == 11) {
    const auto block = PasswordCardBlock::build(privilege, enrollNumber, password, EnrollForm::Wide);
    return frame_.deviceCall(
        [&] { return channel().setEnrollData(machine, static_cast<uint32_t>(backupNumber), block); });
  }
  // Slots 20 to 22 share the command parameter 20, and the finger number travels inside the block:
  // 21 gives param 20 and finger 1, while slot 2 gives 2 for both.
  const uint32_t param = backupNumber >= 20 ? 20u : static_cast<uint32_t>(backupNumber);
  const int32_t finger = backupNumber >= 20 ? backupNumber - 20 : backupNumber;
  std::array<uint8_t, kEnrollTemplateBytes> t{};
  // A short template is padded with zeros and a long one is cut, so the block sent has a fixed
  // size.
  std::copy_n(hostTemplate.begin(), std::min(hostTemplate.size(), t.size()), t.begin());
  // Has to precede prepareForWrite, so that what that call writes into the block is not scrambled
  // along with the template.
  scrambleTemplate(t);
  enroll_template::prepareForWrite(t, privilege, finger, enrollNumber, EnrollForm::Wide);
  return frame_.deviceCall([&] { return channel().setEnrollData(machine, param, t); });
}

int32_t CTQ710SCtrl::SetEnrollData(int32_t machine, int32_t enrollNumber, int32_t backupNumber, int32_t privilege,
                                   const Variant& enrollData, int32_t password) {
  if (!writableBackup(backupNumber)) return fail(ERR_INVALID_PARAM);
  std::array<uint8_t, kEnrollTemplateBytes> host{};
  arrayToRecord(enrollData, host);
  return writeEnrollment(machine, enrollNumber, backupNumber, privilege, host, password);
}

int32_t CTQ710SCtrl::SetEnrollDataWithString(int32_t machine, int32_t enrollNumber, int32_t backupNumber,
                                             int32_t privilege, const std::string* text) {
  if (!writableBackup(backupNumber) || !text) return fail(ERR_INVALID_PARAM);
  const bool number = backupNumber == 10 || backupNumber == 11 || backupNumber == 30 || backupNumber == 31;
  // For number slots the text is decimal and the template is passed empty; otherwise the text is
  // read as hex pairs and the password is 0.
  if (number) return writeEnrollment(machine, enrollNumber, backupNumber, privilege, {}, numberFromText(*text));
  const auto host = templateFromText(*text);
  return writeEnrollment(machine, enrollNumber, backupNumber, privilege, host, 0);
}

// Sums the counts from three status values, sizes the buffer from the sum and fills it with 8-byte
// records. GetAllUserID hands them out afterwards, so this has to succeed first.
int32_t CTQ710SCtrl::ReadAllUserID(int32_t machine) {
  RecordBuffer& records = frame_.records();
  records.startRead(RecordKind::User);
  // 64 bits wide, so adding three 32-bit counts cannot wrap.
  uint64_t total = 0;
  // The counts and the list they size in one hold: a user enrolled or deleted by another
  // process in between would leave the list longer or shorter than the buffer.
  return frame_.deviceOperation([&] {
    if (!frame_.deviceCall([&] {
          for (int32_t status : {3, 4, 9}) {
            uint32_t v = 0;
            // The first nonzero code ends the loop and becomes the result of the device call, so a
            // partial total is never used.
            if (const int32_t code = channel().getDeviceStatus(machine, status, v)) return code;
            total += v;
          }
          return static_cast<int32_t>(ERR_SUCCESS);
        }))
      return kFalse;
    // An empty list ends here, before anything is discarded or allocated.
    if (total == 0) return fail(ERR_LOG_END);
    discardUsbEnroll();
    const auto size = RecordBuffer::sizeFor(static_cast<int64_t>(total), 8, 80);
    if (!size || records.allocate(RecordKind::User, static_cast<int64_t>(*size)) != ERR_SUCCESS) {
      records.release();
      return fail(ERR_NO_MEMORY);
    }
    // Exactly the bytes the records need, for example 800 for 100 users. The channel gets a span
    // cut to this length, not the whole allocation.
    const size_t bytes = size_t(total) * 8;
    if (!frame_.deviceCall([&] { return channel().readUserIds(machine, records.data().first(bytes)); })) {
      // The buffer is given up on a failed read, so that partly received records are not kept.
      records.release();
      return fail(ERR_NO_MEMORY);
    }
    // Marks the records as available only once the whole list has arrived.
    records.loaded(RecordKind::User, static_cast<int32_t>(total), 8, bytes);
    return succeed();
  });
}

// Serves one record per call from the buffer without contacting the device, which is why the
// machine number is unused. Once next() yields no record, its code is reported as the failure.
int32_t CTQ710SCtrl::GetAllUserID(int32_t, int32_t* enrollNumber, int32_t* backupNumber, int32_t* privilege,
                                  int32_t* enable) {
  int32_t code = ERR_SUCCESS;
  const auto r = frame_.records().next(RecordKind::User, code);
  if (!r) return fail(code);
  // In the 8-byte record the enable flag is byte 0, the privilege byte 1, the slot byte 3, and the
  // enroll number the four bytes from offset 4.
  if (enrollNumber) *enrollNumber = static_cast<int32_t>(readU32(&(*r)[4]));
  if (backupNumber) *backupNumber = (*r)[3];
  if (privilege) *privilege = signedByte((*r)[1]);
  if (enable) *enable = signedByte((*r)[0]);
  return succeed();
}

int32_t CTQ710SCtrl::GetProductInfo(int32_t machine, I4ArrayRef productCode, I4ArrayRef serialNumber,
                                    I4ArrayRef dateTime, I4ArrayRef sendTo, I4ArrayRef comment) {
  // Maps each caller array to its part of the product block. Lengths count 4-byte elements, so a
  // 32-byte field needs 8 elements and the 64-byte comment needs 16. An array without data is
  // skipped.
  struct Field {
    I4ArrayRef array;
    size_t offset, size;
  } fields[] = {{productCode, 0, 32}, {serialNumber, 32, 32}, {dateTime, 64, 32}, {sendTo, 96, 32}, {comment, 128, 64}};
  // A given array too short for its field is refused before anything is read.
  for (const auto& f : fields)
    if (f.array.data && f.array.length * 4 < f.size) return fail(ERR_INVALID_PARAM);
  std::array<uint8_t, kProductBytes> block{};
  if (!frame_.deviceCall([&] { return channel().getProductInfo(machine, block); })) return kFalse;
  for (const auto& f : fields)
    if (f.array.data) bytesToCallerArray(std::span(block).subspan(f.offset, f.size), f.array);
  return kTrue;
}

int32_t CTQ710SCtrl::SetProductInfo() { return kFalse; }

int32_t CTQ710SCtrl::GetProductInfoWithString(int32_t machine, std::string* productCode, std::string* serialNumber,
                                              std::string* dateTime, std::string* sendTo, std::string* comment) {
  std::array<uint8_t, kProductBytes> block{};
  if (!frame_.deviceCall([&] { return channel().getProductInfo(machine, block); })) return kFalse;
  auto text = [&](std::string* out, size_t offset, size_t size) {
    if (!out) return;
    const uint8_t* from = block.data() + offset;
    // The text ends at the first zero byte, or at the end of the field if there is none, so a
    // completely filled field does not run into the next one.
    out->assign(reinterpret_cast<const char*>(from), std::find(from, from + size, 0) - from);
  };
  text(productCode, 0, 32);
  text(serialNumber, 32, 32);
  text(dateTime, 64, 32);
  text(sendTo, 96, 32);
  text(comment, 128, 64);
  return kTrue;
}

int32_t CTQ710SCtrl::GetEnrollSpace(int32_t machine, int32_t* value) {
  std::array<uint8_t, kProductBytes> block{};
  if (!frame_.deviceCall([&] { return channel().getProductInfo(machine, block); })) return kFalse;
  // The enroll space is a single byte inside the product block, so the whole block is read to get
  // it.
  if (value) *value = block[ProductBlock::kEnrollSpace];
  return kTrue;
}

int32_t CTQ710SCtrl::SetEnrollSpace(int32_t machine, int32_t value) {
  std::array<uint8_t, kProductBytes> block{};
  // Read and write back in one hold, so nothing another process wrote in between is undone.
  return frame_.deviceOperation([&] {
    if (!frame_.deviceCall([&] { return channel().getProductInfo(machine, block); })) return kFalse;
    // Only this byte changes; the rest goes back as it was read. It keeps the low eight bits of
    // value.
    block[ProductBlock::kEnrollSpace] = static_cast<uint8_t>(value);
    return frame_.deviceCall([&] { return channel().setProductInfo(machine, block); });
  });
}

int32_t CTQ710SCtrl::InitQuill(int32_t machine) {
  return frame_.deviceCall([&] { return channel().initQuill(machine); });
}

int32_t CTQ710SCtrl::BenumbAllManager(int32_t machine) {
  return frame_.deviceCall([&] { return channel().benumbAllManager(machine); });
}

int32_t CTQ710SCtrl::GetBellTime(int32_t machine, I4ArrayRef bellInfo) {
  // The array may be absent, in which case the call only reports whether the device answered. One
  // that is given must hold the full record, and this is settled before the device is asked.
  if (bellInfo.data && bellInfo.length < size_t(kBellElements)) return fail(ERR_INVALID_PARAM);
  std::array<uint8_t, kBellBytes> block{};
  if (!frame_.deviceCall([&] { return channel().getBellTime(machine, block); })) return kFalse;
  if (bellInfo.data) bytesToCallerArray(block, bellInfo);
  return kTrue;
}

int32_t CTQ710SCtrl::SetBellTime(int32_t machine, I4ArrayRef bellInfo) {
  std::array<uint8_t, kBellBytes> block{};
  // An array that cannot be converted is refused here, so the device never receives a partly
  // filled block.
  if (callerArrayToBytes(bellInfo, block) != ERR_SUCCESS) return fail(ERR_INVALID_PARAM);
  return frame_.deviceCall([&] { return channel().setBellTime(machine, block); });
}

int32_t CTQ710SCtrl::GetBellTimeWithCommon(int32_t machine, Variant* bellInfo) {
  std::array<uint8_t, kBellBytes> block{};
  if (!frame_.deviceCall([&] { return channel().getBellTime(machine, block); })) return kFalse;
  if (bellInfo) recordToArray(block, ArrayPacking::FourBytesPerElement, *bellInfo);
  return kTrue;
}

int32_t CTQ710SCtrl::SetBellTimeWithCommon(int32_t machine, const Variant& bellInfo) {
  // The result of arrayToRecord is not looked at, so a Variant without an integer vector has to be
  // turned away beforehand.
  if (!bellInfo.i4VectorOrNull()) return fail(ERR_INVALID_PARAM);
  std::array<uint8_t, kBellBytes> block{};
  arrayToRecord(bellInfo, block);
  return frame_.deviceCall([&] { return channel().setBellTime(machine, block); });
}

int32_t CTQ710SCtrl::GetLockCtrlTime(int32_t machine, I4ArrayRef lockCtrlTime) {
  // Stricter than GetBellTime: an array is required here, not optional.
  if (!lockCtrlTime.data || lockCtrlTime.length < size_t(kLockElements)) return fail(ERR_INVALID_PARAM);
  std::array<uint8_t, kLockBytes> block{};
  if (!frame_.deviceCall([&] { return channel().getLockCtrlTime(machine, block); })) return kFalse;
  bytesToCallerArray(block, lockCtrlTime);
  return kTrue;
}

int32_t CTQ710SCtrl::SetLockCtrlTime(int32_t machine, I4ArrayRef lockCtrlTime) {
  std::array<uint8_t, kLockBytes> block{};
  if (callerArrayToBytes(lockCtrlTime, block) != ERR_SUCCESS) return fail(ERR_INVALID_PARAM);
  return frame_.deviceCall([&] { return channel().setLockCtrlTime(machine, block); });
}

int32_t CTQ710SCtrl::GetLockCtrlTimeWithCommon(int32_t machine, Variant* lockCtrlTime) {
  std::array<uint8_t, kLockBytes> block{};
  if (!frame_.deviceCall([&] { return channel().getLockCtrlTime(machine, block); })) return kFalse;
  if (lockCtrlTime) recordToArray(block, ArrayPacking::FourBytesPerElement, *lockCtrlTime);
  return kTrue;
}

int32_t CTQ710SCtrl::SetLockCtrlTimeWithCommon(int32_t machine, const Variant& lockCtrlTime) {
  // Same precondition as in SetBellTimeWithCommon: without it the zeroed block could be sent as if
  // it were the caller's times.
  if (!lockCtrlTime.i4VectorOrNull()) return fail(ERR_INVALID_PARAM);
  std::array<uint8_t, kLockBytes> block{};
  arrayToRecord(lockCtrlTime, block);
  return frame_.deviceCall([&] { return channel().setLockCtrlTime(machine, block); });
}

// All ten outputs are required and are checked up front, so a refused or failed call writes none
// of them.
int32_t CTQ710SCtrl::GetAdjustInfo(int32_t machine, int32_t* const out[10]) {
  for (int i = 0; i < 10; ++i)
    if (!out[i]) return fail(ERR_INVALID_PARAM);
  std::array<uint8_t, kAdjustBytes> block{};
  if (!frame_.deviceCall([&] { return channel().getAdjustInfo(machine, block); })) return kFalse;
  // Byte offset of each value in the block. The values are not contiguous: output 1 is byte 4 and
  // output 6 is byte 12, while bytes 1 to 3 and 9 to 11 are passed over.
  constexpr size_t at[10] = {0, 4, 5, 6, 7, 8, 12, 13, 14, 15};
  for (int i = 0; i < 10; ++i) *out[i] = block[at[i]];
  return kTrue;
}

int32_t CTQ710SCtrl::SetAdjustInfo(int32_t machine, const int32_t in[10]) {
  std::array<uint8_t, kAdjustBytes> block{};
  // Must stay equal to the table in GetAdjustInfo, or values would come back in other positions.
  // Bytes not listed are sent as 0, and each value keeps its low eight bits.
  constexpr size_t at[10] = {0, 4, 5, 6, 7, 8, 12, 13, 14, 15};
  for (int i = 0; i < 10; ++i) block[at[i]] = static_cast<uint8_t>(in[i]);
  return frame_.deviceCall([&] { return channel().setAdjustInfo(machine, block); });
}

int32_t CTQ710SCtrl::GetUserName(int32_t machine, int32_t enrollNumber, int32_t backupNumber, std::string* name) {
  if (!name) return fail(ERR_INVALID_PARAM);
  std::array<uint8_t, kUserNameReadBytes> block{};
  if (!frame_.deviceCall([&] { return channel().getUserName(machine, enrollNumber, backupNumber, block); }))
    return kFalse;
  std::string text;
  // The device returns a rendered name, not characters, so the text is recovered from the dots. It
  // is built in a local, and *name is replaced only after the read has succeeded.
  DotMatrixText::reverseUtf8(2, block, text);
  *name = text;
  return kTrue;
}

int32_t CTQ710SCtrl::SetUserName(int32_t machine, int32_t enrollNumber, int32_t backupNumber, const std::string* name) {
  if (!name) return fail(ERR_INVALID_PARAM);
  std::array<uint8_t, kUserNameWriteBytes> block{};
  // An empty name skips rendering and sends the block with all bytes zero.
  if (!name->empty()) {
    std::array<uint8_t, kUserNameReadBytes> record{};
    // Without a glyph source nothing is drawn and the record stays zero; the block is still built
    // and sent.
    if (auto* source = glyphSource()) CNameBitmap(*source).renderUtf8(2, *name, record);
    const auto built = user_name_block::build(UserNameLayout::Type2Write, enrollNumber, record, 1);
    // The copy is limited to the smaller of the two sizes, and whatever the built block does not
    // cover stays 0.
    std::copy_n(built.begin(), std::min(built.size(), block.size()), block.begin());
  }
  return frame_.deviceCall([&] { return channel().setUserName(machine, enrollNumber, backupNumber, block); });
}

}  // namespace tessaly::tq710s
