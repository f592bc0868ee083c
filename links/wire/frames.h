#pragma once
// Frames of the terminals' wire protocol, byte for byte. All multi-byte fields are little-endian.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tessaly::wire {

inline constexpr std::size_t kCommandPacketSize = 16;
inline constexpr std::size_t kCommandAckSize = 6;
inline constexpr std::size_t kExecResultSize = 10;
inline constexpr std::size_t kMaxBlock = 10000;
// Large enough for the largest frame of any carrier: the TCP block write (n + 20 bytes).
inline constexpr std::size_t kFrameBufferSize = kMaxBlock + 20;
inline constexpr std::uint16_t kPlainBlockIndex = 0xFFFF;
inline constexpr std::size_t kDataPacketOverhead = 5;   // 55 AA machine ... sum(2)
inline constexpr std::size_t kTcpWriteOverhead = 20;    // CommandPacket, 55 AA ... 00 00
inline constexpr std::size_t kTcpReplyOverhead = 12;    // ExecResult, 55 AA ...

// 16-bit additive sum of the unsigned byte values, modulo 65536.
std::uint16_t sum16(const std::uint8_t* bytes, std::size_t n);

inline void putU16(std::uint8_t* at, std::uint16_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void putU32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint16_t getU16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}
inline std::uint32_t getU32(const std::uint8_t* at) {
  return std::uint32_t(at[0]) | (std::uint32_t(at[1]) << 8) | (std::uint32_t(at[2]) << 16) |
         (std::uint32_t(at[3]) << 24);
}

struct CommandPacket {
  std::uint8_t machine = 0;
  std::uint8_t command = 0;
  std::uint32_t param = 0;
  std::uint16_t valueLow = 0;
  std::uint16_t blockIndex = kPlainBlockIndex;
  std::uint16_t dataLength = 0;

  std::array<std::uint8_t, kCommandPacketSize> encode() const;
  // Accepts the magic bytes and a matching sum only.
  static std::optional<CommandPacket> decode(const std::uint8_t* bytes);
  bool operator==(const CommandPacket&) const = default;
};

struct ExecResult {
  std::uint8_t machine = 0;
  std::uint8_t result = 0;
  std::uint32_t value = 0;

  std::array<std::uint8_t, kExecResultSize> encode() const;
  // Layout only (magic bytes); the caller decides whether the machine and sum count.
  static std::optional<ExecResult> decodeLayout(const std::uint8_t* bytes);
  static bool sumMatches(const std::uint8_t* bytes);
  bool operator==(const ExecResult&) const = default;
};

std::array<std::uint8_t, kCommandAckSize> encodeCommandAck(std::uint8_t machine);
bool commandAckMatches(const std::uint8_t* bytes, std::uint8_t machine);

// Serial data packet: 55 AA machine data... sum(all bytes before). Returns n + 5.
std::size_t encodeDataPacket(std::uint8_t machine, const std::uint8_t* data, std::size_t n,
                             std::uint8_t* out);
bool dataPacketMatches(const std::uint8_t* frame, std::size_t n, std::uint8_t machine);

// TCP block write: CommandPacket, 55 AA, data, 00 00. Returns n + 20.
std::size_t encodeTcpWrite(const CommandPacket& packet, const std::uint8_t* data, std::size_t n,
                           std::uint8_t* out);

// TCP reply with data: ExecResult, then 55 AA and the data when result is 1. Returns its size.
std::size_t encodeTcpReply(const ExecResult& result, const std::uint8_t* data, std::size_t n,
                           std::uint8_t* out);

std::array<std::uint8_t, kCommandPacketSize> wakeUpPacket();
bool isWakeUpPacket(const std::uint8_t* bytes);

}  // namespace tessaly::wire
