#pragma once
// The two links of a TQ710S control: CRsChannel over the serial and modem link CTQRS7S and
// CNetChannel over the TCP link CTQNET7S. A channel turns one terminal operation into its
// command code, parameter, value, length, block size and time-out, and the outcome into the
// control's last-error code.

#include <cstdint>
#include <span>
#include <string>

#include "links/tqnet7s/CTQNET7S.h"
#include "links/tqrs7s/CTQRS7S.h"

namespace tessaly::tq710s {

enum class Op {
  EnableDevice, PowerOffDevice, GetEnrollData, SetEnrollData, CommitEnrollData, DeleteEnrollData,
  EnableUserOn, EnableUserOff, ModifyPrivilege, ReadAllUserID, ReadSuperLogData,
  ReadGeneralLogData, MarkRead, ReadAllSLogData, ReadAllGLogData, OnlineStart, OnlineEnd,
  WriteLogRange, GetDeviceInfo, SetDeviceInfo, GetDeviceTime, SetDeviceTime, GetDeviceStatus,
  GetProductInfo, SetProductInfo, InitQuill, BenumbAllManager, GetBellTime, SetBellTime,
  GetAdjustInfo, SetAdjustInfo, GetLockCtrlTime, SetLockCtrlTime, GetUserName, SetUserName,
  OnlineRecord,
};

enum class OpKind { Command, Read, Write, Online };

// One row of the command table. Parameters and values that depend on the call are built by the
// channel operation; the table holds what is fixed.
struct CommandRow {
  Op op;
  uint8_t code;          // 0 for the online record (no command goes out)
  OpKind kind;
  uint32_t serialTimeoutMs;
  uint32_t tcpTimeoutMs;
  uint32_t length;       // fixed data length; 0 when the call decides
  uint32_t blockSize;    // 0: the channel's block size
  const char* usedBy;
};

const CommandRow& commandRow(Op op);
std::span<const CommandRow> commandTable();

constexpr uint32_t kEnrollTemplateBytes = 1836;
constexpr uint32_t kPasswordCardBytes = 16;
constexpr uint32_t kDeviceTimeBytes = 8;
constexpr uint32_t kDeviceTimeTcpBytes = 7;   // the weekday stays out over TCP
constexpr uint32_t kProductBytes = 196;
constexpr uint32_t kBellBytes = 704;
constexpr uint32_t kAdjustBytes = 16;
constexpr uint32_t kLockBytes = 76;
constexpr uint32_t kUserNameReadBytes = 170;
constexpr uint32_t kUserNameWriteBytes = 174;
constexpr uint32_t kLogRecordBytes = 20;

// What both channels do; each carrier supplies the link calls.
class CTq710sChannel {
 public:
  virtual ~CTq710sChannel() = default;

  bool isOpen() const { return open_ != 0; }
  int32_t blockSize() const { return blockSize_; }
  virtual bool isTcp() const = 0;

  // 0, or 1 when the link did not open (the open flag then stays clear).
  virtual int32_t close() = 0;
  int32_t wakeUp();

  int32_t enableDevice(int32_t machine, bool enable);
  int32_t powerOffDevice(int32_t machine);
  // Enrollment read (0x92) of a template (1836 bytes) or a password/card block (16 bytes).
  int32_t getEnrollData(int32_t machine, int32_t enrollNumber, int32_t backupNumber, std::span<uint8_t> block);
  // Block write (0x99) and its commit (0x93); `param` is the backup number as sent.
  int32_t setEnrollData(int32_t machine, uint32_t param, std::span<const uint8_t> block);
  int32_t deleteEnrollData(int32_t machine, int32_t enrollNumber, int32_t backupNumber);
  int32_t enableUser(int32_t machine, int32_t enrollNumber, int32_t backupNumber, bool enable);
  int32_t modifyPrivilege(int32_t machine, int32_t enrollNumber, int32_t backupNumber, int32_t privilege);
  int32_t readUserIds(int32_t machine, std::span<uint8_t> records);
  // 0xA1, 0xA2 (param 0 new logs, 1 the range), 0xA4, 0xA5.
  int32_t readLogs(int32_t machine, Op op, uint32_t param, std::span<uint8_t> records);
  int32_t markRead(int32_t machine, uint32_t which);  // 1 management, 2 attendance
  int32_t onlineStart(int32_t machine);
  int32_t onlineEnd(int32_t machine);
  // 0xAC with two DeviceTimeBlocks; the number of logs in the range comes back in `count`.
  int32_t writeLogRange(int32_t machine, std::span<const uint8_t, 16> range, uint32_t& count);
  int32_t getDeviceInfo(int32_t machine, int32_t setting, uint32_t& value);
  int32_t setDeviceInfo(int32_t machine, int32_t setting, int32_t value);
  // 8 bytes on a serial line, 7 over TCP: the eighth byte of `block` is then left alone.
  int32_t getDeviceTime(int32_t machine, std::span<uint8_t, kDeviceTimeBytes> block);
  int32_t setDeviceTime(int32_t machine, std::span<const uint8_t, kDeviceTimeBytes> block);
  int32_t getDeviceStatus(int32_t machine, int32_t status, uint32_t& value);
  int32_t getProductInfo(int32_t machine, std::span<uint8_t, kProductBytes> block);
  int32_t setProductInfo(int32_t machine, std::span<const uint8_t, kProductBytes> block);
  int32_t initQuill(int32_t machine);
  int32_t benumbAllManager(int32_t machine);
  int32_t getBellTime(int32_t machine, std::span<uint8_t, kBellBytes> block);
  int32_t setBellTime(int32_t machine, std::span<const uint8_t, kBellBytes> block);
  int32_t getAdjustInfo(int32_t machine, std::span<uint8_t, kAdjustBytes> block);
  int32_t setAdjustInfo(int32_t machine, std::span<const uint8_t, kAdjustBytes> block);
  int32_t getLockCtrlTime(int32_t machine, std::span<uint8_t, kLockBytes> block);
  int32_t setLockCtrlTime(int32_t machine, std::span<const uint8_t, kLockBytes> block);
  int32_t getUserName(int32_t machine, int32_t enrollNumber, int32_t backupNumber,
                      std::span<uint8_t, kUserNameReadBytes> block);
  int32_t setUserName(int32_t machine, int32_t enrollNumber, int32_t backupNumber,
                      std::span<const uint8_t, kUserNameWriteBytes> block);
  // One pushed attendance log; 3 when none arrived in time.
  int32_t readOnlineRecord(int32_t machine, std::span<uint8_t, kLogRecordBytes> record);

 protected:
  // The carrier's link calls, with the link libraries' 1/0 results.
  virtual int linkCommand(uint8_t machine, uint8_t command, uint32_t param, uint16_t* result,
                          uint32_t* value, uint32_t timeoutMs) = 0;
  virtual int linkRead(std::span<uint8_t> buffer, uint8_t machine, uint8_t command, uint32_t param,
                       uint16_t* result, uint32_t* value, uint32_t timeoutMs, int blockSize) = 0;
  virtual int linkWrite(std::span<const uint8_t> buffer, uint8_t machine, uint8_t command,
                        uint32_t param, uint16_t* result, uint32_t* value, uint32_t timeoutMs,
                        int blockSize) = 0;
  virtual int linkOnline(uint8_t machine, std::span<uint8_t> record, uint32_t timeoutMs) = 0;
  virtual void linkPowerOn() = 0;
  // Code for an operation tried on a closed link.
  virtual int32_t notOpenCode(Op op) const = 0;

  int32_t blockSize_ = 1000;
  int32_t open_ = 0;

 private:
  uint32_t timeoutOf(const CommandRow& row) const { return isTcp() ? row.tcpTimeoutMs : row.serialTimeoutMs; }
  int32_t command(Op op, int32_t machine, uint32_t param, uint32_t valueIn, uint32_t* valueOut = nullptr);
  int32_t read(Op op, int32_t machine, uint32_t param, uint32_t valueIn, std::span<uint8_t> buffer,
               uint32_t* valueOut = nullptr);
  int32_t write(Op op, int32_t machine, uint32_t param, uint32_t valueIn, std::span<const uint8_t> buffer,
                uint32_t* valueOut = nullptr);
};

class CRsChannel : public CTq710sChannel {
 public:
  CRsChannel() = default;
  // The link object is destroyed with the channel; the control closes it before.
  ~CRsChannel() override = default;

  bool isTcp() const override { return false; }
  int32_t open(int32_t port, bool usingModem, const std::string& telNumber, int32_t waitDialSeconds);
  int32_t close() override;
  CTQRS7S& link() { return link_; }

 protected:
  int linkCommand(uint8_t machine, uint8_t command, uint32_t param, uint16_t* result, uint32_t* value,
                  uint32_t timeoutMs) override;
  int linkRead(std::span<uint8_t> buffer, uint8_t machine, uint8_t command, uint32_t param,
               uint16_t* result, uint32_t* value, uint32_t timeoutMs, int blockSize) override;
  int linkWrite(std::span<const uint8_t> buffer, uint8_t machine, uint8_t command, uint32_t param,
                uint16_t* result, uint32_t* value, uint32_t timeoutMs, int blockSize) override;
  int linkOnline(uint8_t machine, std::span<uint8_t> record, uint32_t timeoutMs) override;
  void linkPowerOn() override;
  int32_t notOpenCode(Op op) const override;

 private:
  CTQRS7S link_;
};

class CNetChannel : public CTq710sChannel {
 public:
  CNetChannel() = default;
  ~CNetChannel() override = default;

  bool isTcp() const override { return true; }
  int32_t open(const std::string& address, int32_t port);
  int32_t close() override;
  CTQNET7S& link() { return link_; }

 protected:
  int linkCommand(uint8_t machine, uint8_t command, uint32_t param, uint16_t* result, uint32_t* value,
                  uint32_t timeoutMs) override;
  int linkRead(std::span<uint8_t> buffer, uint8_t machine, uint8_t command, uint32_t param,
               uint16_t* result, uint32_t* value, uint32_t timeoutMs, int blockSize) override;
  int linkWrite(std::span<const uint8_t> buffer, uint8_t machine, uint8_t command, uint32_t param,
                uint16_t* result, uint32_t* value, uint32_t timeoutMs, int blockSize) override;
  int linkOnline(uint8_t machine, std::span<uint8_t> record, uint32_t timeoutMs) override;
  void linkPowerOn() override;
  int32_t notOpenCode(Op) const override { return 1; }

 private:
  CTQNET7S link_;
};

}  // namespace tessaly::tq710s
