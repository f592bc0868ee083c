#include <algorithm>
#include <cmath>

#include "tessaly/tq710s/CTQ710SCtrl.h"

namespace tessaly::tq710s {

using namespace tessaly::components;
using automation::CivilTime;

namespace {
constexpr int32_t kEarliestLogYear = 1945;

bool validFlag(std::span<const uint8_t> r) { return isValidLogFlag(r[0]); }

// The date of a log record as an OLE date; nullopt when it names no calendar time.
std::optional<double> logDate(std::span<const uint8_t> r) {
  const LogDate d = decodeLogDateWord(readU32(&r[16]));
  return automation::toOleDate(CivilTime{d.year, d.month, d.day, d.hour, d.minute, r[3]});
}
}  // namespace

void CTQ710SCtrl::discardUsbEnroll() { usbFile_.clear(); }

int32_t CTQ710SCtrl::loadLogs(RecordKind kind, int32_t machine, uint32_t count, Op op, uint32_t param) {
  RecordBuffer& records = frame_.records();
  if (count == 0) return fail(ERR_LOG_END);
  discardUsbEnroll();
  // The count comes from the terminal: it sizes nothing until it is known to fit.
  const auto size = RecordBuffer::sizeFor(count, kLogRecordBytes, 200);
  if (!size || records.allocate(kind, static_cast<int64_t>(*size)) != ERR_SUCCESS) {
    records.release();
    return fail(ERR_NO_MEMORY);
  }
  const size_t bytes = size_t(count) * kLogRecordBytes;
  if (!frame_.deviceCall([&] { return channel().readLogs(machine, op, param, records.data().first(bytes)); })) {
    records.release();
    records.setCount(kind, 0);
    return kFalse;
  }
  records.loaded(kind, static_cast<int32_t>(count), kLogRecordBytes, bytes);
  setLatestLogDate();
  return kTrue;
}

int32_t CTQ710SCtrl::readLogs(RecordKind kind, int32_t machine, int32_t status, Op op, uint32_t markWhich) {
  frame_.records().startRead(kind);
  // The count, the read it sizes, the mark and the terminal's pause after it are one operation:
  // another process reading or marking in between would get the same logs or lose unread ones.
  return frame_.deviceOperation([&] {
    uint32_t count = 0;
    if (!frame_.deviceCall([&] { return channel().getDeviceStatus(machine, status, count); })) return kFalse;
    if (!loadLogs(kind, machine, count, op, 0)) return kFalse;
    if (markWhich != 0 && frame_.properties().readMark() == 1) {
      if (!frame_.deviceCall([&] { return channel().markRead(machine, markWhich); })) return kFalse;
      // The terminal needs time to mark its logs: a second for every 10,000 of them.
      clock_->sleepMs(count / 10 + 1000);
    }
    return succeed();
  });
}

int32_t CTQ710SCtrl::ReadSuperLogData(int32_t machine) {
  return readLogs(RecordKind::Super, machine, 5, Op::ReadSuperLogData, 1);
}
int32_t CTQ710SCtrl::ReadAllSLogData(int32_t machine) {
  return readLogs(RecordKind::Super, machine, 7, Op::ReadAllSLogData, 0);
}
int32_t CTQ710SCtrl::ReadGeneralLogData(int32_t machine) {
  return readLogs(RecordKind::General, machine, 6, Op::ReadGeneralLogData, 2);
}
int32_t CTQ710SCtrl::ReadAllGLogData(int32_t machine) {
  return readLogs(RecordKind::General, machine, 8, Op::ReadAllGLogData, 0);
}

int32_t CTQ710SCtrl::ReadGeneralLogArangeData(int32_t machine, double from, double to) {
  RecordBuffer& records = frame_.records();
  records.startRead(RecordKind::General);
  if (from > to) std::swap(from, to);
  const auto start = automation::fromOleDate(from), end = automation::fromOleDate(to);
  if (!start || !end) return fail(ERR_INVALID_PARAM);
  std::array<uint8_t, 16> range{};
  auto put = [&](uint8_t* b, const CivilTime& t, double date) {
    b[0] = static_cast<uint8_t>(t.year >> 8);
    b[1] = static_cast<uint8_t>(t.year);
    b[2] = static_cast<uint8_t>(t.month);
    b[3] = static_cast<uint8_t>(t.day);
    b[4] = static_cast<uint8_t>(t.hour);
    b[5] = static_cast<uint8_t>(t.minute);
    b[6] = static_cast<uint8_t>(t.second);
    b[7] = static_cast<uint8_t>(automation::oleWeekday(date) + 1);  // 1 = Sunday
  };
  put(&range[0], *start, from);
  put(&range[8], *end, to);
  // The range and the read of what it chose in one hold: the terminal keeps one range, and
  // another process's range written in between would be the one read.
  return frame_.deviceOperation([&] {
    uint32_t count = 0;
    if (!frame_.deviceCall([&] { return channel().writeLogRange(machine, range, count); })) return kFalse;
    if (!loadLogs(RecordKind::General, machine, count, Op::ReadGeneralLogData, 1)) return kFalse;
    return succeed();
  });
}

bool CTQ710SCtrl::logDateAccepted(std::span<const uint8_t> record, double* date) const {
  const auto d = logDate(record);
  if (d && date) *date = *d;
  if (!d) return false;
  const LogDate parts = decodeLogDateWord(readU32(&record[16]));
  return parts.year >= kEarliestLogYear && *d <= latestLogDate_;
}

int32_t CTQ710SCtrl::walkGeneral(bool validOnly, int32_t* enrollNumber, int32_t* verifyMode, int32_t* inOutMode,
                                 double* date) {
  for (;;) {
    int32_t code = ERR_SUCCESS;
    const auto r = frame_.records().next(RecordKind::General, code, validOnly ? validFlag : nullptr);
    if (!r) return fail(code);
    if (enrollNumber) *enrollNumber = static_cast<int32_t>(readU32(&(*r)[8]));
    if (verifyMode) *verifyMode = (*r)[1];
    if (inOutMode) *inOutMode = (*r)[2];
    if (logDateAccepted(*r, date)) return succeed();
  }
}

int32_t CTQ710SCtrl::walkSuper(bool validOnly, int32_t* sEnrollNumber, int32_t* gEnrollNumber, int32_t* manipulation,
                               int32_t* backupNumber, double* date) {
  for (;;) {
    int32_t code = ERR_SUCCESS;
    const auto r = frame_.records().next(RecordKind::Super, code, validOnly ? validFlag : nullptr);
    if (!r) return fail(code);
    if (sEnrollNumber) *sEnrollNumber = static_cast<int32_t>(readU32(&(*r)[8]));
    if (gEnrollNumber) *gEnrollNumber = static_cast<int32_t>(readU32(&(*r)[12]));
    if (manipulation) *manipulation = (*r)[1];
    if (backupNumber) *backupNumber = (*r)[7];
    if (logDateAccepted(*r, date)) return succeed();
  }
}

int32_t CTQ710SCtrl::GetGeneralLogData(int32_t, int32_t* e, int32_t* v, int32_t* io, double* date) {
  return walkGeneral(false, e, v, io, date);
}
int32_t CTQ710SCtrl::GetAllGLogData(int32_t, int32_t* e, int32_t* v, int32_t* io, double* date) {
  return walkGeneral(true, e, v, io, date);
}
int32_t CTQ710SCtrl::GetSuperLogData(int32_t, int32_t* s, int32_t* g, int32_t* m, int32_t* b, double* date) {
  return walkSuper(false, s, g, m, b, date);
}
int32_t CTQ710SCtrl::GetAllSLogData(int32_t, int32_t* s, int32_t* g, int32_t* m, int32_t* b, double* date) {
  return walkSuper(true, s, g, m, b, date);
}

int32_t CTQ710SCtrl::GetGLogDataOnlineStart(int32_t machine) {
  if (machine <= 0) return fail(ERR_INVALID_PARAM);
  onlineMachine_ = machine;
  // Keypad off, clock, start and keypad on in one hold: another process's keypad switch in
  // between would leave the terminal locked or open at the wrong time.
  return frame_.deviceOperation([&] {
    if (!EnableDevice(machine, kFalse)) return kFalse;
    double unused = 0;
    GetDeviceTime(machine, &unused);
    setLatestLogDate();
    frame_.records().startRead(RecordKind::General);
    if (!frame_.deviceCall([&] { return channel().onlineStart(machine); })) return kFalse;
    EnableDevice(machine, kTrue);
    return succeed();
  });
}

int32_t CTQ710SCtrl::GetGLogDataOnlineProc(int32_t* enrollNumber, int32_t* verifyMode, int32_t* inOutMode,
                                           double* date) {
  if (onlineMachine_ <= 0) return kFalse;
  std::array<uint8_t, kLogRecordBytes> r{};
  // Waits outside the lock: the terminal pushes the record when someone punches.
  const int32_t code = channel().readOnlineRecord(onlineMachine_, r);
  if (code != ERR_SUCCESS) return fail(code);
  if (enrollNumber) *enrollNumber = static_cast<int32_t>(readU32(&r[8]));
  if (verifyMode) *verifyMode = r[1];
  if (inOutMode) *inOutMode = r[2];
  if (const auto d = logDate(r); d && date) *date = *d;
  return succeed();
}

int32_t CTQ710SCtrl::GetGLogDataOnlineEnd() {
  if (onlineMachine_ <= 0) return kTrue;
  const int32_t machine = onlineMachine_;
  return frame_.deviceOperation([&] {
    if (!EnableDevice(machine, kFalse)) return kFalse;
    if (!frame_.deviceCall([&] { return channel().onlineEnd(machine); })) return kFalse;
    EnableDevice(machine, kTrue);
    onlineMachine_ = 0;
    return succeed();
  });
}

}  // namespace tessaly::tq710s
