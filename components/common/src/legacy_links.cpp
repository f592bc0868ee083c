/*
 * Adapts two calling interfaces, one for a serial port and one for a TCP connection, to a common
 * set of link operations. Both classes work on a LinkState that holds the library objects, the
 * open flags and the device kind, so links built on the same state see each other's changes.
 * open() sets the open flag, but the transfer methods here do not test it themselves. A transfer
 * checks the machine number, passes the request on and folds the outcome into a LinkReply or a
 * bool.
 */
#include "tessaly/components/legacy_links.h"

namespace tessaly::legacylinks {

using components::LinkReply;

namespace {

// Machine numbers are one byte on the wire; anything else is refused before a frame goes out.
bool validMachine(int32_t machine) { return machine >= 0 && machine <= 255; }

// Zero and negative timeouts both become 0; a plain cast of -1 would give about 4.29 billion
// milliseconds.
std::uint32_t ms(int timeoutMs) { return timeoutMs > 0 ? static_cast<std::uint32_t>(timeoutMs) : 0; }

}  // namespace

// Built on the first call and shared by every caller in the process, so one caller's open or close
// is visible to the others.
LinkState& processLinkState() {
  static LinkState state;
  return state;
}

bool SerialLink::open(const components::SerialTarget& t) {
  // Cleared first, so the state does not claim an open port while OpenComm is still at work.
  s_.serialOpen = false;
  s_.serialOpen = s_.serial.OpenComm(t.port, t.useModem ? 1 : 0, t.telNumber.c_str(), t.waitDialSeconds) != 0;
  return s_.serialOpen;
}

void SerialLink::close() {
  s_.serialOpen = false;
  s_.serial.CloseComm();
}

void SerialLink::setDeviceKind(int32_t kind) {
  s_.deviceKind = kind;
  s_.serial.SetDeviceKind(kind);
}

// The reply says whether the call went through, whether the result word was nonzero, and what the
// value word holds. A call can go through and still be refused: the first field is then true and
// the second false. v carries the request's value in and the answer's value out.
LinkReply SerialLink::command(int32_t machine, uint8_t command, uint32_t param, uint32_t value, int timeoutMs) {
  if (!validMachine(machine)) return {};
  std::uint16_t word = 0;
  std::uint32_t v = value;
  const bool ok = s_.serial.SendCommand(uint8_t(machine), command, param, &word, &v, ms(timeoutMs)) != 0;
  return {ok, ok && word != 0, v};
}

LinkReply SerialLink::readBlock(int32_t machine, uint8_t command, uint32_t param, uint32_t value,
                                std::span<uint8_t> buffer, int timeoutMs, int blockSize) {
  // The size is checked because the call takes 32 bits: a larger buffer would be announced with a
  // truncated length.
  if (!validMachine(machine) || buffer.size() > UINT32_MAX) return {};
  std::uint16_t word = 0;
  std::uint32_t v = value;
  const bool ok = s_.serial.ReadData(buffer.data(), uint32_t(buffer.size()), uint8_t(machine), command, param,
                                     &word, &v, ms(timeoutMs), blockSize) != 0;
  return {ok, ok && word != 0, v};
}

LinkReply SerialLink::writeBlock(int32_t machine, uint8_t command, uint32_t param, uint32_t value,
                                 std::span<const uint8_t> data, int timeoutMs, int blockSize) {
  if (!validMachine(machine) || data.size() > UINT32_MAX) return {};
  std::uint16_t word = 0;
  std::uint32_t v = value;
  const bool ok = s_.serial.WriteData(data.data(), uint32_t(data.size()), uint8_t(machine), command, param,
                                      &word, &v, ms(timeoutMs), blockSize) != 0;
  return {ok, ok && word != 0, v};
}

void SerialLink::wakeUp() { s_.serial.DevicePowerON(); }

bool SerialLink::readOnline(int32_t machine, std::span<uint8_t> record, int timeoutMs) {
  if (!validMachine(machine) || record.size() > UINT32_MAX) return false;
  return s_.serial.ReadDataOnline(uint8_t(machine), record.data(), uint32_t(record.size()), ms(timeoutMs)) != 0;
}

// Works as the serial open does but on its own flag, so opening one link leaves the other's flag
// alone.
bool TcpLink::open(const components::TcpTarget& t) {
  s_.tcpOpen = false;
  s_.tcpOpen = s_.net.NetOpen(t.address.c_str(), t.port) != 0;
  return s_.tcpOpen;
}

void TcpLink::close() {
  s_.tcpOpen = false;
  s_.net.NetClose();
}

void TcpLink::setDeviceKind(int32_t kind) {
  // This field is shared with the serial link, while the library object below is told separately.
  s_.deviceKind = kind;
  s_.net.NetSetDeviceKind(kind);
}

LinkReply TcpLink::command(int32_t machine, uint8_t command, uint32_t param, uint32_t value, int timeoutMs) {
  if (!validMachine(machine)) return {};
  std::uint16_t word = 0;
  std::uint32_t v = value;
  const bool ok = s_.net.NetSendCommand(uint8_t(machine), command, param, &word, &v, ms(timeoutMs)) != 0;
  return {ok, ok && word != 0, v};
}

LinkReply TcpLink::readBlock(int32_t machine, uint8_t command, uint32_t param, uint32_t value,
                             std::span<uint8_t> buffer, int timeoutMs, int blockSize) {
  if (!validMachine(machine) || buffer.size() > UINT32_MAX) return {};
  std::uint16_t word = 0;
  std::uint32_t v = value;
  const bool ok = s_.net.NetReadData(buffer.data(), uint32_t(buffer.size()), uint8_t(machine), command, param,
                                     &word, &v, ms(timeoutMs), blockSize) != 0;
  return {ok, ok && word != 0, v};
}

LinkReply TcpLink::writeBlock(int32_t machine, uint8_t command, uint32_t param, uint32_t value,
                              std::span<const uint8_t> data, int timeoutMs, int blockSize) {
  if (!validMachine(machine) || data.size() > UINT32_MAX) return {};
  std::uint16_t word = 0;
  std::uint32_t v = value;
  const bool ok = s_.net.NetWriteData(data.data(), uint32_t(data.size()), uint8_t(machine), command, param,
                                      &word, &v, ms(timeoutMs), blockSize) != 0;
  return {ok, ok && word != 0, v};
}

void TcpLink::wakeUp() { s_.net.NetDevicePowerON(); }

bool TcpLink::readOnline(int32_t machine, std::span<uint8_t> record, int timeoutMs) {
  if (!validMachine(machine) || record.size() > UINT32_MAX) return false;
  // The result and value words are passed and not read.
  std::uint16_t word = 0;
  std::uint32_t v = 0;
  return s_.net.NetReadDataOnline(record.data(), uint32_t(record.size()), uint8_t(machine), &word, &v,
                                  ms(timeoutMs)) != 0;
}

}  // namespace tessaly::legacylinks
