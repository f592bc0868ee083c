#pragma once
// What the four terminal controls share, in one object a control owns: its link properties,
// last-error code, record buffer, device lock (TQ710B, TQ710S) and the device-call envelope,
// plus the dispatch entries of the shared members.
//
// A control typically:
//   ControlFrame frame_{ControlKind::TQ710B};
//   for (auto& p : frame_.dispatchProperties()) addProperty(p);
//   for (auto& m : frame_.commonMethods()) addMethod(m);
//   ... a device method:
//   return frame_.deviceCall([&] { return outcomeCode(CallKind::Command, link->command(...)); });
//   ... a method of several device calls, which another process must not come between:
//   return frame_.deviceOperation([&] { return frame_.deviceCall(write) && frame_.deviceCall(commit); });

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "tessaly/automation/dispatch.h"
#include "tessaly/components/conversions.h"
#include "tessaly/components/device_call.h"
#include "tessaly/components/device_lock.h"
#include "tessaly/components/errors.h"
#include "tessaly/components/identities.h"
#include "tessaly/components/link.h"
#include "tessaly/components/link_properties.h"
#include "tessaly/components/record_buffer.h"

namespace tessaly::components {

struct CommonDispids {
  int32_t getLastError;
  int32_t convertPassword;
  int32_t setIPAddress;
};
CommonDispids commonDispids(ControlKind kind);

class ControlFrame {
 public:
  explicit ControlFrame(ControlKind kind, std::filesystem::path lockDirectory = DeviceLock::defaultDirectory());

  ControlKind kind() const { return kind_; }
  const ControlIdentity& identity() const { return identityOf(kind_); }
  LinkProperties& properties() { return properties_; }
  const LinkProperties& properties() const { return properties_; }
  RecordBuffer& records() { return records_; }
  DeviceLock* lock() { return lock_.get(); }  // nullptr for TQ706C and TRW830C

  int32_t lastError() const { return lastError_; }
  void setLastError(int32_t code) { lastError_ = code; }

  // One device call inside the envelope; TRUE or FALSE with the code stored.
  int32_t deviceCall(const std::function<int32_t()>& linkCall);
  // A method whose device calls belong together runs them all inside one hold of the lock
  // (DeviceCallEnvelope::runOperation); the body returns TRUE or FALSE with its code set.
  int32_t deviceOperation(const std::function<int32_t()>& body);

  // Shared members.
  void getLastError(int32_t* out) const {
    if (out) *out = lastError_;
  }
  void convertPassword(int32_t src, int32_t* dest, int32_t length) {
    components::convertPassword(src, dest, length, lastError_);
  }
  int32_t setIPAddress(const std::string& address, int32_t port, int32_t password = 0) {
    return properties_.setIPAddress(address, port, password, lastError_);
  }

  std::vector<automation::PropertyInfo> dispatchProperties() { return properties_.dispatchProperties(); }
  // GetLastError, ConvertPassword and SetIPAddress with this control's dispids and parameters.
  std::vector<automation::MethodInfo> commonMethods();

 private:
  ControlKind kind_;
  LinkProperties properties_;
  RecordBuffer records_;
  std::unique_ptr<DeviceLock> lock_;
  int32_t lastError_ = ERR_SUCCESS;
};

}  // namespace tessaly::components
