#pragma once
// Stand-alone functions for the terminals' serial protocol over one port per process
// (an RS-232 line, or an RS-485 bus whose transmitter is switched by RTS).

#include <stdint.h>

#define Z70RS232_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

Z70RS232_API int Z70OpenComm(int port);
Z70RS232_API int Z70CloseComm(void);
Z70RS232_API int Z70SendCommand(uint8_t machine, uint8_t command, uint32_t param,
                                uint16_t* result, uint32_t* value, uint32_t timeoutMs);
Z70RS232_API int Z70WriteData(void* buffer, uint32_t length, uint8_t machine, uint8_t command,
                              uint32_t param, uint16_t* result, uint32_t* value,
                              uint32_t timeoutMs, int showProgress);
Z70RS232_API int Z70ReadData(void* buffer, uint32_t length, uint8_t machine, uint8_t command,
                             uint32_t param, uint16_t* result, uint32_t* value,
                             uint32_t timeoutMs, int showProgress);
Z70RS232_API int Z70Handshake(uint8_t machine, uint8_t command, uint32_t param, uint16_t* result,
                              uint32_t* value);

// Progress of a transfer called with showProgress nonzero: after each full block the bytes
// done so far as five upper-case hexadecimal digits ("003E8"); text is null when the transfer
// has ended, whatever its outcome.
typedef void (*Z70ProgressCallback)(const char* text, void* context);
Z70RS232_API void Z70SetProgressCallback(Z70ProgressCallback callback, void* context);

#ifdef __cplusplus
}
#endif
