#pragma once
// What the controls over the older link libraries (TQ710B, TQ706C, TRW830C) do alike: the link
// calls with their closed-link codes and time-outs, opening and closing, the log reads, marks and
// walks, the user list, enrollment transfer, device status, information and clock, and the
// members of their dispatch tables whose arguments agree. Each control gives what differs:
// record layouts, device kind, value ranges, pauses, and its own dispids.
// Every method returns a BOOL (a few nothing) and leaves a last-error code that GetLastError reads.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "tessaly/automation/dispatch.h"
#include "tessaly/automation/property_bag.h"
#include "tessaly/components/control_frame.h"
#include "tessaly/components/conversions.h"
#include "tessaly/components/legacy_links.h"
#include "tessaly/components/records.h"

namespace tessaly::wire {
class Clock;
}

namespace tessaly::components {

class LinkCallFamily : public automation::Dispatch {
 public:
  ~LinkCallFamily() override;

  ControlFrame& frame() { return frame_; }
  legacylinks::LinkState& links() { return links_; }
  int32_t deviceKind() const { return deviceKind_; }
  void exchangeProperties(automation::PropExchange& px) { frame_.properties().exchange(px); }

  virtual void CloseCommPort();

  int32_t DeleteEnrollData(int32_t machine, int32_t enroll, int32_t backup);
  int32_t ReadSuperLogData(int32_t machine);
  int32_t ReadAllSLogData(int32_t machine);
  int32_t ReadGeneralLogData(int32_t machine);
  int32_t ReadAllGLogData(int32_t machine);
  int32_t EnableUser(int32_t machine, int32_t enroll, int32_t backup, int32_t flag);
  int32_t ModifyPrivilege(int32_t machine, int32_t enroll, int32_t backup, int32_t privilege);
  int32_t GetEnrollData(int32_t machine, int32_t enroll, int32_t backup, int32_t* privilege,
                        automation::Variant* enrollData, int32_t* password);
  int32_t SetEnrollData(int32_t machine, int32_t enroll, int32_t backup, int32_t privilege,
                        const automation::Variant& enrollData, int32_t password);
  int32_t GetGeneralLogData(int32_t machine, int32_t* enroll, int32_t* verifyMode, int32_t* inOutMode,
                            int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute);
  int32_t GetSuperLogData(int32_t machine, int32_t* sEnroll, int32_t* gEnroll, int32_t* manipulation,
                          int32_t* backup, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                          int32_t* minute);
  int32_t GetAllSLogData(int32_t machine, int32_t* sEnroll, int32_t* gEnroll, int32_t* manipulation,
                         int32_t* backup, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                         int32_t* minute);
  int32_t GetAllGLogData(int32_t machine, int32_t* enroll, int32_t* verifyMode, int32_t* inOutMode,
                         int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute);
  int32_t ReadAllUserID(int32_t machine);
  int32_t GetAllUserID(int32_t machine, int32_t* enroll, int32_t* backup, int32_t* privilege, int32_t* enable);

  int32_t EnableDevice(int32_t machine, int32_t flag);
  int32_t GetDeviceStatus(int32_t machine, int32_t status, int32_t* value);
  int32_t GetDeviceInfo(int32_t machine, int32_t info, int32_t* value);
  int32_t SetDeviceInfo(int32_t machine, int32_t info, int32_t value);
  int32_t SetDeviceTime(int32_t machine);
  void PowerOnAllDevice();
  int32_t PowerOffDevice(int32_t machine);

 protected:
  LinkCallFamily(ControlKind kind, const std::filesystem::path& lockDirectory, legacylinks::LinkState* links,
                 wire::Clock* clock, int32_t deviceKind);

  // What a link call does when its link is closed: the code for each link, 0 for no check.
  struct Closed {
    int32_t serial;
    int32_t tcp;
  };
  static constexpr Closed kOlder{ERR_PORT_CLOSED, ERR_COMPORT_ERROR};
  static constexpr Closed kLater{ERR_COMPORT_ERROR, ERR_COMPORT_ERROR};
  static constexpr Closed kSerialOnly{ERR_COMPORT_ERROR, 0};
  static constexpr Closed kNoCheck{0, 0};
  struct Timeouts {
    int serial;
    int tcp;
  };
  static constexpr Timeouts kBlockTimeouts{9000, 9000};
  // Enrollment reads and commits: serial refusals that returned 0 are tried this often in all.
  static constexpr int kSerialTries = 3;

  static void put(int32_t* out, int32_t v) {
    if (out) *out = v;
  }

  // One log record of any layout, decoded: attendance records fill enroll, mode (verify mode)
  // and inOut; management records enroll, userEnroll, mode (manipulation) and backup.
  struct LogEntry {
    int32_t flag = 0, mode = 0, inOut = 0, backup = 0, enroll = 0, userEnroll = 0;
    LogDate date;
  };
  static void putDate(const LogDate& d, int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute);
  static void putGeneral(const LogEntry& g, int32_t* enroll, int32_t* verifyMode, int32_t* inOutMode, int32_t* year,
                         int32_t* month, int32_t* day, int32_t* hour, int32_t* minute);

  // Sets the device kind and the block size, then opens the link CommPort selects;
  // prepareSerial runs under the envelope just before a serial open.
  int32_t openLink(int32_t kind, const SerialTarget& serialTarget, const std::function<void()>& prepareSerial = {});
  // Closes the link this control opened, even when CommPort has changed since; the selected one
  // when it opened none.
  void closeLink();

  bool narrow() const { return deviceKind_ < 2; }
  EnrollForm enrollForm() const { return narrow() ? EnrollForm::Narrow : EnrollForm::Wide; }
  bool serialSelected() const;
  TerminalLink* selected();
  int timeout(Timeouts t) const { return serialSelected() ? t.serial : t.tcp; }
  // The code of a closed link, or 0 when the call may go ahead.
  int32_t closedCode(Closed closed);
  // Reports a code without a link call (a refused argument, an empty walk).
  int32_t withoutCall(int32_t code);

  int32_t plain(int32_t machine, uint8_t command, uint32_t param, uint32_t value, Timeouts t, Closed closed,
                CallKind failure, uint32_t* out = nullptr);
  int32_t read(int32_t machine, uint8_t command, uint32_t param, uint32_t value, std::span<uint8_t> buffer,
               Timeouts t, int blockSize, Closed closed, LinkReply* reply = nullptr);
  int32_t write(int32_t machine, uint8_t command, uint32_t param, uint32_t value, std::span<const uint8_t> data,
                Timeouts t, int blockSize, Closed closed, LinkReply* reply = nullptr);
  // One envelope around one block read or write of the older form in the process block size.
  int32_t readRecord(int32_t machine, uint8_t command, uint32_t param, std::span<uint8_t> record);
  int32_t writeRecord(int32_t machine, uint8_t command, std::span<const uint8_t> record);
  // The terminal's clock block (8 bytes with seconds, or the 7-byte form).
  int32_t readClock(int32_t machine, DeviceTime& time);

  // Dispatch entries of the members above, the frame's properties and common methods; a member
  // is added when the control names its dispid.
  void addFamilyMembers(const std::map<std::string, int32_t>& dispids);

  // What differs between the members.
  virtual int64_t maxRecords() const = 0;  // the count from the terminal is capped here
  virtual size_t logRecordSize(RecordKind kind) const = 0;
  virtual LogEntry decodeLog(RecordKind kind, std::span<const uint8_t> record) const = 0;
  virtual uint32_t markPauseMs(int64_t count) const = 0;
  virtual ArrayPacking templatePacking() const = 0;
  virtual bool clockHasSeconds() const = 0;
  virtual bool acceptsGetBackup(int32_t backup) const;
  virtual bool acceptsSetBackup(int32_t backup) const;
  virtual int32_t maxFingerprintBackup() const { return 2; }
  virtual bool deviceInfoIndexOk(int32_t info) const = 0;
  // Set values are tested as unsigned numbers; read values (where checked) as signed.
  virtual bool deviceInfoInRange(int32_t info, int64_t value) const = 0;
  virtual bool checksDeviceInfoRead() const { return false; }
  virtual bool deviceInfoReadsZero(int32_t) const { return false; }

  ControlFrame frame_;
  legacylinks::LinkState& links_;
  legacylinks::SerialLink serial_;
  legacylinks::TcpLink tcp_;
  wire::Clock* clock_;
  int32_t deviceKind_;
  TerminalLink* openedLink_ = nullptr;  // the link the last successful open opened

 private:
  int32_t readLogs(int32_t machine, RecordKind kind, uint32_t status, uint8_t command, bool paramIsLength,
                   int32_t markParam);
  int32_t walkGeneral(bool validOnly, int32_t* enroll, int32_t* verifyMode, int32_t* inOutMode, int32_t* year,
                      int32_t* month, int32_t* day, int32_t* hour, int32_t* minute);
  int32_t walkSuper(bool validOnly, int32_t* sEnroll, int32_t* gEnroll, int32_t* manipulation, int32_t* backup,
                    int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute);
  // The next record of a walk that is wide enough for the current layout; null with the code.
  std::optional<std::span<const uint8_t>> nextLog(RecordKind kind, bool validOnly, int32_t& code);
  // Kinds 0-1 carry 16-bit enroll numbers: anything else would address another user.
  bool enrollFits(int32_t enroll) const { return !narrow() || (enroll >= 0 && enroll <= 0xFFFF); }
  // Parameter and value of an enrollment command: kinds 0-1 pack high x 2^24 + 0x10000 + enroll
  // into the parameter, the others send the enroll number and the value as they are.
  struct Address {
    uint32_t param, value;
  };
  Address enrollAddress(int32_t enroll, uint32_t high, uint32_t wideValue, uint32_t narrowValue) const;
};

}  // namespace tessaly::components
