/*
 * Builds and checks the protocol's frames in plain byte buffers, without any I/O. Where a frame
 * carries a sum, it is written last, since it covers the bytes before it. The decoding and
 * matching functions take bare pointers, so the caller must already hold a whole frame of the
 * expected size. The data part of a TCP frame has no sum of its own, unlike the serial data
 * packet.
 */
#include "links/wire/frames.h"

#include <cstring>

namespace tessaly::wire {

std::uint16_t sum16(const std::uint8_t* bytes, std::size_t n) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += bytes[i];
  // Only the low 16 bits are kept: 300 bytes of 0xFF add up to 76500, which gives 10964.
  return static_cast<std::uint16_t>(sum);
}

std::array<std::uint8_t, kCommandPacketSize> CommandPacket::encode() const {
  std::array<std::uint8_t, kCommandPacketSize> b{};
  b[0] = 0x55;
  b[1] = 0xAA;
  b[2] = machine;
  b[3] = command;
  putU32(&b[4], param);
  putU16(&b[8], valueLow);
  putU16(&b[10], blockIndex);
  putU16(&b[12], dataLength);
  putU16(&b[14], sum16(b.data(), 14));
  return b;
}

std::optional<CommandPacket> CommandPacket::decode(const std::uint8_t* b) {
  if (b[0] != 0x55 || b[1] != 0xAA || getU16(&b[14]) != sum16(b, 14)) return std::nullopt;
  CommandPacket p;
  p.machine = b[2];
  p.command = b[3];
  p.param = getU32(&b[4]);
  p.valueLow = getU16(&b[8]);
  p.blockIndex = getU16(&b[10]);
  p.dataLength = getU16(&b[12]);
  return p;
}

std::array<std::uint8_t, kExecResultSize> ExecResult::encode() const {
  std::array<std::uint8_t, kExecResultSize> b{};
  b[0] = 0xAA;
  b[1] = 0x55;
  b[2] = machine;
  b[3] = result;
  putU32(&b[4], value);
  putU16(&b[8], sum16(b.data(), 8));
  return b;
}

std::optional<ExecResult> ExecResult::decodeLayout(const std::uint8_t* b) {
  if (b[0] != 0xAA || b[1] != 0x55) return std::nullopt;
  return ExecResult{b[2], b[3], getU32(&b[4])};
}

bool ExecResult::sumMatches(const std::uint8_t* b) { return getU16(&b[8]) == sum16(b, 8); }

std::array<std::uint8_t, kCommandAckSize> encodeCommandAck(std::uint8_t machine) {
  return {0x5A, 0xA5, machine, 0x03, 0x00, 0x00};
}

// The last two bytes are not compared.
bool commandAckMatches(const std::uint8_t* b, std::uint8_t machine) {
  return b[0] == 0x5A && b[1] == 0xA5 && b[2] == machine && b[3] == 0x03;
}

std::size_t encodeDataPacket(std::uint8_t machine, const std::uint8_t* data, std::size_t n,
                             std::uint8_t* out) {
  out[0] = 0x55;
  out[1] = 0xAA;
  out[2] = machine;
  if (n) std::memcpy(out + 3, data, n);
  // For 4 data bytes the sum covers 7 bytes and lands at offset 7, and the frame is 9 bytes long.
  putU16(out + 3 + n, sum16(out, 3 + n));
  return n + kDataPacketOverhead;
}

bool dataPacketMatches(const std::uint8_t* f, std::size_t n, std::uint8_t machine) {
  return f[0] == 0x55 && f[1] == 0xAA && f[2] == machine && getU16(f + 3 + n) == sum16(f, 3 + n);
}

std::size_t encodeTcpWrite(const CommandPacket& packet, const std::uint8_t* data, std::size_t n,
                           std::uint8_t* out) {
  auto head = packet.encode();
  std::memcpy(out, head.data(), head.size());
  out[16] = 0x55;
  out[17] = 0xAA;
  if (n) std::memcpy(out + 18, data, n);
  out[18 + n] = 0;
  out[19 + n] = 0;
  return n + kTcpWriteOverhead;
}

std::size_t encodeTcpReply(const ExecResult& result, const std::uint8_t* data, std::size_t n,
                           std::uint8_t* out) {
  auto head = result.encode();
  std::memcpy(out, head.data(), head.size());
  // A result other than 1 is sent as the bare 10-byte record, with no data part after it.
  if (result.result != 1) return kExecResultSize;
  out[10] = 0x55;
  out[11] = 0xAA;
  if (n) std::memcpy(out + 12, data, n);
  return n + kTcpReplyOverhead;
}

std::array<std::uint8_t, kCommandPacketSize> wakeUpPacket() {
  std::array<std::uint8_t, kCommandPacketSize> b{};
  b[0] = 0x55;
  for (int i = 1; i < 14; ++i) b[i] = 0xAA;
  // The sum is 0x55 + 13 * 0xAA = 2295, or 0x08F7, stored as F7 08. CommandPacket::decode accepts
  // this packet too, as machine 0xAA and command 0xAA, so a receiver must test for the wake-up
  // first.
  putU16(&b[14], sum16(b.data(), 14));
  return b;
}

bool isWakeUpPacket(const std::uint8_t* bytes) {
  const auto w = wakeUpPacket();
  return std::memcmp(bytes, w.data(), w.size()) == 0;
}

}  // namespace tessaly::wire
