/*
 * Runs the exchanges with a terminal over a Channel, in a serial and a TCP form. On a serial line
 * a command is acknowledged, then answered by a result record, and data travels in separate
 * packets; over TCP one reply holds the record and the data. readData and writeData go through
 * transfer, which cuts the buffer into numbered blocks, each tried up to kTries times. For a
 * command or block, true means that a valid answer came, while the result word tells whether the
 * terminal accepted. Data frames share the buffer frame_, so an object can run only one exchange
 * at a time.
 */
#include "links/wire/protocol.h"

#include <algorithm>
#include <cstring>

namespace tessaly::wire {
namespace {

std::uint16_t low16(const std::uint32_t* value) {
  return value ? static_cast<std::uint16_t>(*value & 0xFFFF) : 0;
}

void hand(std::uint16_t* result, std::uint16_t word, std::uint32_t* value, std::uint32_t v) {
  if (result) *result = word;
  if (value) *value = v;
}

}  // namespace

Protocol::Protocol(Channel& channel, Clock& clock, ProtocolOptions options)
    : channel_(channel), clock_(clock), options_(options), frame_(kFrameBufferSize) {}

// Over TCP, or while the rate is 0, the constant stands alone, which also avoids a division by
// zero. On a serial line each byte adds time: a numerator of 19200 at 9600 baud is 2 ms, so a
// 10-byte result adds 20 ms.
std::uint32_t Protocol::readTimeout(std::uint32_t constantMs, std::size_t n) const {
  if (!serial() || baud_ == 0) return constantMs;
  return constantMs + static_cast<std::uint32_t>(n) * (options_.perByteNumerator / baud_);
}

bool Protocol::sendCommandPacket(std::uint8_t machine, std::uint8_t command, std::uint32_t param,
                                 std::uint16_t valueLow, std::uint16_t blockIndex,
                                 std::uint16_t dataLength, const std::uint8_t* tcpData) {
  CommandPacket packet{machine, command, param, options_.sendValueLow ? valueLow : std::uint16_t(0),
                       blockIndex, dataLength};
  // Stale bytes (a late answer to an earlier try) must never be read as this command's reply.
  channel_.discardInput();
  if (!serial()) {
    if (tcpData) {
      // frame_ holds 10000 data bytes plus the 20 of overhead; a longer block would run past its
      // end.
      if (dataLength > kMaxBlock) return false;
      const auto n = encodeTcpWrite(packet, tcpData, dataLength, frame_.data());
      return channel_.send(frame_.data(), n, kTcpSendTimeoutMs);
    }
    const auto bytes = packet.encode();
    return channel_.send(bytes.data(), bytes.size(), kTcpSendTimeoutMs);
  }
  channel_.discardOutput();
  clock_.sleepMs(1);
  const auto bytes = packet.encode();
  const bool ok = channel_.send(bytes.data(), bytes.size(),
                                writeTimeout(kCommandWriteConstMs, bytes.size()));
  // The transmitter should be empty before the answer is awaited, otherwise part of that time-out
  // would pass while the command is still going out.
  channel_.waitSent();
  clock_.sleepMs(1);
  return ok;
}

bool Protocol::receiveAck(std::uint8_t machine, std::uint32_t timeoutMs) {
  std::uint8_t ack[kCommandAckSize];
  if (channel_.receive(ack, sizeof ack, readTimeout(timeoutMs, sizeof ack)) != sizeof ack)
    return false;
  return commandAckMatches(ack, machine);
}

bool Protocol::receiveResult(std::uint8_t machine, std::uint16_t* result, std::uint32_t* value,
                             std::uint32_t timeoutMs) {
  std::uint8_t bytes[kExecResultSize];
  if (channel_.receive(bytes, sizeof bytes, readTimeout(timeoutMs, sizeof bytes)) != sizeof bytes)
    return false;
  const auto frame = ExecResult::decodeLayout(bytes);
  if (!frame || frame->machine != machine) return false;
  // The sum counts on serial lines only; receiveTcpReply does not compare it.
  if (serial() && !ExecResult::sumMatches(bytes)) return false;
  // Any result byte other than 1 is reported as 0. The outputs are written only for a valid frame,
  // so a retry in command still sends the caller's original low word.
  hand(result, frame->result == 1 ? 1 : 0, value, frame->value);
  return true;
}

bool Protocol::sendDataPacket(std::uint8_t machine, const std::uint8_t* data, std::uint32_t n) {
  if (n > kMaxBlock) return false;
  const auto size = encodeDataPacket(machine, data, n, frame_.data());
  const bool ok = channel_.send(frame_.data(), size, writeTimeout(kDataWriteConstMs, size));
  clock_.sleepMs(1);
  channel_.waitSent();
  clock_.sleepMs(1);
  return ok;
}

bool Protocol::receiveDataPacket(std::uint8_t machine, std::uint8_t* data, std::uint32_t n,
                                 std::uint32_t timeoutMs) {
  if (n < 1 || n > kMaxBlock) return false;
  const std::size_t size = n + kDataPacketOverhead;
  if (channel_.receive(frame_.data(), size, readTimeout(timeoutMs, size)) != size) return false;
  if (!dataPacketMatches(frame_.data(), n, machine)) return false;
  // Copied only after the header and sum have matched, so a damaged packet leaves the caller's
  // data as it was.
  std::memcpy(data, frame_.data() + 3, n);
  return true;
}

bool Protocol::receiveTcpReply(std::uint8_t machine, std::uint16_t* result, std::uint32_t* value,
                               std::uint8_t* data, std::uint32_t n, std::uint32_t timeoutMs) {
  if (data && (n < 1 || n > kMaxBlock)) return false;
  // The reply is taken whole, by its length, before it is judged: a frame that is then refused
  // (another machine's record) leaves nothing behind to spoil the next read. A refusal that
  // comes without its data part therefore waits for the rest until the time-out.
  const std::size_t want = data ? std::size_t(n) + kTcpReplyOverhead : kExecResultSize;
  // A 4000-byte block is awaited as 4012 bytes, a plain answer as 10.
  std::uint8_t* reply = frame_.data();
  if (channel_.receive(reply, want, timeoutMs) != want) return false;
  const auto frame = ExecResult::decodeLayout(reply);
  if (!frame || frame->machine != machine) return false;
  const std::uint16_t word = frame->result == 1 ? 1 : 0;
  if (data && word == 1) {
    if (reply[10] != 0x55 || reply[11] != 0xAA) return false;
    std::memcpy(data, reply + kTcpReplyOverhead, n);
  }
  hand(result, word, value, frame->value);
  return true;
}

void Protocol::drainLateReplies(std::uint8_t machine, std::uint32_t dataLength, int owed,
                                std::uint32_t timeoutMs) {
  // A TCP terminal answers every try in order, and a reply carries no block number: the answers
  // to tries that timed out may still come and must not be read as the next exchange's reply.
  if (owed <= 0) return;
  std::vector<std::uint8_t> scratch(dataLength ? dataLength : 1);
  // If the third try succeeded, owed is 2. The first miss ends the loop, since the answers come in
  // order and a later one would have to follow the missing one.
  for (int i = 0; i < owed; ++i) {
    if (!receiveTcpReply(machine, nullptr, nullptr, dataLength ? scratch.data() : nullptr,
                         dataLength, timeoutMs))
      break;
  }
  channel_.discardInput();
}

bool Protocol::command(std::uint8_t machine, std::uint8_t command, std::uint32_t param,
                       std::uint16_t* result, std::uint32_t* value, std::uint32_t timeoutMs) {
  // A failed send ends the call at once; a missing or invalid reply uses up a try. As the command
  // is then sent again, the terminal may receive it more than once when only its replies are lost.
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (!sendCommandPacket(machine, command, param, low16(value), kPlainBlockIndex, 0))
      return false;
    if (serial()) {
      if (receiveAck(machine, kAckTimeoutMs) && receiveResult(machine, result, value, timeoutMs))
        return true;
    } else {
      if (receiveTcpReply(machine, result, value, nullptr, 0, timeoutMs)) {
        drainLateReplies(machine, 0, attempt, timeoutMs);
        return true;
      }
      clock_.sleepMs(kTcpRetryPauseMs);
    }
  }
  return false;
}

bool Protocol::handshake(std::uint8_t machine, std::uint8_t command, std::uint32_t param,
                         std::uint16_t* result, std::uint32_t* value) {
  // Block index 0 is sent here, where command sends kPlainBlockIndex, and there is no second try.
  if (!sendCommandPacket(machine, command, param, low16(value), 0, 0)) return false;
  if (!serial()) return receiveTcpReply(machine, result, value, nullptr, 0, kHandshakeResultMs);
  return receiveAck(machine, kHandshakeAckMs) &&
         receiveResult(machine, result, value, kHandshakeResultMs);
}

bool Protocol::readBlock(std::uint8_t* buffer, std::uint8_t machine, std::uint8_t command,
                         std::uint32_t param, std::uint16_t blockIndex, std::uint16_t length,
                         std::uint16_t* result, std::uint32_t* value, std::uint32_t timeoutMs) {
  if (!buffer || length < 1 || length > kMaxBlock) return false;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (!sendCommandPacket(machine, command, param, low16(value), blockIndex, length))
      return false;
    // Results are kept local until the whole block has succeeded, so that a failed try does not
    // change the low word sent by the next one.
    std::uint16_t word = 0;
    std::uint32_t v = 0;
    if (serial()) {
      if (!receiveAck(machine, kAckTimeoutMs)) continue;
      if (!receiveResult(machine, &word, &v, timeoutMs)) continue;
      // A refused block is taken to have no data packet after its result, so none is awaited and
      // the refusal is passed on.
      if (word == 1 && !receiveDataPacket(machine, buffer, length, timeoutMs)) continue;
    } else {
      if (!receiveTcpReply(machine, &word, &v, buffer, length, timeoutMs)) continue;
      drainLateReplies(machine, length, attempt, timeoutMs);
    }
    hand(result, word, value, v);
    return true;
  }
  return false;
}

bool Protocol::writeBlock(const std::uint8_t* buffer, std::uint8_t machine, std::uint8_t command,
                          std::uint32_t param, std::uint16_t blockIndex, std::uint16_t length,
                          std::uint16_t* result, std::uint32_t* value, std::uint32_t timeoutMs) {
  if (!buffer || length < 1 || length > kMaxBlock) return false;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    std::uint16_t word = 0;
    std::uint32_t v = 0;
    if (serial()) {
      if (!sendCommandPacket(machine, command, param, low16(value), blockIndex, length))
        return false;
      if (!receiveAck(machine, kAckTimeoutMs)) continue;
      // Data follows only an acknowledged command. If the result is then lost, the next try
      // repeats the command as well as the data.
      if (!sendDataPacket(machine, buffer, length)) return false;
      if (!receiveResult(machine, &word, &v, timeoutMs)) continue;
    } else {
      if (!sendCommandPacket(machine, command, param, low16(value), blockIndex, length, buffer))
        return false;
      clock_.sleepMs(kTcpWritePauseMs);
      if (!receiveTcpReply(machine, &word, &v, nullptr, 0, timeoutMs)) {
        clock_.sleepMs(kTcpRetryPauseMs);
        continue;
      }
      // Replies to writes carry no data, hence the length 0.
      drainLateReplies(machine, 0, attempt, timeoutMs);
    }
    hand(result, word, value, v);
    return true;
  }
  return false;
}

bool Protocol::transfer(bool write, std::uint8_t* buffer, std::uint32_t length,
                        std::uint8_t machine, std::uint8_t command, std::uint32_t param,
                        std::uint16_t* result, std::uint32_t* value, std::uint32_t timeoutMs,
                        int blockSize, const BlockProgress& progress) {
  if (!validBlockSize(blockSize)) return false;
  if (length > 0 && !buffer) return false;
  const auto size = static_cast<std::uint32_t>(blockSize);
  // Block numbers are 16 bits and 0xFFFF marks a plain command: more blocks cannot be numbered.
  if ((std::uint64_t(length) + size - 1) / size >= kPlainBlockIndex) return false;
  // The value handed back for one block is the source of the low word for the next, starting from
  // the caller's value, or 0 when the pointer is null.
  std::uint32_t running = value ? *value : 0;
  std::uint32_t done = 0;
  std::uint16_t index = 0;
  while (done < length) {
    // With 10000 bytes and a block size of 4096, blocks 0, 1 and 2 carry 4096, 4096 and 1808
    // bytes.
    const auto n = static_cast<std::uint16_t>(std::min(size, length - done));
    std::uint16_t word = 0;
    std::uint32_t v = running;
    const bool ok = write ? writeBlock(buffer + done, machine, command, param, index, n, &word,
                                       &v, timeoutMs)
                          : readBlock(buffer + done, machine, command, param, index, n, &word,
                                      &v, timeoutMs);
    // The caller's result and value stay untouched here, though a read may already have filled
    // earlier blocks of the buffer.
    if (!ok) return false;
    running = v;
    // A refusal is a completed exchange: the call returns true with result 0, and the remaining
    // blocks are not attempted.
    if (word != 1) {
      hand(result, 0, value, running);
      return true;
    }
    done += n;
    ++index;
    if (progress) progress(done, n);
  }
  // Length 0 comes straight here: nothing is sent and the result is 1.
  hand(result, 1, value, running);
  return true;
}

bool Protocol::readData(void* buffer, std::uint32_t length, std::uint8_t machine,
                        std::uint8_t command, std::uint32_t param, std::uint16_t* result,
                        std::uint32_t* value, std::uint32_t timeoutMs, int blockSize,
                        const BlockProgress& progress) {
  return transfer(false, static_cast<std::uint8_t*>(buffer), length, machine, command, param,
                  result, value, timeoutMs, blockSize, progress);
}

bool Protocol::writeData(const void* buffer, std::uint32_t length, std::uint8_t machine,
                         std::uint8_t command, std::uint32_t param, std::uint16_t* result,
                         std::uint32_t* value, std::uint32_t timeoutMs, int blockSize,
                         const BlockProgress& progress) {
  // The write path only reads from the buffer.
  return transfer(true, const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(buffer)),
                  length, machine, command, param, result, value, timeoutMs, blockSize,
                  progress);
}

bool Protocol::readOnline(std::uint8_t machine, void* buffer, std::uint32_t length,
                          std::uint32_t timeoutMs, std::uint16_t* result, std::uint32_t* value) {
  if (!buffer || length < 1 || length > kMaxBlock) return false;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  // A TCP reply may return true with result 0 and the buffer unfilled; a serial packet has no
  // result record, so success sets the result to 1 and leaves value alone.
  if (!serial()) return receiveTcpReply(machine, result, value, bytes, length, timeoutMs);
  if (!receiveDataPacket(machine, bytes, length, timeoutMs)) return false;
  if (result) *result = 1;
  return true;
}

// The count is in packets of 16 bytes: 9600 baud gives 30 packets, or 480 bytes, and a rate not
// listed gets 30 too.
int Protocol::wakeUpCount(std::uint32_t baud) {
  if (baud == 1200 || baud == 2400) return 20;
  if (baud == 4800) return 25;
  return 30;
}

bool Protocol::wakeUp(int times) {
  const auto packet = wakeUpPacket();
  if (serial()) {
    channel_.discardInput();
    channel_.discardOutput();
    clock_.sleepMs(1);
  }
  bool whole = true;
  // A partial send stops the series. No reply is read, so true only means that the bytes went out.
  for (int i = 0; i < times && whole; ++i) {
    whole = channel_.send(packet.data(), packet.size(),
                          serial() ? writeTimeout(kCommandWriteConstMs, packet.size())
                                   : kTcpSendTimeoutMs);
  }
  if (serial()) clock_.sleepMs(1);
  return whole;
}

}  // namespace tessaly::wire
