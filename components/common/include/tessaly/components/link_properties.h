#pragma once
// The persistent link properties of a terminal control, SetIPAddress, and the choice of link.

#include <cstdint>
#include <string>
#include <vector>

#include "tessaly/automation/dispatch.h"
#include "tessaly/automation/property_bag.h"
#include "tessaly/components/identities.h"
#include "tessaly/components/link.h"

namespace tessaly::components {

namespace dispid {
constexpr int32_t CommPort = 1;
constexpr int32_t ReadMark = 2;
constexpr int32_t UsingModem = 3;
constexpr int32_t TelNumber = 4;
constexpr int32_t WaitDialTime = 5;
constexpr int32_t Baudrate = 61;
}  // namespace dispid

// Text fields of TQ710B and TQ710S: 256 bytes for the address, 64 for the phone number.
constexpr size_t kMaxAddressChars = 255;
constexpr size_t kMaxTelNumberChars = 63;

enum class LinkChoice { Serial, Tcp };

class LinkProperties {
 public:
  explicit LinkProperties(ControlKind kind);

  ControlKind kind() const { return kind_; }

  int32_t commPort() const { return commPort_; }
  int32_t readMark() const { return readMark_; }      // BOOL 1/0
  int32_t usingModem() const { return usingModem_; }  // BOOL 1/0
  const std::string& telNumber() const { return telNumber_; }
  int32_t waitDialTime() const { return waitDialTime_; }
  int32_t baudrate() const { return baudrate_; }
  const std::string& ipAddress() const { return ipAddress_; }
  int32_t ipPort() const { return ipPort_; }
  int32_t communicationPassword() const { return password_; }

  // Setters follow each control's rules; every call marks the control modified.
  void setCommPort(int32_t v);
  void setReadMark(int32_t v);
  void setUsingModem(int32_t v);
  void setTelNumber(const std::string& v);
  void setWaitDialTime(int32_t v);
  void setBaudrate(int32_t v);

  // Stores address and port and selects the TCP link. TQ710B and TQ710S refuse an empty address
  // (FALSE, code 4) and clear the code on success; TQ706C and TRW830C leave the code alone.
  int32_t setIPAddress(const std::string& address, int32_t port, int32_t password, int32_t& lastError);

  LinkChoice selected() const { return commPort_ != 0 ? LinkChoice::Serial : LinkChoice::Tcp; }
  SerialTarget serialTarget() const;  // phone number cut to the link's 63 characters where it applies
  TcpTarget tcpTarget() const;

  bool modified() const { return modified_; }
  void clearModified() { modified_ = false; }

  // Property exchange with the host: TQ710B and TQ710S persist their properties after the
  // version; TQ706C and TRW830C exchange the version only and keep the defaults.
  void exchange(automation::PropExchange& px);

  // Dispatch entries of the properties this control has, with their names and dispids.
  std::vector<automation::PropertyInfo> dispatchProperties();

 private:
  ControlKind kind_;
  int32_t commPort_ = 1;
  int32_t readMark_ = 1;
  int32_t usingModem_ = 0;
  std::string telNumber_;
  int32_t waitDialTime_ = 0;
  int32_t baudrate_ = 0;
  std::string ipAddress_;
  int32_t ipPort_ = 0;
  int32_t password_ = 0;
  bool modified_ = false;
};

// The two links of a control; the one CommPort selects serves each call.
struct LinkPair {
  SerialTerminalLink* serial = nullptr;
  TcpTerminalLink* tcp = nullptr;
  TerminalLink* select(const LinkProperties& p) const {
    return p.selected() == LinkChoice::Serial ? static_cast<TerminalLink*>(serial)
                                              : static_cast<TerminalLink*>(tcp);
  }
};

}  // namespace tessaly::components
