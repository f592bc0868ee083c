#pragma once
// A serial line ("COMn" stand-in): exclusive open, raw 8-bit termios, reads and writes with
// deadlines. DTR and RTS changes that the device refuses (a pseudo-terminal) are not fatal.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tessaly::winapi {

enum class Parity { None, Even, Odd };

struct LineSettings {
  std::uint32_t baud = 9600;
  Parity parity = Parity::None;
  int stopBits = 1;
};

class SerialLine {
 public:
  SerialLine() = default;
  ~SerialLine();
  SerialLine(SerialLine&& other) noexcept;
  SerialLine& operator=(SerialLine&& other) noexcept;
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  // Opens the device for this process alone (TIOCEXCL and an flock); false when it is in use.
  bool open(const std::string& device);
  bool isOpen() const { return fd_ >= 0; }
  // False when the device did not close cleanly; the line is closed either way.
  bool close();
  int fd() const { return fd_; }

  // Raw, 8 data bits, no flow control, receiver on. False for a rate the line cannot take.
  bool configure(const LineSettings& settings);
  static bool supportedBaud(std::uint32_t baud);

  // Reads until n bytes are in or the time-out passes; returns how many arrived.
  std::size_t read(std::uint8_t* into, std::size_t n, std::uint32_t timeoutMs);
  // Reads what is waiting now, at most max bytes.
  std::size_t readAvailable(std::uint8_t* into, std::size_t max);
  std::size_t bytesWaiting() const;
  // Waits up to the time-out for at least one byte.
  bool waitReadable(std::uint32_t timeoutMs) const;
  // Writes until all n bytes are out or the time-out passes; returns how many went out.
  std::size_t write(const std::uint8_t* bytes, std::size_t n, std::uint32_t timeoutMs);

  void purgeInput();
  void purgeOutput();
  // Waits until the transmitter is empty.
  void drain();
  // Best effort: false when the device refused (a pty has no modem lines).
  bool setDtr(bool on);
  bool setRts(bool on);

 private:
  int fd_ = -1;
};

}  // namespace tessaly::winapi
