#pragma once
// The TQ742E stand-in: the control of the model-0 terminals as this system drives them. It
// speaks this system's own command set (the TQ710B commands of the same jobs), so it drives the
// simulated terminals and this system's own, not a real model-0 terminal. Its members keep the
// dispids and argument orders the terminal windows call; a TQ710B control on a link state of
// this control file's own carries the work.

#include <cstdint>
#include <memory>
#include <string>

#include "components/tq710b/CTQ710BCtrl.h"
#include "tessaly/automation/dispatch.h"
#include "tessaly/components/legacy_links.h"

namespace tessaly::components {

class CTQ742ECtrl : public automation::Dispatch {
 public:
  static constexpr size_t kBellBlockSize = 24;  // BellBlock8
  static constexpr size_t kLockBlockSize = 76;  // LockBlock9
  static constexpr int32_t kRingInfo = 15;      // device information: ring seconds
  static constexpr int32_t kGetLastErrorDispid = 7;

  struct Options {
    std::filesystem::path lockDirectory = DeviceLock::defaultDirectory();
    legacylinks::LinkState* links = nullptr;  // null: this control file's process-wide links
    wire::Clock* clock = nullptr;
  };

  CTQ742ECtrl();
  explicit CTQ742ECtrl(Options options);
  ~CTQ742ECtrl() override;

  CTQ710BCtrl& inner() { return *inner_; }
  int32_t lastError() const { return inner_->frame().lastError(); }

  int32_t OpenCommPort(int32_t machine);
  void CloseCommPort();
  int32_t GetGeneralLogData(int32_t machine, int32_t* terminal, int32_t* enroll, int32_t* inOut, int32_t* verify,
                            int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute);
  int32_t GetAllGLogData(int32_t machine, int32_t* terminal, int32_t* enroll, int32_t* inOut, int32_t* verify,
                         int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute);
  int32_t GetAllUserID(int32_t machine, int32_t* enroll, int32_t* terminal, int32_t* backup, int32_t* privilege,
                       int32_t* enable);
  int32_t GetEnrollData(int32_t machine, int32_t enroll, int32_t terminal, int32_t backup, int32_t* privilege,
                        automation::Variant* enrollData, int32_t* password);
  int32_t SetEnrollData(int32_t machine, int32_t enroll, int32_t terminal, int32_t backup, int32_t privilege,
                        const automation::Variant& enrollData, int32_t password);
  int32_t SetUserName(int32_t nameType, int32_t machine, int32_t enroll, const std::string& name);
  int32_t GetBellTime(int32_t machine, int32_t* ringSeconds, automation::I4ArrayRef bellBlock);
  int32_t SetBellTime(int32_t machine, int32_t ringSeconds, automation::I4ArrayRef bellBlock);
  int32_t GetLockCtrlTime(int32_t machine, automation::I4ArrayRef lockBlock);
  int32_t SetLockCtrlTime(int32_t machine, automation::I4ArrayRef lockBlock);

 private:
  int32_t refuse(int32_t code);
  int32_t walkLogs(bool all, int32_t machine, int32_t* terminal, int32_t* enroll, int32_t* inOut, int32_t* verify,
                   int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute);
  // One block transfer on the link the properties select, inside the device-call envelope.
  int32_t block(bool write, int32_t machine, uint8_t command, std::span<uint8_t> bytes, bool olderClosedCodes);
  bool serialSelected() const;
  // The link the properties select when it is open, else null.
  TerminalLink* openLink(bool olderClosedCodes);
  int32_t closedCode(bool olderClosedCodes) const;
  void addMembers();

  legacylinks::LinkState& links_;
  std::unique_ptr<CTQ710BCtrl> inner_;
  legacylinks::SerialLink serial_;
  legacylinks::TcpLink tcp_;
};

// This control file's own link state: it never shares a link with the TQ710B control file.
legacylinks::LinkState& tq742eLinkState();

}  // namespace tessaly::components
