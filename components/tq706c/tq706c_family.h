#pragma once
// What TQ706C and its access-control sister TRW830C add to the link-call family: the device
// kind of the open choosing record widths and parameter packing, the checked device
// information, the clock without seconds, the product and adjust blocks and the about box.
// No device lock, no link-open flag; every method returns a BOOL (a few nothing) and leaves a
// last-error code that GetLastError reads.

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "components/tq706c/about_box.h"
#include "tessaly/components/link_call_family.h"

namespace tessaly::components {

class Tq706cFamily : public LinkCallFamily {
 public:
  // Most log records or users a read accepts: the count comes from the terminal.
  static constexpr int64_t kMaxRecords = 3'000'000;

  struct Options {
    legacylinks::LinkState* links = nullptr;  // null: this control file's process-wide links
    wire::Clock* clock = nullptr;             // pauses; null: the system clock
  };

  // The host's about box; the hook of the whole process unless a control has its own.
  static void setProcessAboutBoxHook(AboutBoxHook hook);
  void setAboutBoxHook(AboutBoxHook hook) { aboutHook_ = std::move(hook); }
  void AboutBox();

  int32_t IsAllow(int32_t privilege, int32_t which);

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
  Tq706cFamily(ControlKind kind, Options options, int32_t deviceKind);

  // Members the two controls share, with each control's dispids by name.
  void addSharedMembers(const std::map<std::string, int32_t>& dispids);

  int64_t maxRecords() const override { return kMaxRecords; }
  size_t logRecordSize(RecordKind) const override;
  LogEntry decodeLog(RecordKind kind, std::span<const uint8_t> record) const override;
  // Two milliseconds for every record handed over.
  uint32_t markPauseMs(int64_t count) const override { return static_cast<uint32_t>(2 * count); }
  ArrayPacking templatePacking() const override { return ArrayPacking::OneElementPerByte; }
  bool clockHasSeconds() const override { return false; }
  bool deviceInfoIndexOk(int32_t info) const override { return info >= 1 && info <= 12; }
  bool deviceInfoInRange(int32_t info, int64_t value) const override;
  bool checksDeviceInfoRead() const override { return true; }

  AboutBoxHook aboutHook_;

 private:
  int32_t readProduct(int32_t machine, std::array<uint8_t, ProductBlock::kSize>& block);
};

}  // namespace tessaly::components
