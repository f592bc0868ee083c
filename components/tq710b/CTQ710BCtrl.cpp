#include "components/tq710b/CTQ710BCtrl.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <vector>

#include "links/wire/clock.h"
#include "tessaly/components/dot_matrix.h"
#include "tessaly/components/records.h"
#include "tessaly/glyphs/glyph_source.h"

namespace tessaly::components {

using automation::DispArgs;
using automation::I4ArrayRef;
using automation::ParamType;
using automation::Variant;

namespace {

constexpr int kTemplateSize = static_cast<int>(enroll_template::kSize);
constexpr int kBellTableSize = 704;
constexpr int kNewsSize = 816;
constexpr size_t kNewsBuffer = 2188;  // room for a type-3 record 12 bytes in
constexpr int kUserNameRead = 20;
constexpr int kSerialTries = 3;

void put(int32_t* out, int32_t v) {
  if (out) *out = v;
}

bool fingerprintBackup(int32_t b) { return b >= 0 && b <= 2; }
bool readableBackup(int32_t b) { return fingerprintBackup(b) || b == 10 || b == 11; }

// The accepted values of each device-information index, as unsigned numbers.
bool deviceInfoInRange(int32_t info, uint32_t v) {
  switch (info) {
    case 1: return v >= 1 && v <= 10;
    case 2: return v >= 1 && v <= 255;
    case 3: return v <= 4;
    case 4: case 5: case 7: case 8: return v <= 255;
    case 6: return v <= 1500;
    case 9: return v >= 3 && v <= 7;
    case 10: return v <= 1;
    default: return false;
  }
}

}  // namespace

CTQ710BCtrl::CTQ710BCtrl() : CTQ710BCtrl(Options{}) {}

CTQ710BCtrl::CTQ710BCtrl(Options options)
    : frame_(ControlKind::TQ710B, options.lockDirectory),
      links_(options.links ? *options.links : legacylinks::processLinkState()),
      serial_(links_),
      tcp_(links_),
      clock_(options.clock ? options.clock : &wire::SystemClock::instance()) {
  addMembers();
}

CTQ710BCtrl::~CTQ710BCtrl() {
  if (linkOpen_) CloseCommPort();
  frame_.records().release();
}

bool CTQ710BCtrl::serialSelected() const { return frame_.properties().selected() == LinkChoice::Serial; }

TerminalLink* CTQ710BCtrl::selected() {
  return serialSelected() ? static_cast<TerminalLink*>(&serial_) : static_cast<TerminalLink*>(&tcp_);
}

int32_t CTQ710BCtrl::closedCode(Closed closed) {
  const int32_t code = serialSelected() ? closed.serial : closed.tcp;
  if (code == 0 || selected()->isOpen()) return ERR_SUCCESS;
  return code;
}

int32_t CTQ710BCtrl::plain(int32_t machine, uint8_t command, uint32_t param, uint32_t value, Timeouts t,
                           Closed closed, CallKind failure, uint32_t* out) {
  if (const int32_t code = closedCode(closed)) return code;
  const LinkReply r = selected()->command(machine, command, param, value, timeout(t));
  const int32_t code = outcomeCode(failure, r);
  if (code == ERR_SUCCESS && out) *out = r.value;
  return code;
}

int32_t CTQ710BCtrl::read(int32_t machine, uint8_t command, uint32_t param, uint32_t value,
                          std::span<uint8_t> buffer, Timeouts t, int blockSize, Closed closed, LinkReply* reply) {
  if (const int32_t code = closedCode(closed)) return code;
  const LinkReply r = selected()->readBlock(machine, command, param, value, buffer, timeout(t), blockSize);
  if (reply) *reply = r;
  return outcomeCode(CallKind::Read, r);
}

int32_t CTQ710BCtrl::write(int32_t machine, uint8_t command, uint32_t param, std::span<const uint8_t> data,
                           Timeouts t, int blockSize, Closed closed, LinkReply* reply) {
  if (const int32_t code = closedCode(closed)) return code;
  const LinkReply r = selected()->writeBlock(machine, command, param, 0, data, timeout(t), blockSize);
  if (reply) *reply = r;
  return outcomeCode(CallKind::Write, r);
}

int32_t CTQ710BCtrl::withoutLock(int32_t code) {
  frame_.setLastError(code);
  return code == ERR_SUCCESS ? kTrue : kFalse;
}

// ---- Link ----

int32_t CTQ710BCtrl::OpenCommPort(int32_t machine, int32_t devKind, int32_t baudrate) {
  (void)machine;
  (void)devKind;  // the terminals of this control are always of kind 3
  const int32_t ok = frame_.deviceCall([&] {
    LinkProperties& p = frame_.properties();
    links_.blockSize = 1000;
    if (serialSelected()) {
      p.setBaudrate(baudrate);
      serial_.setDeviceKind(3);
      // Only a usable rate reaches the port's line settings; a failed write is ignored.
      legacylinks::writePortBaud(p.commPort(), baudrate);
      if (!serial_.open(p.serialTarget())) return int32_t(ERR_COMPORT_ERROR);
      openedLink_ = &serial_;
    } else {
      tcp_.setDeviceKind(3);
      if (!tcp_.open(p.tcpTarget())) return int32_t(ERR_COMPORT_ERROR);
      openedLink_ = &tcp_;
    }
    return int32_t(ERR_SUCCESS);
  });
  if (ok) linkOpen_ = true;
  return ok;
}

void CTQ710BCtrl::CloseCommPort() {
  if (!linkOpen_) return;
  frame_.deviceCall([&] {
    // The link that was opened, even when CommPort has changed since.
    if (openedLink_) openedLink_->close();
    return int32_t(ERR_SUCCESS);
  });
  linkOpen_ = false;
  openedLink_ = nullptr;
}

// ---- Logs ----

int32_t CTQ710BCtrl::readLogs(int32_t machine, RecordKind kind, uint32_t status, size_t recordSize, size_t extra,
                              uint8_t command, bool paramIsLength, int32_t markParam) {
  RecordBuffer& records = frame_.records();
  records.startRead(kind);
  uint32_t count = 0;
  if (!frame_.deviceCall([&] { return plain(machine, 0xB4, status, 0, {6000, 6000}, kOlder, CallKind::Command, &count); }))
    return kFalse;
  if (count == 0) return withoutLock(ERR_LOG_END);
  // The count comes from the terminal: it sizes nothing until it has been bounded.
  const int64_t n = count;
  const auto size = n <= kMaxRecords ? RecordBuffer::sizeFor(n, recordSize, extra) : std::nullopt;
  if (!size || records.allocate(kind, int64_t(*size)) != ERR_SUCCESS) return withoutLock(ERR_NO_MEMORY);
  const size_t length = size_t(n) * recordSize;
  const int32_t ok = frame_.deviceCall([&] {
    return read(machine, command, paramIsLength ? uint32_t(length) : 0, 0, records.data().first(length),
                {9000, 9000}, links_.blockSize, kOlder);
  });
  if (!ok) {
    records.setCount(kind, 0);
    records.release();
    return kFalse;
  }
  records.loaded(kind, int32_t(n), recordSize, length);
  if (markParam && frame_.properties().readMark() == 1) {
    if (!frame_.deviceCall(
            [&] { return plain(machine, 0xA2, uint32_t(markParam), 0, {6000, 6000}, kOlder, CallKind::Command); }))
      return kFalse;
    // The terminal needs time to mark a long list.
    clock_->sleepMs(static_cast<uint32_t>((n / 10000) * 1000 + 1000));
  }
  return withoutLock(ERR_SUCCESS);
}

int32_t CTQ710BCtrl::ReadSuperLogData(int32_t machine) {
  return readLogs(machine, RecordKind::Super, 5, SLogRecord16::kSize, 10 * SLogRecord16::kSize, 0xA0, true, 1);
}
int32_t CTQ710BCtrl::ReadAllSLogData(int32_t machine) {
  return readLogs(machine, RecordKind::Super, 7, SLogRecord16::kSize, 10 * SLogRecord16::kSize, 0xA3, false, 0);
}
int32_t CTQ710BCtrl::ReadGeneralLogData(int32_t machine) {
  return readLogs(machine, RecordKind::General, 6, GLogRecord8::kSize, 80, 0xA1, true, 2);
}
int32_t CTQ710BCtrl::ReadAllGLogData(int32_t machine) {
  return readLogs(machine, RecordKind::General, 8, GLogRecord8::kSize, 80, 0xA4, false, 0);
}

int32_t CTQ710BCtrl::walkGeneral(bool validOnly, int32_t* enroll, int32_t* verifyMode, int32_t* inOutMode,
                                 int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute) {
  int32_t code = ERR_SUCCESS;
  auto accept = [](std::span<const uint8_t> r) {
    return isValidLogFlag(GLogRecord8::decode(std::span<const uint8_t, 8>(r.data(), 8)).flag);
  };
  const auto record = frame_.records().next(RecordKind::General, code,
                                            validOnly ? std::function<bool(std::span<const uint8_t>)>(accept) : nullptr);
  if (!record) return withoutLock(code);
  const GLogRecord8 g = GLogRecord8::decode(std::span<const uint8_t, 8>(record->data(), 8));
  put(enroll, g.enrollNumber);
  put(verifyMode, g.verifyMode);
  put(inOutMode, g.inOutMode);
  put(year, g.date.year);
  put(month, g.date.month);
  put(day, g.date.day);
  put(hour, g.date.hour);
  put(minute, g.date.minute);
  return withoutLock(ERR_SUCCESS);
}

int32_t CTQ710BCtrl::walkSuper(bool validOnly, int32_t* sEnroll, int32_t* gEnroll, int32_t* manipulation,
                               int32_t* backup, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                               int32_t* minute) {
  int32_t code = ERR_SUCCESS;
  auto accept = [](std::span<const uint8_t> r) {
    return isValidLogFlag(SLogRecord16::decode(std::span<const uint8_t, 16>(r.data(), 16)).flag);
  };
  const auto record = frame_.records().next(RecordKind::Super, code,
                                            validOnly ? std::function<bool(std::span<const uint8_t>)>(accept) : nullptr);
  if (!record) return withoutLock(code);
  const SLogRecord16 s = SLogRecord16::decode(std::span<const uint8_t, 16>(record->data(), 16));
  put(sEnroll, s.sEnrollNumber);
  put(gEnroll, s.gEnrollNumber);
  put(manipulation, s.manipulation);
  put(backup, s.backupNumber);
  put(year, s.date.year);
  put(month, s.date.month);
  put(day, s.date.day);
  put(hour, s.date.hour);
  put(minute, s.date.minute);
  return withoutLock(ERR_SUCCESS);
}

int32_t CTQ710BCtrl::GetGeneralLogData(int32_t, int32_t* e, int32_t* v, int32_t* io, int32_t* y, int32_t* mo,
                                       int32_t* d, int32_t* h, int32_t* mi) {
  return walkGeneral(false, e, v, io, y, mo, d, h, mi);
}
int32_t CTQ710BCtrl::GetAllGLogData(int32_t, int32_t* e, int32_t* v, int32_t* io, int32_t* y, int32_t* mo,
                                    int32_t* d, int32_t* h, int32_t* mi) {
  return walkGeneral(true, e, v, io, y, mo, d, h, mi);
}
int32_t CTQ710BCtrl::GetSuperLogData(int32_t, int32_t* se, int32_t* ge, int32_t* m, int32_t* b, int32_t* y,
                                     int32_t* mo, int32_t* d, int32_t* h, int32_t* mi) {
  return walkSuper(false, se, ge, m, b, y, mo, d, h, mi);
}
int32_t CTQ710BCtrl::GetAllSLogData(int32_t, int32_t* se, int32_t* ge, int32_t* m, int32_t* b, int32_t* y,
                                    int32_t* mo, int32_t* d, int32_t* h, int32_t* mi) {
  return walkSuper(true, se, ge, m, b, y, mo, d, h, mi);
}

// ---- Users and enrollments ----

int32_t CTQ710BCtrl::ReadAllUserID(int32_t machine) {
  RecordBuffer& records = frame_.records();
  records.startRead(RecordKind::User);
  int64_t n = 0;
  // The three counts are taken within one hold of the lock.
  if (!frame_.deviceCall([&] {
        for (uint32_t status : {3u, 4u, 9u}) {
          uint32_t count = 0;
          if (const int32_t code = plain(machine, 0xB4, status, 0, {6000, 6000}, kOlder, CallKind::Command, &count))
            return code;
          n += count;
        }
        return int32_t(ERR_SUCCESS);
      }))
    return kFalse;
  if (n == 0) return withoutLock(ERR_LOG_END);
  const auto size = n <= kMaxRecords ? RecordBuffer::sizeFor(n, 8, 80) : std::nullopt;
  if (!size || records.allocate(RecordKind::User, int64_t(*size)) != ERR_SUCCESS) return withoutLock(ERR_NO_MEMORY);
  const size_t length = size_t(n) * 8;
  if (!frame_.deviceCall([&] {
        return read(machine, 0x97, uint32_t(length), 0, records.data().first(length), {9000, 9000},
                    links_.blockSize, kOlder);
      })) {
    records.setCount(RecordKind::User, 0);
    records.release();
    return withoutLock(ERR_NO_MEMORY);
  }
  records.loaded(RecordKind::User, int32_t(n), 8, length);
  return withoutLock(ERR_SUCCESS);
}

int32_t CTQ710BCtrl::GetAllUserID(int32_t, int32_t* enroll, int32_t* backup, int32_t* privilege, int32_t* enable) {
  int32_t code = ERR_SUCCESS;
  const auto record = frame_.records().next(RecordKind::User, code);
  if (!record) return withoutLock(code);
  const UserIdRecord u = UserIdRecord::decode(*record, EnrollForm::Wide);
  put(enroll, u.enrollNumber);
  put(backup, u.backupNumber);
  put(privilege, u.privilege);
  put(enable, u.enable);
  return withoutLock(ERR_SUCCESS);
}

int32_t CTQ710BCtrl::GetEnrollData(int32_t machine, int32_t enroll, int32_t backup, int32_t* privilege,
                                   Variant* enrollData, int32_t* password) {
  if (!readableBackup(backup)) return withoutLock(ERR_INVALID_PARAM);
  const bool fingerprint = fingerprintBackup(backup);
  std::vector<uint8_t> record(fingerprint ? enroll_template::kSize : PasswordCardBlock::kSize, 0);
  const int32_t ok = frame_.deviceCall([&] {
    const int tries = serialSelected() ? kSerialTries : 1;
    for (int attempt = 1;; ++attempt) {
      LinkReply reply;
      // Every try asks for the requested backup again.
      const int32_t code = read(machine, 0x91, uint32_t(enroll), uint32_t(backup) & 0xFF, record, {21000, 9000},
                                links_.blockSize, kOlder, &reply);
      if (code != ERR_NON_CARRYOUT) return code;
      if (reply.value != 0 || attempt >= tries) return int32_t(ERR_NON_CARRYOUT);
    }
  });
  if (!ok) return kFalse;
  put(privilege, signedByte(record[1]));
  if (enrollData) {
    std::vector<uint8_t> bytes(enroll_template::kSize, 0);
    if (fingerprint) std::copy(record.begin(), record.end(), bytes.begin());
    scrambleTemplate(bytes);
    recordToArray(bytes, ArrayPacking::FourBytesPerElement, *enrollData);
  }
  put(password, fingerprint ? 0 : int32_t(readU32(&record[8])));
  return withoutLock(ERR_SUCCESS);
}

int32_t CTQ710BCtrl::SetEnrollData(int32_t machine, int32_t enroll, int32_t backup, int32_t privilege,
                                   const Variant& enrollData, int32_t password) {
  std::vector<uint8_t> record;
  uint32_t param = 0;
  if ((backup >= 0 && backup <= 2) || (backup >= 20 && backup <= 22)) {
    const int32_t backupByte = backup % 10;
    param = backup >= 20 ? 20 : uint32_t(backup);
    record.assign(enroll_template::kSize, 0);
    arrayToRecord(enrollData, record);
    scrambleTemplate(record);
    enroll_template::prepareForWrite(std::span<uint8_t, enroll_template::kSize>(record.data(), record.size()),
                                     privilege, backupByte, enroll, EnrollForm::Wide);
  } else if (backup == 10 || backup == 30 || backup == 11 || backup == 31) {
    param = backup % 20;
    const auto block = PasswordCardBlock::build(privilege, enroll, password, EnrollForm::Wide);
    record.assign(block.begin(), block.end());
  } else {
    return withoutLock(ERR_INVALID_PARAM);
  }
  const int passes = serialSelected() ? kSerialTries : 1;
  for (int pass = 1;; ++pass) {
    if (!frame_.deviceCall(
            [&] { return write(machine, 0x98, param, record, {9000, 9000}, links_.blockSize, kOlder); }))
      return kFalse;
    uint32_t refusedValue = 0;
    const int32_t ok = frame_.deviceCall([&] {
      if (const int32_t code = closedCode(kOlder)) return code;
      const LinkReply r = selected()->command(machine, 0x92, param, 0, timeout({18000, 6000}));
      refusedValue = r.value;
      return outcomeCode(CallKind::Command, r);
    });
    if (ok) return kTrue;
    // Only a refused commit that returned 0 is tried again, on the serial link.
    if (frame_.lastError() != ERR_NON_CARRYOUT || refusedValue != 0 || pass >= passes) return kFalse;
  }
}

int32_t CTQ710BCtrl::DeleteEnrollData(int32_t machine, int32_t enroll, int32_t backup) {
  if (!readableBackup(backup)) return withoutLock(ERR_INVALID_PARAM);
  return frame_.deviceCall([&] {
    return plain(machine, 0x93, uint32_t(enroll), uint32_t(backup) & 0xFF, {6000, 6000}, kOlder, CallKind::Command);
  });
}

int32_t CTQ710BCtrl::EnableUser(int32_t machine, int32_t enroll, int32_t backup, int32_t flag) {
  if (!readableBackup(backup)) return withoutLock(ERR_INVALID_PARAM);
  const uint8_t command = flag == 1 ? 0x94 : 0x95;
  return frame_.deviceCall([&] {
    return plain(machine, command, uint32_t(enroll), uint32_t(backup) & 0xFF, {6000, 6000}, kOlder, CallKind::Command);
  });
}

int32_t CTQ710BCtrl::ModifyPrivilege(int32_t machine, int32_t enroll, int32_t backup, int32_t privilege) {
  if (!readableBackup(backup)) return withoutLock(ERR_INVALID_PARAM);
  const uint32_t value = (uint32_t(privilege) & 15) * 16 + (uint32_t(backup) & 15);
  return frame_.deviceCall([&] {
    return plain(machine, 0x96, uint32_t(enroll), value, {6000, 6000}, kOlder, CallKind::Command);
  });
}

int32_t CTQ710BCtrl::EmptyEnrollData(int32_t machine) {
  return frame_.deviceCall([&] { return plain(machine, 0xC1, 1, 0, {30000, 30000}, kLater, CallKind::Command); });
}
int32_t CTQ710BCtrl::ClearQuillData(int32_t machine) {
  return frame_.deviceCall([&] { return plain(machine, 0xC1, 0, 0, {30000, 30000}, kOlder, CallKind::Command); });
}
int32_t CTQ710BCtrl::EmptyGeneralLogData(int32_t machine) {
  return frame_.deviceCall([&] { return plain(machine, 0xA8, 0, 0, {26000, 26000}, kLater, CallKind::Command); });
}
int32_t CTQ710BCtrl::EmptySuperLogData(int32_t machine) {
  return frame_.deviceCall([&] { return plain(machine, 0xA7, 0, 0, {26000, 26000}, kLater, CallKind::Command); });
}

// ---- Device settings, clock and messages ----

int32_t CTQ710BCtrl::EnableDevice(int32_t machine, int32_t flag) {
  return frame_.deviceCall([&] {
    return plain(machine, 0x81, flag == 1 ? 1 : 0, 0, {1000, 6000}, kOlder, CallKind::Command);
  });
}

int32_t CTQ710BCtrl::GetDeviceStatus(int32_t machine, int32_t status, int32_t* value) {
  if (status < 1 || status > 6) return withoutLock(ERR_INVALID_PARAM);
  uint32_t v = 0;
  const int32_t ok = frame_.deviceCall(
      [&] { return plain(machine, 0xB4, uint32_t(status), 0, {6000, 6000}, kOlder, CallKind::Command, &v); });
  if (ok) put(value, int32_t(v));
  return ok;
}

int32_t CTQ710BCtrl::GetDeviceInfo(int32_t machine, int32_t info, int32_t* value) {
  if (info < 1 || info > 10) return withoutLock(ERR_INVALID_PARAM);
  uint32_t v = 0;
  const int32_t ok = frame_.deviceCall(
      [&] { return plain(machine, 0xB0, uint32_t(info), 0, {6000, 6000}, kOlder, CallKind::Read, &v); });
  if (ok) put(value, int32_t(v));
  return ok;
}

int32_t CTQ710BCtrl::SetDeviceInfo(int32_t machine, int32_t info, int32_t value) {
  if (!deviceInfoInRange(info, uint32_t(value))) return withoutLock(ERR_INVALID_PARAM);
  const uint32_t param = uint32_t(info) * 65536 + (uint32_t(value) & 0xFFFF);
  return frame_.deviceCall([&] { return plain(machine, 0xB1, param, 0, {6000, 6000}, kOlder, CallKind::Command); });
}

int32_t CTQ710BCtrl::SetDeviceTime(int32_t machine) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  std::array<uint8_t, device_time_block::kSize> block{};
  device_time_block::encode(DeviceTime::fromLocalTime(local), block);
  return frame_.deviceCall(
      [&] { return write(machine, 0xB3, 0, block, {9000, 9000}, links_.blockSize, kOlder); });
}

void CTQ710BCtrl::PowerOnAllDevice() {
  // A broadcast: no lock, no answer, and the last-error code stays as it was.
  if (selected()->isOpen()) selected()->wakeUp();
}

int32_t CTQ710BCtrl::PowerOffDevice(int32_t machine) {
  return withoutLock(plain(machine, 0x82, 0, 0, {6000, 6000}, kOlder, CallKind::Command));
}

int32_t CTQ710BCtrl::GetDeviceTime(int32_t machine, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                                   int32_t* minute, int32_t* second, int32_t* dayOfWeek) {
  std::array<uint8_t, device_time_block::kSize> block{};
  if (!frame_.deviceCall([&] { return read(machine, 0xB2, 0, 0, block, {9000, 9000}, links_.blockSize, kOlder); }))
    return kFalse;
  const DeviceTime t = device_time_block::decode(block);
  put(year, t.year);
  put(month, t.month);
  put(day, t.day);
  put(hour, t.hour);
  put(minute, t.minute);
  put(second, t.second);
  put(dayOfWeek, t.weekday);
  return kTrue;
}

int32_t CTQ710BCtrl::readProduct(int32_t machine, std::array<uint8_t, ProductBlock160::kSize>& block) {
  block.fill(0);
  return frame_.deviceCall([&] {
    return read(machine, 0xC3, ProductBlock160::kSize, 0, block, {9000, 9000}, links_.blockSize, kOlder);
  });
}

int32_t CTQ710BCtrl::GetProductInfo(int32_t machine, std::string* productCode) {
  std::array<uint8_t, ProductBlock160::kSize> block;
  if (!readProduct(machine, block)) return kFalse;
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
  if (!readProduct(machine, block)) return 0;
  return ProductBlock160::backupNumber(block);
}

int32_t CTQ710BCtrl::GetBellTime(int32_t machine, int32_t* value, I4ArrayRef bellInfo) {
  // A table passed too short for the whole block is refused before anything is sent.
  if (bellInfo.data && bellInfo.length * 4 < size_t(kBellTableSize)) return withoutLock(ERR_INVALID_PARAM);
  uint32_t v = 0;
  if (!frame_.deviceCall([&] { return plain(machine, 0xB0, 15, 0, {6000, 6000}, kOlder, CallKind::Read, &v); }))
    return kFalse;
  put(value, int32_t(v));
  std::array<uint8_t, kBellTableSize> table{};
  if (!frame_.deviceCall(
          [&] { return read(machine, 0xC5, 0, 0, table, {9000, 9000}, kBellTableSize, kOlder); }))
    return kFalse;
  if (bellInfo.data) bytesToCallerArray(table, bellInfo);
  return kTrue;
}

int32_t CTQ710BCtrl::SetBellTime(int32_t machine, int32_t value, I4ArrayRef bellInfo) {
  std::array<uint8_t, kBellTableSize> table{};
  if (uint32_t(value) >= 16 || callerArrayToBytes(bellInfo, table) != ERR_SUCCESS)
    return withoutLock(ERR_INVALID_PARAM);
  if (!frame_.deviceCall([&] {
        return plain(machine, 0xB1, 15u * 65536u + uint32_t(value), 0, {6000, 6000}, kOlder, CallKind::Command);
      }))
    return kFalse;
  return frame_.deviceCall(
      [&] { return write(machine, 0xC6, 0, table, {9000, 9000}, kBellTableSize, kOlder); });
}

glyphs::GlyphSource& CTQ710BCtrl::glyphSource() {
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
    std::copy(head.begin(), head.end(), record.begin());
    DotMatrixText::reverseUtf8(2, record, *userName);
  }
  return kTrue;
}

int32_t CTQ710BCtrl::SetUserName(int32_t machine, int32_t enroll, const std::string& userName) {
  std::vector<uint8_t> record(nameRecordFormat(2)->size, 0);
  if (!userName.empty()) CTextBitmap(glyphSource()).renderUtf8(2, userName, record);
  const auto block = user_name_block::build(UserNameLayout::Tq710bWrite, enroll, record, 0);
  return frame_.deviceCall([&] {
    return write(machine, 0xC8, uint32_t(enroll), block, {9000, 9000}, int(block.size()), kSerialOnly);
  });
}

int32_t CTQ710BCtrl::GetNewsMessage(int32_t machine, int32_t newsId, std::string* news) {
  if (!news) return withoutLock(ERR_INVALID_PARAM);
  std::vector<uint8_t> buffer(kNewsBuffer, 0);
  if (!frame_.deviceCall([&] {
        return read(machine, 0xD0, uint32_t(newsId), 0, std::span(buffer).first(kNewsSize), {9000, 9000},
                    kNewsSize, kSerialOnly);
      }))
    return kFalse;
  if (newsId < 256)
    DotMatrixText::reverseUtf8(4, std::span(buffer).first(kNewsSize), *news);
  else if (newsId == 256)
    DotMatrixText::reverseUtf8(3, std::span(buffer).subspan(12), *news);
  return kTrue;
}

int32_t CTQ710BCtrl::SetNewsMessage(int32_t machine, int32_t newsId, const std::string& news) {
  // Numbers the terminal stores are 0 to 256; any other would only erase a message.
  if (news.empty() || newsId < 0 || newsId > 256) return withoutLock(ERR_INVALID_PARAM);
  std::vector<uint8_t> buffer(kNewsBuffer, 0);
  CTextBitmap text(glyphSource());
  if (newsId < 256) {
    text.renderUtf8(4, news, buffer);
  } else {
    text.renderUtf8(3, news, buffer);
    buffer[0] = 1;
  }
  return frame_.deviceCall([&] {
    return write(machine, 0xD1, uint32_t(newsId), std::span(buffer).first(kNewsSize), {9000, 9000}, kNewsSize,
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

int32_t CTQ710BCtrl::GetGLogDataOnlineStart(int32_t machine) {
  return withoutLock(plain(machine, 0xA9, 0, 0, {6000, 6000}, kSerialOnly, CallKind::Command));
}

int32_t CTQ710BCtrl::GetGLogDataOnlineEnd(int32_t machine) {
  return withoutLock(plain(machine, 0xAA, 0, 0, {6000, 6000}, kSerialOnly, CallKind::Command));
}

int32_t CTQ710BCtrl::GetGLogDataOnline(int32_t machine, int32_t* enroll, int32_t* verifyMode, int32_t* inOutMode,
                                       int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute) {
  if (const int32_t code = closedCode(kSerialOnly)) return withoutLock(code);
  std::array<uint8_t, GLogRecord8::kSize> record{};
  if (!selected()->readOnline(machine, record, timeout({300, 100}))) return withoutLock(ERR_READ_FAIL);
  const GLogRecord8 g = GLogRecord8::decode(record);
  put(enroll, g.enrollNumber);
  put(verifyMode, g.verifyMode);
  put(inOutMode, g.inOutMode);
  put(year, g.date.year);
  put(month, g.date.month);
  put(day, g.date.day);
  put(hour, g.date.hour);
  put(minute, g.date.minute);
  return withoutLock(ERR_SUCCESS);
}

int32_t CTQ710BCtrl::GetCardNumStart(int32_t machine) {
  return withoutLock(plain(machine, 0xAB, 0, 0, {6000, 6000}, kSerialOnly, CallKind::Command));
}

int32_t CTQ710BCtrl::GetCardNumberRead(int32_t machine, int32_t* cardNumber) {
  uint32_t v = 0;
  const int32_t ok = withoutLock(plain(machine, 0xAC, 0, 0, {6000, 6000}, kSerialOnly, CallKind::Command, &v));
  if (ok) put(cardNumber, int32_t(v));
  return ok;
}

int32_t CTQ710BCtrl::GetCardNumEnd(int32_t machine) {
  return withoutLock(plain(machine, 0xAD, 0, 0, {6000, 6000}, kSerialOnly, CallKind::Command));
}

int32_t CTQ710BCtrl::GetPassTime(int32_t machine, I4ArrayRef passTime) {
  if (passTime.data && passTime.length < 1) return withoutLock(ERR_INVALID_PARAM);
  std::array<uint8_t, 4> bytes{};
  if (!frame_.deviceCall([&] { return read(machine, 0xE2, 0, 0, bytes, {9000, 9000}, 4, kLater); })) return kFalse;
  // Exactly one element moves, whatever the size of the caller's array.
  if (passTime.data) passTime.data[0] = int32_t(readU32(bytes.data()));
  return kTrue;
}

int32_t CTQ710BCtrl::SetPassTime(int32_t machine, I4ArrayRef passTime) {
  std::array<uint8_t, 4> bytes{};
  if (callerArrayToBytes(passTime, bytes) != ERR_SUCCESS) return withoutLock(ERR_INVALID_PARAM);
  return frame_.deviceCall([&] { return write(machine, 0xE3, 0, bytes, {9000, 9000}, 4, kLater); });
}

// ---- Dispatch table ----

void CTQ710BCtrl::addMembers() {
  for (auto& p : frame_.dispatchProperties()) addProperty(p);
  for (auto& m : frame_.commonMethods()) addMethod(m);
  using P = ParamType;
  auto boolean = [](int32_t v) { return Variant::boolean(v != 0); };
  const std::vector<P> logOut(8, P::I4Ref);
  std::vector<P> glog{P::I4};
  glog.insert(glog.end(), logOut.begin(), logOut.end());
  std::vector<P> slog{P::I4};
  slog.insert(slog.end(), 9, P::I4Ref);

  addMethod({40, "OpenCommPort", {P::I4, P::I4, P::I4},
             [=, this](DispArgs& a) { return boolean(OpenCommPort(a.i4(0), a.i4(1), a.i4(2))); }});
  addMethod({41, "CloseCommPort", {}, [this](DispArgs&) {
               CloseCommPort();
               return Variant();
             }});
  addMethod({6, "DeleteEnrollData", {P::I4, P::I4, P::I4},
             [=, this](DispArgs& a) { return boolean(DeleteEnrollData(a.i4(0), a.i4(1), a.i4(2))); }});
  addMethod({7, "ReadSuperLogData", {P::I4}, [=, this](DispArgs& a) { return boolean(ReadSuperLogData(a.i4(0))); }});
  addMethod({8, "ReadAllSLogData", {P::I4}, [=, this](DispArgs& a) { return boolean(ReadAllSLogData(a.i4(0))); }});
  addMethod({9, "ReadGeneralLogData", {P::I4},
             [=, this](DispArgs& a) { return boolean(ReadGeneralLogData(a.i4(0))); }});
  addMethod({10, "ReadAllGLogData", {P::I4}, [=, this](DispArgs& a) { return boolean(ReadAllGLogData(a.i4(0))); }});
  addMethod({11, "EnableUser", {P::I4, P::I4, P::I4, P::Bool},
             [=, this](DispArgs& a) { return boolean(EnableUser(a.i4(0), a.i4(1), a.i4(2), a.boolean(3))); }});
  addMethod({19, "ModifyPrivilege", {P::I4, P::I4, P::I4, P::I4},
             [=, this](DispArgs& a) { return boolean(ModifyPrivilege(a.i4(0), a.i4(1), a.i4(2), a.i4(3))); }});
  addMethod({21, "GetEnrollData", {P::I4, P::I4, P::I4, P::I4Ref, P::VariantRef, P::I4Ref}, [=, this](DispArgs& a) {
               return boolean(GetEnrollData(a.i4(0), a.i4(1), a.i4(2), a.i4Out(3), a.variantOut(4), a.i4Out(5)));
             }});
  addMethod({22, "SetEnrollData", {P::I4, P::I4, P::I4, P::I4, P::Variant, P::I4}, [=, this](DispArgs& a) {
               return boolean(SetEnrollData(a.i4(0), a.i4(1), a.i4(2), a.i4(3), a.variant(4), a.i4(5)));
             }});
  addMethod({24, "GetGeneralLogData", glog, [=, this](DispArgs& a) {
               return boolean(GetGeneralLogData(a.i4(0), a.i4Out(1), a.i4Out(2), a.i4Out(3), a.i4Out(4), a.i4Out(5),
                                                a.i4Out(6), a.i4Out(7), a.i4Out(8)));
             }});
  addMethod({25, "GetSuperLogData", slog, [=, this](DispArgs& a) {
               return boolean(GetSuperLogData(a.i4(0), a.i4Out(1), a.i4Out(2), a.i4Out(3), a.i4Out(4), a.i4Out(5),
                                              a.i4Out(6), a.i4Out(7), a.i4Out(8), a.i4Out(9)));
             }});
  addMethod({26, "GetAllSLogData", slog, [=, this](DispArgs& a) {
               return boolean(GetAllSLogData(a.i4(0), a.i4Out(1), a.i4Out(2), a.i4Out(3), a.i4Out(4), a.i4Out(5),
                                             a.i4Out(6), a.i4Out(7), a.i4Out(8), a.i4Out(9)));
             }});
  addMethod({27, "GetAllGLogData", glog, [=, this](DispArgs& a) {
               return boolean(GetAllGLogData(a.i4(0), a.i4Out(1), a.i4Out(2), a.i4Out(3), a.i4Out(4), a.i4Out(5),
                                             a.i4Out(6), a.i4Out(7), a.i4Out(8)));
             }});
  addMethod({29, "ReadAllUserID", {P::I4}, [=, this](DispArgs& a) { return boolean(ReadAllUserID(a.i4(0))); }});
  addMethod({30, "GetAllUserID", {P::I4, P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref}, [=, this](DispArgs& a) {
               return boolean(GetAllUserID(a.i4(0), a.i4Out(1), a.i4Out(2), a.i4Out(3), a.i4Out(4)));
             }});
  addMethod({34, "EmptyEnrollData", {P::I4}, [=, this](DispArgs& a) { return boolean(EmptyEnrollData(a.i4(0))); }});
  addMethod({35, "EmptyGeneralLogData", {P::I4},
             [=, this](DispArgs& a) { return boolean(EmptyGeneralLogData(a.i4(0))); }});
  addMethod({36, "EmptySuperLogData", {P::I4},
             [=, this](DispArgs& a) { return boolean(EmptySuperLogData(a.i4(0))); }});
  addMethod({37, "ClearQuillData", {P::I4}, [=, this](DispArgs& a) { return boolean(ClearQuillData(a.i4(0))); }});

  addMethod({12, "EnableDevice", {P::I4, P::Bool},
             [=, this](DispArgs& a) { return boolean(EnableDevice(a.i4(0), a.boolean(1))); }});
  addMethod({13, "GetDeviceStatus", {P::I4, P::I4, P::I4Ref},
             [=, this](DispArgs& a) { return boolean(GetDeviceStatus(a.i4(0), a.i4(1), a.i4Out(2))); }});
  addMethod({14, "GetDeviceInfo", {P::I4, P::I4, P::I4Ref},
             [=, this](DispArgs& a) { return boolean(GetDeviceInfo(a.i4(0), a.i4(1), a.i4Out(2))); }});
  addMethod({15, "SetDeviceInfo", {P::I4, P::I4, P::I4},
             [=, this](DispArgs& a) { return boolean(SetDeviceInfo(a.i4(0), a.i4(1), a.i4(2))); }});
  addMethod({16, "SetDeviceTime", {P::I4}, [=, this](DispArgs& a) { return boolean(SetDeviceTime(a.i4(0))); }});
  addMethod({17, "PowerOnAllDevice", {}, [this](DispArgs&) {
               PowerOnAllDevice();
               return Variant();
             }});
  addMethod({18, "PowerOffDevice", {P::I4}, [=, this](DispArgs& a) { return boolean(PowerOffDevice(a.i4(0))); }});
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
