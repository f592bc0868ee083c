/*
 * Drives a terminal over a serial port, wired directly or through a modem that is dialled with AT
 * commands. Opening configures the line from the setting read for that port and, for a modem,
 * sends the setup commands and the dial string, each of which must be answered before the next
 * goes out. After that the data calls pass to one Protocol object, which frames the bytes and
 * carries them over the same line. Exchanges on a closed port return 0, though waking and closing
 * then report 1. A 1 from a command or transfer means that the exchange completed; the terminal's
 * own verdict is in the result word.
 */
#include "links/tqrs7s/CTQRS7S.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "links/wire/modem_reply.h"
#include "links/wire/protocol.h"
#include "links/wire/serial_channel.h"
#include "platform/winapi/profile.h"
#include "platform/winapi/serial_line.h"

using namespace tessaly;
using namespace tessaly::wire;

namespace {

constexpr std::uint32_t kOpenTimeoutConstMs = 100;
constexpr unsigned long kDefaultDialWait = 10;
constexpr std::size_t kReplyLimit = 256;
// Modem replies are polled in slices of 50 ms, and 20 of them make one second; change both
// constants together, or the dial wait no longer counts in seconds.
constexpr std::uint32_t kSliceMs = 50;
constexpr std::uint32_t kSlicesPerSecond = 20;
// "ATD", the number and the carriage return are held in 64 bytes.
constexpr std::size_t kMaxPhoneDigits = 60;
constexpr std::int64_t kHangUpGuardSeconds = 3;

// ATQ0 comes first because without result codes no command would get an answer to wait for. AT&F
// restores the factory profile and may undo the echo setting, so ATE1 is sent again after it:
// ModemReply accepts CONNECT only once it has seen the echoed dial command.
const char* const kSetupCommands[] = {"ATQ0", "ATE1", "AT&F", "ATE1",
                                      "ATN1", "AT%E1", "ATH0", "ATS0=1"};

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// Only what a dial string may hold: no CR or ';' can slip further commands to the modem.
bool validPhoneNumber(const char* number) {
  if (!number || !*number) return false;
  const std::string_view text(number);
  if (text.size() > kMaxPhoneDigits) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || std::strchr("*#,WwPpTt!@ -()", c) != nullptr;
  });
}

}  // namespace

// The order of the members matters: the channel is built on the line and the protocol on the
// channel and the clock, so moving one up would use another before it exists.
struct CTQRS7S::Impl {
  Clock* clock = &SystemClock::instance();
  winapi::SerialLine line;
  SerialChannel channel{line};
  std::unique_ptr<Protocol> protocol =
      std::make_unique<Protocol>(channel, *clock, ProtocolOptions{Carrier::Serial});
  int modem = 0;
  std::int64_t connectMs = 0;
  unsigned long dialWait = kDefaultDialWait;

  // Protocol holds its clock by reference, so a new clock needs a new engine. The baud rate is
  // carried over because the time-outs per byte are worked out from it, while the open line keeps
  // its rate.
  void rebuild() {
    const auto baud = protocol->baud();
    protocol = std::make_unique<Protocol>(channel, *clock, ProtocolOptions{Carrier::Serial});
    protocol->setBaud(baud);
  }
};

CTQRS7S::CTQRS7S() : impl_(std::make_unique<Impl>()) {}

// On a modem link this can block for up to three seconds, because closing waits out the hang-up
// guard.
CTQRS7S::~CTQRS7S() {
  if (impl_->line.isOpen()) Z70CloseComm();
}

void CTQRS7S::SetClock(Clock* clock) {
  impl_->clock = clock ? clock : &SystemClock::instance();
  impl_->rebuild();
}

unsigned long CTQRS7S::DialWaitSeconds() const { return impl_->dialWait; }

std::uint32_t CTQRS7S::Baud() const { return impl_->protocol->baud(); }

int CTQRS7S::Z70OpenComm(int port, int usingModem, char* telNumber, unsigned long waitDialSeconds) {
  auto& d = *impl_;
  // A modem link without a usable number fails before anything is touched or sent.
  if (usingModem && !validPhoneNumber(telNumber)) return 0;
  d.modem = usingModem;
  if (d.line.isOpen()) Z70CloseComm();
  if (port < 1 || !d.line.open(winapi::comDevicePath(port))) return 0;
  d.line.purgeInput();
  d.line.purgeOutput();
  // A failure after the open closes the port directly, without the hang-up guard of Z70CloseComm.
  auto fail = [&] {
    d.line.close();
    return 0;
  };
  if (!TimeOutSetting(kOpenTimeoutConstMs)) return fail();
  if (!usingModem) return Z70SetupConnect(port) ? 1 : fail();

  if (!ATSetupConnect(d.line.fd(), port)) return fail();
  // Waits outside 10 to 60 seconds fall back to 10: 30 stays 30, while 5 and 90 both become 10.
  d.dialWait = (waitDialSeconds >= 10 && waitDialSeconds <= 60) ? waitDialSeconds : kDefaultDialWait;
  for (const char* command : kSetupCommands) {
    if (!ATCommandToModem(d.line.fd(), command) || !ATRecieveResultFromModem(command))
      return fail();
  }
  const std::string dial = std::string("ATD") + telNumber;
  if (!ATCommandToModem(d.line.fd(), dial.c_str()) || !ATRecieveResultFromModem(dial.c_str()))
    return fail();
  // The guard in Z70CloseComm counts from connectMs, which is taken after this one-second pause
  // and not when the modem answered.
  d.clock->sleepMs(1000);
  d.connectMs = d.clock->nowMs();
  return 1;
}

int CTQRS7S::Z70CloseComm() {
  auto& d = *impl_;
  if (!d.line.isOpen()) return 1;
  d.line.setDtr(false);  // hangs a modem up; a pty has no DTR
  d.line.purgeInput();
  d.line.purgeOutput();
  if (d.modem) {
    // Give the modem its time after the connection before the line drops.
    const auto elapsed = (d.clock->nowMs() - d.connectMs) / 1000;
    // Elapsed time is in whole seconds, rounded down: closing 1900 ms after the connection gives
    // 1, so the wait is 2000 ms, and from 3000 ms on there is none.
    if (elapsed < kHangUpGuardSeconds)
      d.clock->sleepMs(static_cast<std::uint32_t>((kHangUpGuardSeconds - elapsed) * 1000));
  }
  return d.line.close() ? 1 : 0;
}

// Sends wake-up packets without awaiting a reply, so the 1 returned says nothing about whether the
// terminal woke.
int CTQRS7S::Z70DevicePowerON() {
  if (impl_->line.isOpen()) impl_->protocol->wakeUp(Protocol::wakeUpCount(impl_->protocol->baud()));
  return 1;
}

// Makes one try with fixed time-outs, unlike Z70SendCommand, which takes the result time-out from
// the caller and repeats the command when no valid reply comes.
int CTQRS7S::Z70Handshake(std::uint8_t machine, std::uint8_t command, std::uint32_t param,
                          std::uint16_t* result, std::uint32_t* value) {
  if (!impl_->line.isOpen()) return 0;
  return impl_->protocol->handshake(machine, command, param, result, value) ? 1 : 0;
}

int CTQRS7S::Z70SendCommand(std::uint8_t machine, std::uint8_t command, std::uint32_t param,
                            std::uint16_t* result, std::uint32_t* value, std::uint32_t timeoutMs) {
  if (!impl_->line.isOpen()) return 0;
  return impl_->protocol->command(machine, command, param, result, value, timeoutMs) ? 1 : 0;
}

int CTQRS7S::Z70WriteData(void* buffer, std::uint32_t length, std::uint8_t machine,
                          std::uint8_t command, std::uint32_t param, std::uint16_t* result,
                          std::uint32_t* value, std::uint32_t timeoutMs, int blockSize) {
  if (!impl_->line.isOpen()) return 0;
  return impl_->protocol->writeData(buffer, length, machine, command, param, result, value,
                                    timeoutMs, blockSize)
             ? 1
             : 0;
}

int CTQRS7S::Z70ReadData(void* buffer, std::uint32_t length, std::uint8_t machine,
                         std::uint8_t command, std::uint32_t param, std::uint16_t* result,
                         std::uint32_t* value, std::uint32_t timeoutMs, int blockSize) {
  if (!impl_->line.isOpen()) return 0;
  return impl_->protocol->readData(buffer, length, machine, command, param, result, value,
                                   timeoutMs, blockSize)
             ? 1
             : 0;
}

int CTQRS7S::Z70ReadDataOnline(std::uint8_t machine, void* buffer, std::uint16_t length,
                               std::uint32_t timeoutMs) {
  if (!impl_->line.isOpen()) return 0;
  return impl_->protocol->readOnline(machine, buffer, length, timeoutMs) ? 1 : 0;
}

// The buffer needs room for 256 bytes, the most that one call asks for; use the returned count as
// the length of the text.
std::uint32_t CTQRS7S::ATRecieveDataFromModem(char* buffer) {
  if (!buffer || !impl_->line.isOpen()) return 0;
  const auto waiting = impl_->line.bytesWaiting();
  if (waiting == 0) return 0;
  return static_cast<std::uint32_t>(impl_->line.readAvailable(
      reinterpret_cast<std::uint8_t*>(buffer), std::min(waiting, kReplyLimit)));
}

// The protocol gets the same rate as the line, since its time-outs per byte depend on it. DTR and
// RTS stay low on a direct line, whereas ATSetupConnect raises both for the modem.
std::uint16_t CTQRS7S::Z70SetupConnect(int port) {
  auto& d = *impl_;
  const auto settings = parseLineEntry(winapi::readPortSetting(port), kLinkRates);
  if (!settings) return 0;
  d.protocol->setBaud(settings->baud);
  if (!d.line.configure(*settings)) return 0;
  d.line.setDtr(false);
  d.line.setRts(false);
  return 1;
}

int CTQRS7S::ATSetupConnect(int, int port) {
  auto& d = *impl_;
  const auto settings = parseLineEntry(winapi::readPortSetting(port), kLinkRates, true);
  if (!settings) return 0;
  d.protocol->setBaud(settings->baud);
  if (!d.line.configure(*settings)) return 0;
  d.line.setDtr(true);
  d.line.setRts(true);
  return 1;
}

int CTQRS7S::ATCommandToModem(int, const char* command) {
  auto& d = *impl_;
  if (!command || !d.line.isOpen()) return 0;
  const std::string text = std::string(command) + "\r";
  // Clearing the input first keeps a late answer to the previous command from being taken for this
  // one's.
  d.line.purgeInput();
  d.line.purgeOutput();
  d.clock->sleepMs(1);
  const auto n = d.line.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                              Protocol::writeTimeout(kOpenTimeoutConstMs, text.size()));
  d.line.drain();
  if (n != text.size()) {
    d.clock->sleepMs(1);
    return 0;
  }
  return 1;
}

int CTQRS7S::ATRecieveResultFromModem(const char* command) {
  auto& d = *impl_;
  if (!command || !d.line.isOpen()) return 0;
  const bool dialling = startsWithNoCase(command, "ATD");
  // An ordinary command gets 20 slices, or one second; dialling with a wait of 30 gets 600 slices,
  // or 30 seconds.
  const std::uint32_t slices = dialling ? kSlicesPerSecond * d.dialWait : kSlicesPerSecond;
  // The answer is awaited here on the caller's thread: no reader thread, no named events.
  ModemReply reply;
  char chunk[kReplyLimit];
  for (std::uint32_t slice = 0; slice < slices; ++slice) {
    if (!d.line.waitReadable(kSliceMs)) continue;
    // An answer may come in pieces, which reply gathers; a fresh reply object per command keeps
    // old text out of the verdict.
    const auto n = ATRecieveDataFromModem(chunk);
    switch (reply.add(std::string_view(chunk, n))) {
      case ModemReply::Verdict::Done: return 1;
      case ModemReply::Verdict::Failed: return 0;  // a modem that says it failed need not be waited out
      case ModemReply::Verdict::Waiting: break;
    }
  }
  return 0;
}

void CTQRS7S::ATBreakFromDialing() {
  // The AT answer is awaited on the caller's thread, so there is no reader to end.
}

// Time-outs are passed with each write and each wait for input, so this only checks that the port
// is open.
int CTQRS7S::TimeOutSetting(std::uint32_t) { return impl_->line.isOpen() ? 1 : 0; }

// This and the next four methods each run one step of an exchange, without retries. The order on
// the line is command packet, acknowledgement, then the data of a write, then the result; a read
// takes its data packet after the result.
int CTQRS7S::TransCommand(std::uint8_t machine, std::uint8_t command, std::uint32_t param,
                          std::uint16_t valueLow, std::uint16_t blockIndex,
                          std::uint16_t dataLength) {
  if (!impl_->line.isOpen()) return 0;
  return impl_->protocol->sendCommandPacket(machine, command, param, valueLow, blockIndex,
                                            dataLength)
             ? 1
             : 0;
}

int CTQRS7S::ReceiveCmdAck(std::uint8_t machine, std::uint32_t timeoutMs) {
  if (!impl_->line.isOpen()) return 0;
  return impl_->protocol->receiveAck(machine, timeoutMs) ? 1 : 0;
}

int CTQRS7S::ReceiveCmdExeResult(std::uint8_t machine, std::uint16_t* result,
                                 std::uint32_t* value, std::uint32_t timeoutMs) {
  if (!impl_->line.isOpen()) return 0;
  return impl_->protocol->receiveResult(machine, result, value, timeoutMs) ? 1 : 0;
}

int CTQRS7S::TransData(std::uint8_t machine, std::uint8_t* data, std::uint32_t length) {
  if (!impl_->line.isOpen() || !data) return 0;
  return impl_->protocol->sendDataPacket(machine, data, length) ? 1 : 0;
}

int CTQRS7S::ReceiveData(std::uint8_t machine, std::uint8_t* data, std::uint32_t length,
                         std::uint32_t timeoutMs) {
  if (!impl_->line.isOpen() || !data) return 0;
  return impl_->protocol->receiveDataPacket(machine, data, length, timeoutMs) ? 1 : 0;
}

int CTQRS7S::FpWriteBlock(void* buffer, std::uint8_t machine, std::uint8_t command,
                          std::uint32_t param, std::uint16_t blockIndex, std::uint16_t length,
                          std::uint16_t* result, std::uint32_t* value, std::uint32_t timeoutMs) {
  if (!impl_->line.isOpen()) return 0;
  return impl_->protocol->writeBlock(static_cast<const std::uint8_t*>(buffer), machine, command,
                                     param, blockIndex, length, result, value, timeoutMs)
             ? 1
             : 0;
}

// A return of 1 with a result word of 0 means that the terminal refused the block and the buffer
// was not filled.
int CTQRS7S::FpReadBlock(void* buffer, std::uint8_t machine, std::uint8_t command,
                         std::uint32_t param, std::uint16_t blockIndex, std::uint16_t length,
                         std::uint16_t* result, std::uint32_t* value, std::uint32_t timeoutMs) {
  if (!impl_->line.isOpen()) return 0;
  return impl_->protocol->readBlock(static_cast<std::uint8_t*>(buffer), machine, command, param,
                                    blockIndex, length, result, value, timeoutMs)
             ? 1
             : 0;
}
