/*
 * Implements the terminal calls of a control: opening a link, reading and walking logs, users and
 * enrollments, and device settings. Usually a call checks its arguments and then runs plain(),
 * read() or write() inside the frame's deviceCall, which turns the error code into true or false
 * and stores it as the last error. Steps that must not be split, such as count, read and mark,
 * share one deviceOperation. The log and user Read calls fill the frame's record buffer, and the
 * matching Get calls take one record at a time from it, so a Read must come first.
 */
#include "tessaly/components/link_call_family.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <vector>

#include "links/wire/clock.h"

namespace tessaly::components {

using automation::DispArgs;
using automation::ParamType;
using automation::Variant;

// A null links means the process-wide state and a null clock the system clock. Both links are
// built on the same links_, so the serial and TCP sides share block size and device kind whichever
// is selected.
LinkCallFamily::LinkCallFamily(ControlKind kind, const std::filesystem::path& lockDirectory,
                               legacylinks::LinkState* links, wire::Clock* clock, int32_t deviceKind)
    : frame_(kind, lockDirectory),
      links_(links ? *links : legacylinks::processLinkState()),
      serial_(links_),
      tcp_(links_),
      clock_(clock ? clock : &wire::SystemClock::instance()),
      deviceKind_(deviceKind) {}

LinkCallFamily::~LinkCallFamily() { frame_.records().release(); }

bool LinkCallFamily::serialSelected() const { return frame_.properties().selected() == LinkChoice::Serial; }

TerminalLink* LinkCallFamily::selected() {
  return serialSelected() ? static_cast<TerminalLink*>(&serial_) : static_cast<TerminalLink*>(&tcp_);
}

// A zero in the pair means this link needs no open check. Callers test the result inside an if, so
// this works only while ERR_SUCCESS is zero.
int32_t LinkCallFamily::closedCode(Closed closed) {
  const int32_t code = serialSelected() ? closed.serial : closed.tcp;
  if (code == 0 || selected()->isOpen()) return ERR_SUCCESS;
  return code;
}

// Stores the code as the last error and turns it into kTrue or kFalse. Used after a deviceCall, it
// replaces the code that call left.
int32_t LinkCallFamily::withoutCall(int32_t code) {
  frame_.setLastError(code);
  return code == ERR_SUCCESS ? kTrue : kFalse;
}

int32_t LinkCallFamily::plain(int32_t machine, uint8_t command, uint32_t param, uint32_t value, Timeouts t,
                              Closed closed, CallKind failure, uint32_t* out) {
  // A closed link ends the call before anything is sent. out is written only on success, so
  // callers can pass a variable that already holds their default.
  if (const int32_t code = closedCode(closed)) return code;
  const LinkReply r = selected()->command(machine, command, param, value, timeout(t));
  const int32_t code = outcomeCode(failure, r);
  if (code == ERR_SUCCESS && out) *out = r.value;
  return code;
}

int32_t LinkCallFamily::read(int32_t machine, uint8_t command, uint32_t param, uint32_t value,
                             std::span<uint8_t> buffer, Timeouts t, int blockSize, Closed closed, LinkReply* reply) {
  if (const int32_t code = closedCode(closed)) return code;
  const LinkReply r = selected()->readBlock(machine, command, param, value, buffer, timeout(t), blockSize);
  // The reply is handed over even when the call failed, because GetEnrollData decides on the value
  // of a refused read. When the link is closed it stays untouched.
  if (reply) *reply = r;
  return outcomeCode(CallKind::Read, r);
}

int32_t LinkCallFamily::write(int32_t machine, uint8_t command, uint32_t param, uint32_t value,
                              std::span<const uint8_t> data, Timeouts t, int blockSize, Closed closed,
                              LinkReply* reply) {
  if (const int32_t code = closedCode(closed)) return code;
  const LinkReply r = selected()->writeBlock(machine, command, param, value, data, timeout(t), blockSize);
  if (reply) *reply = r;
  return outcomeCode(CallKind::Write, r);
}

// The lambda yields an error code, while deviceCall returns nonzero for success. So zero is good
// inside the lambda and means failure outside it; mixing them up inverts the check.
int32_t LinkCallFamily::readRecord(int32_t machine, uint8_t command, uint32_t param, std::span<uint8_t> record) {
  return frame_.deviceCall(
      [&] { return read(machine, command, param, 0, record, kBlockTimeouts, links_.blockSize, kOlder); });
}

int32_t LinkCallFamily::writeRecord(int32_t machine, uint8_t command, std::span<const uint8_t> record) {
  return frame_.deviceCall(
      [&] { return write(machine, command, 0, 0, record, kBlockTimeouts, links_.blockSize, kOlder); });
}

void LinkCallFamily::putGeneral(const LogEntry& g, int32_t* enroll, int32_t* verifyMode, int32_t* inOutMode,
                                int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute) {
  put(enroll, g.enroll);
  put(verifyMode, g.mode);
  put(inOutMode, g.inOut);
  putDate(g.date, year, month, day, hour, minute);
}

void LinkCallFamily::putDate(const LogDate& d, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                             int32_t* minute) {
  put(year, d.year);
  put(month, d.month);
  put(day, d.day);
  put(hour, d.hour);
  put(minute, d.minute);
}

// ---- Link ----

int32_t LinkCallFamily::openLink(int32_t kind, const SerialTarget& serialTarget,
                                 const std::function<void()>& prepareSerial) {
  // Set before the attempt, so the kind stays changed even when opening fails.
  deviceKind_ = kind;
  return frame_.deviceCall([&] {
    // Kinds below 2 move data in blocks of 256, the others in blocks of 1000. The size sits in the
    // shared link state, and later record transfers take it from there.
    links_.blockSize = kind < 2 ? 256 : 1000;
    if (serialSelected()) {
      serial_.setDeviceKind(kind);
      if (prepareSerial) prepareSerial();
      if (!serial_.open(serialTarget)) return int32_t(ERR_COMPORT_ERROR);
      openedLink_ = &serial_;
    } else {
      tcp_.setDeviceKind(kind);
      if (!tcp_.open(frame_.properties().tcpTarget())) return int32_t(ERR_COMPORT_ERROR);
      openedLink_ = &tcp_;
    }
    return int32_t(ERR_SUCCESS);
  });
}

// Closes the link that was opened, even if the selection has changed since; going by the selection
// alone would leave the old one open. With nothing opened here it closes the selected link.
void LinkCallFamily::closeLink() {
  (openedLink_ ? openedLink_ : selected())->close();
  openedLink_ = nullptr;
}

void LinkCallFamily::CloseCommPort() { closeLink(); }

// ---- Logs ----

int32_t LinkCallFamily::readLogs(int32_t machine, RecordKind kind, uint32_t status, uint8_t command,
                                 bool paramIsLength, int32_t markParam) {
  // status picks the counter to ask for, command is the read itself, and a markParam of 0 means
  // the logs are not marked. startRead comes first, whatever the outcome.
  RecordBuffer& records = frame_.records();
  records.startRead(kind);
  // The count, the read it sizes, the mark and the terminal's pause after it are one operation:
  // another process reading or marking in between would get the same logs or lose unread ones.
  return frame_.deviceOperation([&] {
    uint32_t count = 0;
    if (!frame_.deviceCall(
            [&] { return plain(machine, 0xB4, status, 0, {6000, 6000}, kOlder, CallKind::Command, &count); }))
      return kFalse;
    if (count == 0) return withoutCall(ERR_LOG_END);
    const size_t recordSize = logRecordSize(kind);
    // The count comes from the terminal: it sizes nothing until it has been bounded.
    const int64_t n = count;
    // n is compared with maxRecords() before it sizes anything and stays 64-bit, so a huge count
    // cannot wrap to a small size. Both kinds of refusal report ERR_NO_MEMORY.
    const auto size = n <= maxRecords() ? RecordBuffer::sizeFor(n, recordSize, 10 * recordSize) : std::nullopt;
    if (!size || records.allocate(kind, int64_t(*size)) != ERR_SUCCESS) return withoutCall(ERR_NO_MEMORY);
    const size_t length = size_t(n) * recordSize;
    if (!frame_.deviceCall([&] {
          return read(machine, command, paramIsLength ? uint32_t(length) : 0, 0, records.data().first(length),
                      kBlockTimeouts, links_.blockSize, kOlder);
        })) {
      // Clearing the count and the buffer leaves nothing for a later Get call to walk. No new code
      // is set, so the error from the read stands.
      records.setCount(kind, 0);
      records.release();
      return kFalse;
    }
    // Runs before the mark, so when marking fails the call returns kFalse but the records stay
    // loaded.
    records.loaded(kind, int32_t(n), recordSize, length);
    // The mark goes out only after the records have arrived; marking first would flag logs that a
    // failed read never delivered.
    if (markParam && frame_.properties().readMark() == 1) {
      if (!frame_.deviceCall(
              [&] { return plain(machine, 0xA2, uint32_t(markParam), 0, {6000, 6000}, kOlder, CallKind::Command); }))
        return kFalse;
      // The terminal needs time to mark the records it handed over.
      clock_->sleepMs(markPauseMs(n));
    }
    return withoutCall(ERR_SUCCESS);
  });
}

// The four readers differ only in these arguments. This one and ReadGeneralLogData send the byte
// length and allow a mark, 1 for super and 2 for general logs; the two ReadAll calls send 0 and do
// not mark.
int32_t LinkCallFamily::ReadSuperLogData(int32_t machine) {
  return readLogs(machine, RecordKind::Super, 5, 0xA0, true, 1);
}
int32_t LinkCallFamily::ReadAllSLogData(int32_t machine) {
  return readLogs(machine, RecordKind::Super, 7, 0xA3, false, 0);
}
int32_t LinkCallFamily::ReadGeneralLogData(int32_t machine) {
  return readLogs(machine, RecordKind::General, 6, 0xA1, true, 2);
}
int32_t LinkCallFamily::ReadAllGLogData(int32_t machine) {
  return readLogs(machine, RecordKind::General, 8, 0xA4, false, 0);
}

std::optional<std::span<const uint8_t>> LinkCallFamily::nextLog(RecordKind kind, bool validOnly, int32_t& code) {
  const size_t size = logRecordSize(kind);
  // The size is tested before decoding, so a short record is not read past its end.
  auto accept = [&](std::span<const uint8_t> r) { return r.size() >= size && isValidLogFlag(decodeLog(kind, r).flag); };
  auto record = frame_.records().next(kind, code,
                                      validOnly ? std::function<bool(std::span<const uint8_t>)>(accept) : nullptr);
  // A buffer filled under another device kind is never read with the wrong width.
  if (record && record->size() < size) {
    code = ERR_LOG_END;
    return std::nullopt;
  }
  return record;
}

int32_t LinkCallFamily::walkGeneral(bool validOnly, int32_t* enroll, int32_t* verifyMode, int32_t* inOutMode,
                                    int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute) {
  int32_t code = ERR_SUCCESS;
  const auto record = nextLog(RecordKind::General, validOnly, code);
  // When no record is left, the code from nextLog() becomes the last error and the outputs are not
  // written.
  if (!record) return withoutCall(code);
  putGeneral(decodeLog(RecordKind::General, *record), enroll, verifyMode, inOutMode, year, month, day, hour, minute);
  return withoutCall(ERR_SUCCESS);
}

int32_t LinkCallFamily::walkSuper(bool validOnly, int32_t* sEnroll, int32_t* gEnroll, int32_t* manipulation,
                                  int32_t* backup, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                                  int32_t* minute) {
  int32_t code = ERR_SUCCESS;
  const auto record = nextLog(RecordKind::Super, validOnly, code);
  if (!record) return withoutCall(code);
  const LogEntry s = decodeLog(RecordKind::Super, *record);
  put(sEnroll, s.enroll);
  put(gEnroll, s.userEnroll);
  put(manipulation, s.mode);
  put(backup, s.backup);
  putDate(s.date, year, month, day, hour, minute);
  return withoutCall(ERR_SUCCESS);
}

// The machine number has no name because it is not used: records come from the buffer filled by
// the last read, and each call moves one further.
int32_t LinkCallFamily::GetGeneralLogData(int32_t, int32_t* e, int32_t* v, int32_t* io, int32_t* y, int32_t* mo,
                                          int32_t* d, int32_t* h, int32_t* mi) {
  return walkGeneral(false, e, v, io, y, mo, d, h, mi);
}
// Unlike GetGeneralLogData, this one skips records whose flag is not valid.
int32_t LinkCallFamily::GetAllGLogData(int32_t, int32_t* e, int32_t* v, int32_t* io, int32_t* y, int32_t* mo,
                                       int32_t* d, int32_t* h, int32_t* mi) {
  return walkGeneral(true, e, v, io, y, mo, d, h, mi);
}
int32_t LinkCallFamily::GetSuperLogData(int32_t, int32_t* se, int32_t* ge, int32_t* m, int32_t* b, int32_t* y,
                                        int32_t* mo, int32_t* d, int32_t* h, int32_t* mi) {
  return walkSuper(false, se, ge, m, b, y, mo, d, h, mi);
}
int32_t LinkCallFamily::GetAllSLogData(int32_t, int32_t* se, int32_t* ge, int32_t* m, int32_t* b, int32_t* y,
                                       int32_t* mo, int32_t* d, int32_t* h, int32_t* mi) {
  return walkSuper(true, se, ge, m, b, y, mo, d, h, mi);
}

// ---- Users and enrollments ----

int32_t LinkCallFamily::ReadAllUserID(int32_t machine) {
  RecordBuffer& records = frame_.records();
  records.startRead(RecordKind::User);
  // 64 bits hold the sum of up to three 32-bit counts without overflow.
  int64_t n = 0;
  // The length of the list is the sum of several counters: counts of 40 and 12 make 52 records to
  // read. Device kinds from 3 up have a third counter, and leaving it out would make the buffer
  // too small.
  std::vector<uint32_t> statuses{3, 4};
  if (deviceKind_ >= 3) statuses.push_back(9);
  // The counts and the list they size in one hold: a user enrolled or deleted by another
  // process in between would leave the list longer or shorter than the buffer.
  return frame_.deviceOperation([&] {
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
    const size_t recordSize = UserIdRecord::sizeOf(enrollForm());
    const auto size = n <= maxRecords() ? RecordBuffer::sizeFor(n, recordSize, 10 * recordSize) : std::nullopt;
    if (!size || records.allocate(RecordKind::User, int64_t(*size)) != ERR_SUCCESS) return withoutCall(ERR_NO_MEMORY);
    const size_t length = size_t(n) * recordSize;
    if (!frame_.deviceCall([&] {
          return read(machine, 0x97, uint32_t(length), 0, records.data().first(length), kBlockTimeouts,
                      links_.blockSize, kOlder);
        })) {
      records.setCount(RecordKind::User, 0);
      records.release();
      // Any failed read is reported here as ERR_NO_MEMORY, which replaces the code deviceCall
      // stored; readLogs leaves that code in place.
      return withoutCall(ERR_NO_MEMORY);
    }
    records.loaded(RecordKind::User, int32_t(n), recordSize, length);
    return withoutCall(ERR_SUCCESS);
  });
}

int32_t LinkCallFamily::GetAllUserID(int32_t, int32_t* enroll, int32_t* backup, int32_t* privilege,
                                     int32_t* enable) {
  int32_t code = ERR_SUCCESS;
  const auto record = frame_.records().next(RecordKind::User, code);
  if (!record) return withoutCall(code);
  const EnrollForm form = enrollForm();
  if (record->size() < UserIdRecord::sizeOf(form)) return withoutCall(ERR_LOG_END);
  const UserIdRecord u = UserIdRecord::decode(*record, form);
  put(enroll, u.enrollNumber);
  put(backup, u.backupNumber);
  put(privilege, u.privilege);
  put(enable, u.enable);
  return withoutCall(ERR_SUCCESS);
}

bool LinkCallFamily::acceptsGetBackup(int32_t b) const {
  return (b >= 0 && b <= 2) || b == 10 || (b == 11 && !narrow());
}

bool LinkCallFamily::acceptsSetBackup(int32_t b) const {
  if (narrow()) return (b >= 0 && b <= 2) || b == 10;
  return (b >= 0 && b <= 2) || b == 10 || b == 11 || (b >= 20 && b <= 22) || b == 30 || b == 31;
}

// The narrow form packs the address into the parameter: enroll 1234 with a high byte of 2 gives
// 0x020104D2. The wide form sends the whole enroll number as the parameter and the rest in the
// value. Only 16 bits of the number survive the narrow packing, so callers test enrollFits()
// first.
LinkCallFamily::Address LinkCallFamily::enrollAddress(int32_t enroll, uint32_t high, uint32_t wideValue,
                                                      uint32_t narrowValue) const {
  if (narrow()) return {(high << 24) + 0x10000u + (uint32_t(enroll) & 0xFFFFu), narrowValue};
  return {uint32_t(enroll), wideValue};
}

int32_t LinkCallFamily::GetEnrollData(int32_t machine, int32_t enroll, int32_t backup, int32_t* privilege,
                                      Variant* enrollData, int32_t* password) {
  if (!acceptsGetBackup(backup) || !enrollFits(enroll)) return withoutCall(ERR_INVALID_PARAM);
  const bool fingerprint = backup <= maxFingerprintBackup();
  std::vector<uint8_t> record(fingerprint ? enroll_template::kSize : PasswordCardBlock::kSize, 0);
  const Address a = enrollAddress(enroll, uint32_t(backup), uint32_t(backup) & 0xFF, 0);
  const int32_t ok = frame_.deviceCall([&] {
    const int tries = serialSelected() ? kSerialTries : 1;
    for (int attempt = 1;; ++attempt) {
      LinkReply reply;
      // Every try asks for the requested backup again.
      const int32_t code =
          read(machine, 0x91, a.param, a.value, record, {21000, 9000}, links_.blockSize, kOlder, &reply);
      if (code != ERR_NON_CARRYOUT) return code;
      // A refusal is retried only on the serial link and only when it came with the value 0; any
      // other value, or the last try, makes it final.
      if (reply.value != 0 || attempt >= tries) return int32_t(ERR_NON_CARRYOUT);
    }
  });
  if (!ok) return kFalse;
  put(privilege, signedByte(record[1]));
  if (enrollData) {
    // The array has the template's full length in both cases. For a password or card it is built
    // from zeros, and the real content goes out through password.
    std::vector<uint8_t> bytes(enroll_template::kSize, 0);
    if (fingerprint) std::copy(record.begin(), record.end(), bytes.begin());
    scrambleTemplate(bytes);
    recordToArray(bytes, templatePacking(), *enrollData);
  }
  // The password sits in bytes 8 to 11 of the block; fingerprints report 0.
  put(password, fingerprint ? 0 : int32_t(readU32(&record[8])));
  return withoutCall(ERR_SUCCESS);
}

int32_t LinkCallFamily::SetEnrollData(int32_t machine, int32_t enroll, int32_t backup, int32_t privilege,
                                      const Variant& enrollData, int32_t password) {
  if (!acceptsSetBackup(backup) || !enrollFits(enroll)) return withoutCall(ERR_INVALID_PARAM);
  const EnrollForm form = enrollForm();
  std::vector<uint8_t> record;
  uint32_t param = 0;
  const int32_t maxFp = maxFingerprintBackup();
  if ((backup >= 0 && backup <= maxFp) || (backup >= 20 && backup <= 20 + maxFp)) {
    // 20 and up write the template of backup n - 20 under the parameter 20.
    param = backup >= 20 ? 20 : uint32_t(backup);
    record.assign(enroll_template::kSize, 0);
    arrayToRecord(enrollData, record);
    scrambleTemplate(record);
    // This runs after scrambling, so the fields it sets are not scrambled. backup % 20 gives the
    // same slot for both ranges: 1 stays 1 and 21 becomes 1.
    enroll_template::prepareForWrite(std::span<uint8_t, enroll_template::kSize>(record.data(), record.size()),
                                     privilege, backup % 20, enroll, form);
  } else {
    // 30 and 31 become the parameters 10 and 11; lower numbers are sent unchanged.
    param = backup >= 30 ? uint32_t(backup - 20) : uint32_t(backup);
    const auto block = PasswordCardBlock::build(privilege, enroll, password, form);
    record.assign(block.begin(), block.end());
  }
  const int passes = serialSelected() ? kSerialTries : 1;
  // The block write and its commit in one hold, passes and all: the terminal keeps one record
  // waiting for a commit, so another process's write in between would be committed in its place.
  return frame_.deviceOperation([&] {
    // Each pass writes the block again before committing it. A failed write ends the call at once,
    // without another pass.
    for (int pass = 1;; ++pass) {
      if (!frame_.deviceCall(
              [&] { return write(machine, 0x98, param, 0, record, kBlockTimeouts, links_.blockSize, kOlder); }))
        return kFalse;
      // plain() hands out the value only on success, so the command is sent directly below to
      // learn the value of a refused commit.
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
  });
}

namespace {
// Covers the delete, enable and privilege calls. It does not look at the enroll form, so 11 passes
// here even where acceptsGetBackup() refuses it.
bool userBackup(int32_t b) { return (b >= 0 && b <= 2) || b == 10 || b == 11; }
}  // namespace

int32_t LinkCallFamily::DeleteEnrollData(int32_t machine, int32_t enroll, int32_t backup) {
  if (!userBackup(backup) || !enrollFits(enroll)) return withoutCall(ERR_INVALID_PARAM);
  // In the narrow form the backup goes in the parameter's top byte and the value is 0. In the wide
  // form the parameter is the enroll number alone and the backup travels in the value.
  const Address a = enrollAddress(enroll, uint32_t(backup), uint32_t(backup) & 0xFF, 0);
  return frame_.deviceCall(
      [&] { return plain(machine, 0x93, a.param, a.value, {6000, 6000}, kOlder, CallKind::Command); });
}

int32_t LinkCallFamily::EnableUser(int32_t machine, int32_t enroll, int32_t backup, int32_t flag) {
  if (!userBackup(backup) || !enrollFits(enroll)) return withoutCall(ERR_INVALID_PARAM);
  // Exactly 1 enables; every other flag, nonzero ones included, disables.
  const uint8_t command = flag == 1 ? 0x94 : 0x95;
  const Address a = enrollAddress(enroll, uint32_t(backup), uint32_t(backup) & 0xFF, 0);
  return frame_.deviceCall(
      [&] { return plain(machine, command, a.param, a.value, {6000, 6000}, kOlder, CallKind::Command); });
}

int32_t LinkCallFamily::ModifyPrivilege(int32_t machine, int32_t enroll, int32_t backup, int32_t privilege) {
  // The privilege keeps 4 bits on the wire: a larger one would grant another privilege.
  if (!userBackup(backup) || !enrollFits(enroll) || privilege < 0 || privilege > 15)
    return withoutCall(ERR_INVALID_PARAM);
  // Privilege goes in the upper 4 bits and backup in the lower: privilege 3 with backup 10 gives
  // 0x3A. The narrow form carries this byte in the parameter and sends the backup again as the
  // value.
  const uint32_t packed = ((uint32_t(privilege) & 15) * 16 + (uint32_t(backup) & 15)) & 255;
  const Address a = enrollAddress(enroll, packed, packed, uint32_t(backup));
  return frame_.deviceCall(
      [&] { return plain(machine, 0x96, a.param, a.value, {6000, 6000}, kOlder, CallKind::Command); });
}

// ---- Device settings and clock ----

int32_t LinkCallFamily::EnableDevice(int32_t machine, int32_t flag) {
  return frame_.deviceCall(
      [&] { return plain(machine, 0x81, flag == 1 ? 1 : 0, 0, {1000, 6000}, kOlder, CallKind::Command); });
}

int32_t LinkCallFamily::GetDeviceStatus(int32_t machine, int32_t status, int32_t* value) {
  if (status < 1 || status > 6) return withoutCall(ERR_INVALID_PARAM);
  uint32_t v = 0;
  const int32_t ok = frame_.deviceCall(
      [&] { return plain(machine, 0xB4, uint32_t(status), 0, {6000, 6000}, kOlder, CallKind::Command, &v); });
  // On failure the caller's variable keeps its old content.
  if (ok) put(value, int32_t(v));
  return ok;
}

int32_t LinkCallFamily::GetDeviceInfo(int32_t machine, int32_t info, int32_t* value) {
  if (!deviceInfoIndexOk(info)) return withoutCall(ERR_INVALID_PARAM);
  uint32_t v = 0;
  if (!frame_.deviceCall(
          [&] { return plain(machine, 0xB0, uint32_t(info), 0, {6000, 6000}, kOlder, CallKind::Read, &v); }))
    return kFalse;
  // These entries still ask the terminal, so a failed call is reported, but the answer is replaced
  // by 0.
  if (deviceInfoReadsZero(info)) {
    put(value, 0);
    return kTrue;
  }
  // The returned value is compared as a signed number.
  if (checksDeviceInfoRead() && !deviceInfoInRange(info, int64_t(int32_t(v)))) return withoutCall(ERR_NON_CARRYOUT);
  put(value, int32_t(v));
  return kTrue;
}

int32_t LinkCallFamily::SetDeviceInfo(int32_t machine, int32_t info, int32_t value) {
  // The value is taken as unsigned here, so -1 is tested as 4294967295, while GetDeviceInfo tests
  // it as signed. Entries that read as zero cannot be written at all.
  if (!deviceInfoIndexOk(info) || deviceInfoReadsZero(info) || !deviceInfoInRange(info, int64_t(uint32_t(value))))
    return withoutCall(ERR_INVALID_PARAM);
  // The entry goes in bits 16 to 23 and the value in the lower 16: entry 5 with value 300 gives
  // 0x0005012C. Higher bits of the value are masked off.
  const uint32_t param = (uint32_t(info) & 255) * 65536 + (uint32_t(value) & 0xFFFF);
  return frame_.deviceCall([&] { return plain(machine, 0xB1, param, 0, {6000, 6000}, kOlder, CallKind::Command); });
}

int32_t LinkCallFamily::SetDeviceTime(int32_t machine) {
  // The time sent is this computer's local time, not UTC.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  const DeviceTime t = DeviceTime::fromLocalTime(local);
  std::array<uint8_t, device_time_block::kSize> block{};
  if (clockHasSeconds()) {
    device_time_block::encode(t, block);
    return writeRecord(machine, 0xB3, block);
  }
  auto shortBlock = std::span(block).first<device_time_block::kShortSize>();
  device_time_block::encodeShort(t, shortBlock);
  return writeRecord(machine, 0xB3, shortBlock);
}

int32_t LinkCallFamily::readClock(int32_t machine, DeviceTime& time) {
  std::array<uint8_t, device_time_block::kSize> block{};
  // The length asked for and the decoder chosen below must follow the same clockHasSeconds()
  // answer, or the bytes would be read in the wrong layout. On failure time is left as it was.
  const auto used = std::span(block).first(clockHasSeconds() ? device_time_block::kSize : device_time_block::kShortSize);
  if (!readRecord(machine, 0xB2, 0, used)) return kFalse;
  time = clockHasSeconds() ? device_time_block::decode(block)
                           : device_time_block::decodeShort(std::span(block).first<device_time_block::kShortSize>());
  return kTrue;
}

void LinkCallFamily::PowerOnAllDevice() {
  // A broadcast: no lock, no answer, and the last-error code stays as it was.
  if (selected()->isOpen()) selected()->wakeUp();
}

// The code still becomes the last error, though no deviceCall is involved.
int32_t LinkCallFamily::PowerOffDevice(int32_t machine) {
  // Runs without the lock.
  return withoutCall(plain(machine, 0x82, 0, 0, {6000, 6000}, kOlder, CallKind::Command));
}

// ---- Dispatch entries ----

void LinkCallFamily::addFamilyMembers(const std::map<std::string, int32_t>& ids) {
  for (auto& p : frame_.dispatchProperties()) addProperty(p);
  for (auto& m : frame_.commonMethods()) addMethod(m);
  using P = ParamType;
  auto boolean = [](int32_t v) { return Variant::boolean(v != 0); };
  auto add = [&](const char* name, std::vector<P> params, std::function<Variant(DispArgs&)> call) {
    // Only names found in ids are added, under the number given there, so a control exposes just
    // the family calls it lists. A name spelt differently in the two places is silently left out.
    if (auto id = ids.find(name); id != ids.end()) addMethod({id->second, name, std::move(params), std::move(call)});
  };
  // One machine number is followed by 8 outputs for general logs and 9 for super logs. The counts
  // must match the argument positions the lambdas below read.
  std::vector<P> glog{P::I4};
  glog.insert(glog.end(), 8, P::I4Ref);
  std::vector<P> slog{P::I4};
  slog.insert(slog.end(), 9, P::I4Ref);
  const std::vector<P> oneMachine{P::I4};

  // The lambdas keep a pointer to this object, so they must not run after it is gone. Calls
  // without a result return an empty Variant.
  add("CloseCommPort", {}, [this](DispArgs&) {
    CloseCommPort();
    return Variant();
  });
  add("DeleteEnrollData", {P::I4, P::I4, P::I4},
      [=, this](DispArgs& a) { return boolean(DeleteEnrollData(a.i4(0), a.i4(1), a.i4(2))); });
  add("ReadSuperLogData", oneMachine, [=, this](DispArgs& a) { return boolean(ReadSuperLogData(a.i4(0))); });
  add("ReadAllSLogData", oneMachine, [=, this](DispArgs& a) { return boolean(ReadAllSLogData(a.i4(0))); });
  add("ReadGeneralLogData", oneMachine, [=, this](DispArgs& a) { return boolean(ReadGeneralLogData(a.i4(0))); });
  add("ReadAllGLogData", oneMachine, [=, this](DispArgs& a) { return boolean(ReadAllGLogData(a.i4(0))); });
  add("EnableUser", {P::I4, P::I4, P::I4, P::Bool},
      [=, this](DispArgs& a) { return boolean(EnableUser(a.i4(0), a.i4(1), a.i4(2), a.boolean(3))); });
  add("ModifyPrivilege", {P::I4, P::I4, P::I4, P::I4},
      [=, this](DispArgs& a) { return boolean(ModifyPrivilege(a.i4(0), a.i4(1), a.i4(2), a.i4(3))); });
  // Positions in the type list are the indexes used in the lambda. The variant at position 4 is an
  // output here and an input in SetEnrollData.
  add("GetEnrollData", {P::I4, P::I4, P::I4, P::I4Ref, P::VariantRef, P::I4Ref}, [=, this](DispArgs& a) {
    return boolean(GetEnrollData(a.i4(0), a.i4(1), a.i4(2), a.i4Out(3), a.variantOut(4), a.i4Out(5)));
  });
  add("SetEnrollData", {P::I4, P::I4, P::I4, P::I4, P::Variant, P::I4}, [=, this](DispArgs& a) {
    return boolean(SetEnrollData(a.i4(0), a.i4(1), a.i4(2), a.i4(3), a.variant(4), a.i4(5)));
  });
  add("GetGeneralLogData", glog, [=, this](DispArgs& a) {
    return boolean(GetGeneralLogData(a.i4(0), a.i4Out(1), a.i4Out(2), a.i4Out(3), a.i4Out(4), a.i4Out(5),
                                     a.i4Out(6), a.i4Out(7), a.i4Out(8)));
  });
  add("GetSuperLogData", slog, [=, this](DispArgs& a) {
    return boolean(GetSuperLogData(a.i4(0), a.i4Out(1), a.i4Out(2), a.i4Out(3), a.i4Out(4), a.i4Out(5), a.i4Out(6),
                                   a.i4Out(7), a.i4Out(8), a.i4Out(9)));
  });
  add("GetAllSLogData", slog, [=, this](DispArgs& a) {
    return boolean(GetAllSLogData(a.i4(0), a.i4Out(1), a.i4Out(2), a.i4Out(3), a.i4Out(4), a.i4Out(5), a.i4Out(6),
                                  a.i4Out(7), a.i4Out(8), a.i4Out(9)));
  });
  add("GetAllGLogData", glog, [=, this](DispArgs& a) {
    return boolean(GetAllGLogData(a.i4(0), a.i4Out(1), a.i4Out(2), a.i4Out(3), a.i4Out(4), a.i4Out(5), a.i4Out(6),
                                  a.i4Out(7), a.i4Out(8)));
  });
  add("ReadAllUserID", oneMachine, [=, this](DispArgs& a) { return boolean(ReadAllUserID(a.i4(0))); });
  add("GetAllUserID", {P::I4, P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref}, [=, this](DispArgs& a) {
    return boolean(GetAllUserID(a.i4(0), a.i4Out(1), a.i4Out(2), a.i4Out(3), a.i4Out(4)));
  });
  add("EnableDevice", {P::I4, P::Bool},
      [=, this](DispArgs& a) { return boolean(EnableDevice(a.i4(0), a.boolean(1))); });
  add("GetDeviceStatus", {P::I4, P::I4, P::I4Ref},
      [=, this](DispArgs& a) { return boolean(GetDeviceStatus(a.i4(0), a.i4(1), a.i4Out(2))); });
  add("GetDeviceInfo", {P::I4, P::I4, P::I4Ref},
      [=, this](DispArgs& a) { return boolean(GetDeviceInfo(a.i4(0), a.i4(1), a.i4Out(2))); });
  add("SetDeviceInfo", {P::I4, P::I4, P::I4},
      [=, this](DispArgs& a) { return boolean(SetDeviceInfo(a.i4(0), a.i4(1), a.i4(2))); });
  add("SetDeviceTime", oneMachine, [=, this](DispArgs& a) { return boolean(SetDeviceTime(a.i4(0))); });
  add("PowerOnAllDevice", {}, [this](DispArgs&) {
    PowerOnAllDevice();
    return Variant();
  });
  add("PowerOffDevice", oneMachine, [=, this](DispArgs& a) { return boolean(PowerOffDevice(a.i4(0))); });
}

}  // namespace tessaly::components
