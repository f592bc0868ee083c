#pragma once
// The TQ710B terminal control: the link-call family's logs, users and enrollments and device
// settings, plus erasing, clock, product data, bells, names, news, pass time, the online
// stream and card reading, under the cross-process device lock. Every method returns a BOOL
// (a few return nothing or a number) and leaves a last-error code that GetLastError reads.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "tessaly/components/link_call_family.h"

namespace tessaly::wire {
class Clock;
}
namespace tessaly::glyphs {
class GlyphSource;
}

namespace tessaly::components {

class CTQ710BCtrl : public LinkCallFamily {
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

  // Link.
  int32_t OpenCommPort(int32_t machine, int32_t devKind, int32_t baudrate);
  void CloseCommPort() override;

  // Logs, users and enrollments beyond the family's.
  int32_t EmptyEnrollData(int32_t machine);
  int32_t EmptyGeneralLogData(int32_t machine);
  int32_t EmptySuperLogData(int32_t machine);
  int32_t ClearQuillData(int32_t machine);

  // Device settings, clock and messages beyond the family's.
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

 protected:
  int64_t maxRecords() const override { return kMaxRecords; }
  size_t logRecordSize(RecordKind kind) const override;
  LogEntry decodeLog(RecordKind kind, std::span<const uint8_t> record) const override;
  uint32_t markPauseMs(int64_t count) const override;
  ArrayPacking templatePacking() const override { return ArrayPacking::FourBytesPerElement; }
  bool clockHasSeconds() const override { return true; }
  bool deviceInfoIndexOk(int32_t info) const override { return info >= 1 && info <= 10; }
  bool deviceInfoInRange(int32_t info, int64_t value) const override;

 private:
  int32_t erase(int32_t machine, uint8_t command, uint32_t param, int timeoutMs, Closed closed);
  int32_t readProduct(int32_t machine, std::array<uint8_t, ProductBlock160::kSize>& block);
  glyphs::GlyphSource& glyphSource();
  void addMembers();

  std::unique_ptr<glyphs::GlyphSource> glyphs_;
  bool linkOpen_ = false;  // the control's link-open flag
};

}  // namespace tessaly::components
