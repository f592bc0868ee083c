/*
 * Offers the TQ742E automation members on top of a TQ710B control held inside. Many calls only
 * reorder or translate arguments and pass them to that control. The bell and lock settings instead
 * talk to the terminal through serial_ or tcp_, still inside the inner frame's deviceCall. The
 * inner control and both links are built on one link state, and errors are kept in the inner
 * frame, where GetLastError reads them. A port must be open before the bell and lock calls can
 * reach a terminal.
 */
#include "components/tq742e/CTQ742ECtrl.h"

#include <array>

#include "tessaly/components/conversions.h"

namespace tessaly::components {

using automation::DispArgs;
using automation::I4ArrayRef;
using automation::ParamType;
using automation::Variant;

namespace {

// The link state is passed separately because o.links may be null; the constructor has already
// chosen the one to use, and the inner control must get that same one.
CTQ710BCtrl::Options innerOptions(const CTQ742ECtrl::Options& o, legacylinks::LinkState& links) {
  CTQ710BCtrl::Options inner;
  inner.lockDirectory = o.lockDirectory;
  inner.links = &links;
  inner.clock = o.clock;
  return inner;
}

}  // namespace

// Made on the first call and then shared by the controls in the process that are given no link
// state of their own, so they work on the same connection state.
legacylinks::LinkState& tq742eLinkState() {
  static legacylinks::LinkState state;
  return state;
}

CTQ742ECtrl::CTQ742ECtrl() : CTQ742ECtrl(Options{}) {}

// links_ must be declared before inner_, serial_ and tcp_ in the class: members are initialised in
// the order of declaration, and these three use it. A link state given in the options is held by
// reference and must outlive the control.
CTQ742ECtrl::CTQ742ECtrl(Options options)
    : links_(options.links ? *options.links : tq742eLinkState()),
      inner_(std::make_unique<CTQ710BCtrl>(innerOptions(options, links_))),
      serial_(links_),
      tcp_(links_) {
  addMembers();
}

CTQ742ECtrl::~CTQ742ECtrl() = default;

// Records the error and gives the false result in one step, for arguments turned down before the
// inner control or a link is used.
int32_t CTQ742ECtrl::refuse(int32_t code) {
  inner_->frame().setLastError(code);
  return kFalse;
}

int32_t CTQ742ECtrl::OpenCommPort(int32_t machine) {
  // Device kind 3 and this file's block size of 1000, at the baud rate the control holds.
  links_.blockSize = 1000;
  return inner_->OpenCommPort(machine, 3, inner_->frame().properties().baudrate());
}

void CTQ742ECtrl::CloseCommPort() { inner_->CloseCommPort(); }

int32_t CTQ742ECtrl::walkLogs(bool all, int32_t machine, int32_t* terminal, int32_t* enroll, int32_t* inOut,
                              int32_t* verify, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                              int32_t* minute) {
  // The terminal number comes first and the in/out mode before the verify mode.
  const int32_t r = all ? inner_->GetAllGLogData(machine, enroll, verify, inOut, year, month, day, hour, minute)
                        : inner_->GetGeneralLogData(machine, enroll, verify, inOut, year, month, day, hour, minute);
  // The terminal number is simply the machine number asked for, since the inner call has no such
  // output. It is left untouched on failure, and a null pointer is allowed.
  if (r && terminal) *terminal = machine;
  return r;
}

int32_t CTQ742ECtrl::GetGeneralLogData(int32_t machine, int32_t* terminal, int32_t* enroll, int32_t* inOut,
                                       int32_t* verify, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                                       int32_t* minute) {
  return walkLogs(false, machine, terminal, enroll, inOut, verify, year, month, day, hour, minute);
}

int32_t CTQ742ECtrl::GetAllGLogData(int32_t machine, int32_t* terminal, int32_t* enroll, int32_t* inOut,
                                    int32_t* verify, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                                    int32_t* minute) {
  return walkLogs(true, machine, terminal, enroll, inOut, verify, year, month, day, hour, minute);
}

int32_t CTQ742ECtrl::GetAllUserID(int32_t machine, int32_t* enroll, int32_t* terminal, int32_t* backup,
                                  int32_t* privilege, int32_t* enable) {
  // The inner control returns no terminal number, so it is filled in here as in walkLogs.
  const int32_t r = inner_->GetAllUserID(machine, enroll, backup, privilege, enable);
  if (r && terminal) *terminal = machine;
  return r;
}

int32_t CTQ742ECtrl::GetEnrollData(int32_t machine, int32_t enroll, int32_t terminal, int32_t backup,
                                   int32_t* privilege, Variant* enrollData, int32_t* password) {
  (void)terminal;
  // The backup number goes through unchanged here, while SetEnrollData takes numbers that are 20
  // higher.
  return inner_->GetEnrollData(machine, enroll, backup, privilege, enrollData, password);
}

int32_t CTQ742ECtrl::SetEnrollData(int32_t machine, int32_t enroll, int32_t terminal, int32_t backup,
                                   int32_t privilege, const Variant& enrollData, int32_t password) {
  (void)terminal;
  // Writes name their backup 20..22 (fingerprints), 30 (password) and 31 (card).
  const bool known = (backup >= 20 && backup <= 22) || backup == 30 || backup == 31;
  if (!known) return refuse(ERR_INVALID_PARAM);
  // Subtracting 20 gives the inner control's numbers: 20 to 22 become 0 to 2, 30 becomes 10 and 31
  // becomes 11. The check above keeps out the values between, such as 25, which would become 5.
  return inner_->SetEnrollData(machine, enroll, backup - 20, privilege, enrollData, password);
}

int32_t CTQ742ECtrl::SetUserName(int32_t nameType, int32_t machine, int32_t enroll, const std::string& name) {
  // The terminal shows names in the type-2 record only.
  if (nameType != 2) return refuse(ERR_INVALID_PARAM);
  return inner_->SetUserName(machine, enroll, name);
}

// Moves one whole block to or from the terminal; the length of `bytes` sets the size. The lambda
// yields an error code, and deviceCall turns it into the true or false result that the members
// return. olderClosedCodes only decides which error a closed port gives.
int32_t CTQ742ECtrl::block(bool write, int32_t machine, uint8_t command, std::span<uint8_t> bytes,
                           bool olderClosedCodes) {
  return inner_->frame().deviceCall([&]() -> int32_t {
    TerminalLink* link = openLink(olderClosedCodes);
    if (!link) return closedCode(olderClosedCodes);
    // Tested after the link, so a closed port is reported first even when the machine number is
    // also out of range.
    if (machine < 0 || machine > 255) return ERR_INVALID_PARAM;
    const int size = int(bytes.size());
    const LinkReply r = write ? link->writeBlock(machine, command, 0, 0, bytes, 9000, size)
                              : link->readBlock(machine, command, 0, 0, bytes, 9000, size);
    return outcomeCode(write ? CallKind::Write : CallKind::Read, r);
  });
}

bool CTQ742ECtrl::serialSelected() const { return inner_->frame().properties().selected() == LinkChoice::Serial; }

// Picks the link by the current property on each call, so a changed selection takes effect with
// the next call. A null result means closed, and callers then return closedCode. The casts give
// both branches of the conditional the same type, which two different link classes would not have.
TerminalLink* CTQ742ECtrl::openLink(bool) {
  TerminalLink& link = serialSelected() ? static_cast<TerminalLink&>(serial_) : static_cast<TerminalLink&>(tcp_);
  return link.isOpen() ? &link : nullptr;
}

// Only a closed serial port with the older codes gives ERR_PORT_CLOSED. The bell calls ask for
// these codes and the lock calls do not, so the same closed serial port gives them different
// errors.
int32_t CTQ742ECtrl::closedCode(bool older) const {
  return serialSelected() && older ? ERR_PORT_CLOSED : ERR_COMPORT_ERROR;
}

// Both values are read into locals first and handed over only when both reads have worked, so a
// failure halfway leaves the caller's ring time and array as they were.
int32_t CTQ742ECtrl::GetBellTime(int32_t machine, int32_t* ringSeconds, I4ArrayRef bellBlock) {
  // length counts 4-byte numbers, hence the factor 4 against a size in bytes. An array that is too
  // short is refused before anything is sent.
  if (!bellBlock.data || bellBlock.length * 4 < kBellBlockSize) return refuse(ERR_INVALID_PARAM);
  uint32_t ring = 0;
  std::array<uint8_t, kBellBlockSize> bytes{};
  // The ring time and the bells in one hold, so both come from the same setting.
  return inner_->frame().deviceOperation([&] {
    if (!inner_->frame().deviceCall([&]() -> int32_t {
          TerminalLink* link = openLink(true);
          if (!link) return closedCode(true);
          const LinkReply r = link->command(machine, 0xB0, uint32_t(kRingInfo), 0, 6000);
          ring = r.value;
          return outcomeCode(CallKind::Read, r);
        }))
      return kFalse;
    // This deviceCall runs inside the surrounding deviceOperation, which is what keeps the two
    // reads together.
    if (!block(false, machine, 0xC5, bytes, true)) return kFalse;
    if (ringSeconds) *ringSeconds = int32_t(ring);
    bytesToCallerArray(bytes, bellBlock);
    return kTrue;
  });
}

int32_t CTQ742ECtrl::SetBellTime(int32_t machine, int32_t ringSeconds, I4ArrayRef bellBlock) {
  std::array<uint8_t, kBellBlockSize> bytes{};
  // Ring seconds outside 0..15 are refused before anything is sent, as TQ710B refuses them.
  if (ringSeconds < 0 || ringSeconds > 15 || callerArrayToBytes(bellBlock, bytes) != ERR_SUCCESS)
    return refuse(ERR_INVALID_PARAM);
  // Device information 15 is the ring's, which TQ710B's own setter keeps to its bell table;
  // both go in one hold, so another process's setting is not left half overwritten.
  return inner_->frame().deviceOperation([&] {
    // The ring seconds go first, and a failure here stops the call before the bell block is sent.
    if (!inner_->frame().deviceCall([&]() -> int32_t {
          TerminalLink* link = openLink(true);
          if (!link) return closedCode(true);
          // The upper 16 bits name the information and the lower 16 carry the value: information
          // 15 with 10 seconds is 0x000F000A. The range check above keeps the seconds from running
          // into the upper half.
          const uint32_t param = uint32_t(kRingInfo) * 65536u + uint32_t(ringSeconds);
          return outcomeCode(CallKind::Command, link->command(machine, 0xB1, param, 0, 6000));
        }))
      return kFalse;
    return block(true, machine, 0xC6, bytes, true);
  });
}

// A single block needs no deviceOperation around it, unlike the bell calls with their two
// exchanges. The caller's array is filled only after a successful read.
int32_t CTQ742ECtrl::GetLockCtrlTime(int32_t machine, I4ArrayRef lockBlock) {
  if (!lockBlock.data || lockBlock.length * 4 < kLockBlockSize) return refuse(ERR_INVALID_PARAM);
  std::array<uint8_t, kLockBlockSize> bytes{};
  if (!block(false, machine, 0xE2, bytes, false)) return kFalse;
  bytesToCallerArray(bytes, lockBlock);
  return kTrue;
}

int32_t CTQ742ECtrl::SetLockCtrlTime(int32_t machine, I4ArrayRef lockBlock) {
  std::array<uint8_t, kLockBlockSize> bytes{};
  // The caller's array is converted before the link is touched, so a bad array is reported even
  // when the port is closed.
  if (callerArrayToBytes(lockBlock, bytes) != ERR_SUCCESS) return refuse(ERR_INVALID_PARAM);
  return block(true, machine, 0xE3, bytes, false);
}

// Fills the table through which automation callers reach the control. In each entry the type list
// and the argument indexes used in the lambda must agree, so a change to one needs the same change
// to the other. The numbers are the ids callers may hold, so they must stay as they are.
void CTQ742ECtrl::addMembers() {
  using P = ParamType;
  auto boolean = [](int32_t v) { return Variant::boolean(v != 0); };
  // The lambdas below keep referring to this inner control after addMembers returns, so inner_
  // must not be replaced during the life of the control.
  auto& in = *inner_;
  // Properties by name forward to the TQ710B control's own (its dial wait is "waitDialTime").
  auto forward = [this](int32_t id, const char* name, const char* innerName, P type) {
    // The lambdas keep innerName as a bare pointer, so it must be a string literal or something
    // else that lives as long as the control.
    addProperty({id, name, type,
                 [this, innerName] {
                   Variant v;
                   inner_->getProperty(innerName, v);
                   return v;
                 },
                 [this, innerName](const Variant& v) { inner_->putProperty(innerName, v); }});
  };
  forward(1, "CommPort", "CommPort", P::I4);
  forward(2, "ReadMark", "ReadMark", P::Bool);
  forward(3, "UsingModem", "UsingModem", P::Bool);
  forward(4, "TelNumber", "TelNumber", P::BStr);
  forward(6, "WaitDialTime", "waitDialTime", P::I4);
  forward(10, "Baudrate", "Baudrate", P::I4);

  // One machine number in and nine numbers out, shared by the two log readers because their
  // argument lists are the same.
  const std::vector<P> logOut = {P::I4, P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref,
                                 P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref};
  // Argument 2 is accepted but not passed on, since the inner call takes only three numbers; the
  // backup number is argument 3.
  addMethod({5, "DeleteEnrollData", {P::I4, P::I4, P::I4, P::I4},
             [=, &in](DispArgs& a) { return boolean(in.DeleteEnrollData(a.i4(0), a.i4(1), a.i4(3))); }});
  // Reads the inner frame, where both refuse and the device calls leave their errors.
  addMethod({kGetLastErrorDispid, "GetLastError", {P::I4Ref}, [this](DispArgs& a) {
               inner_->frame().getLastError(a.i4Out(0));
               return Variant();
             }});
  addMethod({8, "ReadGeneralLogData", {P::I4}, [=, &in](DispArgs& a) { return boolean(in.ReadGeneralLogData(a.i4(0))); }});
  addMethod({9, "ReadAllGLogData", {P::I4}, [=, &in](DispArgs& a) { return boolean(in.ReadAllGLogData(a.i4(0))); }});
  addMethod({11, "EnableDevice", {P::I4, P::Bool},
             [=, &in](DispArgs& a) { return boolean(in.EnableDevice(a.i4(0), a.boolean(1))); }});
  addMethod({12, "GetDeviceStatus", {P::I4, P::I4, P::I4Ref},
             [=, &in](DispArgs& a) { return boolean(in.GetDeviceStatus(a.i4(0), a.i4(1), a.i4Out(2))); }});
  addMethod({13, "GetDeviceInfo", {P::I4, P::I4, P::I4Ref},
             [=, &in](DispArgs& a) { return boolean(in.GetDeviceInfo(a.i4(0), a.i4(1), a.i4Out(2))); }});
  addMethod({15, "SetDeviceTime", {P::I4}, [=, &in](DispArgs& a) { return boolean(in.SetDeviceTime(a.i4(0))); }});
  // Goes through this class's own method, not straight to `in`, because the argument list has a
  // terminal number that the inner call lacks.
  addMethod({20, "GetEnrollData", {P::I4, P::I4, P::I4, P::I4, P::I4Ref, P::VariantRef, P::I4Ref},
             [=, this](DispArgs& a) {
               return boolean(GetEnrollData(a.i4(0), a.i4(1), a.i4(2), a.i4(3), a.i4Out(4), a.variantOut(5), a.i4Out(6)));
             }});
  addMethod({21, "SetEnrollData", {P::I4, P::I4, P::I4, P::I4, P::I4, P::Variant, P::I4}, [=, this](DispArgs& a) {
               return boolean(SetEnrollData(a.i4(0), a.i4(1), a.i4(2), a.i4(3), a.i4(4), a.variant(5), a.i4(6)));
             }});
  addMethod({23, "GetGeneralLogData", logOut, [=, this](DispArgs& a) {
               return boolean(GetGeneralLogData(a.i4(0), a.i4Out(1), a.i4Out(2), a.i4Out(3), a.i4Out(4), a.i4Out(5),
                                                a.i4Out(6), a.i4Out(7), a.i4Out(8), a.i4Out(9)));
             }});
  addMethod({26, "GetAllGLogData", logOut, [=, this](DispArgs& a) {
               return boolean(GetAllGLogData(a.i4(0), a.i4Out(1), a.i4Out(2), a.i4Out(3), a.i4Out(4), a.i4Out(5),
                                             a.i4Out(6), a.i4Out(7), a.i4Out(8), a.i4Out(9)));
             }});
  addMethod({27, "ReadAllUserID", {P::I4}, [=, &in](DispArgs& a) { return boolean(in.ReadAllUserID(a.i4(0))); }});
  addMethod({28, "GetAllUserID", {P::I4, P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref}, [=, this](DispArgs& a) {
               return boolean(GetAllUserID(a.i4(0), a.i4Out(1), a.i4Out(2), a.i4Out(3), a.i4Out(4), a.i4Out(5)));
             }});
  addMethod({33, "EmptyEnrollData", {P::I4}, [=, &in](DispArgs& a) { return boolean(in.EmptyEnrollData(a.i4(0))); }});
  addMethod({34, "EmptyGeneralLogData", {P::I4},
             [=, &in](DispArgs& a) { return boolean(in.EmptyGeneralLogData(a.i4(0))); }});
  addMethod({35, "EmptySuperLogData", {P::I4},
             [=, &in](DispArgs& a) { return boolean(in.EmptySuperLogData(a.i4(0))); }});
  addMethod({36, "OpenCommPort", {P::I4}, [=, this](DispArgs& a) { return boolean(OpenCommPort(a.i4(0))); }});
  // Has no result to report, so it returns an empty Variant instead of a boolean.
  addMethod({37, "CloseCommPort", {}, [this](DispArgs&) {
               CloseCommPort();
               return Variant();
             }});
  addMethod({39, "SetUserName", {P::I4, P::I4, P::I4, P::BStr},
             [=, this](DispArgs& a) { return boolean(SetUserName(a.i4(0), a.i4(1), a.i4(2), a.bstr(3))); }});
  addMethod({40, "GetLockCtrlTime", {P::I4, P::I4Array},
             [=, this](DispArgs& a) { return boolean(GetLockCtrlTime(a.i4(0), a.array(1))); }});
  addMethod({41, "SetLockCtrlTime", {P::I4, P::I4Array},
             [=, this](DispArgs& a) { return boolean(SetLockCtrlTime(a.i4(0), a.array(1))); }});
  addMethod({42, "GetBellTime", {P::I4, P::I4Ref, P::I4Array},
             [=, this](DispArgs& a) { return boolean(GetBellTime(a.i4(0), a.i4Out(1), a.array(2))); }});
  addMethod({43, "SetBellTime", {P::I4, P::I4, P::I4Array},
             [=, this](DispArgs& a) { return boolean(SetBellTime(a.i4(0), a.i4(1), a.array(2))); }});
  // Goes to the inner frame directly, the same frame whose properties serialSelected reads.
  addMethod({50, "SetIPAddress", {P::BStr, P::I4, P::I4}, [=, &in](DispArgs& a) {
               return boolean(in.frame().setIPAddress(a.bstr(0), a.i4(1), a.i4(2)));
             }});
}

}  // namespace tessaly::components
