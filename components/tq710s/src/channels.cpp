/*
 * Turns each terminal operation into link calls and folds the outcome into a last-error code. The
 * public methods pack their arguments into a parameter and a value and hand them to command, read
 * or write, which check the open flag, look up the command row and call the virtual link
 * functions. CRsChannel and CNetChannel forward those to their own link object, so packing and
 * result rules are the same for both carriers. Two failures are kept apart: the link call's return
 * tells whether the exchange worked, the 16-bit result whether the terminal carried the request
 * out. A channel must be opened before other operations.
 */
#include "tessaly/tq710s/channels.h"

#include <array>
#include <vector>

#include "tessaly/components/errors.h"

namespace tessaly::tq710s {

using namespace tessaly::components;

namespace {

// Columns are operation, command code, kind, serial time-out, TCP time-out, length, block size and
// users. The functions below take the code, time-out and block size from a row; the transfer
// length comes from the buffer they are given, so editing the length column alone does not change
// what is sent. Time-outs can differ by carrier: an enrollment read gets 21000 ms on a serial line
// and 9000 ms over TCP.
constexpr CommandRow kTable[] = {
    {Op::EnableDevice, 0x82, OpKind::Command, 1000, 6000, 0, 0, "EnableDevice"},
    {Op::PowerOffDevice, 0x83, OpKind::Command, 6000, 6000, 0, 0, "PowerOffDevice"},
    {Op::GetEnrollData, 0x92, OpKind::Read, 21000, 9000, 0, 0, "GetEnrollData, GetEnrollDataWithString"},
    {Op::SetEnrollData, 0x99, OpKind::Write, 9000, 9000, 0, 0, "SetEnrollData, SetEnrollDataWithString"},
    {Op::CommitEnrollData, 0x93, OpKind::Command, 18000, 6000, 0, 0, "SetEnrollData, SetEnrollDataWithString"},
    {Op::DeleteEnrollData, 0x94, OpKind::Command, 6000, 6000, 0, 0, "DeleteEnrollData"},
    {Op::EnableUserOn, 0x95, OpKind::Command, 6000, 6000, 0, 0, "EnableUser"},
    {Op::EnableUserOff, 0x96, OpKind::Command, 6000, 6000, 0, 0, "EnableUser"},
    {Op::ModifyPrivilege, 0x97, OpKind::Command, 6000, 6000, 0, 0, "ModifyPrivilege"},
    {Op::ReadAllUserID, 0x98, OpKind::Read, 9000, 9000, 0, 0, "ReadAllUserID"},
    {Op::ReadSuperLogData, 0xA1, OpKind::Read, 9000, 9000, 0, 0, "ReadSuperLogData"},
    {Op::ReadGeneralLogData, 0xA2, OpKind::Read, 9000, 9000, 0, 0, "ReadGeneralLogData, ReadGeneralLogArangeData"},
    {Op::MarkRead, 0xA3, OpKind::Command, 6000, 6000, 0, 0, "ReadSuperLogData, ReadGeneralLogData"},
    {Op::ReadAllSLogData, 0xA4, OpKind::Read, 9000, 9000, 0, 0, "ReadAllSLogData"},
    {Op::ReadAllGLogData, 0xA5, OpKind::Read, 9000, 9000, 0, 0, "ReadAllGLogData"},
    {Op::OnlineStart, 0xAA, OpKind::Command, 6000, 6000, 0, 0, "GetGLogDataOnlineStart"},
    {Op::OnlineEnd, 0xAB, OpKind::Command, 6000, 6000, 0, 0, "GetGLogDataOnlineEnd"},
    {Op::WriteLogRange, 0xAC, OpKind::Write, 9000, 9000, 16, 0, "ReadGeneralLogArangeData"},
    {Op::GetDeviceInfo, 0xB1, OpKind::Command, 6000, 6000, 0, 0, "GetDeviceInfo"},
    {Op::SetDeviceInfo, 0xB2, OpKind::Command, 6000, 6000, 0, 0, "SetDeviceInfo"},
    {Op::GetDeviceTime, 0xB3, OpKind::Read, 9000, 9000, 0, 0, "GetDeviceTime, GetGLogDataOnlineStart"},
    {Op::SetDeviceTime, 0xB4, OpKind::Write, 9000, 9000, kDeviceTimeBytes, 0, "SetDeviceTime"},
    {Op::GetDeviceStatus, 0xB5, OpKind::Command, 6000, 6000, 0, 0, "GetDeviceStatus, log and user counts"},
    {Op::GetProductInfo, 0xB8, OpKind::Read, 9000, 9000, kProductBytes, 0,
     "GetProductInfo, GetProductInfoWithString, GetEnrollSpace, SetEnrollSpace"},
    {Op::SetProductInfo, 0xB9, OpKind::Write, 9000, 9000, kProductBytes, 0, "SetEnrollSpace"},
    {Op::InitQuill, 0xC1, OpKind::Command, 30000, 30000, 0, 0, "InitQuill"},
    {Op::BenumbAllManager, 0xC4, OpKind::Command, 6000, 6000, 0, 0, "BenumbAllManager"},
    {Op::GetBellTime, 0xC5, OpKind::Read, 9000, 9000, kBellBytes, kBellBytes, "GetBellTime, GetBellTimeWithCommon"},
    {Op::SetBellTime, 0xC6, OpKind::Write, 9000, 9000, kBellBytes, kBellBytes, "SetBellTime, SetBellTimeWithCommon"},
    {Op::GetAdjustInfo, 0xC7, OpKind::Read, 9000, 9000, kAdjustBytes, 0, "GetAdjustInfo"},
    {Op::SetAdjustInfo, 0xC8, OpKind::Write, 9000, 9000, kAdjustBytes, 0, "SetAdjustInfo"},
    {Op::GetLockCtrlTime, 0xC9, OpKind::Read, 9000, 9000, kLockBytes, 0, "GetLockCtrlTime, GetLockCtrlTimeWithCommon"},
    {Op::SetLockCtrlTime, 0xCA, OpKind::Write, 9000, 9000, kLockBytes, 0, "SetLockCtrlTime, SetLockCtrlTimeWithCommon"},
    {Op::GetUserName, 0xCB, OpKind::Read, 9000, 9000, kUserNameReadBytes, kUserNameReadBytes, "GetUserName"},
    {Op::SetUserName, 0xCC, OpKind::Write, 9000, 9000, kUserNameWriteBytes, kUserNameWriteBytes, "SetUserName"},
    {Op::OnlineRecord, 0x00, OpKind::Online, 1000, 1000, kLogRecordBytes, 0, "GetGLogDataOnlineProc"},
};

// Keeps the low 8 bits, so machine 257 would address terminal 1. Range checks belong to the
// caller.
constexpr uint8_t machineByte(int32_t machine) { return static_cast<uint8_t>(machine); }

}  // namespace

// The span refers to a static table and stays valid for the whole run of the program.
std::span<const CommandRow> commandTable() { return kTable; }

const CommandRow& commandRow(Op op) {
  for (const auto& s : kTable)
    if (s.op == op) return s;
  // An Op without a row would get the EnableDevice row and send 0x82, so a new Op needs its row in
  // the same change.
  return kTable[0];  // every Op has a row; the table test checks it
}

// Sends a command without a data block. The low 16 bits of valueIn go out, and the same variable
// receives the terminal's value. A closed channel is answered before the link is touched.
int32_t CTq710sChannel::command(Op op, int32_t machine, uint32_t param, uint32_t valueIn, uint32_t* valueOut) {
  if (!isOpen()) return notOpenCode(op);
  const CommandRow& row = commandRow(op);
  uint16_t result = 0;
  uint32_t value = valueIn & 0xFFFF;
  if (!linkCommand(machineByte(machine), row.code, param, &result, &value, timeoutOf(row))) return ERR_WRITE_FAIL;
  // Stored before the result is judged, because getEnrollData and setEnrollData need the value of
  // a refused request to decide on a retry. After a failed link call valueOut stays as it was.
  if (valueOut) *valueOut = value;
  // Only a result of 1 counts as done; 0 or another number means the terminal answered but
  // refused.
  return result == 1 ? ERR_SUCCESS : ERR_NON_CARRYOUT;
}

// Works like command but fills the buffer, whose size is the number of bytes requested. The caller
// must therefore size it beforehand.
int32_t CTq710sChannel::read(Op op, int32_t machine, uint32_t param, uint32_t valueIn, std::span<uint8_t> buffer,
                             uint32_t* valueOut) {
  if (!isOpen()) return notOpenCode(op);
  const CommandRow& row = commandRow(op);
  uint16_t result = 0;
  uint32_t value = valueIn & 0xFFFF;
  // Bell tables and user names have their own block size, equal to the full record, as in 704
  // bytes for the bells. Other reads use the channel's blockSize_, 1000 by default, which a
  // 1836-byte template exceeds.
  const int block = row.blockSize ? static_cast<int>(row.blockSize) : blockSize_;
  if (!linkRead(buffer, machineByte(machine), row.code, param, &result, &value, timeoutOf(row), block))
    return ERR_READ_FAIL;
  if (valueOut) *valueOut = value;
  return result == 1 ? ERR_SUCCESS : ERR_NON_CARRYOUT;
}

// The sending counterpart of read. The value that comes back can carry data too: writeLogRange
// gets its log count this way.
int32_t CTq710sChannel::write(Op op, int32_t machine, uint32_t param, uint32_t valueIn,
                              std::span<const uint8_t> buffer, uint32_t* valueOut) {
  if (!isOpen()) return notOpenCode(op);
  const CommandRow& row = commandRow(op);
  uint16_t result = 0;
  uint32_t value = valueIn & 0xFFFF;
  const int block = row.blockSize ? static_cast<int>(row.blockSize) : blockSize_;
  if (!linkWrite(buffer, machineByte(machine), row.code, param, &result, &value, timeoutOf(row), block))
    return ERR_WRITE_FAIL;
  if (valueOut) *valueOut = value;
  return result == 1 ? ERR_SUCCESS : ERR_NON_CARRYOUT;
}

// Success means only that the link was open and the wake-up call was made; linkPowerOn returns
// nothing, so whether the terminal woke is not known here.
int32_t CTq710sChannel::wakeUp() {
  if (!isOpen()) return isTcp() ? ERR_COMPORT_ERROR : ERR_PORT_CLOSED;
  linkPowerOn();
  return ERR_SUCCESS;
}

int32_t CTq710sChannel::enableDevice(int32_t machine, bool enable) {
  return command(Op::EnableDevice, machine, enable ? 1 : 0, 0);
}

int32_t CTq710sChannel::powerOffDevice(int32_t machine) { return command(Op::PowerOffDevice, machine, 0, 0); }

int32_t CTq710sChannel::getEnrollData(int32_t machine, int32_t enrollNumber, int32_t backupNumber,
                                      std::span<uint8_t> block) {
  // Only the low byte is sent, so -1 goes out as 255.
  const uint32_t backup = static_cast<uint32_t>(backupNumber) & 0xFF;
  // Over TCP there is a single attempt. A closed channel takes this way too and gets its error
  // code from read.
  if (isTcp() || !isOpen()) return read(Op::GetEnrollData, machine, static_cast<uint32_t>(enrollNumber), backup, block);
  // A serial terminal that is still busy refuses with the value 0: the read is tried again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    uint32_t value = 0;
    const int32_t code = read(Op::GetEnrollData, machine, static_cast<uint32_t>(enrollNumber), backup, block, &value);
    // Only a refusal with value 0 leads to another attempt. Success, a failed link call and a
    // refusal with another value are returned at once.
    if (code != ERR_NON_CARRYOUT || value != 0) return code;
  }
  return ERR_NON_CARRYOUT;
}

// Stores an enrollment in two steps, the block first and then the commit. Both carry the same
// param, and no separate enrollment number is sent with either.
int32_t CTq710sChannel::setEnrollData(int32_t machine, uint32_t param, std::span<const uint8_t> block) {
  const int passes = isTcp() ? 1 : 3;
  for (int pass = 0; pass < passes; ++pass) {
    int32_t code = write(Op::SetEnrollData, machine, param, 0, block);
    // Without a delivered block there is nothing to commit, and a failed write is not repeated.
    if (code != ERR_SUCCESS) return code;
    uint32_t value = 0;
    code = command(Op::CommitEnrollData, machine, param, 0, &value);
    // On a serial line a commit refused with value 0 starts the next pass, which sends the block
    // again before committing. Two such refusals followed by an accepted commit make three writes,
    // three commits and ERR_SUCCESS. Over TCP the first answer is final.
    if (code != ERR_NON_CARRYOUT || value != 0 || isTcp()) return code;
  }
  // Reached only on a serial line, after three commits refused with value 0.
  return ERR_NON_CARRYOUT;
}

int32_t CTq710sChannel::deleteEnrollData(int32_t machine, int32_t enrollNumber, int32_t backupNumber) {
  return command(Op::DeleteEnrollData, machine, static_cast<uint32_t>(enrollNumber),
                 static_cast<uint32_t>(backupNumber) & 0xFF);
}

// On and off are separate commands, 0x95 and 0x96, rather than one command with a flag.
int32_t CTq710sChannel::enableUser(int32_t machine, int32_t enrollNumber, int32_t backupNumber, bool enable) {
  return command(enable ? Op::EnableUserOn : Op::EnableUserOff, machine, static_cast<uint32_t>(enrollNumber),
                 static_cast<uint32_t>(backupNumber) & 0xFF);
}

int32_t CTq710sChannel::modifyPrivilege(int32_t machine, int32_t enrollNumber, int32_t backupNumber,
                                        int32_t privilege) {
  // Packs both numbers into one byte, privilege in the upper four bits and backup number in the
  // lower four: privilege 1 with backup 10 gives 1 * 16 + 10 = 26, or 0x1A. A backup number of 16
  // would become 0, and so would a privilege of 16.
  const uint32_t value = (static_cast<uint32_t>(privilege) * 16 + (static_cast<uint32_t>(backupNumber) & 0x0F)) & 0xFF;
  return command(Op::ModifyPrivilege, machine, static_cast<uint32_t>(enrollNumber), value);
}

// The terminal is told the byte count in the parameter, so records must already have its final
// size.
int32_t CTq710sChannel::readUserIds(int32_t machine, std::span<uint8_t> records) {
  return read(Op::ReadAllUserID, machine, static_cast<uint32_t>(records.size()), 0, records);
}

// For ReadSuperLogData the caller's param is replaced: ten records of 20 bytes send 200. The other
// reads pass it on unchanged.
int32_t CTq710sChannel::readLogs(int32_t machine, Op op, uint32_t param, std::span<uint8_t> records) {
  // The management-log read carries its length as the parameter.
  if (op == Op::ReadSuperLogData) param = static_cast<uint32_t>(records.size());
  return read(op, machine, param, 0, records);
}

int32_t CTq710sChannel::markRead(int32_t machine, uint32_t which) { return command(Op::MarkRead, machine, which, 0); }
int32_t CTq710sChannel::onlineStart(int32_t machine) { return command(Op::OnlineStart, machine, 0, 0); }
int32_t CTq710sChannel::onlineEnd(int32_t machine) { return command(Op::OnlineEnd, machine, 0, 0); }

int32_t CTq710sChannel::writeLogRange(int32_t machine, std::span<const uint8_t, 16> range, uint32_t& count) {
  uint32_t value = 0;
  const int32_t code = write(Op::WriteLogRange, machine, 0, 0, range, &value);
  // The caller's count keeps its old value unless the terminal accepted the range.
  if (code == ERR_SUCCESS) count = value;
  return code;
}

// Goes out as a plain command with no data block, since the setting comes back in the value. The
// output is written on success only.
int32_t CTq710sChannel::getDeviceInfo(int32_t machine, int32_t setting, uint32_t& value) {
  uint32_t v = 0;
  int32_t code = command(Op::GetDeviceInfo, machine, static_cast<uint32_t>(setting), 0, &v);
  // A failed setting read counts as a failed read.
  if (code == ERR_WRITE_FAIL) code = ERR_READ_FAIL;
  if (code == ERR_SUCCESS) value = v;
  return code;
}

int32_t CTq710sChannel::setDeviceInfo(int32_t machine, int32_t setting, int32_t value) {
  // The setting sits in bits 16 to 23 and the value in the low 16 bits: setting 3 with value 500
  // gives 0x0301F4. A value of 65536 would be sent as 0, and -1 as 0xFFFF.
  const uint32_t param = ((static_cast<uint32_t>(setting) & 0xFF) << 16) | (static_cast<uint32_t>(value) & 0xFFFF);
  return command(Op::SetDeviceInfo, machine, param, 0);
}

int32_t CTq710sChannel::getDeviceTime(int32_t machine, std::span<uint8_t, kDeviceTimeBytes> block) {
  // Shortening the span shortens the request as well, because read takes the length from the
  // buffer. Over TCP the caller must fill in the eighth byte itself if it needs it.
  const std::span<uint8_t> part = isTcp() ? std::span<uint8_t>(block).first(kDeviceTimeTcpBytes)
                                          : std::span<uint8_t>(block);
  return read(Op::GetDeviceTime, machine, 0, 0, part);
}

// Sends all 8 bytes on both carriers, unlike the read.
int32_t CTq710sChannel::setDeviceTime(int32_t machine, std::span<const uint8_t, kDeviceTimeBytes> block) {
  return write(Op::SetDeviceTime, machine, 0, 0, block);
}

// Unlike getDeviceInfo, a failed link call stays ERR_WRITE_FAIL here, since command reports it
// that way.
int32_t CTq710sChannel::getDeviceStatus(int32_t machine, int32_t status, uint32_t& value) {
  uint32_t v = 0;
  const int32_t code = command(Op::GetDeviceStatus, machine, static_cast<uint32_t>(status), 0, &v);
  if (code == ERR_SUCCESS) value = v;
  return code;
}

// The parameter repeats the block length, 196, as it does for the adjust and lock reads; the
// matching writes send 0 instead.
int32_t CTq710sChannel::getProductInfo(int32_t machine, std::span<uint8_t, kProductBytes> block) {
  return read(Op::GetProductInfo, machine, kProductBytes, 0, block);
}

int32_t CTq710sChannel::setProductInfo(int32_t machine, std::span<const uint8_t, kProductBytes> block) {
  return write(Op::SetProductInfo, machine, 0, 0, block);
}

int32_t CTq710sChannel::initQuill(int32_t machine) {
  int32_t code = ERR_SUCCESS;
  for (uint32_t step = 1; step <= 3; ++step) {
    code = command(Op::InitQuill, machine, step, 0);
    // A refusal of step 1 or 2 does not stop the sequence, but a closed or failing link does. With
    // steps 1 and 2 refused and step 3 accepted the result is ERR_SUCCESS.
    if (code != ERR_SUCCESS && code != ERR_NON_CARRYOUT) return code;
  }
  return code;  // the third command's answer decides
}

int32_t CTq710sChannel::benumbAllManager(int32_t machine) { return command(Op::BenumbAllManager, machine, 0, 0); }

int32_t CTq710sChannel::getBellTime(int32_t machine, std::span<uint8_t, kBellBytes> block) {
  return read(Op::GetBellTime, machine, 0, 0, block);
}
int32_t CTq710sChannel::setBellTime(int32_t machine, std::span<const uint8_t, kBellBytes> block) {
  return write(Op::SetBellTime, machine, 0, 0, block);
}
int32_t CTq710sChannel::getAdjustInfo(int32_t machine, std::span<uint8_t, kAdjustBytes> block) {
  return read(Op::GetAdjustInfo, machine, kAdjustBytes, 0, block);
}
int32_t CTq710sChannel::setAdjustInfo(int32_t machine, std::span<const uint8_t, kAdjustBytes> block) {
  return write(Op::SetAdjustInfo, machine, 0, 0, block);
}
int32_t CTq710sChannel::getLockCtrlTime(int32_t machine, std::span<uint8_t, kLockBytes> block) {
  return read(Op::GetLockCtrlTime, machine, kLockBytes, 0, block);
}
int32_t CTq710sChannel::setLockCtrlTime(int32_t machine, std::span<const uint8_t, kLockBytes> block) {
  return write(Op::SetLockCtrlTime, machine, 0, 0, block);
}

// The block read is 170 bytes while setUserName writes 174, so a block that was read cannot be
// written back as it is.
int32_t CTq710sChannel::getUserName(int32_t machine, int32_t enrollNumber, int32_t backupNumber,
                                    std::span<uint8_t, kUserNameReadBytes> block) {
  return read(Op::GetUserName, machine, static_cast<uint32_t>(enrollNumber),
              static_cast<uint32_t>(backupNumber) & 0xFF, block);
}

int32_t CTq710sChannel::setUserName(int32_t machine, int32_t enrollNumber, int32_t backupNumber,
                                    std::span<const uint8_t, kUserNameWriteBytes> block) {
  return write(Op::SetUserName, machine, static_cast<uint32_t>(enrollNumber),
               static_cast<uint32_t>(backupNumber) & 0xFF, block);
}

// Bypasses read because no command goes out; the link just waits for a record the terminal pushes.
// A time-out and other link failures give the same ERR_READ_FAIL.
int32_t CTq710sChannel::readOnlineRecord(int32_t machine, std::span<uint8_t, kLogRecordBytes> record) {
  if (!isOpen()) return notOpenCode(Op::OnlineRecord);
  const CommandRow& row = commandRow(Op::OnlineRecord);
  return linkOnline(machineByte(machine), record, timeoutOf(row)) ? ERR_SUCCESS : ERR_READ_FAIL;
}

// ---- serial channel ----

int32_t CRsChannel::open(int32_t port, bool usingModem, const std::string& telNumber, int32_t waitDialSeconds) {
  // Z70OpenComm gets a writable, zero-terminated copy. An empty phone number still yields a
  // one-byte buffer holding the terminator.
  std::vector<char> number(telNumber.begin(), telNumber.end());
  number.push_back('\0');
  // A negative wait becomes 0; converted directly to unsigned long, -1 would turn into an enormous
  // time.
  const int ok = link_.Z70OpenComm(port, usingModem ? 1 : 0, number.data(),
                                   static_cast<unsigned long>(waitDialSeconds < 0 ? 0 : waitDialSeconds));
  // A failed open also clears the flag left by an earlier successful one.
  open_ = ok ? 1 : 0;
  return ok ? ERR_SUCCESS : ERR_COMPORT_ERROR;
}

int32_t CRsChannel::close() {
  // Cleared before the link is closed, and the link's own outcome is not looked at, so close
  // reports success even when nothing was open.
  open_ = 0;
  link_.Z70CloseComm();
  return ERR_SUCCESS;
}

int CRsChannel::linkCommand(uint8_t machine, uint8_t command, uint32_t param, uint16_t* result, uint32_t* value,
                            uint32_t timeoutMs) {
  return link_.Z70SendCommand(machine, command, param, result, value, timeoutMs);
}

int CRsChannel::linkRead(std::span<uint8_t> buffer, uint8_t machine, uint8_t command, uint32_t param,
                         uint16_t* result, uint32_t* value, uint32_t timeoutMs, int blockSize) {
  return link_.Z70ReadData(buffer.data(), static_cast<uint32_t>(buffer.size()), machine, command, param, result,
                           value, timeoutMs, blockSize);
}

int CRsChannel::linkWrite(std::span<const uint8_t> buffer, uint8_t machine, uint8_t command, uint32_t param,
                          uint16_t* result, uint32_t* value, uint32_t timeoutMs, int blockSize) {
  // The link only reads the buffer of a write.
  return link_.Z70WriteData(const_cast<uint8_t*>(buffer.data()), static_cast<uint32_t>(buffer.size()), machine,
                            command, param, result, value, timeoutMs, blockSize);
}

int CRsChannel::linkOnline(uint8_t machine, std::span<uint8_t> record, uint32_t timeoutMs) {
  // The length is narrowed to 16 bits, which is ample for the 20-byte record readOnlineRecord
  // passes.
  return link_.Z70ReadDataOnline(machine, record.data(), static_cast<uint16_t>(record.size()), timeoutMs);
}

void CRsChannel::linkPowerOn() { link_.Z70DevicePowerON(); }

// User names and the online stream report ERR_COMPORT_ERROR on a closed serial link, the remaining
// operations ERR_PORT_CLOSED. A new Op falls into the second group unless it is added to the list.
// The TCP channel makes no such distinction.
int32_t CRsChannel::notOpenCode(Op op) const {
  switch (op) {
    case Op::GetUserName:
    case Op::SetUserName:
    case Op::OnlineRecord:
    case Op::OnlineStart:
    case Op::OnlineEnd:
      return ERR_COMPORT_ERROR;
    default:
      return ERR_PORT_CLOSED;
  }
}

// ---- TCP channel ----

int32_t CNetChannel::open(const std::string& address, int32_t port) {
  const int ok = link_.SocketOpen(address.c_str(), port);
  open_ = ok ? 1 : 0;
  return ok ? ERR_SUCCESS : ERR_COMPORT_ERROR;
}

int32_t CNetChannel::close() {
  open_ = 0;
  link_.SocketClose();
  return ERR_SUCCESS;
}

int CNetChannel::linkCommand(uint8_t machine, uint8_t command, uint32_t param, uint16_t* result, uint32_t* value,
                             uint32_t timeoutMs) {
  return link_.SocketSendCommand(machine, command, param, result, value, timeoutMs);
}

int CNetChannel::linkRead(std::span<uint8_t> buffer, uint8_t machine, uint8_t command, uint32_t param,
                          uint16_t* result, uint32_t* value, uint32_t timeoutMs, int blockSize) {
  return link_.SocketReadData(buffer.data(), static_cast<uint32_t>(buffer.size()), machine, command, param, result,
                              value, timeoutMs, blockSize);
}

int CNetChannel::linkWrite(std::span<const uint8_t> buffer, uint8_t machine, uint8_t command, uint32_t param,
                           uint16_t* result, uint32_t* value, uint32_t timeoutMs, int blockSize) {
  // The cast drops const only to fit the link's parameter type; the caller's bytes are read-only,
  // so the link must not write to them.
  return link_.SocketWriteData(const_cast<uint8_t*>(buffer.data()), static_cast<uint32_t>(buffer.size()), machine,
                               command, param, result, value, timeoutMs, blockSize);
}

int CNetChannel::linkOnline(uint8_t machine, std::span<uint8_t> record, uint32_t timeoutMs) {
  // The TCP call demands places for a result and a value, but both are dropped: only its return
  // decides whether a record arrived, as on the serial side.
  uint16_t result = 0;
  uint32_t value = 0;
  return link_.SocketReadDataOnline(record.data(), static_cast<uint32_t>(record.size()), machine, &result, &value,
                                    timeoutMs);
}

void CNetChannel::linkPowerOn() { link_.SocketDevicePowerON(); }

}  // namespace tessaly::tq710s
