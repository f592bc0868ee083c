#include "tessaly/components/device_call.h"

#include <optional>

namespace tessaly::components {

int32_t DeviceCallEnvelope::run(const std::function<int32_t()>& linkCall) {
  std::optional<DeviceLock::Hold> hold;
  if (lock_) {
    hold.emplace(*lock_);
    if (!*hold) {
      // Never report an earlier success for a call that was not made.
      lastError_ = ERR_COMPORT_ERROR;
      return kFalse;
    }
  }
  const int32_t code = linkCall();
  lastError_ = code;
  if (code != ERR_SUCCESS) return kFalse;
  lastError_ = ERR_SUCCESS;
  return kTrue;
}

}  // namespace tessaly::components
