/*
 * Drives a terminal over its link: opening and closing, erasing, settings, names, messages, bell
 * times and polling for live records. Host calls reach handlers registered by addMembers, which
 * forward to the methods. Most methods check their arguments, then run plain, read or write inside
 * frame_.deviceCall, which yields a BOOL; the two-step bell methods wrap both steps in
 * frame_.deviceOperation. OpenCommPort sets linkOpen_, which CloseCommPort and the destructor
 * consult. Names and messages travel as dot-matrix records, rendered with a glyph source made on
 * demand and turned back into UTF-8 on reading.
 */
#include "components/tq710b/CTQ710BCtrl.h"

#include <algorithm>
#include <array>
#include <vector>

#include "links/wire/clock.h"
#include "tessaly/components/dot_matrix.h"
#include "tessaly/glyphs/glyph_source.h"

namespace tessaly::components {

using automation::DispArgs;
using automation::I4ArrayRef;
using automation::ParamType;
using automation::Variant;

namespace {

constexpr int kBellTableSize = 704;
constexpr int kNewsSize = 816;
// Longer than the 816 bytes exchanged: after the first 12 bytes 2176 remain, so a type-3 record
// can be decoded in place although only its first part was received.
constexpr size_t kNewsBuffer = 2188;  // room for a type-3 record 12 bytes in
constexpr int kUserNameRead = 20;

}  // namespace

CTQ710BCtrl::CTQ710BCtrl() : CTQ710BCtrl(Options{}) {}

// The terminals of this control are always of device kind 3.
CTQ710BCtrl::CTQ710BCtrl(Options options)
    : LinkCallFamily(ControlKind::TQ710B, options.lockDirectory, options.links, options.clock, 3) {
  addMembers();
}

CTQ710BCtrl::~CTQ710BCtrl() {
  // Releases a link the host left open. After an explicit CloseCommPort the flag is false and
  // nothing is closed twice.
  if (linkOpen_) CloseCommPort();
}

// decodeLog must split on the same test, since it cuts its input to exactly these sizes.
size_t CTQ710BCtrl::logRecordSize(RecordKind kind) const {
  return kind == RecordKind::Super ? SLogRecord16::kSize : GLogRecord8::kSize;
}

LinkCallFamily::LogEntry CTQ710BCtrl::decodeLog(RecordKind kind, std::span<const uint8_t> r) const {
  // LogEntry fields that a layout lacks are filled with 0: the in/out mode of a super record, the
  // backup number and second enroll number of a general one.
  if (kind == RecordKind::Super) {
    const auto s = SLogRecord16::decode(r.first<SLogRecord16::kSize>());
    return {s.flag, s.manipulation, 0, s.backupNumber, s.sEnrollNumber, s.gEnrollNumber, s.date};
  }
  const auto g = GLogRecord8::decode(r.first<GLogRecord8::kSize>());
  return {g.flag, g.verifyMode, g.inOutMode, 0, g.enrollNumber, 0, g.date};
}

// One second, and one more for every full 10,000 records.
uint32_t CTQ710BCtrl::markPauseMs(int64_t n) const { return static_cast<uint32_t>((n / 10000) * 1000 + 1000); }

// The accepted values of each device-information index.
bool CTQ710BCtrl::deviceInfoInRange(int32_t info, int64_t v) const {
  // Not interchangeable with the table in Tq706cFamily: index 9 goes up to 7 here and to 5 there,
  // index 10 up to 1 instead of 2, and 11 and 12 are refused.
  switch (info) {
    case 1: return v >= 1 && v <= 10;
    case 2: return v >= 1 && v <= 255;
    case 3: return v >= 0 && v <= 4;
    case 4: case 5: case 7: case 8: return v >= 0 && v <= 255;
    case 6: return v >= 0 && v <= 1500;
    case 9: return v >= 3 && v <= 7;
    case 10: return v >= 0 && v <= 1;
    default: return false;
  }
}

// ---- Link ----

int32_t CTQ710BCtrl::OpenCommPort(int32_t machine, int32_t devKind, int32_t baudrate) {
  (void)machine;
  (void)devKind;  // the terminals of this control are always of kind 3
  LinkProperties& p = frame_.properties();
  const int32_t ok = openLink(3, p.serialTarget(), [&] {
    p.setBaudrate(baudrate);
    // Only a usable rate reaches the port's line settings; a failed write is ignored.
    legacylinks::writePortBaud(p.commPort(), baudrate);
  });
  // Set on success alone. A failed open does not clear the flag, so a link opened earlier can
  // still be closed by CloseCommPort.
  if (ok) linkOpen_ = true;
  return ok;
}

void CTQ710BCtrl::CloseCommPort() {
  if (!linkOpen_) return;
  frame_.deviceCall([&] {
    closeLink();
    return int32_t(ERR_SUCCESS);
  });
  // Cleared whatever deviceCall returned, so the destructor does not try a failed close again.
  linkOpen_ = false;
}

// ---- Erasing ----

int32_t CTQ710BCtrl::erase(int32_t machine, uint8_t command, uint32_t param, int timeoutMs, Closed closed) {
  // Common path of the four erasing methods: one command without data, with a single limit used
  // for both timeouts. The closed argument selects how a link that is not open is reported.
  return frame_.deviceCall(
      [&] { return plain(machine, command, param, 0, {timeoutMs, timeoutMs}, closed, CallKind::Command); });
}

// Shares command 0xC1 with ClearQuillData. The parameter, 1 here and 0 there, is what tells the
// terminal the two apart, so mixing them up would erase the wrong data.
int32_t CTQ710BCtrl::EmptyEnrollData(int32_t machine) { return erase(machine, 0xC1, 1, 30000, kLater); }
int32_t CTQ710BCtrl::ClearQuillData(int32_t machine) { return erase(machine, 0xC1, 0, 30000, kOlder); }
int32_t CTQ710BCtrl::EmptyGeneralLogData(int32_t machine) { return erase(machine, 0xA8, 0, 26000, kLater); }
int32_t CTQ710BCtrl::EmptySuperLogData(int32_t machine) { return erase(machine, 0xA7, 0, 26000, kLater); }

// ---- Device settings, clock and messages ----

int32_t CTQ710BCtrl::GetDeviceTime(int32_t machine, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                                   int32_t* minute, int32_t* second, int32_t* dayOfWeek) {
  // The outputs are written after a successful read, so a failure leaves the caller's variables as
  // they were.
  DeviceTime t;
  if (!readClock(machine, t)) return kFalse;
  put(year, t.year);
  put(month, t.month);
  put(day, t.day);
  put(hour, t.hour);
  put(minute, t.minute);
  put(second, t.second);
  put(dayOfWeek, t.weekday);
  return kTrue;
}

// Fetches the whole block for the three getters that follow. Nothing is kept between calls, so
// each getter costs a full exchange.
int32_t CTQ710BCtrl::readProduct(int32_t machine, std::array<uint8_t, ProductBlock160::kSize>& block) {
  block.fill(0);
  return readRecord(machine, 0xC3, ProductBlock160::kSize, block);
}

int32_t CTQ710BCtrl::GetProductInfo(int32_t machine, std::string* productCode) {
  std::array<uint8_t, ProductBlock160::kSize> block;
  if (!readProduct(machine, block)) return kFalse;
  // A null pointer skips the copy but not the exchange, so the result still tells whether the read
  // succeeded.
  if (productCode) *productCode = ProductBlock160::productText(block);
  return kTrue;
}

int32_t CTQ710BCtrl::GetSerialNumber(int32_t machine, std::string* serialNumber) {
  std::array<uint8_t, ProductBlock160::kSize> block;
  if (!readProduct(machine, block)) return kFalse;
  if (serialNumber) *serialNumber = ProductBlock160::serialText(block);
  return kTrue;
}

int32_t CTQ710BCtrl::GetBackupNumber(int32_t machine) {
  std::array<uint8_t, ProductBlock160::kSize> block;
  // The method returns the number itself and not a BOOL, so a failed read has to show as 0.
  if (!readProduct(machine, block)) return 0;
  return ProductBlock160::backupNumber(block);
}

int32_t CTQ710BCtrl::GetBellTime(int32_t machine, int32_t* value, I4ArrayRef bellInfo) {
  // A table passed too short for the whole block is refused before anything is sent.
  if (bellInfo.data && bellInfo.length * 4 < size_t(kBellTableSize)) return withoutCall(ERR_INVALID_PARAM);
  uint32_t v = 0;
  std::array<uint8_t, kBellTableSize> table{};
  // The ring time and the table in one hold, so both come from the same setting.
  return frame_.deviceOperation([&] {
    if (!frame_.deviceCall([&] { return plain(machine, 0xB0, 15, 0, {6000, 6000}, kOlder, CallKind::Read, &v); }))
      return kFalse;
    // Handed over before the table is read: if the second exchange fails, the caller has the new
    // value but an unchanged array.
    put(value, int32_t(v));
    if (!frame_.deviceCall(
            [&] { return read(machine, 0xC5, 0, 0, table, {9000, 9000}, kBellTableSize, kOlder); }))
      return kFalse;
    if (bellInfo.data) bytesToCallerArray(table, bellInfo);
    return kTrue;
  });
}

int32_t CTQ710BCtrl::SetBellTime(int32_t machine, int32_t value, I4ArrayRef bellInfo) {
  std::array<uint8_t, kBellTableSize> table{};
  // The unsigned cast folds both limits into one test: 0 to 15 pass, while -1 becomes 4294967295
  // and is refused. Bad input is turned away before anything is sent.
  if (uint32_t(value) >= 16 || callerArrayToBytes(bellInfo, table) != ERR_SUCCESS)
    return withoutCall(ERR_INVALID_PARAM);
  // The ring time and the table in one hold: another process's setting must not end up half
  // its own and half this one.
  return frame_.deviceOperation([&] {
    if (!frame_.deviceCall([&] {
          // The upper 16 bits hold 15, the number GetBellTime sends to read this value, and the
          // lower 16 the ring time: 10 gives 983040 + 10 = 983050. The limit of 15 keeps the value
          // out of the upper half.
          return plain(machine, 0xB1, 15u * 65536u + uint32_t(value), 0, {6000, 6000}, kOlder, CallKind::Command);
        }))
      return kFalse;
    return frame_.deviceCall(
        [&] { return write(machine, 0xC6, 0, 0, table, {9000, 9000}, kBellTableSize, kOlder); });
  });
}

glyphs::GlyphSource& CTQ710BCtrl::glyphSource() {
  // Made when a text first has to be rendered and then kept for later calls. Reading names and
  // messages does not need it.
  if (!glyphs_) glyphs_ = glyphs::makeFreeTypeGlyphSource(glyphs::FaceRequest::Arial);
  return *glyphs_;
}

int32_t CTQ710BCtrl::GetUserName(int32_t machine, int32_t enroll, std::string* userName) {
  std::array<uint8_t, kUserNameRead> head{};
  if (!frame_.deviceCall(
          [&] { return read(machine, 0xC7, uint32_t(enroll), 0, head, {9000, 9000}, kUserNameRead, kLater); }))
    return kFalse;
  if (userName) {
    // The 20 bytes begin a type-2 record; its text is all that is read.
    std::vector<uint8_t> record(nameRecordFormat(2)->size, 0);
    // The 20 bytes go into a zeroed record of full type-2 size, because reverseUtf8 is given a
    // whole record and not just its head.
    std::copy(head.begin(), head.end(), record.begin());
    DotMatrixText::reverseUtf8(2, record, *userName);
  }
  return kTrue;
}

int32_t CTQ710BCtrl::SetUserName(int32_t machine, int32_t enroll, const std::string& userName) {
  std::vector<uint8_t> record(nameRecordFormat(2)->size, 0);
  // An empty name skips the rendering, so the zeroed record is what gets sent.
  if (!userName.empty()) CTextBitmap(glyphSource()).renderUtf8(2, userName, record);
  const auto block = user_name_block::build(UserNameLayout::Tq710bWrite, enroll, record, 0);
  return frame_.deviceCall([&] {
    return write(machine, 0xC8, uint32_t(enroll), 0, block, {9000, 9000}, int(block.size()), kSerialOnly);
  });
}

int32_t CTQ710BCtrl::GetNewsMessage(int32_t machine, int32_t newsId, std::string* news) {
  // Unlike in the product getters, a null string is refused here before any exchange.
  if (!news) return withoutCall(ERR_INVALID_PARAM);
  std::vector<uint8_t> buffer(kNewsBuffer, 0);
  if (!frame_.deviceCall([&] {
        return read(machine, 0xD0, uint32_t(newsId), 0, std::span(buffer).first(kNewsSize), {9000, 9000},
                    kNewsSize, kSerialOnly);
      }))
    return kFalse;
  // Numbers below 256 use a type-4 record from byte 0, and 256 a type-3 record from byte 12. Of
  // the latter, 816 - 12 = 804 bytes come from the terminal and the zeroed rest of the buffer
  // completes it. Above 256 the string is left as it was.
  if (newsId < 256)
    DotMatrixText::reverseUtf8(4, std::span(buffer).first(kNewsSize), *news);
  else if (newsId == 256)
    DotMatrixText::reverseUtf8(3, std::span(buffer).subspan(12), *news);
  return kTrue;
}

int32_t CTQ710BCtrl::SetNewsMessage(int32_t machine, int32_t newsId, const std::string& news) {
  // Numbers the terminal stores are 0 to 256; any other would only erase a message.
  if (news.empty() || newsId < 0 || newsId > 256) return withoutCall(ERR_INVALID_PARAM);
  std::vector<uint8_t> buffer(kNewsBuffer, 0);
  CTextBitmap text(glyphSource());
  // Splits by number as GetNewsMessage does, so a message is read back with the record type it was
  // rendered in. Both must change together.
  if (newsId < 256) {
    text.renderUtf8(4, news, buffer);
  } else {
    text.renderUtf8(3, news, buffer);
    buffer[0] = 1;
  }
  return frame_.deviceCall([&] {
    return write(machine, 0xD1, uint32_t(newsId), 0, std::span(buffer).first(kNewsSize), {9000, 9000}, kNewsSize,
                 kSerialOnly);
  });
}

int32_t CTQ710BCtrl::GetUserNews(int32_t machine, int32_t userId, int32_t* newsId) {
  uint32_t v = 0;
  const int32_t ok = frame_.deviceCall(
      [&] { return plain(machine, 0xD2, uint32_t(userId), 0, {6000, 6000}, kSerialOnly, CallKind::Read, &v); });
  if (ok) put(newsId, int32_t(v));
  return ok;
}

int32_t CTQ710BCtrl::SetUserNews(int32_t machine, int32_t userId, int32_t newsId) {
  // Both numbers go out as command parameters with no range check on this side. The casts keep the
  // bits, so -1 is sent as 4294967295.
  return frame_.deviceCall([&] {
    return plain(machine, 0xD3, uint32_t(userId), uint32_t(newsId), {6000, 6000}, kSerialOnly, CallKind::Read);
  });
}

int32_t CTQ710BCtrl::GetCommCode(int32_t machine, int32_t* commCode) {
  uint32_t v = 0;
  const int32_t ok = frame_.deviceCall([&] {
    // A failed exchange and a refusal both mean the terminal could not be reached.
    const int32_t code = plain(machine, 0x80, kCommCodeGuard, 0, {6000, 6000}, kNoCheck, CallKind::Command, &v);
    return code == ERR_SUCCESS ? code : int32_t(ERR_COMPORT_ERROR);
  });
  if (ok) put(commCode, int32_t(v));
  return ok;
}

// Not wrapped in frame_.deviceCall, and neither are the poll, the end command and the three card
// calls: plain delivers a code and withoutCall turns it into the result.
int32_t CTQ710BCtrl::GetGLogDataOnlineStart(int32_t machine) {
  return withoutCall(plain(machine, 0xA9, 0, 0, {6000, 6000}, kSerialOnly, CallKind::Command));
}

int32_t CTQ710BCtrl::GetGLogDataOnlineEnd(int32_t machine) {
  return withoutCall(plain(machine, 0xAA, 0, 0, {6000, 6000}, kSerialOnly, CallKind::Command));
}

int32_t CTQ710BCtrl::GetGLogDataOnline(int32_t machine, int32_t* enroll, int32_t* verifyMode, int32_t* inOutMode,
                                       int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute) {
  // Has to come first: selected() is dereferenced below, and this method does not go through
  // plain, read or write, which are given the closed-link selector themselves.
  if (const int32_t code = closedCode(kSerialOnly)) return withoutCall(code);
  std::array<uint8_t, GLogRecord8::kSize> record{};
  // A short poll, with limits of 300 and 100 ms against the 6000 of the commands. When no record
  // is read the outputs stay untouched, so a host that is waiting for one has to call again.
  if (!selected()->readOnline(machine, record, timeout({300, 100}))) return withoutCall(ERR_READ_FAIL);
  putGeneral(decodeLog(RecordKind::General, record), enroll, verifyMode, inOutMode, year, month, day, hour, minute);
  return withoutCall(ERR_SUCCESS);
}

int32_t CTQ710BCtrl::GetCardNumStart(int32_t machine) {
  return withoutCall(plain(machine, 0xAB, 0, 0, {6000, 6000}, kSerialOnly, CallKind::Command));
}

// The number comes back as the command's unsigned 32-bit answer, so one above 2147483647 appears
// negative in the output: 4294967295 shows as -1.
int32_t CTQ710BCtrl::GetCardNumberRead(int32_t machine, int32_t* cardNumber) {
  uint32_t v = 0;
  const int32_t ok = withoutCall(plain(machine, 0xAC, 0, 0, {6000, 6000}, kSerialOnly, CallKind::Command, &v));
  if (ok) put(cardNumber, int32_t(v));
  return ok;
}

int32_t CTQ710BCtrl::GetCardNumEnd(int32_t machine) {
  return withoutCall(plain(machine, 0xAD, 0, 0, {6000, 6000}, kSerialOnly, CallKind::Command));
}

int32_t CTQ710BCtrl::GetPassTime(int32_t machine, I4ArrayRef passTime) {
  // An array with data but no element is refused. Null data is accepted: the exchange still runs
  // and the value is dropped.
  if (passTime.data && passTime.length < 1) return withoutCall(ERR_INVALID_PARAM);
  std::array<uint8_t, 4> bytes{};
  if (!frame_.deviceCall([&] { return read(machine, 0xE2, 0, 0, bytes, {9000, 9000}, 4, kLater); })) return kFalse;
  // Exactly one element moves, whatever the size of the caller's array.
  if (passTime.data) passTime.data[0] = int32_t(readU32(bytes.data()));
  return kTrue;
}

int32_t CTQ710BCtrl::SetPassTime(int32_t machine, I4ArrayRef passTime) {
  std::array<uint8_t, 4> bytes{};
  // A failed conversion ends the call before the command, so nothing is sent.
  if (callerArrayToBytes(passTime, bytes) != ERR_SUCCESS) return withoutCall(ERR_INVALID_PARAM);
  return frame_.deviceCall([&] { return write(machine, 0xE3, 0, 0, bytes, {9000, 9000}, 4, kLater); });
}

// ---- Dispatch table ----

void CTQ710BCtrl::addMembers() {
  // Names the base class handles, with the dispids of this control. Automation clients may bind by
  // number, so an existing number must keep its member; 23, 31 to 40 and those from 43 up are
  // given out below.
  addFamilyMembers({{"DeleteEnrollData", 6}, {"ReadSuperLogData", 7}, {"ReadAllSLogData", 8},
                    {"ReadGeneralLogData", 9}, {"ReadAllGLogData", 10}, {"EnableUser", 11}, {"EnableDevice", 12},
                    {"GetDeviceStatus", 13}, {"GetDeviceInfo", 14}, {"SetDeviceInfo", 15}, {"SetDeviceTime", 16},
                    {"PowerOnAllDevice", 17}, {"PowerOffDevice", 18}, {"ModifyPrivilege", 19}, {"GetEnrollData", 21},
                    {"SetEnrollData", 22}, {"GetGeneralLogData", 24}, {"GetSuperLogData", 25},
                    {"GetAllSLogData", 26}, {"GetAllGLogData", 27}, {"ReadAllUserID", 29}, {"GetAllUserID", 30},
                    {"CloseCommPort", 41}});
  using P = ParamType;
  // Turns any nonzero result into true. GetBackupNumber must not go through it, or its number
  // would be lost.
  auto boolean = [](int32_t v) { return Variant::boolean(v != 0); };
  std::vector<P> glog{P::I4};
  // The machine number and eight outputs make the nine places that the GetGLogDataOnline handler
  // reads.
  glog.insert(glog.end(), 8, P::I4Ref);

  // The handlers hold a bare this, so the table must not outlive the control. The second argument
  // here is part of the signature, but the method ignores it.
  addMethod({40, "OpenCommPort", {P::I4, P::I4, P::I4},
             [=, this](DispArgs& a) { return boolean(OpenCommPort(a.i4(0), a.i4(1), a.i4(2))); }});
  addMethod({34, "EmptyEnrollData", {P::I4}, [=, this](DispArgs& a) { return boolean(EmptyEnrollData(a.i4(0))); }});
  addMethod({35, "EmptyGeneralLogData", {P::I4},
             [=, this](DispArgs& a) { return boolean(EmptyGeneralLogData(a.i4(0))); }});
  addMethod({36, "EmptySuperLogData", {P::I4},
             [=, this](DispArgs& a) { return boolean(EmptySuperLogData(a.i4(0))); }});
  addMethod({37, "ClearQuillData", {P::I4}, [=, this](DispArgs& a) { return boolean(ClearQuillData(a.i4(0))); }});

  addMethod({23, "GetDeviceTime", {P::I4, P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref},
             [=, this](DispArgs& a) {
               return boolean(GetDeviceTime(a.i4(0), a.i4Out(1), a.i4Out(2), a.i4Out(3), a.i4Out(4), a.i4Out(5),
                                            a.i4Out(6), a.i4Out(7)));
             }});
  addMethod({31, "GetProductInfo", {P::I4, P::BStrRef},
             [=, this](DispArgs& a) { return boolean(GetProductInfo(a.i4(0), a.bstrOut(1))); }});
  addMethod({32, "GetSerialNumber", {P::I4, P::BStrRef},
             [=, this](DispArgs& a) { return boolean(GetSerialNumber(a.i4(0), a.bstrOut(1))); }});
  addMethod({33, "GetBackupNumber", {P::I4}, [this](DispArgs& a) { return Variant::i4(GetBackupNumber(a.i4(0))); }});
  addMethod({38, "GetBellTime", {P::I4, P::I4Ref, P::I4Array},
             [=, this](DispArgs& a) { return boolean(GetBellTime(a.i4(0), a.i4Out(1), a.array(2))); }});
  addMethod({39, "SetBellTime", {P::I4, P::I4, P::I4Array},
             [=, this](DispArgs& a) { return boolean(SetBellTime(a.i4(0), a.i4(1), a.array(2))); }});
  addMethod({43, "GetUserName", {P::I4, P::I4, P::BStrRef},
             [=, this](DispArgs& a) { return boolean(GetUserName(a.i4(0), a.i4(1), a.bstrOut(2))); }});
  addMethod({44, "SetUserName", {P::I4, P::I4, P::BStr},
             [=, this](DispArgs& a) { return boolean(SetUserName(a.i4(0), a.i4(1), a.bstr(2))); }});
  addMethod({45, "GetNewsMessage", {P::I4, P::I4, P::BStrRef},
             [=, this](DispArgs& a) { return boolean(GetNewsMessage(a.i4(0), a.i4(1), a.bstrOut(2))); }});
  addMethod({46, "SetNewsMessage", {P::I4, P::I4, P::BStr},
             [=, this](DispArgs& a) { return boolean(SetNewsMessage(a.i4(0), a.i4(1), a.bstr(2))); }});
  addMethod({47, "GetUserNews", {P::I4, P::I4, P::I4Ref},
             [=, this](DispArgs& a) { return boolean(GetUserNews(a.i4(0), a.i4(1), a.i4Out(2))); }});
  addMethod({48, "SetUserNews", {P::I4, P::I4, P::I4},
             [=, this](DispArgs& a) { return boolean(SetUserNews(a.i4(0), a.i4(1), a.i4(2))); }});
  addMethod({54, "GetCommCode", {P::I4, P::I4Ref},
             [=, this](DispArgs& a) { return boolean(GetCommCode(a.i4(0), a.i4Out(1))); }});
  addMethod({55, "GetGLogDataOnlineStart", {P::I4},
             [=, this](DispArgs& a) { return boolean(GetGLogDataOnlineStart(a.i4(0))); }});
  addMethod({56, "GetGLogDataOnlineEnd", {P::I4},
             [=, this](DispArgs& a) { return boolean(GetGLogDataOnlineEnd(a.i4(0))); }});
  addMethod({57, "GetGLogDataOnline", glog, [=, this](DispArgs& a) {
               return boolean(GetGLogDataOnline(a.i4(0), a.i4Out(1), a.i4Out(2), a.i4Out(3), a.i4Out(4), a.i4Out(5),
                                                a.i4Out(6), a.i4Out(7), a.i4Out(8)));
             }});
  addMethod({58, "GetCardNumStart", {P::I4}, [=, this](DispArgs& a) { return boolean(GetCardNumStart(a.i4(0))); }});
  addMethod({59, "GetCardNumberRead", {P::I4, P::I4Ref},
             [=, this](DispArgs& a) { return boolean(GetCardNumberRead(a.i4(0), a.i4Out(1))); }});
  addMethod({60, "GetCardNumEnd", {P::I4}, [=, this](DispArgs& a) { return boolean(GetCardNumEnd(a.i4(0))); }});
  addMethod({62, "GetPassTime", {P::I4, P::I4Array},
             [=, this](DispArgs& a) { return boolean(GetPassTime(a.i4(0), a.array(1))); }});
  addMethod({63, "SetPassTime", {P::I4, P::I4Array},
             [=, this](DispArgs& a) { return boolean(SetPassTime(a.i4(0), a.array(1))); }});
}

}  // namespace tessaly::components
