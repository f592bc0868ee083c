#pragma once
// The TQ710B terminal control: logs, users and enrollments, device settings, clock, bells,
// names, news, pass time, the online stream and card reading, over the older link libraries'
// stand-in. Every method returns a BOOL (a few return nothing or a number) and leaves a
// last-error code that GetLastError reads.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <array>
#include <string>

#include "tessaly/components/legacy_links.h"
#include "tessaly/automation/dispatch.h"
#include "tessaly/automation/property_bag.h"
#include "tessaly/components/control_frame.h"
#include "tessaly/components/records.h"

namespace tessaly::wire {
class Clock;
}
namespace tessaly::glyphs {
class GlyphSource;
}

namespace tessaly::components {

class CTQ710BCtrl : public automation::Dispatch {
 public:
  // The guard value sent with the communication-code query.
  static constexpr uint32_t kCommCodeGuard = 0x5A3C;
  // Most log records a read accepts: the whole list must fit one block transfer.
  static constexpr int64_t kMaxRecords = 4'000'000;

  struct Options {
    std::filesystem::path lockDirectory = DeviceLock::defaultDirectory();
    legacylinks::LinkState* links = nullptr;  // null: this control file's process-wide links
    wire::Clock* clock = nullptr;             // pauses; null: the system clock
  };

  CTQ710BCtrl();
  explicit CTQ710BCtrl(Options options);
  ~CTQ710BCtrl() override;

  ControlFrame& frame() { return frame_; }
  legacylinks::LinkState& links() { return links_; }
  void exchangeProperties(automation::PropExchange& px) { frame_.properties().exchange(px); }

  // Link.
  int32_t OpenCommPort(int32_t machine, int32_t devKind, int32_t baudrate);
  void CloseCommPort();

  // Logs, users and enrollments.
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
  int32_t EmptyEnrollData(int32_t machine);
  int32_t EmptyGeneralLogData(int32_t machine);
  int32_t EmptySuperLogData(int32_t machine);
  int32_t ClearQuillData(int32_t machine);

  // Device settings, clock and messages.
  int32_t EnableDevice(int32_t machine, int32_t flag);
  int32_t GetDeviceStatus(int32_t machine, int32_t status, int32_t* value);
  int32_t GetDeviceInfo(int32_t machine, int32_t info, int32_t* value);
  int32_t SetDeviceInfo(int32_t machine, int32_t info, int32_t value);
  int32_t SetDeviceTime(int32_t machine);
  void PowerOnAllDevice();
  int32_t PowerOffDevice(int32_t machine);
  int32_t GetDeviceTime(int32_t machine, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                        int32_t* minute, int32_t* second, int32_t* dayOfWeek);
  int32_t GetProductInfo(int32_t machine, std::string* productCode);
  int32_t GetSerialNumber(int32_t machine, std::string* serialNumber);
  int32_t GetBackupNumber(int32_t machine);
  int32_t GetBellTime(int32_t machine, int32_t* value, automation::I4ArrayRef bellInfo);
  int32_t SetBellTime(int32_t machine, int32_t value, automation::I4ArrayRef bellInfo);
  int32_t GetUserName(int32_t machine, int32_t enroll, std::string* userName);
  int32_t SetUserName(int32_t machine, int32_t enroll, const std::string& userName);
  int32_t GetNewsMessage(int32_t machine, int32_t newsId, std::string* news);
  int32_t SetNewsMessage(int32_t machine, int32_t newsId, const std::string& news);
  int32_t GetUserNews(int32_t machine, int32_t userId, int32_t* newsId);
  int32_t SetUserNews(int32_t machine, int32_t userId, int32_t newsId);
  int32_t GetCommCode(int32_t machine, int32_t* commCode);
  int32_t GetGLogDataOnlineStart(int32_t machine);
  int32_t GetGLogDataOnlineEnd(int32_t machine);
  int32_t GetGLogDataOnline(int32_t machine, int32_t* enroll, int32_t* verifyMode, int32_t* inOutMode,
                            int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute);
  int32_t GetCardNumStart(int32_t machine);
  int32_t GetCardNumberRead(int32_t machine, int32_t* cardNumber);
  int32_t GetCardNumEnd(int32_t machine);
  int32_t GetPassTime(int32_t machine, automation::I4ArrayRef passTime);
  int32_t SetPassTime(int32_t machine, automation::I4ArrayRef passTime);

 private:
  // What a link call does when its link is closed: the code to return, or 0 for no check.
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

  bool serialSelected() const;
  TerminalLink* selected();
  int timeout(Timeouts t) const { return serialSelected() ? t.serial : t.tcp; }
  // The code of a closed link, or 0 when the call may go ahead.
  int32_t closedCode(Closed closed);

  int32_t plain(int32_t machine, uint8_t command, uint32_t param, uint32_t value, Timeouts t, Closed closed,
                CallKind failure, uint32_t* out = nullptr);
  int32_t read(int32_t machine, uint8_t command, uint32_t param, uint32_t value, std::span<uint8_t> buffer,
               Timeouts t, int blockSize, Closed closed, LinkReply* reply = nullptr);
  int32_t write(int32_t machine, uint8_t command, uint32_t param, std::span<const uint8_t> data, Timeouts t,
                int blockSize, Closed closed, LinkReply* reply = nullptr);
  int32_t withoutLock(int32_t code);

  int32_t readLogs(int32_t machine, RecordKind kind, uint32_t status, size_t recordSize, size_t extra,
                   uint8_t command, bool paramIsLength, int32_t markParam);
  int32_t walkGeneral(bool validOnly, int32_t* enroll, int32_t* verifyMode, int32_t* inOutMode, int32_t* year,
                      int32_t* month, int32_t* day, int32_t* hour, int32_t* minute);
  int32_t walkSuper(bool validOnly, int32_t* sEnroll, int32_t* gEnroll, int32_t* manipulation, int32_t* backup,
                    int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute);
  int32_t readProduct(int32_t machine, std::array<uint8_t, ProductBlock160::kSize>& block);
  glyphs::GlyphSource& glyphSource();
  void addMembers();

  ControlFrame frame_;
  legacylinks::LinkState& links_;
  legacylinks::SerialLink serial_;
  legacylinks::TcpLink tcp_;
  wire::Clock* clock_;
  std::unique_ptr<glyphs::GlyphSource> glyphs_;
  bool linkOpen_ = false;                 // the control's link-open flag
  TerminalLink* openedLink_ = nullptr;    // the link OpenCommPort opened, closed by CloseCommPort
};

}  // namespace tessaly::components
