/*
 * Keeps one control's connection settings and turns them into a serial or a TCP target. The kind
 * given at construction decides which values the setters accept, which defaults apply, whether
 * settings are stored and which properties are exposed. Setters and setIPAddress write the fields,
 * exchange loads or saves them, and dispatchProperties routes outside writes back through the
 * setters.
 */
#include "tessaly/components/link_properties.h"

namespace tessaly::components {

using automation::ParamType;
using automation::PropertyInfo;
using automation::PropExchange;
using automation::Variant;

namespace {
bool hasModemProperties(ControlKind k) { return k != ControlKind::TRW830C; }
bool persists(ControlKind k) { return k == ControlKind::TQ710B || k == ControlKind::TQ710S; }
bool boundedFields(ControlKind k) { return k == ControlKind::TQ710B || k == ControlKind::TQ710S; }
}  // namespace

LinkProperties::LinkProperties(ControlKind kind) : kind_(kind) {
  // The same 20 is passed for WaitDialTime in exchange, so change both together.
  if (kind == ControlKind::TQ710S) waitDialTime_ = 20;
}

void LinkProperties::setCommPort(int32_t v) {
  // TQ710B and TQ710S reach port 0 (the TCP link) only through SetIPAddress.
  const bool ignoresNonPositive = kind_ == ControlKind::TQ710B || kind_ == ControlKind::TQ710S;
  // For the two filtered kinds, setCommPort(0) after port 3 leaves 3 in place, yet modified_ is
  // still raised.
  if (!ignoresNonPositive || v > 0) commPort_ = v;
  modified_ = true;
}

void LinkProperties::setReadMark(int32_t v) {
  readMark_ = v;
  modified_ = true;
}

void LinkProperties::setUsingModem(int32_t v) {
  usingModem_ = v;
  modified_ = true;
}

void LinkProperties::setTelNumber(const std::string& v) {
  telNumber_ = v;
  modified_ = true;
}

void LinkProperties::setWaitDialTime(int32_t v) {
  waitDialTime_ = v;
  modified_ = true;
}

void LinkProperties::setBaudrate(int32_t v) {
  if (kind_ != ControlKind::TQ710B || v > 0) baudrate_ = v;
  modified_ = true;
}

// With bounded kinds an empty address fails before a field is touched, so the previous target
// survives, and a long one is cut to kMaxAddressChars. Other kinds take the address as given and
// leave lastError unwritten.
int32_t LinkProperties::setIPAddress(const std::string& address, int32_t port, int32_t password,
                                     int32_t& lastError) {
  if (boundedFields(kind_)) {
    if (address.empty()) {
      lastError = ERR_INVALID_PARAM;
      return kFalse;
    }
    ipAddress_ = address.substr(0, kMaxAddressChars);
  } else {
    ipAddress_ = address;
  }
  ipPort_ = port;
  password_ = password;  // kept, never sent
  // Moves the link to TCP; a later setCommPort with a positive number moves it back to serial.
  commPort_ = 0;
  if (boundedFields(kind_)) lastError = ERR_SUCCESS;
  return kTrue;
}

SerialTarget LinkProperties::serialTarget() const {
  SerialTarget t;
  t.port = commPort_;
  t.useModem = usingModem_ == 1;
  // Only this copy is cut; the stored number keeps its full length.
  t.telNumber = telNumber_.substr(0, kMaxTelNumberChars);
  t.waitDialSeconds = waitDialTime_;
  return t;
}

TcpTarget LinkProperties::tcpTarget() const { return {ipAddress_, ipPort_}; }

void LinkProperties::exchange(PropExchange& px) {
  px.version(0x10000);  // 1.0
  if (!persists(kind_)) {
    // Assigning a fresh object puts every field back to its construction default, while the
    // object's address, which the property closures hold, stays the same.
    if (px.isLoading()) *this = LinkProperties(kind_);
    return;
  }
  px.i4("CommPort", commPort_, 1);
  px.boolean("ReadMark", readMark_, 1);
  px.boolean("UsingModem", usingModem_, 0);
  px.bstr("TelNumber", telNumber_, "");
  // The name differs in its first letter between kinds, here and in dispatchProperties.
  if (kind_ == ControlKind::TQ710B) {
    px.i4("waitDialTime", waitDialTime_, 0);
    px.i4("Baudrate", baudrate_, 0);
  } else {
    px.i4("WaitDialTime", waitDialTime_, 20);
  }
}

// Each closure captures this, so the list must not be used after the object is destroyed or moved
// elsewhere.
std::vector<PropertyInfo> LinkProperties::dispatchProperties() {
  std::vector<PropertyInfo> props;
  props.push_back({dispid::CommPort, "CommPort", ParamType::I4, [this] { return Variant::i4(commPort_); },
                   [this](const Variant& v) { setCommPort(v.asI4()); }});
  props.push_back({dispid::ReadMark, "ReadMark", ParamType::Bool,
                   [this] { return Variant::boolean(readMark_ != 0); },
                   [this](const Variant& v) { setReadMark(v.asI4()); }});
  if (!hasModemProperties(kind_)) return props;
  props.push_back({dispid::UsingModem, "UsingModem", ParamType::Bool,
                   [this] { return Variant::boolean(usingModem_ != 0); },
                   [this](const Variant& v) { setUsingModem(v.asI4()); }});
  props.push_back({dispid::TelNumber, "TelNumber", ParamType::BStr, [this] { return Variant::bstr(telNumber_); },
                   [this](const Variant& v) { setTelNumber(v.asBStr()); }});
  props.push_back({dispid::WaitDialTime, kind_ == ControlKind::TQ710B ? "waitDialTime" : "WaitDialTime",
                   ParamType::I4, [this] { return Variant::i4(waitDialTime_); },
                   [this](const Variant& v) { setWaitDialTime(v.asI4()); }});
  if (kind_ == ControlKind::TQ710B)
    props.push_back({dispid::Baudrate, "Baudrate", ParamType::I4, [this] { return Variant::i4(baudrate_); },
                     [this](const Variant& v) { setBaudrate(v.asI4()); }});
  return props;
}

}  // namespace tessaly::components
