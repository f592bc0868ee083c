#pragma once
// The device-call envelope: every method that talks to the terminal runs its link call(s)
// through it, under the device lock where the control has one.

#include <cstdint>
#include <functional>

#include "tessaly/components/device_lock.h"
#include "tessaly/components/errors.h"

namespace tessaly::components {

class DeviceCallEnvelope {
 public:
  // lock may be nullptr (TQ706C, TRW830C run the same steps without one).
  DeviceCallEnvelope(DeviceLock* lock, int32_t& lastError) : lock_(lock), lastError_(lastError) {}

  // Runs linkCall, which returns a last-error code, inside one hold of the lock; stores the code
  // and returns TRUE for 0, FALSE otherwise. A wait that does not end with the lock held makes
  // no call and fails with code 1. The lock is released even when linkCall throws.
  int32_t run(const std::function<int32_t()>& linkCall);

  // The code of the last run (0..8).
  int32_t lastError() const { return lastError_; }

 private:
  DeviceLock* lock_;
  int32_t& lastError_;
};

}  // namespace tessaly::components
