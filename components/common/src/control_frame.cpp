/*
 * Gives the terminal controls their shared base: the last error, password conversion, SetIPAddress
 * and a device lock around link calls. The kind fixed at construction decides the dispids, the
 * parameter lists and whether a lock exists. Each device call builds a fresh DeviceCallEnvelope
 * over the same lock and last error, so its failure code is still there when the host asks
 * GetLastError afterwards.
 */
#include "tessaly/components/control_frame.h"

namespace tessaly::components {

using automation::DispArgs;
using automation::MethodInfo;
using automation::ParamType;
using automation::Variant;

CommonDispids commonDispids(ControlKind kind) {
  switch (kind) {
    case ControlKind::TQ710B: return {20, 28, 42};
    case ControlKind::TQ706C: return {21, 29, 46};
    case ControlKind::TRW830C: return {18, 26, 39};
    case ControlKind::TQ710S: return {20, 28, 45};
    case ControlKind::TQ742E: return {7, 0, 50};
  }
  return {20, 28, 42};
}

ControlFrame::ControlFrame(ControlKind kind, std::filesystem::path lockDirectory)
    : kind_(kind), properties_(kind) {
  const ControlIdentity& id = identityOf(kind);
  // Without a lock section lock_ stays null, and the envelope then runs calls with no locking.
  if (id.lockSection) lock_ = std::make_unique<DeviceLock>(id.lockSection, id.lockMutex, std::move(lockDirectory));
}

// The code linkCall returns becomes the last error, and only ERR_SUCCESS gives kTrue; linkCall
// does not run when the lock is not obtained.
int32_t ControlFrame::deviceCall(const std::function<int32_t()>& linkCall) {
  return DeviceCallEnvelope(lock_.get(), lastError_).run(linkCall);
}

// Unlike in deviceCall, the body's result goes straight back, so the body must set the last error
// itself.
int32_t ControlFrame::deviceOperation(const std::function<int32_t()>& body) {
  return DeviceCallEnvelope(lock_.get(), lastError_).runOperation(body);
}

// The handlers capture this, so the table must not be used after the frame is gone.
std::vector<MethodInfo> ControlFrame::commonMethods() {
  const CommonDispids ids = commonDispids(kind_);
  std::vector<MethodInfo> m;
  m.push_back({ids.getLastError, "GetLastError", {ParamType::I4Ref}, [this](DispArgs& a) {
                 getLastError(a.i4Out(0));
                 return Variant();
               }});
  m.push_back({ids.convertPassword, "ConvertPassword", {ParamType::I4, ParamType::I4Ref, ParamType::I4},
               [this](DispArgs& a) {
                 convertPassword(a.i4(0), a.i4Out(1), a.i4(2));
                 return Variant();
               }});
  switch (kind_) {
    case ControlKind::TQ710B:
    case ControlKind::TQ742E:
      m.push_back({ids.setIPAddress, "SetIPAddress", {ParamType::BStr, ParamType::I4, ParamType::I4},
                   [this](DispArgs& a) { return Variant::boolean(setIPAddress(a.bstr(0), a.i4(1), a.i4(2)) != 0); }});
      break;
    case ControlKind::TQ710S:
      m.push_back({ids.setIPAddress, "SetIPAddress", {ParamType::BStr, ParamType::I4},
                   [this](DispArgs& a) { return Variant::boolean(setIPAddress(a.bstr(0), a.i4(1)) != 0); }});
      break;
    case ControlKind::TQ706C:
    case ControlKind::TRW830C:
      // The address arrives by reference; an absent one stores an empty address.
      m.push_back({ids.setIPAddress, "SetIPAddress", {ParamType::BStrRef, ParamType::I4}, [this](DispArgs& a) {
                     const std::string* address = a.bstrOut(0);
                     return Variant::boolean(setIPAddress(address ? *address : std::string(), a.i4(1)) != 0);
                   }});
      break;
  }
  return m;
}

}  // namespace tessaly::components
