/*
 * Offers the serial protocol as C functions that return 1 or 0 and share a single port object.
 * Z70OpenComm has to succeed first, because commands, handshakes and transfers return 0 while the
 * line is closed. Calls then pass through the protocol object to the channel and on to the line.
 * Reads and writes of data share one helper, which also turns block progress into text for the
 * registered callback.
 */
#include "links/z70rs232/Z70RS232.h"

#include <cstdio>

#include "links/wire/protocol.h"
#include "links/wire/serial_channel.h"
#include "platform/winapi/profile.h"
#include "platform/winapi/serial_line.h"

using namespace tessaly;
using namespace tessaly::wire;

namespace {

constexpr std::uint32_t kRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr int kBlockSize = 1000;

// The one port of the process. Callers use the library from one thread at a time.
struct Port {
  // The order of these members matters: the channel refers to the line and the protocol to the
  // channel, so each must be built after what it uses.
  winapi::SerialLine line;
  // RTS switches the RS-485 transmitter on for each frame written.
  SerialChannel channel{line, true};
  // No running value and a 9600-based per-byte read time-out, unlike the link class.
  Protocol protocol{channel, SystemClock::instance(),
                    ProtocolOptions{Carrier::Serial, false, 9600}};
  Z70ProgressCallback progress = nullptr;
  void* progressContext = nullptr;
};

Port& port() {
  static Port p;
  return p;
}

// Applies the profile entry of the port to the open line. The protocol needs the baud for its read
// time-outs: 9600 baud adds 9600 / 9600 = 1 ms per byte, 19200 adds 0 in whole ms. RTS is left low
// so that the transmitter stays off until a send.
bool setUpLine(int number) {
  auto& p = port();
  const auto settings = parseLineEntry(winapi::readPortSetting(number), kRates);
  if (!settings) return false;
  p.protocol.setBaud(settings->baud);
  if (!p.line.configure(*settings)) return false;
  p.line.setDtr(false);
  p.line.setRts(false);
  return true;
}

int transfer(bool write, void* buffer, std::uint32_t length, std::uint8_t machine,
             std::uint8_t command, std::uint32_t param, std::uint16_t* result,
             std::uint32_t* value, std::uint32_t timeoutMs, int showProgress) {
  auto& p = port();
  if (!p.line.isOpen()) return 0;
  BlockProgress onBlock;
  // Copies are taken so that the block reports and the closing null call reach the same callback,
  // even if another is registered meanwhile.
  const auto callback = p.progress;
  void* context = p.progressContext;
  if (showProgress && callback) {
    onBlock = [callback, context](std::uint32_t done, std::uint32_t block) {
      // A shorter last block is not reported: 2500 bytes give "003E8" and "007D0", then the null
      // call.
      if (block != kBlockSize) return;
      char text[16];
      std::snprintf(text, sizeof text, "%05X", done);
      callback(text, context);
    };
  }
  const bool ok = write ? p.protocol.writeData(buffer, length, machine, command, param, result,
                                               value, timeoutMs, kBlockSize, onBlock)
                        : p.protocol.readData(buffer, length, machine, command, param, result,
                                              value, timeoutMs, kBlockSize, onBlock);
  if (showProgress && callback) callback(nullptr, context);
  return ok ? 1 : 0;
}

}  // namespace

extern "C" {

int Z70OpenComm(int number) {
  auto& p = port();
  if (p.line.isOpen()) Z70CloseComm();
  if (number < 1 || !p.line.open(winapi::comDevicePath(number))) return 0;
  // Bytes left from earlier traffic could otherwise be taken for the reply to the first command.
  p.line.purgeInput();
  p.line.purgeOutput();
  if (!setUpLine(number)) {
    // Closing here keeps an open line equal to a configured one, which the other functions rely
    // on.
    p.line.close();
    return 0;
  }
  return 1;
}

int Z70CloseComm(void) {
  auto& p = port();
  // Closing a port that is not open counts as success.
  if (!p.line.isOpen()) return 1;
  p.line.purgeInput();
  p.line.purgeOutput();
  return p.line.close() ? 1 : 0;
}

int Z70SendCommand(uint8_t machine, uint8_t command, uint32_t param, uint16_t* result,
                   uint32_t* value, uint32_t timeoutMs) {
  auto& p = port();
  if (!p.line.isOpen()) return 0;
  return p.protocol.command(machine, command, param, result, value, timeoutMs) ? 1 : 0;
}

int Z70WriteData(void* buffer, uint32_t length, uint8_t machine, uint8_t command, uint32_t param,
                 uint16_t* result, uint32_t* value, uint32_t timeoutMs, int showProgress) {
  return transfer(true, buffer, length, machine, command, param, result, value, timeoutMs,
                  showProgress);
}

int Z70ReadData(void* buffer, uint32_t length, uint8_t machine, uint8_t command, uint32_t param,
                uint16_t* result, uint32_t* value, uint32_t timeoutMs, int showProgress) {
  return transfer(false, buffer, length, machine, command, param, result, value, timeoutMs,
                  showProgress);
}

int Z70Handshake(uint8_t machine, uint8_t command, uint32_t param, uint16_t* result,
                 uint32_t* value) {
  auto& p = port();
  if (!p.line.isOpen()) return 0;
  return p.protocol.handshake(machine, command, param, result, value) ? 1 : 0;
}

// A change takes effect with the next transfer. The context is handed back as given, so it must
// stay valid while transfers may report.
void Z70SetProgressCallback(Z70ProgressCallback callback, void* context) {
  port().progress = callback;
  port().progressContext = context;
}

}  // extern "C"
