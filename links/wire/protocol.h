#pragma once
// The transactions of the terminal protocol (plain command, handshake, block read and write,
// online record, wake-up burst) over any Channel. Each carrier differs only in its Options.

#include <cstdint>
#include <functional>
#include <vector>

#include "links/wire/channel.h"
#include "links/wire/clock.h"
#include "links/wire/frames.h"

namespace tessaly::wire {

enum class Carrier { Serial, Tcp };

struct ProtocolOptions {
  Carrier carrier = Carrier::Serial;
  // Carry the low half of the caller's / running value in valueLow (off: always 0).
  bool sendValueLow = true;
  // Serial read time-out per byte is perByteNumerator / baud ms (whole ms; 0 when baud is 0).
  std::uint32_t perByteNumerator = 19200;
};

// Called after each block that the terminal took: bytes done so far, size of that block.
using BlockProgress = std::function<void(std::uint32_t done, std::uint32_t blockLength)>;

class Protocol {
 public:
  static constexpr int kTries = 3;
  static constexpr std::uint32_t kAckTimeoutMs = 1000;
  static constexpr std::uint32_t kCommandWriteConstMs = 1000;
  static constexpr std::uint32_t kDataWriteConstMs = 3000;
  static constexpr std::uint32_t kHandshakeAckMs = 50;
  static constexpr std::uint32_t kHandshakeResultMs = 100;
  static constexpr std::uint32_t kTcpRetryPauseMs = 20;
  static constexpr std::uint32_t kTcpWritePauseMs = 15;
  static constexpr std::uint32_t kTcpSendTimeoutMs = 30000;

  Protocol(Channel& channel, Clock& clock, ProtocolOptions options);
  Protocol(const Protocol&) = delete;
  Protocol& operator=(const Protocol&) = delete;

  void setBaud(std::uint32_t baud) { baud_ = baud; }
  std::uint32_t baud() const { return baud_; }
  const ProtocolOptions& options() const { return options_; }

  // Total read time-out for n bytes with constant c: c + n * (numerator / baud) on serial lines.
  std::uint32_t readTimeout(std::uint32_t constantMs, std::size_t n) const;
  static std::uint32_t writeTimeout(std::uint32_t constantMs, std::size_t n) {
    return constantMs + 2 * static_cast<std::uint32_t>(n);
  }

  // Frame steps: true on success.
  bool sendCommandPacket(std::uint8_t machine, std::uint8_t command, std::uint32_t param,
                         std::uint16_t valueLow, std::uint16_t blockIndex,
                         std::uint16_t dataLength, const std::uint8_t* tcpData = nullptr);
  bool receiveAck(std::uint8_t machine, std::uint32_t timeoutMs);
  bool receiveResult(std::uint8_t machine, std::uint16_t* result, std::uint32_t* value,
                     std::uint32_t timeoutMs);
  bool sendDataPacket(std::uint8_t machine, const std::uint8_t* data, std::uint32_t n);
  bool receiveDataPacket(std::uint8_t machine, std::uint8_t* data, std::uint32_t n,
                         std::uint32_t timeoutMs);
  // One TCP reply: the ExecResult, then 55 AA and n data bytes when data is given (n + 12
  // bytes, waited for even when the terminal refused). Reads exactly that frame and no more.
  bool receiveTcpReply(std::uint8_t machine, std::uint16_t* result, std::uint32_t* value,
                       std::uint8_t* data, std::uint32_t n, std::uint32_t timeoutMs);

  // Transactions. result and value may be null.
  bool command(std::uint8_t machine, std::uint8_t command, std::uint32_t param,
               std::uint16_t* result, std::uint32_t* value, std::uint32_t timeoutMs);
  bool handshake(std::uint8_t machine, std::uint8_t command, std::uint32_t param,
                 std::uint16_t* result, std::uint32_t* value);
  bool readBlock(std::uint8_t* buffer, std::uint8_t machine, std::uint8_t command,
                 std::uint32_t param, std::uint16_t blockIndex, std::uint16_t length,
                 std::uint16_t* result, std::uint32_t* value, std::uint32_t timeoutMs);
  bool writeBlock(const std::uint8_t* buffer, std::uint8_t machine, std::uint8_t command,
                  std::uint32_t param, std::uint16_t blockIndex, std::uint16_t length,
                  std::uint16_t* result, std::uint32_t* value, std::uint32_t timeoutMs);
  bool readData(void* buffer, std::uint32_t length, std::uint8_t machine, std::uint8_t command,
                std::uint32_t param, std::uint16_t* result, std::uint32_t* value,
                std::uint32_t timeoutMs, int blockSize, const BlockProgress& progress = {});
  bool writeData(const void* buffer, std::uint32_t length, std::uint8_t machine,
                 std::uint8_t command, std::uint32_t param, std::uint16_t* result,
                 std::uint32_t* value, std::uint32_t timeoutMs, int blockSize,
                 const BlockProgress& progress = {});
  // Waits for one record the terminal pushes on its own. TCP also reports its result word.
  bool readOnline(std::uint8_t machine, void* buffer, std::uint32_t length,
                  std::uint32_t timeoutMs, std::uint16_t* result = nullptr,
                  std::uint32_t* value = nullptr);
  // Sends the wake-up packet back to back; false at the first send that did not go out whole.
  bool wakeUp(int times);
  static int wakeUpCount(std::uint32_t baud);

  static bool validBlockSize(long size) { return size >= 1 && size <= long(kMaxBlock); }

 private:
  bool serial() const { return options_.carrier == Carrier::Serial; }
  void drainLateReplies(std::uint8_t machine, std::uint32_t dataLength, int owed,
                        std::uint32_t timeoutMs);
  bool transfer(bool write, std::uint8_t* buffer, std::uint32_t length, std::uint8_t machine,
                std::uint8_t command, std::uint32_t param, std::uint16_t* result,
                std::uint32_t* value, std::uint32_t timeoutMs, int blockSize,
                const BlockProgress& progress);

  Channel& channel_;
  Clock& clock_;
  ProtocolOptions options_;
  std::uint32_t baud_ = 0;
  std::vector<std::uint8_t> frame_;
};

}  // namespace tessaly::wire
