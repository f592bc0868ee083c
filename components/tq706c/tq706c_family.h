#pragma once
// What TQ706C and its access-control sister TRW830C share: the link over the older libraries'
// stand-in with the device kind choosing record widths and parameter packing, logs, users and
// enrollments, device settings, clock, product block, adjust block and the about box.
// No device lock, no link-open flag; every method returns a BOOL (a few nothing) and leaves a
// last-error code that GetLastError reads.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "components/tq706c/about_box.h"
#include "tessaly/components/legacy_links.h"
#include "tessaly/automation/dispatch.h"
#include "tessaly/automation/property_bag.h"
#include "tessaly/components/control_frame.h"
#include "tessaly/components/records.h"

namespace tessaly::wire {
class Clock;
}

namespace tessaly::components {

class Tq706cFamily : public automation::Dispatch {
 public:
  // Most log records or users a read accepts: the count comes from the terminal.
  static constexpr int64_t kMaxRecords = 3'000'000;

  struct Options {
    legacylinks::LinkState* links = nullptr;  // null: this control file's process-wide links
    wire::Clock* clock = nullptr;             // pauses; null: the system clock
  };

  ~Tq706cFamily() override;

  ControlFrame& frame() { return frame_; }
  legacylinks::LinkState& links() { return links_; }
  int32_t deviceKind() const { return deviceKind_; }
  void exchangeProperties(automation::PropExchange& px) { frame_.properties().exchange(px); }

  // The host's about box; the hook of the whole process unless a control has its own.
  static void setProcessAboutBoxHook(AboutBoxHook hook);
  void setAboutBoxHook(AboutBoxHook hook) { aboutHook_ = std::move(hook); }
  void AboutBox();

  void CloseCommPort();
  int32_t IsAllow(int32_t privilege, int32_t which);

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
  int32_t GetDeviceTime(int32_t machine, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                        int32_t* minute, int32_t* dayOfWeek);
  int32_t GetProductInfo(int32_t machine, automation::I4ArrayRef productCode, automation::I4ArrayRef serialNumber,
                         automation::I4ArrayRef dateTime, automation::I4ArrayRef sendTo,
                         automation::I4ArrayRef comment);
  int32_t SetProductInfo(int32_t machine, automation::I4ArrayRef productCode, automation::I4ArrayRef serialNumber,
                         automation::I4ArrayRef dateTime, automation::I4ArrayRef sendTo,
                         automation::I4ArrayRef comment);
  int32_t GetEnrollSpace(int32_t machine, int32_t* value);
  int32_t SetEnrollSpace(int32_t machine, int32_t value);
  int32_t InitQuill(int32_t machine);
  int32_t BenumbAllManager(int32_t machine);
  int32_t GetAdjustInfo(int32_t machine, int32_t* adjustedState, int32_t* adjustedMonth, int32_t* adjustedDay,
                        int32_t* adjustedHour, int32_t* adjustedMinute, int32_t* restoredState,
                        int32_t* restoredMonth, int32_t* restoredDay, int32_t* restoredHour,
                        int32_t* restoredMinute);
  int32_t SetAdjustInfo(int32_t machine, int32_t adjustedState, int32_t adjustedMonth, int32_t adjustedDay,
                        int32_t adjustedHour, int32_t adjustedMinute, int32_t restoredState, int32_t restoredMonth,
                        int32_t restoredDay, int32_t restoredHour, int32_t restoredMinute);

 protected:
  Tq706cFamily(ControlKind kind, Options options);

  // What a link call does when its link is closed: the code for each link.
  struct Closed {
    int32_t serial;
    int32_t tcp;
  };
  static constexpr Closed kOlder{ERR_PORT_CLOSED, ERR_COMPORT_ERROR};
  static constexpr Closed kLater{ERR_COMPORT_ERROR, ERR_COMPORT_ERROR};
  struct Timeouts {
    int serial;
    int tcp;
  };

  // Sets the device kind and block size, then opens the link CommPort selects.
  int32_t openLink(int32_t kind, const SerialTarget& serialTarget);

  bool narrow() const { return deviceKind_ < 2; }
  bool serialSelected() const;
  TerminalLink* selected();
  int timeout(Timeouts t) const { return serialSelected() ? t.serial : t.tcp; }
  int32_t closedCode(Closed closed);
  int32_t withoutCall(int32_t code);

  int32_t plain(int32_t machine, uint8_t command, uint32_t param, uint32_t value, Timeouts t, Closed closed,
                CallKind failure, uint32_t* out = nullptr);
  int32_t read(int32_t machine, uint8_t command, uint32_t param, uint32_t value, std::span<uint8_t> buffer,
               Timeouts t, int blockSize, Closed closed, LinkReply* reply = nullptr);
  int32_t write(int32_t machine, uint8_t command, uint32_t param, uint32_t value, std::span<const uint8_t> data,
                Timeouts t, int blockSize, Closed closed, LinkReply* reply = nullptr);

  // Members the two controls share, with each control's dispids by name.
  void addSharedMembers(const std::map<std::string, int32_t>& dispids);

  // The enrollment's backup numbers and the highest fingerprint backup of this control.
  virtual bool acceptsGetBackup(int32_t backup) const;
  virtual bool acceptsSetBackup(int32_t backup) const;
  virtual int32_t maxFingerprintBackup() const { return 2; }
  virtual bool deviceInfoIndexOk(int32_t info) const { return info >= 1 && info <= 12; }
  virtual bool deviceInfoInRange(int32_t info, int64_t value) const;
  virtual bool deviceInfoReadsZero(int32_t) const { return false; }

  ControlFrame frame_;
  legacylinks::LinkState& links_;
  legacylinks::SerialLink serial_;
  legacylinks::TcpLink tcp_;
  wire::Clock* clock_;
  int32_t deviceKind_ = 0;
  AboutBoxHook aboutHook_;

 private:
  int32_t readLogs(int32_t machine, RecordKind kind, uint32_t status, uint8_t command, bool paramIsLength,
                   int32_t markParam);
  int32_t walkGeneral(bool validOnly, int32_t* enroll, int32_t* verifyMode, int32_t* inOutMode, int32_t* year,
                      int32_t* month, int32_t* day, int32_t* hour, int32_t* minute);
  int32_t walkSuper(bool validOnly, int32_t* sEnroll, int32_t* gEnroll, int32_t* manipulation, int32_t* backup,
                    int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute);
  int32_t readProduct(int32_t machine, std::array<uint8_t, ProductBlock::kSize>& block);
  int32_t writeProduct(int32_t machine, const std::array<uint8_t, ProductBlock::kSize>& block);
  // Kinds 0-1 carry 16-bit enroll numbers: anything else would address another user.
  bool enrollFits(int32_t enroll) const { return !narrow() || (enroll >= 0 && enroll <= 0xFFFF); }
  // Kinds 0-1: backup x 2^24 + 0x10000 + enroll.
  static uint32_t packNarrow(uint32_t high, int32_t enroll) {
    return (high << 24) + 0x10000u + (uint32_t(enroll) & 0xFFFFu);
  }
  size_t logRecordSize() const { return narrow() ? LogRecord16::kSize : LogRecord20::kSize; }
};

}  // namespace tessaly::components
