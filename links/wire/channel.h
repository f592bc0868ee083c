#pragma once
// The byte carrier under the protocol engine: a serial line, a modem line or a TCP connection.

#include <cstddef>
#include <cstdint>

namespace tessaly::wire {

class Channel {
 public:
  virtual ~Channel() = default;
  // True only when every byte went out within the time-out.
  virtual bool send(const std::uint8_t* bytes, std::size_t n, std::uint32_t timeoutMs) = 0;
  // Reads until n bytes are in or the time-out has passed; returns how many arrived.
  virtual std::size_t receive(std::uint8_t* into, std::size_t n, std::uint32_t timeoutMs) = 0;
  // Drops whatever arrived and was not read yet, so a late reply is never taken for the next.
  virtual void discardInput() = 0;
  virtual void discardOutput() {}
  // Waits until the transmitter reports empty (serial lines).
  virtual void waitSent() {}
};

}  // namespace tessaly::wire
