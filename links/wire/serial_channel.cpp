/*
 * Carries frames over a serial line and turns a port's profile entry into line settings. The
 * channel passes each call to the line it was given and adds only the RTS switching around a send.
 */
#include "links/wire/serial_channel.h"

#include <algorithm>
#include <cstring>

namespace tessaly::wire {

bool SerialChannel::send(const std::uint8_t* bytes, std::size_t n, std::uint32_t timeoutMs) {
  if (rts_) line_.setRts(true);
  const bool whole = line_.write(bytes, n, timeoutMs) == n;
  if (rts_) {
    // The transmitter must be empty before RTS falls, or the tail of the frame would be cut off on
    // the bus.
    line_.drain();
    line_.setRts(false);
  }
  return whole;
}

std::size_t SerialChannel::receive(std::uint8_t* into, std::size_t n, std::uint32_t timeoutMs) {
  return line_.read(into, n, timeoutMs);
}

std::optional<winapi::LineSettings> parseLineEntry(const std::optional<std::string>& entry,
                                                   std::span<const std::uint32_t> rates,
                                                   bool baudOnly) {
  winapi::LineSettings settings;
  if (!entry) return settings;
  // The profile entry is read into 20 bytes.
  const std::string text = entry->substr(0, 19);
  const auto comma = text.find(',');
  // At most nine digits fit before the comma, so the sum below stays under 2^32.
  if (comma == std::string::npos || comma == 0 || comma > 9) return std::nullopt;
  std::uint32_t baud = 0;
  for (std::size_t i = 0; i < comma; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    baud = baud * 10 + std::uint32_t(text[i] - '0');
  }
  if (std::find(rates.begin(), rates.end(), baud) == rates.end()) return std::nullopt;
  settings.baud = baud;
  if (baudOnly) return settings;
  const char parity = comma + 1 < text.size() ? text[comma + 1] : '\0';
  switch (parity) {
    case 'n': settings.parity = winapi::Parity::None; break;
    case 'e': settings.parity = winapi::Parity::Even; break;
    case 'o': settings.parity = winapi::Parity::Odd; break;
    default: return std::nullopt;
  }
  // In "9600,n,8,1" the comma is at 4, so parity is read at 5 and the stop digit at 9.
  const char stop = comma + 5 < text.size() ? text[comma + 5] : '\0';
  if (stop == '1')
    settings.stopBits = 1;
  else if (stop == '2')
    settings.stopBits = 2;
  else
    return std::nullopt;
  return settings;
}

}  // namespace tessaly::wire
