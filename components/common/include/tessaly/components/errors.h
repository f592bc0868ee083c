#pragma once
// Last-error codes of the terminal controls, read by GetLastError.
#include <cstdint>

namespace tessaly::components {

enum ErrorCode : int32_t {
  ERR_SUCCESS = 0,
  ERR_COMPORT_ERROR = 1,  // link not open, failed to open, or the device lock was not obtained
  ERR_WRITE_FAIL = 2,
  ERR_READ_FAIL = 3,
  ERR_INVALID_PARAM = 4,
  ERR_NON_CARRYOUT = 5,   // the terminal refused
  ERR_LOG_END = 6,
  ERR_NO_MEMORY = 7,
  ERR_PORT_CLOSED = 8,    // serial call of the older form on a closed link
};

// BOOL as the controls return it.
constexpr int32_t kTrue = 1;
constexpr int32_t kFalse = 0;

}  // namespace tessaly::components
