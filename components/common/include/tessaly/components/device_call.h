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

  // Runs a whole operation, whose body makes several device calls, inside one hold of the lock:
  // exchanges that belong together (a block write and its commit, a count and the read it
  // sizes, a read and the write of what it read) must not let another process's call in
  // between. The calls inside join the hold. The body returns TRUE or FALSE and leaves its own
  // code; a lock that cannot be had fails with code 1 before the body runs.
  int32_t runOperation(const std::function<int32_t()>& body);

  // The code of the last run (0..8).
  int32_t lastError() const { return lastError_; }

 private:
  DeviceLock* lock_;
  int32_t& lastError_;
};

}  // namespace tessaly::components
