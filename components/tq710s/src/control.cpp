/*
 * Sets up and tears down an automation control that drives a device over a serial or a TCP link,
 * and binds its methods to dispatch ids. Construction fills the member table; a dispatched call
 * then picks its typed arguments out of DispArgs and goes to the C++ method of the same name.
 * OpenCommPort keeps a snapshot of the link settings in opened_, and CloseCommPort works from that
 * snapshot, with closing_ steering channel() to the link that was opened. Outside a close,
 * channel() follows the link selected in the frame's properties at the moment of the call.
 */
#include <chrono>
#include <ctime>
#include <thread>

#include "tessaly/tq710s/CTQ710SCtrl.h"

namespace tessaly::tq710s {

using namespace tessaly::components;
using automation::CivilTime;
using automation::DispArgs;
using automation::ParamType;
using automation::Variant;

namespace {
// Real-time implementation of the clock interface. The control reaches time only through its
// clock_ pointer, so another ControlClock can stand in for this one.
class SystemControlClock final : public ControlClock {
 public:
  CivilTime localNow() override {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    // std::tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 becomes year
    // 2024, month 1.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  }
  // Blocks the calling thread for at least the given time.
  void sleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};
}  // namespace

// The static is built on the first call, and later calls get the same object. It lives until
// program exit, so a control may keep its address in clock_ without owning it.
ControlClock& systemControlClock() {
  static SystemControlClock clock;
  return clock;
}

// Compares only the fields of the chosen link. Two serial targets are equal even if their TCP
// parts differ, so editing settings of the link that is not in use does not make OpenCommPort
// reconnect.
bool CTQ710SCtrl::OpenTarget::operator==(const OpenTarget& o) const {
  if (choice != o.choice) return false;
  if (choice == LinkChoice::Serial)
    return serial.port == o.serial.port && serial.useModem == o.serial.useModem &&
           serial.telNumber == o.serial.telNumber && serial.waitDialSeconds == o.serial.waitDialSeconds;
  return tcp.address == o.tcp.address && tcp.port == o.tcp.port;
}

// clock_ starts out pointing at the shared system clock. registerMembers runs in the body because
// it reads frame_, which has to be constructed by then.
CTQ710SCtrl::CTQ710SCtrl(std::filesystem::path lockDirectory)
    : frame_(ControlKind::TQ710S, std::move(lockDirectory)), clock_(&systemControlClock()) {
  registerMembers();
}

// The port is closed in the body, while the channels and the frame are still alive; members are
// destroyed only after the body ends. The record buffer is released last, once the link is down.
CTQ710SCtrl::~CTQ710SCtrl() {
  CloseCommPort();
  frame_.records().release();
}

// Copies the link settings as they stand now. The part for the link that is not selected keeps its
// default values, which operator== does not look at.
CTQ710SCtrl::OpenTarget CTQ710SCtrl::currentTarget() const {
  const auto& p = frame_.properties();
  OpenTarget t{p.selected(), {}, {}};
  if (t.choice == LinkChoice::Serial) {
    t.serial = p.serialTarget();
    // Only the property value 1 means that a modem is used; any other value counts as no modem.
    t.serial.useModem = p.usingModem() == 1;
  } else {
    t.tcp = p.tcpTarget();
  }
  return t;
}

// Picks the link for one call. During CloseCommPort closing_ takes precedence, because the
// selected property may already name the other link. Otherwise the property is read on each call
// and the result is not cached.
CTq710sChannel& CTQ710SCtrl::channel() {
  if (closing_) return *closing_;
  if (frame_.properties().selected() == LinkChoice::Serial) return rs_;
  return net_;
}

void CTQ710SCtrl::setLatestLogDate() {
  const auto now = automation::toOleDate(clock_->localNow());
  // OLE dates count in days, so this lies ten days ahead of the local clock: 45000.5 gives
  // 45010.5. If the clock reading cannot be converted, the base is 0 and the result is 10.0.
  latestLogDate_ = now.value_or(0) + 10.0;
}

// Opening again with unchanged settings succeeds without touching the link. With changed settings
// the old link is closed first, since opened_ can describe only one open target at a time.
int32_t CTQ710SCtrl::OpenCommPort() {
  const OpenTarget target = currentTarget();
  if (opened_) {
    if (*opened_ == target) return succeed();
    // The link settings changed since the open: the old link is closed and the new one opened.
    CloseCommPort();
  }
  // The target captured above is used for the open and then stored, so opened_ describes exactly
  // what was opened even if the properties change later.
  return frame_.deviceCall([&] {
    int32_t code;
    if (target.choice == LinkChoice::Serial)
      code = rs_.open(target.serial.port, target.serial.useModem, target.serial.telNumber,
                      target.serial.waitDialSeconds);
    else
      code = net_.open(target.tcp.address, target.tcp.port);
    // Set only on success. After a failed open opened_ stays empty, so CloseCommPort does nothing
    // and the next OpenCommPort tries again.
    if (code == ERR_SUCCESS) opened_ = target;
    // The channel's own failure code is folded into the single code ERR_COMPORT_ERROR, whichever
    // link failed.
    return code == ERR_SUCCESS ? ERR_SUCCESS : ERR_COMPORT_ERROR;
  });
}

// Does nothing when no link is open, so it can be called repeatedly, and the destructor can call
// it without checking first.
void CTQ710SCtrl::CloseCommPort() {
  if (!opened_) return;
  // Ends the stream and closes the link on the channel that was opened, whatever CommPort
  // selects by now.
  closing_ = opened_->choice == LinkChoice::Serial ? static_cast<CTq710sChannel*>(&rs_) : &net_;
  // Has to come before close(), because ending the stream needs a link that is still up, and after
  // closing_ is set, so that channel() yields the opened link.
  GetGLogDataOnlineEnd();
  closing_->close();
  // From here channel() goes by the selected property again. Leaving the pointer set would tie
  // later calls to the closed link.
  closing_ = nullptr;
  opened_.reset();
  onlineMachine_ = 0;
}

// Calls the channel directly and returns nothing, so a caller learns of no failure from it.
void CTQ710SCtrl::PowerOnAllDevice() { channel().wakeUp(); }

// The glyph source is made on first need and then kept, so a control that never renders a name
// does not create one. The control owns it; callers get a borrowed pointer and must handle null.
glyphs::GlyphSource* CTQ710SCtrl::glyphSource() {
  if (!glyphs_) glyphs_ = glyphs::makeFreeTypeGlyphSource(glyphs::FaceRequest::Arial);
  return glyphs_.get();
}

// Fills the dispatch table. A handler holds this, so the control must stay at its address for as
// long as the table is used. In each entry the argument index is the position in the parameter
// list, and the accessor has to match the type declared there; a change to one needs the same
// change to the other.
void CTQ710SCtrl::registerMembers() {
  // The frame supplies the shared properties and methods; the entries added below are the ones
  // specific to this control.
  for (auto& p : frame_.dispatchProperties()) addProperty(std::move(p));
  for (auto& m : frame_.commonMethods()) addMethod(std::move(m));
  using P = ParamType;
  // Turns the integer result into an automation boolean: 0 is false, anything else is true.
  // Handlers copy B with [=], because they run long after this local has gone; a capture by
  // reference would dangle.
  auto B = [](int32_t v) { return Variant::boolean(v != 0); };
  auto add = [this](int32_t id, const char* name, std::vector<ParamType> params, automation::MethodBody body) {
    addMethod({id, name, std::move(params), std::move(body)});
  };

  add(dispid::DeleteEnrollData, "DeleteEnrollData", {P::I4, P::I4, P::I4},
      [=, this](DispArgs& a) { return B(DeleteEnrollData(a.i4(0), a.i4(1), a.i4(2))); });
  add(dispid::ReadSuperLogData, "ReadSuperLogData", {P::I4}, [=, this](DispArgs& a) { return B(ReadSuperLogData(a.i4(0))); });
  add(dispid::ReadAllSLogData, "ReadAllSLogData", {P::I4}, [=, this](DispArgs& a) { return B(ReadAllSLogData(a.i4(0))); });
  add(dispid::ReadGeneralLogData, "ReadGeneralLogData", {P::I4},
      [=, this](DispArgs& a) { return B(ReadGeneralLogData(a.i4(0))); });
  add(dispid::ReadAllGLogData, "ReadAllGLogData", {P::I4}, [=, this](DispArgs& a) { return B(ReadAllGLogData(a.i4(0))); });
  add(dispid::EnableUser, "EnableUser", {P::I4, P::I4, P::I4, P::Bool},
      [=, this](DispArgs& a) { return B(EnableUser(a.i4(0), a.i4(1), a.i4(2), a.boolean(3))); });
  add(dispid::EnableDevice, "EnableDevice", {P::I4, P::Bool},
      [=, this](DispArgs& a) { return B(EnableDevice(a.i4(0), a.boolean(1))); });
  add(dispid::GetDeviceStatus, "GetDeviceStatus", {P::I4, P::I4, P::I4Ref},
      [=, this](DispArgs& a) { return B(GetDeviceStatus(a.i4(0), a.i4(1), a.i4Out(2))); });
  add(dispid::GetDeviceInfo, "GetDeviceInfo", {P::I4, P::I4, P::I4Ref},
      [=, this](DispArgs& a) { return B(GetDeviceInfo(a.i4(0), a.i4(1), a.i4Out(2))); });
  add(dispid::SetDeviceInfo, "SetDeviceInfo", {P::I4, P::I4, P::I4},
      [=, this](DispArgs& a) { return B(SetDeviceInfo(a.i4(0), a.i4(1), a.i4(2))); });
  add(dispid::SetDeviceTime, "SetDeviceTime", {P::I4}, [=, this](DispArgs& a) { return B(SetDeviceTime(a.i4(0))); });
  // The C++ method returns void, so the handler gives back an empty Variant instead of a boolean.
  add(dispid::PowerOnAllDevice, "PowerOnAllDevice", {}, [this](DispArgs&) {
    PowerOnAllDevice();
    return Variant();
  });
  add(dispid::PowerOffDevice, "PowerOffDevice", {P::I4}, [=, this](DispArgs& a) { return B(PowerOffDevice(a.i4(0))); });
  add(dispid::ModifyPrivilege, "ModifyPrivilege", {P::I4, P::I4, P::I4, P::I4},
      [=, this](DispArgs& a) { return B(ModifyPrivilege(a.i4(0), a.i4(1), a.i4(2), a.i4(3))); });
  // The getter takes privilege, data and password by reference, while SetEnrollData below takes
  // the same three by value, in the same positions.
  add(dispid::GetEnrollData, "GetEnrollData", {P::I4, P::I4, P::I4, P::I4Ref, P::VariantRef, P::I4Ref},
      [=, this](DispArgs& a) {
        return B(GetEnrollData(a.i4(0), a.i4(1), a.i4(2), a.i4Out(3), a.variantOut(4), a.i4Out(5)));
      });
  add(dispid::SetEnrollData, "SetEnrollData", {P::I4, P::I4, P::I4, P::I4, P::Variant, P::I4},
      [=, this](DispArgs& a) {
        return B(SetEnrollData(a.i4(0), a.i4(1), a.i4(2), a.i4(3), a.variant(4), a.i4(5)));
      });
  add(dispid::GetDeviceTime, "GetDeviceTime", {P::I4, P::DateRef},
      [=, this](DispArgs& a) { return B(GetDeviceTime(a.i4(0), a.dateOut(1))); });
  add(dispid::GetGeneralLogData, "GetGeneralLogData", {P::I4, P::I4Ref, P::I4Ref, P::I4Ref, P::DateRef},
      [=, this](DispArgs& a) {
        return B(GetGeneralLogData(a.i4(0), a.i4Out(1), a.i4Out(2), a.i4Out(3), a.dateOut(4)));
      });
  add(dispid::GetSuperLogData, "GetSuperLogData", {P::I4, P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref, P::DateRef},
      [=, this](DispArgs& a) {
        return B(GetSuperLogData(a.i4(0), a.i4Out(1), a.i4Out(2), a.i4Out(3), a.i4Out(4), a.dateOut(5)));
      });
  add(dispid::GetAllSLogData, "GetAllSLogData", {P::I4, P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref, P::DateRef},
      [=, this](DispArgs& a) {
        return B(GetAllSLogData(a.i4(0), a.i4Out(1), a.i4Out(2), a.i4Out(3), a.i4Out(4), a.dateOut(5)));
      });
  add(dispid::GetAllGLogData, "GetAllGLogData", {P::I4, P::I4Ref, P::I4Ref, P::I4Ref, P::DateRef},
      [=, this](DispArgs& a) {
        return B(GetAllGLogData(a.i4(0), a.i4Out(1), a.i4Out(2), a.i4Out(3), a.dateOut(4)));
      });
  add(dispid::ReadAllUserID, "ReadAllUserID", {P::I4}, [=, this](DispArgs& a) { return B(ReadAllUserID(a.i4(0))); });
  add(dispid::GetAllUserID, "GetAllUserID", {P::I4, P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref},
      [=, this](DispArgs& a) {
        return B(GetAllUserID(a.i4(0), a.i4Out(1), a.i4Out(2), a.i4Out(3), a.i4Out(4)));
      });
  add(dispid::GetProductInfo, "GetProductInfo", {P::I4, P::I4Array, P::I4Array, P::I4Array, P::I4Array, P::I4Array},
      [=, this](DispArgs& a) {
        return B(GetProductInfo(a.i4(0), a.array(1), a.array(2), a.array(3), a.array(4), a.array(5)));
      });
  add(dispid::SetProductInfo, "SetProductInfo", {P::I4, P::I4Array, P::I4Array, P::I4Array, P::I4Array, P::I4Array},
      [=, this](DispArgs&) { return B(SetProductInfo()); });
  add(dispid::GetEnrollSpace, "GetEnrollSpace", {P::I4, P::I4Ref},
      [=, this](DispArgs& a) { return B(GetEnrollSpace(a.i4(0), a.i4Out(1))); });
  add(dispid::SetEnrollSpace, "SetEnrollSpace", {P::I4, P::I4},
      [=, this](DispArgs& a) { return B(SetEnrollSpace(a.i4(0), a.i4(1))); });
  add(dispid::InitQuill, "InitQuill", {P::I4}, [=, this](DispArgs& a) { return B(InitQuill(a.i4(0))); });
  add(dispid::BenumbAllManager, "BenumbAllManager", {P::I4},
      [=, this](DispArgs& a) { return B(BenumbAllManager(a.i4(0))); });
  add(dispid::GetBellTime, "GetBellTime", {P::I4, P::I4Array},
      [=, this](DispArgs& a) { return B(GetBellTime(a.i4(0), a.array(1))); });
  add(dispid::SetBellTime, "SetBellTime", {P::I4, P::I4Array},
      [=, this](DispArgs& a) { return B(SetBellTime(a.i4(0), a.array(1))); });
  // Eleven parameters: the machine number at index 0, then ten by-reference integers.
  add(dispid::GetAdjustInfo, "GetAdjustInfo", std::vector<P>{P::I4, P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref,
                                                            P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref},
      [=, this](DispArgs& a) {
        int32_t* out[10];
        // Shifts by one past the machine number: out[0] comes from argument 1 and out[9] from
        // argument 10.
        for (size_t i = 0; i < 10; ++i) out[i] = a.i4Out(i + 1);
        return B(GetAdjustInfo(a.i4(0), out));
      });
  // Builds a list of eleven equal entries, matching the getter's count, and takes in[i] from
  // argument i + 1.
  add(dispid::SetAdjustInfo, "SetAdjustInfo", std::vector<P>(11, P::I4), [=, this](DispArgs& a) {
    int32_t in[10];
    for (size_t i = 0; i < 10; ++i) in[i] = a.i4(i + 1);
    return B(SetAdjustInfo(a.i4(0), in));
  });
  add(dispid::GetLockCtrlTime, "GetLockCtrlTime", {P::I4, P::I4Array},
      [=, this](DispArgs& a) { return B(GetLockCtrlTime(a.i4(0), a.array(1))); });
  add(dispid::SetLockCtrlTime, "SetLockCtrlTime", {P::I4, P::I4Array},
      [=, this](DispArgs& a) { return B(SetLockCtrlTime(a.i4(0), a.array(1))); });
  add(dispid::OpenCommPort, "OpenCommPort", {}, [=, this](DispArgs&) { return B(OpenCommPort()); });
  add(dispid::CloseCommPort, "CloseCommPort", {}, [this](DispArgs&) {
    CloseCommPort();
    return Variant();
  });
  add(dispid::GetUserName, "GetUserName", {P::I4, P::I4, P::I4, P::BStrRef},
      [=, this](DispArgs& a) { return B(GetUserName(a.i4(0), a.i4(1), a.i4(2), a.bstrOut(3))); });
  add(dispid::SetUserName, "SetUserName", {P::I4, P::I4, P::I4, P::BStr}, [=, this](DispArgs& a) {
    // The method takes a pointer, so the text is held in a local that outlives the call. By this
    // route the pointer is never null; the method's null check serves direct C++ callers.
    const std::string name = a.bstr(3);
    return B(SetUserName(a.i4(0), a.i4(1), a.i4(2), &name));
  });
  add(dispid::GetGLogDataOnlineStart, "GetGLogDataOnlineStart", {P::I4},
      [=, this](DispArgs& a) { return B(GetGLogDataOnlineStart(a.i4(0))); });
  add(dispid::GetGLogDataOnlineEnd, "GetGLogDataOnlineEnd", {}, [=, this](DispArgs&) { return B(GetGLogDataOnlineEnd()); });
  // Takes no machine number, so its outputs start at index 0 and not at 1 as in the other log
  // getters.
  add(dispid::GetGLogDataOnlineProc, "GetGLogDataOnlineProc", {P::I4Ref, P::I4Ref, P::I4Ref, P::DateRef},
      [=, this](DispArgs& a) {
        return B(GetGLogDataOnlineProc(a.i4Out(0), a.i4Out(1), a.i4Out(2), a.dateOut(3)));
      });
  add(dispid::GetEnrollDataWithString, "GetEnrollDataWithString", {P::I4, P::I4, P::I4, P::I4Ref, P::BStrRef},
      [=, this](DispArgs& a) {
        return B(GetEnrollDataWithString(a.i4(0), a.i4(1), a.i4(2), a.i4Out(3), a.bstrOut(4)));
      });
  add(dispid::SetEnrollDataWithString, "SetEnrollDataWithString", {P::I4, P::I4, P::I4, P::I4, P::BStr},
      [=, this](DispArgs& a) {
        const std::string text = a.bstr(4);
        return B(SetEnrollDataWithString(a.i4(0), a.i4(1), a.i4(2), a.i4(3), &text));
      });
  add(dispid::GetProductInfoWithString, "GetProductInfoWithString",
      {P::I4, P::BStrRef, P::BStrRef, P::BStrRef, P::BStrRef, P::BStrRef}, [=, this](DispArgs& a) {
        return B(GetProductInfoWithString(a.i4(0), a.bstrOut(1), a.bstrOut(2), a.bstrOut(3), a.bstrOut(4),
                                          a.bstrOut(5)));
      });
  // The WithCommon methods carry the same data in a Variant, in place of the typed integer array
  // used by GetBellTime and SetBellTime.
  add(dispid::GetBellTimeWithCommon, "GetBellTimeWithCommon", {P::I4, P::VariantRef},
      [=, this](DispArgs& a) { return B(GetBellTimeWithCommon(a.i4(0), a.variantOut(1))); });
  add(dispid::SetBellTimeWithCommon, "SetBellTimeWithCommon", {P::I4, P::Variant},
      [=, this](DispArgs& a) { return B(SetBellTimeWithCommon(a.i4(0), a.variant(1))); });
  add(dispid::GetLockCtrlTimeWithCommon, "GetLockCtrlTimeWithCommon", {P::I4, P::VariantRef},
      [=, this](DispArgs& a) { return B(GetLockCtrlTimeWithCommon(a.i4(0), a.variantOut(1))); });
  add(dispid::SetLockCtrlTimeWithCommon, "SetLockCtrlTimeWithCommon", {P::I4, P::Variant},
      [=, this](DispArgs& a) { return B(SetLockCtrlTimeWithCommon(a.i4(0), a.variant(1))); });
  add(dispid::USBReadAllEnrollDataFromFile, "USBReadAllEnrollDataFromFile", {P::BStr},
      [=, this](DispArgs& a) { return B(USBReadAllEnrollDataFromFile(a.bstr(0))); });
  // Returned as an integer and not through B, which would reduce every nonzero count to true.
  add(dispid::USBReadAllEnrollDataCount, "USBReadAllEnrollDataCount", {},
      [this](DispArgs&) { return Variant::i4(USBReadAllEnrollDataCount()); });
  add(dispid::USBGetOneEnrollData, "USBGetOneEnrollData",
      {P::I4Ref, P::I4Ref, P::I4Ref, P::VariantRef, P::I4Ref, P::I4Ref}, [=, this](DispArgs& a) {
        return B(USBGetOneEnrollData(a.i4Out(0), a.i4Out(1), a.i4Out(2), a.variantOut(3), a.i4Out(4), a.i4Out(5)));
      });
  // The data argument is by reference here although the method is a setter, so the declared type
  // and variantOut must stay paired.
  add(dispid::USBSetOneEnrollData, "USBSetOneEnrollData", {P::I4, P::I4, P::I4, P::VariantRef, P::I4, P::I4},
      [=, this](DispArgs& a) {
        return B(USBSetOneEnrollData(a.i4(0), a.i4(1), a.i4(2), a.variantOut(3), a.i4(4), a.i4(5)));
      });
  add(dispid::USBGetOneEnrollDataWithString, "USBGetOneEnrollDataWithString",
      {P::I4Ref, P::I4Ref, P::I4Ref, P::BStrRef, P::I4Ref}, [=, this](DispArgs& a) {
        return B(USBGetOneEnrollDataWithString(a.i4Out(0), a.i4Out(1), a.i4Out(2), a.bstrOut(3), a.i4Out(4)));
      });
  add(dispid::USBSetOneEnrollDataWithString, "USBSetOneEnrollDataWithString", {P::I4, P::I4, P::I4, P::BStr, P::I4},
      [=, this](DispArgs& a) {
        const std::string text = a.bstr(3);
        return B(USBSetOneEnrollDataWithString(a.i4(0), a.i4(1), a.i4(2), &text, a.i4(4)));
      });
  add(dispid::USBWriteAllEnrollDataToFile, "USBWriteAllEnrollDataToFile", {P::BStr},
      [=, this](DispArgs& a) { return B(USBWriteAllEnrollDataToFile(a.bstr(0))); });
  add(dispid::USBReadSuperLogDataFromFile, "USBReadSuperLogDataFromFile", {P::BStr},
      [=, this](DispArgs& a) { return B(USBReadSuperLogDataFromFile(a.bstr(0))); });
  add(dispid::USBReadGeneralLogDataFromFile, "USBReadGeneralLogDataFromFile", {P::BStr},
      [=, this](DispArgs& a) { return B(USBReadGeneralLogDataFromFile(a.bstr(0))); });
  add(dispid::ReadGeneralLogArangeData, "ReadGeneralLogArangeData", {P::I4, P::Date, P::Date},
      [=, this](DispArgs& a) { return B(ReadGeneralLogArangeData(a.i4(0), a.date(1), a.date(2))); });
}

}  // namespace tessaly::tq710s
