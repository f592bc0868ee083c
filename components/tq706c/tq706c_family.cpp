#include "components/tq706c/tq706c_family.h"

#include <algorithm>
#include <ctime>
#include <mutex>
#include <vector>

#include "links/wire/clock.h"

namespace tessaly::components {

using automation::DispArgs;
using automation::I4ArrayRef;
using automation::ParamType;
using automation::Variant;

namespace {

constexpr int kSerialTries = 3;

void put(int32_t* out, int32_t v) {
  if (out) *out = v;
}

std::mutex& hookMutex() {
  static std::mutex m;
  return m;
}
AboutBoxHook& processHook() {
  static AboutBoxHook hook;
  return hook;
}

}  // namespace

void Tq706cFamily::setProcessAboutBoxHook(AboutBoxHook hook) {
  std::lock_guard<std::mutex> g(hookMutex());
  processHook() = std::move(hook);
}

Tq706cFamily::Tq706cFamily(ControlKind kind, Options options)
    : frame_(kind),
      links_(options.links ? *options.links : legacylinks::processLinkState()),
      serial_(links_),
      tcp_(links_),
      clock_(options.clock ? options.clock : &wire::SystemClock::instance()) {}

Tq706cFamily::~Tq706cFamily() { frame_.records().release(); }

void Tq706cFamily::AboutBox() {
  const ControlIdentity& id = frame_.identity();
  const std::string name = std::string(id.className).substr(1, std::string(id.className).size() - 5);
  const AboutBoxText text{"About " + name + " Control", name + " Control, Version 1.0",
                          "Terminal control of the Tessaly attendance system"};
  AboutBoxHook hook = aboutHook_;
  if (!hook) {
    std::lock_guard<std::mutex> g(hookMutex());
    hook = processHook();
  }
  if (hook) hook(text);
}

bool Tq706cFamily::serialSelected() const { return frame_.properties().selected() == LinkChoice::Serial; }

TerminalLink* Tq706cFamily::selected() {
  return serialSelected() ? static_cast<TerminalLink*>(&serial_) : static_cast<TerminalLink*>(&tcp_);
}

int32_t Tq706cFamily::closedCode(Closed closed) {
  const int32_t code = serialSelected() ? closed.serial : closed.tcp;
  if (code == 0 || selected()->isOpen()) return ERR_SUCCESS;
  return code;
}

int32_t Tq706cFamily::withoutCall(int32_t code) {
  frame_.setLastError(code);
  return code == ERR_SUCCESS ? kTrue : kFalse;
}

int32_t Tq706cFamily::plain(int32_t machine, uint8_t command, uint32_t param, uint32_t value, Timeouts t,
                            Closed closed, CallKind failure, uint32_t* out) {
  if (const int32_t code = closedCode(closed)) return code;
  const LinkReply r = selected()->command(machine, command, param, value, timeout(t));
  const int32_t code = outcomeCode(failure, r);
  if (code == ERR_SUCCESS && out) *out = r.value;
  return code;
}

int32_t Tq706cFamily::read(int32_t machine, uint8_t command, uint32_t param, uint32_t value,
                           std::span<uint8_t> buffer, Timeouts t, int blockSize, Closed closed, LinkReply* reply) {
  if (const int32_t code = closedCode(closed)) return code;
  const LinkReply r = selected()->readBlock(machine, command, param, value, buffer, timeout(t), blockSize);
  if (reply) *reply = r;
  return outcomeCode(CallKind::Read, r);
}

int32_t Tq706cFamily::write(int32_t machine, uint8_t command, uint32_t param, uint32_t value,
                            std::span<const uint8_t> data, Timeouts t, int blockSize, Closed closed,
                            LinkReply* reply) {
  if (const int32_t code = closedCode(closed)) return code;
  const LinkReply r = selected()->writeBlock(machine, command, param, value, data, timeout(t), blockSize);
  if (reply) *reply = r;
  return outcomeCode(CallKind::Write, r);
}

// ---- Link ----

int32_t Tq706cFamily::openLink(int32_t kind, const SerialTarget& serialTarget) {
  deviceKind_ = kind;
  return frame_.deviceCall([&] {
    links_.blockSize = kind < 2 ? 256 : 1000;
    if (serialSelected()) {
      serial_.setDeviceKind(kind);
      return serial_.open(serialTarget) ? int32_t(ERR_SUCCESS) : int32_t(ERR_COMPORT_ERROR);
    }
    tcp_.setDeviceKind(kind);
    return tcp_.open(frame_.properties().tcpTarget()) ? int32_t(ERR_SUCCESS) : int32_t(ERR_COMPORT_ERROR);
  });
}

void Tq706cFamily::CloseCommPort() { selected()->close(); }

int32_t Tq706cFamily::IsAllow(int32_t privilege, int32_t which) {
  return (uint32_t(privilege) & uint32_t(which)) == uint32_t(which) ? kTrue : kFalse;
}

// ---- Logs ----

int32_t Tq706cFamily::readLogs(int32_t machine, RecordKind kind, uint32_t status, uint8_t command,
                               bool paramIsLength, int32_t markParam) {
  RecordBuffer& records = frame_.records();
  records.startRead(kind);
  uint32_t count = 0;
  if (!frame_.deviceCall([&] { return plain(machine, 0xB4, status, 0, {6000, 6000}, kOlder, CallKind::Command, &count); }))
    return kFalse;
  if (count == 0) return withoutCall(ERR_LOG_END);
  const size_t recordSize = logRecordSize();
  // The count comes from the terminal: it sizes nothing until it has been bounded.
  const int64_t n = count;
  const auto size = n > kMaxRecords  ? std::nullopt
                    : narrow()      ? RecordBuffer::sizeFor(n + 10, recordSize, 0)
                                    : RecordBuffer::sizeFor(n, recordSize, 200);
  if (!size || records.allocate(kind, int64_t(*size)) != ERR_SUCCESS) return withoutCall(ERR_NO_MEMORY);
  const size_t length = size_t(n) * recordSize;
  if (!frame_.deviceCall([&] {
        return read(machine, command, paramIsLength ? uint32_t(length) : 0, 0, records.data().first(length),
                    {9000, 9000}, links_.blockSize, kOlder);
      })) {
    records.setCount(kind, 0);
    records.release();
    return kFalse;
  }
  records.loaded(kind, int32_t(n), recordSize, length);
  if (markParam && frame_.properties().readMark() == 1) {
    if (!frame_.deviceCall(
            [&] { return plain(machine, 0xA2, uint32_t(markParam), 0, {6000, 6000}, kOlder, CallKind::Command); }))
      return kFalse;
    // The terminal needs time to mark the records it handed over.
    clock_->sleepMs(static_cast<uint32_t>(2 * n));
  }
  return withoutCall(ERR_SUCCESS);
}

int32_t Tq706cFamily::ReadSuperLogData(int32_t machine) { return readLogs(machine, RecordKind::Super, 5, 0xA0, true, 1); }
int32_t Tq706cFamily::ReadAllSLogData(int32_t machine) { return readLogs(machine, RecordKind::Super, 7, 0xA3, false, 0); }
int32_t Tq706cFamily::ReadGeneralLogData(int32_t machine) {
  return readLogs(machine, RecordKind::General, 6, 0xA1, true, 2);
}
int32_t Tq706cFamily::ReadAllGLogData(int32_t machine) {
  return readLogs(machine, RecordKind::General, 8, 0xA4, false, 0);
}

namespace {
// One log record of either width, decoded.
struct AnyLog {
  int32_t flag, mode, inOut, backup, enroll, userEnroll;
  LogDate date;
};
AnyLog decodeLog(std::span<const uint8_t> r, bool narrow) {
  if (narrow) {
    const auto l = LogRecord16::decode(std::span<const uint8_t, 16>(r.data(), 16));
    return {l.flag, l.mode, l.inOutMode, l.backupNumber, l.enrollNumber, l.userEnrollNumber, l.date};
  }
  const auto l = LogRecord20::decode(std::span<const uint8_t, 20>(r.data(), 20));
  return {l.flag, l.mode, l.inOutMode, l.backupNumber, l.enrollNumber, l.userEnrollNumber, l.date};
}
}  // namespace

int32_t Tq706cFamily::walkGeneral(bool validOnly, int32_t* enroll, int32_t* verifyMode, int32_t* inOutMode,
                                  int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute) {
  int32_t code = ERR_SUCCESS;
  const bool n = narrow();
  const size_t size = logRecordSize();
  auto accept = [n, size](std::span<const uint8_t> r) { return r.size() >= size && isValidLogFlag(decodeLog(r, n).flag); };
  const auto record = frame_.records().next(RecordKind::General, code,
                                            validOnly ? std::function<bool(std::span<const uint8_t>)>(accept) : nullptr);
  // A buffer filled under another device kind is never read with the wrong width.
  if (!record) return withoutCall(code);
  if (record->size() < size) return withoutCall(ERR_LOG_END);
  const AnyLog g = decodeLog(*record, n);
  put(enroll, g.enroll);
  put(verifyMode, g.mode);
  put(inOutMode, g.inOut);
  put(year, g.date.year);
  put(month, g.date.month);
  put(day, g.date.day);
  put(hour, g.date.hour);
  put(minute, g.date.minute);
  return withoutCall(ERR_SUCCESS);
}

int32_t Tq706cFamily::walkSuper(bool validOnly, int32_t* sEnroll, int32_t* gEnroll, int32_t* manipulation,
                                int32_t* backup, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                                int32_t* minute) {
  int32_t code = ERR_SUCCESS;
  const bool n = narrow();
  const size_t size = logRecordSize();
  auto accept = [n, size](std::span<const uint8_t> r) { return r.size() >= size && isValidLogFlag(decodeLog(r, n).flag); };
  const auto record = frame_.records().next(RecordKind::Super, code,
                                            validOnly ? std::function<bool(std::span<const uint8_t>)>(accept) : nullptr);
  if (!record) return withoutCall(code);
  if (record->size() < size) return withoutCall(ERR_LOG_END);
  const AnyLog s = decodeLog(*record, n);
  put(sEnroll, s.enroll);
  put(gEnroll, s.userEnroll);
  put(manipulation, s.mode);
  put(backup, s.backup);
  put(year, s.date.year);
  put(month, s.date.month);
  put(day, s.date.day);
  put(hour, s.date.hour);
  put(minute, s.date.minute);
  return withoutCall(ERR_SUCCESS);
}

int32_t Tq706cFamily::GetGeneralLogData(int32_t, int32_t* e, int32_t* v, int32_t* io, int32_t* y, int32_t* mo,
                                        int32_t* d, int32_t* h, int32_t* mi) {
  return walkGeneral(false, e, v, io, y, mo, d, h, mi);
}
int32_t Tq706cFamily::GetAllGLogData(int32_t, int32_t* e, int32_t* v, int32_t* io, int32_t* y, int32_t* mo,
                                     int32_t* d, int32_t* h, int32_t* mi) {
  return walkGeneral(true, e, v, io, y, mo, d, h, mi);
}
int32_t Tq706cFamily::GetSuperLogData(int32_t, int32_t* se, int32_t* ge, int32_t* m, int32_t* b, int32_t* y,
                                      int32_t* mo, int32_t* d, int32_t* h, int32_t* mi) {
  return walkSuper(false, se, ge, m, b, y, mo, d, h, mi);
}
int32_t Tq706cFamily::GetAllSLogData(int32_t, int32_t* se, int32_t* ge, int32_t* m, int32_t* b, int32_t* y,
                                     int32_t* mo, int32_t* d, int32_t* h, int32_t* mi) {
  return walkSuper(true, se, ge, m, b, y, mo, d, h, mi);
}

// ---- Users and enrollments ----

int32_t Tq706cFamily::ReadAllUserID(int32_t machine) {
  RecordBuffer& records = frame_.records();
  records.startRead(RecordKind::User);
  int64_t n = 0;
  std::vector<uint32_t> statuses{3, 4};
  if (deviceKind_ >= 3) statuses.push_back(9);
  if (!frame_.deviceCall([&] {
        for (uint32_t status : statuses) {
          uint32_t count = 0;
          if (const int32_t code = plain(machine, 0xB4, status, 0, {6000, 6000}, kOlder, CallKind::Command, &count))
            return code;
          n += count;
        }
        return int32_t(ERR_SUCCESS);
      }))
    return kFalse;
  if (n == 0) return withoutCall(ERR_LOG_END);
  const EnrollForm form = narrow() ? EnrollForm::Narrow : EnrollForm::Wide;
  const size_t recordSize = UserIdRecord::sizeOf(form);
  const auto size = n <= kMaxRecords ? RecordBuffer::sizeFor(n + 10, recordSize, 0) : std::nullopt;
  if (!size || records.allocate(RecordKind::User, int64_t(*size)) != ERR_SUCCESS) return withoutCall(ERR_NO_MEMORY);
  const size_t length = size_t(n) * recordSize;
  if (!frame_.deviceCall([&] {
        return read(machine, 0x97, uint32_t(length), 0, records.data().first(length), {9000, 9000},
                    links_.blockSize, kOlder);
      })) {
    records.setCount(RecordKind::User, 0);
    records.release();
    return withoutCall(ERR_NO_MEMORY);
  }
  records.loaded(RecordKind::User, int32_t(n), recordSize, length);
  return withoutCall(ERR_SUCCESS);
}

int32_t Tq706cFamily::GetAllUserID(int32_t, int32_t* enroll, int32_t* backup, int32_t* privilege, int32_t* enable) {
  int32_t code = ERR_SUCCESS;
  const auto record = frame_.records().next(RecordKind::User, code);
  if (!record) return withoutCall(code);
  const EnrollForm form = narrow() ? EnrollForm::Narrow : EnrollForm::Wide;
  if (record->size() < UserIdRecord::sizeOf(form)) return withoutCall(ERR_LOG_END);
  const UserIdRecord u = UserIdRecord::decode(*record, form);
  put(enroll, u.enrollNumber);
  put(backup, u.backupNumber);
  put(privilege, u.privilege);
  put(enable, u.enable);
  return withoutCall(ERR_SUCCESS);
}

bool Tq706cFamily::acceptsGetBackup(int32_t b) const {
  return (b >= 0 && b <= 2) || b == 10 || (b == 11 && !narrow());
}

bool Tq706cFamily::acceptsSetBackup(int32_t b) const {
  if (narrow()) return (b >= 0 && b <= 2) || b == 10;
  return (b >= 0 && b <= 2) || b == 10 || b == 11 || (b >= 20 && b <= 22) || b == 30 || b == 31;
}

int32_t Tq706cFamily::GetEnrollData(int32_t machine, int32_t enroll, int32_t backup, int32_t* privilege,
                                    Variant* enrollData, int32_t* password) {
  if (!acceptsGetBackup(backup) || !enrollFits(enroll)) return withoutCall(ERR_INVALID_PARAM);
  const bool fingerprint = backup <= maxFingerprintBackup();
  std::vector<uint8_t> record(fingerprint ? enroll_template::kSize : PasswordCardBlock::kSize, 0);
  const uint32_t param = narrow() ? packNarrow(uint32_t(backup), enroll) : uint32_t(enroll);
  const uint32_t value = narrow() ? 0 : uint32_t(backup) & 0xFF;
  const int32_t ok = frame_.deviceCall([&] {
    const int tries = serialSelected() ? kSerialTries : 1;
    for (int attempt = 1;; ++attempt) {
      LinkReply reply;
      // Every try asks for the requested backup again.
      const int32_t code =
          read(machine, 0x91, param, value, record, {21000, 9000}, links_.blockSize, kOlder, &reply);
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
    recordToArray(bytes, ArrayPacking::OneElementPerByte, *enrollData);
  }
  put(password, fingerprint ? 0 : int32_t(readU32(&record[8])));
  return withoutCall(ERR_SUCCESS);
}

int32_t Tq706cFamily::SetEnrollData(int32_t machine, int32_t enroll, int32_t backup, int32_t privilege,
                                    const Variant& enrollData, int32_t password) {
  if (!acceptsSetBackup(backup) || !enrollFits(enroll)) return withoutCall(ERR_INVALID_PARAM);
  const EnrollForm form = narrow() ? EnrollForm::Narrow : EnrollForm::Wide;
  std::vector<uint8_t> record;
  uint32_t param = 0;
  const int32_t maxFp = maxFingerprintBackup();
  if ((backup >= 0 && backup <= maxFp) || (backup >= 20 && backup <= 20 + maxFp)) {
    param = backup >= 20 ? 20 : uint32_t(backup);
    record.assign(enroll_template::kSize, 0);
    arrayToRecord(enrollData, record);
    scrambleTemplate(record);
    enroll_template::prepareForWrite(std::span<uint8_t, enroll_template::kSize>(record.data(), record.size()),
                                     privilege, backup % 20, enroll, form);
  } else {
    param = backup >= 30 ? uint32_t(backup - 20) : uint32_t(backup);
    const auto block = PasswordCardBlock::build(privilege, enroll, password, form);
    record.assign(block.begin(), block.end());
  }
  const int passes = serialSelected() ? kSerialTries : 1;
  for (int pass = 1;; ++pass) {
    if (!frame_.deviceCall(
            [&] { return write(machine, 0x98, param, 0, record, {9000, 9000}, links_.blockSize, kOlder); }))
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

namespace {
bool userBackup(int32_t b) { return (b >= 0 && b <= 2) || b == 10 || b == 11; }
}  // namespace

int32_t Tq706cFamily::DeleteEnrollData(int32_t machine, int32_t enroll, int32_t backup) {
  if (!userBackup(backup) || !enrollFits(enroll)) return withoutCall(ERR_INVALID_PARAM);
  const uint32_t param = narrow() ? packNarrow(uint32_t(backup), enroll) : uint32_t(enroll);
  const uint32_t value = narrow() ? 0 : uint32_t(backup) & 0xFF;
  return frame_.deviceCall(
      [&] { return plain(machine, 0x93, param, value, {6000, 6000}, kOlder, CallKind::Command); });
}

int32_t Tq706cFamily::EnableUser(int32_t machine, int32_t enroll, int32_t backup, int32_t flag) {
  if (!userBackup(backup) || !enrollFits(enroll)) return withoutCall(ERR_INVALID_PARAM);
  const uint8_t command = flag == 1 ? 0x94 : 0x95;
  const uint32_t param = narrow() ? packNarrow(uint32_t(backup), enroll) : uint32_t(enroll);
  const uint32_t value = narrow() ? 0 : uint32_t(backup) & 0xFF;
  return frame_.deviceCall(
      [&] { return plain(machine, command, param, value, {6000, 6000}, kOlder, CallKind::Command); });
}

int32_t Tq706cFamily::ModifyPrivilege(int32_t machine, int32_t enroll, int32_t backup, int32_t privilege) {
  // The privilege keeps 4 bits on the wire: a larger one would grant another privilege.
  if (!userBackup(backup) || !enrollFits(enroll) || privilege < 0 || privilege > 15)
    return withoutCall(ERR_INVALID_PARAM);
  const uint32_t packed = ((uint32_t(privilege) & 15) * 16 + (uint32_t(backup) & 15)) & 255;
  const uint32_t param = narrow() ? packNarrow(packed, enroll) : uint32_t(enroll);
  const uint32_t value = narrow() ? uint32_t(backup) : packed;
  return frame_.deviceCall(
      [&] { return plain(machine, 0x96, param, value, {6000, 6000}, kOlder, CallKind::Command); });
}

// ---- Device settings and clock ----

int32_t Tq706cFamily::EnableDevice(int32_t machine, int32_t flag) {
  return frame_.deviceCall(
      [&] { return plain(machine, 0x81, flag == 1 ? 1 : 0, 0, {1000, 6000}, kOlder, CallKind::Command); });
}

int32_t Tq706cFamily::GetDeviceStatus(int32_t machine, int32_t status, int32_t* value) {
  if (status < 1 || status > 6) return withoutCall(ERR_INVALID_PARAM);
  uint32_t v = 0;
  const int32_t ok = frame_.deviceCall(
      [&] { return plain(machine, 0xB4, uint32_t(status), 0, {6000, 6000}, kOlder, CallKind::Command, &v); });
  if (ok) put(value, int32_t(v));
  return ok;
}

bool Tq706cFamily::deviceInfoInRange(int32_t info, int64_t v) const {
  switch (info) {
    case 1: return v >= 1 && v <= 20;
    case 2: return v >= 1 && v <= 255;
    case 3: return v >= 0 && v <= 4;
    case 4: case 5: case 7: case 8: return v >= 0 && v <= 255;
    case 6: return v >= 0 && v <= 1500;
    case 9: return v >= 3 && v <= 5;
    case 10: return v >= 0 && v <= 2;
    case 11: case 12: return v >= 0 && v <= 1;
    default: return false;
  }
}

int32_t Tq706cFamily::GetDeviceInfo(int32_t machine, int32_t info, int32_t* value) {
  if (!deviceInfoIndexOk(info)) return withoutCall(ERR_INVALID_PARAM);
  uint32_t v = 0;
  if (!frame_.deviceCall(
          [&] { return plain(machine, 0xB0, uint32_t(info), 0, {6000, 6000}, kOlder, CallKind::Read, &v); }))
    return kFalse;
  if (deviceInfoReadsZero(info)) {
    put(value, 0);
    return kTrue;
  }
  // The returned value is compared as a signed number.
  if (!deviceInfoInRange(info, int64_t(int32_t(v)))) return withoutCall(ERR_NON_CARRYOUT);
  put(value, int32_t(v));
  return kTrue;
}

int32_t Tq706cFamily::SetDeviceInfo(int32_t machine, int32_t info, int32_t value) {
  if (!deviceInfoIndexOk(info) || deviceInfoReadsZero(info) || !deviceInfoInRange(info, int64_t(uint32_t(value))))
    return withoutCall(ERR_INVALID_PARAM);
  const uint32_t param = (uint32_t(info) & 255) * 65536 + (uint32_t(value) & 0xFFFF);
  return frame_.deviceCall([&] { return plain(machine, 0xB1, param, 0, {6000, 6000}, kOlder, CallKind::Command); });
}

int32_t Tq706cFamily::SetDeviceTime(int32_t machine) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  std::array<uint8_t, device_time_block::kShortSize> block{};
  device_time_block::encodeShort(DeviceTime::fromLocalTime(local), block);
  return frame_.deviceCall(
      [&] { return write(machine, 0xB3, 0, 0, block, {9000, 9000}, links_.blockSize, kOlder); });
}

void Tq706cFamily::PowerOnAllDevice() {
  // A broadcast: no answer, and the last-error code stays as it was.
  if (selected()->isOpen()) selected()->wakeUp();
}

int32_t Tq706cFamily::PowerOffDevice(int32_t machine) {
  return frame_.deviceCall([&] { return plain(machine, 0x82, 0, 0, {6000, 6000}, kOlder, CallKind::Command); });
}

int32_t Tq706cFamily::GetDeviceTime(int32_t machine, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                                    int32_t* minute, int32_t* dayOfWeek) {
  std::array<uint8_t, device_time_block::kShortSize> block{};
  if (!frame_.deviceCall([&] { return read(machine, 0xB2, 0, 0, block, {9000, 9000}, links_.blockSize, kOlder); }))
    return kFalse;
  const DeviceTime t = device_time_block::decodeShort(block);
  put(year, t.year);
  put(month, t.month);
  put(day, t.day);
  put(hour, t.hour);
  put(minute, t.minute);
  put(dayOfWeek, t.weekday);
  return kTrue;
}

// ---- Product block ----

int32_t Tq706cFamily::readProduct(int32_t machine, std::array<uint8_t, ProductBlock::kSize>& block) {
  block.fill(0);
  return frame_.deviceCall([&] {
    return read(machine, 0xC1, ProductBlock::kSize, 0, block, {9000, 9000}, links_.blockSize, kOlder);
  });
}

int32_t Tq706cFamily::writeProduct(int32_t machine, const std::array<uint8_t, ProductBlock::kSize>& block) {
  return frame_.deviceCall(
      [&] { return write(machine, 0xC2, 0, 0, block, {9000, 9000}, links_.blockSize, kOlder); });
}

namespace {
struct ProductField {
  size_t offset, size;
};
constexpr ProductField kProductFields[] = {{0, 32}, {32, 32}, {64, 32}, {96, 32}, {128, 64}};
}  // namespace

int32_t Tq706cFamily::GetProductInfo(int32_t machine, I4ArrayRef productCode, I4ArrayRef serialNumber,
                                     I4ArrayRef dateTime, I4ArrayRef sendTo, I4ArrayRef comment) {
  const I4ArrayRef arrays[] = {productCode, serialNumber, dateTime, sendTo, comment};
  for (size_t i = 0; i < 5; ++i)
    if (arrays[i].data && arrays[i].length * 4 < kProductFields[i].size) return withoutCall(ERR_INVALID_PARAM);
  std::array<uint8_t, ProductBlock::kSize> block;
  if (!readProduct(machine, block)) return kFalse;
  for (size_t i = 0; i < 5; ++i)
    if (arrays[i].data)
      bytesToCallerArray(std::span(block).subspan(kProductFields[i].offset, kProductFields[i].size), arrays[i]);
  return kTrue;
}

int32_t Tq706cFamily::SetProductInfo(int32_t machine, I4ArrayRef productCode, I4ArrayRef serialNumber,
                                     I4ArrayRef dateTime, I4ArrayRef sendTo, I4ArrayRef comment) {
  const I4ArrayRef arrays[] = {productCode, serialNumber, dateTime, sendTo, comment};
  std::array<uint8_t, 192> fields{};
  for (size_t i = 0; i < 5; ++i)
    if (callerArrayToBytes(arrays[i], std::span(fields).subspan(kProductFields[i].offset, kProductFields[i].size)) !=
        ERR_SUCCESS)
      return withoutCall(ERR_INVALID_PARAM);
  // The block is read first so that the enroll space and the bytes after it stay as they are.
  std::array<uint8_t, ProductBlock::kSize> block;
  if (!readProduct(machine, block)) return kFalse;
  std::copy(fields.begin(), fields.end(), block.begin());
  return writeProduct(machine, block);
}

int32_t Tq706cFamily::GetEnrollSpace(int32_t machine, int32_t* value) {
  std::array<uint8_t, ProductBlock::kSize> block;
  if (!readProduct(machine, block)) return kFalse;
  put(value, block[ProductBlock::kEnrollSpace]);
  return kTrue;
}

int32_t Tq706cFamily::SetEnrollSpace(int32_t machine, int32_t value) {
  std::array<uint8_t, ProductBlock::kSize> block;
  if (!readProduct(machine, block)) return kFalse;
  block[ProductBlock::kEnrollSpace] = static_cast<uint8_t>(value);
  return writeProduct(machine, block);
}

int32_t Tq706cFamily::InitQuill(int32_t machine) {
  return frame_.deviceCall([&] { return plain(machine, 0xC0, 0, 0, {30000, 30000}, kOlder, CallKind::Command); });
}

int32_t Tq706cFamily::BenumbAllManager(int32_t machine) {
  return frame_.deviceCall([&] { return plain(machine, 0xC3, 0, 0, {6000, 6000}, kOlder, CallKind::Command); });
}

// ---- Adjust block ----

int32_t Tq706cFamily::GetAdjustInfo(int32_t machine, int32_t* as, int32_t* am, int32_t* ad, int32_t* ah,
                                    int32_t* ami, int32_t* rs, int32_t* rm, int32_t* rd, int32_t* rh,
                                    int32_t* rmi) {
  std::array<uint8_t, AdjustBlock::kSize> block{};
  if (!frame_.deviceCall([&] {
        return read(machine, 0xC6, AdjustBlock::kSize, 0, block, {9000, 9000}, links_.blockSize, kOlder);
      }))
    return kFalse;
  const AdjustBlock a = AdjustBlock::decode(block);
  put(as, a.adjustedState);
  put(am, a.adjustedMonth);
  put(ad, a.adjustedDay);
  put(ah, a.adjustedHour);
  put(ami, a.adjustedMinute);
  put(rs, a.restoredState);
  put(rm, a.restoredMonth);
  put(rd, a.restoredDay);
  put(rh, a.restoredHour);
  put(rmi, a.restoredMinute);
  return kTrue;
}

int32_t Tq706cFamily::SetAdjustInfo(int32_t machine, int32_t as, int32_t am, int32_t ad, int32_t ah, int32_t ami,
                                    int32_t rs, int32_t rm, int32_t rd, int32_t rh, int32_t rmi) {
  const AdjustBlock a{as, am, ad, ah, ami, rs, rm, rd, rh, rmi};
  std::array<uint8_t, AdjustBlock::kSize> block{};
  a.encode(block);
  return frame_.deviceCall(
      [&] { return write(machine, 0xC7, 0, 0, block, {9000, 9000}, links_.blockSize, kOlder); });
}

// ---- Dispatch entries ----

void Tq706cFamily::addSharedMembers(const std::map<std::string, int32_t>& ids) {
  for (auto& p : frame_.dispatchProperties()) addProperty(p);
  for (auto& m : frame_.commonMethods()) addMethod(m);
  using P = ParamType;
  auto boolean = [](int32_t v) { return Variant::boolean(v != 0); };
  auto id = [&](const char* name) { return ids.at(name); };
  std::vector<P> glog{P::I4};
  glog.insert(glog.end(), 8, P::I4Ref);
  std::vector<P> slog{P::I4};
  slog.insert(slog.end(), 9, P::I4Ref);
  std::vector<P> adjustGet{P::I4};
  adjustGet.insert(adjustGet.end(), 10, P::I4Ref);
  std::vector<P> adjustSet(11, P::I4);
  const std::vector<P> product{P::I4, P::I4Array, P::I4Array, P::I4Array, P::I4Array, P::I4Array};

  addMethod({id("IsAllow"), "IsAllow", {P::I4, P::I4},
             [=, this](DispArgs& a) { return boolean(IsAllow(a.i4(0), a.i4(1))); }});
  addMethod({id("CloseCommPort"), "CloseCommPort", {}, [this](DispArgs&) {
               CloseCommPort();
               return Variant();
             }});
  addMethod({-552, "AboutBox", {}, [this](DispArgs&) {
               AboutBox();
               return Variant();
             }});
  addMethod({id("DeleteEnrollData"), "DeleteEnrollData", {P::I4, P::I4, P::I4},
             [=, this](DispArgs& a) { return boolean(DeleteEnrollData(a.i4(0), a.i4(1), a.i4(2))); }});
  addMethod({id("ReadSuperLogData"), "ReadSuperLogData", {P::I4},
             [=, this](DispArgs& a) { return boolean(ReadSuperLogData(a.i4(0))); }});
  addMethod({id("ReadAllSLogData"), "ReadAllSLogData", {P::I4},
             [=, this](DispArgs& a) { return boolean(ReadAllSLogData(a.i4(0))); }});
  addMethod({id("ReadGeneralLogData"), "ReadGeneralLogData", {P::I4},
             [=, this](DispArgs& a) { return boolean(ReadGeneralLogData(a.i4(0))); }});
  addMethod({id("ReadAllGLogData"), "ReadAllGLogData", {P::I4},
             [=, this](DispArgs& a) { return boolean(ReadAllGLogData(a.i4(0))); }});
  addMethod({id("EnableUser"), "EnableUser", {P::I4, P::I4, P::I4, P::Bool},
             [=, this](DispArgs& a) { return boolean(EnableUser(a.i4(0), a.i4(1), a.i4(2), a.boolean(3))); }});
  addMethod({id("EnableDevice"), "EnableDevice", {P::I4, P::Bool},
             [=, this](DispArgs& a) { return boolean(EnableDevice(a.i4(0), a.boolean(1))); }});
  addMethod({id("GetDeviceStatus"), "GetDeviceStatus", {P::I4, P::I4, P::I4Ref},
             [=, this](DispArgs& a) { return boolean(GetDeviceStatus(a.i4(0), a.i4(1), a.i4Out(2))); }});
  addMethod({id("GetDeviceInfo"), "GetDeviceInfo", {P::I4, P::I4, P::I4Ref},
             [=, this](DispArgs& a) { return boolean(GetDeviceInfo(a.i4(0), a.i4(1), a.i4Out(2))); }});
  addMethod({id("SetDeviceInfo"), "SetDeviceInfo", {P::I4, P::I4, P::I4},
             [=, this](DispArgs& a) { return boolean(SetDeviceInfo(a.i4(0), a.i4(1), a.i4(2))); }});
  addMethod({id("SetDeviceTime"), "SetDeviceTime", {P::I4},
             [=, this](DispArgs& a) { return boolean(SetDeviceTime(a.i4(0))); }});
  addMethod({id("PowerOnAllDevice"), "PowerOnAllDevice", {}, [this](DispArgs&) {
               PowerOnAllDevice();
               return Variant();
             }});
  addMethod({id("PowerOffDevice"), "PowerOffDevice", {P::I4},
             [=, this](DispArgs& a) { return boolean(PowerOffDevice(a.i4(0))); }});
  addMethod({id("ModifyPrivilege"), "ModifyPrivilege", {P::I4, P::I4, P::I4, P::I4},
             [=, this](DispArgs& a) { return boolean(ModifyPrivilege(a.i4(0), a.i4(1), a.i4(2), a.i4(3))); }});
  addMethod({id("GetEnrollData"), "GetEnrollData", {P::I4, P::I4, P::I4, P::I4Ref, P::VariantRef, P::I4Ref},
             [=, this](DispArgs& a) {
               return boolean(GetEnrollData(a.i4(0), a.i4(1), a.i4(2), a.i4Out(3), a.variantOut(4), a.i4Out(5)));
             }});
  addMethod({id("SetEnrollData"), "SetEnrollData", {P::I4, P::I4, P::I4, P::I4, P::Variant, P::I4},
             [=, this](DispArgs& a) {
               return boolean(SetEnrollData(a.i4(0), a.i4(1), a.i4(2), a.i4(3), a.variant(4), a.i4(5)));
             }});
  addMethod({id("GetDeviceTime"), "GetDeviceTime", {P::I4, P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref},
             [=, this](DispArgs& a) {
               return boolean(GetDeviceTime(a.i4(0), a.i4Out(1), a.i4Out(2), a.i4Out(3), a.i4Out(4), a.i4Out(5),
                                            a.i4Out(6)));
             }});
  addMethod({id("GetGeneralLogData"), "GetGeneralLogData", glog, [=, this](DispArgs& a) {
               return boolean(GetGeneralLogData(a.i4(0), a.i4Out(1), a.i4Out(2), a.i4Out(3), a.i4Out(4), a.i4Out(5),
                                                a.i4Out(6), a.i4Out(7), a.i4Out(8)));
             }});
  addMethod({id("GetSuperLogData"), "GetSuperLogData", slog, [=, this](DispArgs& a) {
               return boolean(GetSuperLogData(a.i4(0), a.i4Out(1), a.i4Out(2), a.i4Out(3), a.i4Out(4), a.i4Out(5),
                                              a.i4Out(6), a.i4Out(7), a.i4Out(8), a.i4Out(9)));
             }});
  addMethod({id("GetAllSLogData"), "GetAllSLogData", slog, [=, this](DispArgs& a) {
               return boolean(GetAllSLogData(a.i4(0), a.i4Out(1), a.i4Out(2), a.i4Out(3), a.i4Out(4), a.i4Out(5),
                                             a.i4Out(6), a.i4Out(7), a.i4Out(8), a.i4Out(9)));
             }});
  addMethod({id("GetAllGLogData"), "GetAllGLogData", glog, [=, this](DispArgs& a) {
               return boolean(GetAllGLogData(a.i4(0), a.i4Out(1), a.i4Out(2), a.i4Out(3), a.i4Out(4), a.i4Out(5),
                                             a.i4Out(6), a.i4Out(7), a.i4Out(8)));
             }});
  addMethod({id("ReadAllUserID"), "ReadAllUserID", {P::I4},
             [=, this](DispArgs& a) { return boolean(ReadAllUserID(a.i4(0))); }});
  addMethod({id("GetAllUserID"), "GetAllUserID", {P::I4, P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref},
             [=, this](DispArgs& a) {
               return boolean(GetAllUserID(a.i4(0), a.i4Out(1), a.i4Out(2), a.i4Out(3), a.i4Out(4)));
             }});
  addMethod({id("GetProductInfo"), "GetProductInfo", product, [=, this](DispArgs& a) {
               return boolean(GetProductInfo(a.i4(0), a.array(1), a.array(2), a.array(3), a.array(4), a.array(5)));
             }});
  addMethod({id("SetProductInfo"), "SetProductInfo", product, [=, this](DispArgs& a) {
               return boolean(SetProductInfo(a.i4(0), a.array(1), a.array(2), a.array(3), a.array(4), a.array(5)));
             }});
  addMethod({id("GetEnrollSpace"), "GetEnrollSpace", {P::I4, P::I4Ref},
             [=, this](DispArgs& a) { return boolean(GetEnrollSpace(a.i4(0), a.i4Out(1))); }});
  addMethod({id("SetEnrollSpace"), "SetEnrollSpace", {P::I4, P::I4},
             [=, this](DispArgs& a) { return boolean(SetEnrollSpace(a.i4(0), a.i4(1))); }});
  addMethod({id("InitQuill"), "InitQuill", {P::I4}, [=, this](DispArgs& a) { return boolean(InitQuill(a.i4(0))); }});
  addMethod({id("BenumbAllManager"), "BenumbAllManager", {P::I4},
             [=, this](DispArgs& a) { return boolean(BenumbAllManager(a.i4(0))); }});
  addMethod({id("GetAdjustInfo"), "GetAdjustInfo", adjustGet, [=, this](DispArgs& a) {
               return boolean(GetAdjustInfo(a.i4(0), a.i4Out(1), a.i4Out(2), a.i4Out(3), a.i4Out(4), a.i4Out(5),
                                            a.i4Out(6), a.i4Out(7), a.i4Out(8), a.i4Out(9), a.i4Out(10)));
             }});
  addMethod({id("SetAdjustInfo"), "SetAdjustInfo", adjustSet, [=, this](DispArgs& a) {
               return boolean(SetAdjustInfo(a.i4(0), a.i4(1), a.i4(2), a.i4(3), a.i4(4), a.i4(5), a.i4(6), a.i4(7),
                                            a.i4(8), a.i4(9), a.i4(10)));
             }});
}

}  // namespace tessaly::components
