#include "tessaly/components/device_call.h"

#include <optional>

namespace tessaly::components {

namespace {

// Takes the lock where the control has one; false with code 1 when the wait ended without it.
bool take(std::optional<DeviceLock::Hold>& hold, DeviceLock* lock, int32_t& lastError) {
  if (!lock) return true;
  hold.emplace(*lock);
  if (*hold) return true;
  // Never report an earlier success for a call that was not made.
  lastError = ERR_COMPORT_ERROR;
  return false;
}

}  // namespace

int32_t DeviceCallEnvelope::run(const std::function<int32_t()>& linkCall) {
  std::optional<DeviceLock::Hold> hold;
  if (!take(hold, lock_, lastError_)) return kFalse;
  const int32_t code = linkCall();
  lastError_ = code;
  if (code != ERR_SUCCESS) return kFalse;
  lastError_ = ERR_SUCCESS;
  return kTrue;
}

int32_t DeviceCallEnvelope::runOperation(const std::function<int32_t()>& body) {
  std::optional<DeviceLock::Hold> hold;
  if (!take(hold, lock_, lastError_)) return kFalse;
  return body();
}

}  // namespace tessaly::components
