#pragma once
// Channel over a serial line, and the "COMn:" profile entry that sets the line up.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "links/wire/channel.h"
#include "platform/winapi/serial_line.h"

namespace tessaly::wire {

class SerialChannel final : public Channel {
 public:
  // rtsAroundWrites: raise RTS for each frame and drop it once the transmitter is empty
  // (an RS-485 transmitter switched by RTS).
  explicit SerialChannel(winapi::SerialLine& line, bool rtsAroundWrites = false)
      : line_(line), rts_(rtsAroundWrites) {}

  bool send(const std::uint8_t* bytes, std::size_t n, std::uint32_t timeoutMs) override;
  std::size_t receive(std::uint8_t* into, std::size_t n, std::uint32_t timeoutMs) override;
  void discardInput() override { line_.purgeInput(); }
  void discardOutput() override { line_.purgeOutput(); }
  void waitSent() override { line_.drain(); }

 private:
  winapi::SerialLine& line_;
  bool rts_;
};

inline constexpr std::uint32_t kLinkRates[] = {1200, 2400, 4800, 9600, 19200, 38400};

// Reads a "COMn:" entry such as "9600,n,8,1": the baud before the first comma (one of rates),
// the parity letter after it ("neoms": n, e and o only) and the stop digit five places after it.
// The data-bit field is not read: the line always has 8. No entry gives 9600,n,8,1.
// With baudOnly the parity and stop fields are ignored (no parity, one stop bit).
std::optional<winapi::LineSettings> parseLineEntry(const std::optional<std::string>& entry,
                                                   std::span<const std::uint32_t> rates,
                                                   bool baudOnly = false);

}  // namespace tessaly::wire
