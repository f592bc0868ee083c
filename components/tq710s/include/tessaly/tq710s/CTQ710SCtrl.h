/*
 * Wraps one terminal as an automation object that owns a serial and a TCP channel and reaches
 * either through their common base class. The channels answer with error codes; fail() and
 * succeed() store the code in frame_ and turn it into the FALSE or TRUE a member returns. Logs and
 * user lists are first loaded in bulk by a Read member and then handed out one entry per call by
 * the matching Get member, so the load has to come first. The USB-disk enrollment members work on
 * usbFile_ instead of a channel.
 */
#pragma once
// The TQ710S terminal control: logs of 20-byte records, enrollments with their text forms, the
// user list, user names as dot-matrix records, settings and tables, and the USB-disk files.
// Every member is reachable by dispatch id and by name; the C++ members carry the same names.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tessaly/automation/dispatch.h"
#include "tessaly/components/control_frame.h"
#include "tessaly/components/records.h"
#include "tessaly/glyphs/glyph_source.h"
#include "tessaly/tq710s/channels.h"
#include "tessaly/usbdisk/enroll_file.h"

namespace tessaly::tq710s {

// Wall clock and pauses of the control; tests inject their own so nothing waits.
class ControlClock {
 public:
  virtual ~ControlClock() = default;
  virtual automation::CivilTime localNow() = 0;
  virtual void sleepMs(uint32_t ms) = 0;
};
// Handed out by reference, and setClock keeps its address, so the object must live longer than the
// controls that use it.
ControlClock& systemControlClock();

namespace dispid {
// Dispatch callers may hold these numbers rather than the names, so an existing value must not
// change. The run from 6 to 67 leaves out 20, 28 and 45.
constexpr int32_t DeleteEnrollData = 6, ReadSuperLogData = 7, ReadAllSLogData = 8, ReadGeneralLogData = 9,
                  ReadAllGLogData = 10, EnableUser = 11, EnableDevice = 12, GetDeviceStatus = 13,
                  GetDeviceInfo = 14, SetDeviceInfo = 15, SetDeviceTime = 16, PowerOnAllDevice = 17,
                  PowerOffDevice = 18, ModifyPrivilege = 19, GetEnrollData = 21, SetEnrollData = 22,
                  GetDeviceTime = 23, GetGeneralLogData = 24, GetSuperLogData = 25, GetAllSLogData = 26,
                  GetAllGLogData = 27, ReadAllUserID = 29, GetAllUserID = 30, GetProductInfo = 31,
                  SetProductInfo = 32, GetEnrollSpace = 33, SetEnrollSpace = 34, InitQuill = 35,
                  BenumbAllManager = 36, GetBellTime = 37, SetBellTime = 38, GetAdjustInfo = 39,
                  SetAdjustInfo = 40, GetLockCtrlTime = 41, SetLockCtrlTime = 42, OpenCommPort = 43,
                  CloseCommPort = 44, GetUserName = 46, SetUserName = 47, GetGLogDataOnlineStart = 48,
                  GetGLogDataOnlineEnd = 49, GetGLogDataOnlineProc = 50, GetEnrollDataWithString = 51,
                  SetEnrollDataWithString = 52, GetProductInfoWithString = 53, GetBellTimeWithCommon = 54,
                  SetBellTimeWithCommon = 55, GetLockCtrlTimeWithCommon = 56, SetLockCtrlTimeWithCommon = 57,
                  USBReadAllEnrollDataFromFile = 58, USBReadAllEnrollDataCount = 59, USBGetOneEnrollData = 60,
                  USBSetOneEnrollData = 61, USBGetOneEnrollDataWithString = 62,
                  USBSetOneEnrollDataWithString = 63, USBWriteAllEnrollDataToFile = 64,
                  USBReadSuperLogDataFromFile = 65, USBReadGeneralLogDataFromFile = 66,
                  ReadGeneralLogArangeData = 67;
}  // namespace dispid

// One 32-bit element for every four bytes of the bell block: 176 * 4 = 704, which is kBellBytes.
// Both constants must change together.
constexpr int32_t kBellElements = 176;
// The same relation for the lock table: 19 * 4 = 76, which is kLockBytes.
constexpr int32_t kLockElements = 19;

// The unique_ptr member rules out copying and the declared destructor rules out an implicit move,
// so closing_ can point at a channel inside this object without going stale.
class CTQ710SCtrl : public automation::Dispatch {
 public:
  explicit CTQ710SCtrl(std::filesystem::path lockDirectory = components::DeviceLock::defaultDirectory());
  ~CTQ710SCtrl() override;

  components::ControlFrame& frame() { return frame_; }
  // Null brings back the system clock, so clock_ is not null after this call. The control does not
  // own the clock, which must outlive it.
  void setClock(ControlClock* clock) { clock_ = clock ? clock : &systemControlClock(); }
  // Takes ownership and destroys the source held before, so a pointer obtained earlier from
  // glyphs_ is no longer valid afterwards.
  void setGlyphSource(std::unique_ptr<glyphs::GlyphSource> source) { glyphs_ = std::move(source); }
  // Opening or closing a channel directly through this reference leaves opened_ unchanged, so
  // linkOpen() would then disagree with the channel's own isOpen().
  CRsChannel& serialChannel() { return rs_; }
  CNetChannel& tcpChannel() { return net_; }
  bool linkOpen() const { return opened_.has_value(); }
  int32_t onlineMachine() const { return onlineMachine_; }
  // OLE date after which a log is skipped by the walks.
  double latestLogDate() const { return latestLogDate_; }

  // Link, logs and online stream.
  int32_t OpenCommPort();
  void CloseCommPort();
  void PowerOnAllDevice();
  int32_t ReadSuperLogData(int32_t machine);
  int32_t ReadAllSLogData(int32_t machine);
  int32_t ReadGeneralLogData(int32_t machine);
  int32_t ReadAllGLogData(int32_t machine);
  // Needs two exchanges: WriteLogRange sends the range as two 8-byte time blocks and brings back
  // the number of logs, then ReadGeneralLogData with parameter 1 fetches them. A count of 50 means
  // a buffer of 50 * 20 = 1000 bytes.
  int32_t ReadGeneralLogArangeData(int32_t machine, double from, double to);
  int32_t GetGeneralLogData(int32_t machine, int32_t* enrollNumber, int32_t* verifyMode, int32_t* inOutMode,
                            double* date);
  int32_t GetAllGLogData(int32_t machine, int32_t* enrollNumber, int32_t* verifyMode, int32_t* inOutMode,
                         double* date);
  int32_t GetSuperLogData(int32_t machine, int32_t* sEnrollNumber, int32_t* gEnrollNumber, int32_t* manipulation,
                          int32_t* backupNumber, double* date);
  int32_t GetAllSLogData(int32_t machine, int32_t* sEnrollNumber, int32_t* gEnrollNumber, int32_t* manipulation,
                         int32_t* backupNumber, double* date);
  int32_t GetGLogDataOnlineStart(int32_t machine);
  // Takes no machine number although the channel's onlineEnd needs one; onlineMachine_ keeps it
  // between the calls of a stream.
  int32_t GetGLogDataOnlineEnd();
  // The channel waits up to 1000 ms for a pushed record, so a quiet terminal makes this a FALSE
  // return after about a second and the caller has to poll.
  int32_t GetGLogDataOnlineProc(int32_t* enrollNumber, int32_t* verifyMode, int32_t* inOutMode, double* date);

  // Enrollments, users and settings.
  int32_t DeleteEnrollData(int32_t machine, int32_t enrollNumber, int32_t backupNumber);
  int32_t EnableUser(int32_t machine, int32_t enrollNumber, int32_t backupNumber, int32_t flag);
  int32_t EnableDevice(int32_t machine, int32_t flag);
  int32_t GetDeviceStatus(int32_t machine, int32_t status, int32_t* value);
  int32_t GetDeviceInfo(int32_t machine, int32_t info, int32_t* value);
  int32_t SetDeviceInfo(int32_t machine, int32_t info, int32_t value);
  int32_t SetDeviceTime(int32_t machine);
  int32_t GetDeviceTime(int32_t machine, double* date);
  int32_t PowerOffDevice(int32_t machine);
  int32_t ModifyPrivilege(int32_t machine, int32_t enrollNumber, int32_t backupNumber, int32_t privilege);
  int32_t GetEnrollData(int32_t machine, int32_t enrollNumber, int32_t backupNumber, int32_t* privilege,
                        automation::Variant* enrollData, int32_t* password);
  int32_t SetEnrollData(int32_t machine, int32_t enrollNumber, int32_t backupNumber, int32_t privilege,
                        const automation::Variant& enrollData, int32_t password);
  int32_t GetEnrollDataWithString(int32_t machine, int32_t enrollNumber, int32_t backupNumber, int32_t* privilege,
                                  std::string* text);
  int32_t SetEnrollDataWithString(int32_t machine, int32_t enrollNumber, int32_t backupNumber, int32_t privilege,
                                  const std::string* text);
  int32_t ReadAllUserID(int32_t machine);
  int32_t GetAllUserID(int32_t machine, int32_t* enrollNumber, int32_t* backupNumber, int32_t* privilege,
                       int32_t* enable);
  int32_t GetProductInfo(int32_t machine, automation::I4ArrayRef productCode, automation::I4ArrayRef serialNumber,
                         automation::I4ArrayRef dateTime, automation::I4ArrayRef sendTo,
                         automation::I4ArrayRef comment);
  // The command table names SetEnrollSpace, not this member, as the user of the product write
  // 0xB9.
  int32_t SetProductInfo();
  int32_t GetProductInfoWithString(int32_t machine, std::string* productCode, std::string* serialNumber,
                                   std::string* dateTime, std::string* sendTo, std::string* comment);
  int32_t GetEnrollSpace(int32_t machine, int32_t* value);
  // The command table lists both the product read 0xB8 and the product write 0xB9 for this member:
  // the setting is part of the 196-byte product block, which goes back as a whole.
  int32_t SetEnrollSpace(int32_t machine, int32_t value);
  // Sends three commands with a time-out of 30000 ms each, so a slow terminal can hold the caller
  // for up to about 90 seconds.
  int32_t InitQuill(int32_t machine);
  int32_t BenumbAllManager(int32_t machine);
  int32_t GetBellTime(int32_t machine, automation::I4ArrayRef bellInfo);
  int32_t SetBellTime(int32_t machine, automation::I4ArrayRef bellInfo);
  int32_t GetBellTimeWithCommon(int32_t machine, automation::Variant* bellInfo);
  int32_t SetBellTimeWithCommon(int32_t machine, const automation::Variant& bellInfo);
  int32_t GetLockCtrlTime(int32_t machine, automation::I4ArrayRef lockCtrlTime);
  int32_t SetLockCtrlTime(int32_t machine, automation::I4ArrayRef lockCtrlTime);
  int32_t GetLockCtrlTimeWithCommon(int32_t machine, automation::Variant* lockCtrlTime);
  int32_t SetLockCtrlTimeWithCommon(int32_t machine, const automation::Variant& lockCtrlTime);
  // The 10 in the parameter is not checked by the compiler, since an array parameter is only a
  // pointer; the caller must supply ten entries. The ten values share a 16-byte block, so they are
  // not stored as 32-bit numbers, which would take 40 bytes.
  int32_t GetAdjustInfo(int32_t machine, int32_t* const out[10]);
  int32_t SetAdjustInfo(int32_t machine, const int32_t in[10]);
  int32_t GetUserName(int32_t machine, int32_t enrollNumber, int32_t backupNumber, std::string* name);
  int32_t SetUserName(int32_t machine, int32_t enrollNumber, int32_t backupNumber, const std::string* name);

  // USB-disk files.
  int32_t USBReadAllEnrollDataFromFile(const std::string& path);
  int32_t USBReadAllEnrollDataCount() const;
  int32_t USBGetOneEnrollData(int32_t* enrollNumber, int32_t* backupNumber, int32_t* privilege,
                              automation::Variant* enrollData, int32_t* password, int32_t* enableFlag);
  int32_t USBSetOneEnrollData(int32_t enrollNumber, int32_t backupNumber, int32_t privilege,
                              const automation::Variant* enrollData, int32_t password, int32_t enableFlag);
  int32_t USBGetOneEnrollDataWithString(int32_t* enrollNumber, int32_t* backupNumber, int32_t* privilege,
                                        std::string* text, int32_t* enableFlag);
  int32_t USBSetOneEnrollDataWithString(int32_t enrollNumber, int32_t backupNumber, int32_t privilege,
                                        const std::string* text, int32_t enableFlag);
  int32_t USBWriteAllEnrollDataToFile(const std::string& path);
  int32_t USBReadSuperLogDataFromFile(const std::string& path);
  int32_t USBReadGeneralLogDataFromFile(const std::string& path);

 private:
  struct OpenTarget {
    components::LinkChoice choice;
    components::SerialTarget serial;
    components::TcpTarget tcp;
    // Lets the target remembered in opened_ be compared with a fresh currentTarget().
    bool operator==(const OpenTarget& o) const;
  };
  OpenTarget currentTarget() const;
  CTq710sChannel& channel();
  void registerMembers();
  void setLatestLogDate();
  // Returns FALSE so that a member can store the code and leave in one statement, as in "return
  // fail(code)".
  int32_t fail(int32_t code) {
    frame_.setLastError(code);
    return components::kFalse;
  }
  // Stores ERR_SUCCESS as well, because otherwise the code of an earlier failure would still be
  // read after a call that worked.
  int32_t succeed() {
    frame_.setLastError(components::ERR_SUCCESS);
    return components::kTrue;
  }
  void discardUsbEnroll();
  // Here status picks the GetDeviceStatus query for the count, op the block read and markWhich the
  // MarkRead parameter, 1 for management and 2 for attendance logs. The command table lists
  // MarkRead for ReadSuperLogData and ReadGeneralLogData but not for the ReadAll members.
  int32_t readLogs(components::RecordKind kind, int32_t machine, int32_t status, Op op, uint32_t markWhich);
  // Sizes the buffer for `count` logs and reads them with `op`; FALSE with the code otherwise.
  int32_t loadLogs(components::RecordKind kind, int32_t machine, uint32_t count, Op op, uint32_t param);
  // Has the same outputs as GetGeneralLogData and GetAllGLogData, with validOnly as the one extra
  // choice.
  int32_t walkGeneral(bool validOnly, int32_t* enrollNumber, int32_t* verifyMode, int32_t* inOutMode, double* date);
  int32_t walkSuper(bool validOnly, int32_t* sEnrollNumber, int32_t* gEnrollNumber, int32_t* manipulation,
                    int32_t* backupNumber, double* date);
  bool logDateAccepted(std::span<const uint8_t> record, double* date) const;
  // The size of the block decides what is fetched: 1836 bytes for a template, 16 for a password or
  // card.
  int32_t readEnrollment(int32_t machine, int32_t enrollNumber, int32_t backupNumber, std::vector<uint8_t>& block);
  int32_t writeEnrollment(int32_t machine, int32_t enrollNumber, int32_t backupNumber, int32_t privilege,
                          std::span<const uint8_t> hostTemplate, int32_t password);
  int32_t readUsbLogFile(components::RecordKind kind, const std::string& path);
  glyphs::GlyphSource* glyphSource();

  // Declared before the channels and therefore destroyed after them.
  components::ControlFrame frame_{components::ControlKind::TQ710S};
  CRsChannel rs_;
  CNetChannel net_;
  // Empty while no link is open; linkOpen() tests just this. When set, it holds the target the
  // link was opened with.
  std::optional<OpenTarget> opened_;
  CTq710sChannel* closing_ = nullptr;  // the opened channel while CloseCommPort ends its stream
  int32_t onlineMachine_ = 0;
  double latestLogDate_ = 0;
  // Has no initializer here, so the constructor must set it before a member uses the clock.
  ControlClock* clock_;
  std::unique_ptr<glyphs::GlyphSource> glyphs_;
  usbdisk::EnrollFile usbFile_{usbdisk::EnrollFlavor::TQ710S};
};

}  // namespace tessaly::tq710s
