/*
 * Carries commands, block transfers and online reads to a terminal over a serial or modem line, or
 * over a TCP connection. Each library owns a Protocol bound to its channel and clock, so changing
 * either one builds a new Protocol. An open call has to succeed before a transfer does anything
 * but return 0, and time-outs given by the caller pass through the optional cap on their way.
 * Opening a serial port takes its rate from the port's profile entry, which writePortBaud edits,
 * so a new rate takes effect at the next open.
 */
#include "links/legacy/legacy_libraries.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "links/wire/protocol.h"
#include "links/wire/serial_channel.h"
#include "links/wire/socket_channel.h"
#include "platform/winapi/profile.h"
#include "platform/winapi/serial_line.h"

namespace tessaly::legacylinks {

using namespace tessaly::wire;

namespace {

constexpr std::uint32_t kConnectTimeoutMs = 10000;
constexpr unsigned kDefaultDialWait = 10;
// Modem answers are polled in slices of this length, which gives 1000 / 50 = 20 slices for each
// second of waiting.
constexpr std::uint32_t kSliceMs = 50;
constexpr std::size_t kReplyLimit = 256;
constexpr std::size_t kMaxPhoneDigits = 60;
constexpr std::int64_t kHangUpGuardMs = 3000;
// Sent in this order, each needing its OK. ATQ0 turns on the result codes that awaitAnswer looks
// for, and AT&F restores the factory settings, so echo is switched on again after it.
const char* const kModemSetup[] = {"ATQ0", "ATE1", "AT&F", "ATE1", "ATN1", "AT%E1", "ATH0", "ATS0=1"};

// Only what a dial string may hold: no CR or ';' can slip further commands to the modem.
bool validPhoneNumber(const char* number) {
  if (!number || !*number) return false;
  const std::string_view text(number);
  if (text.size() > kMaxPhoneDigits) return false;
  // strchr also matches a terminating NUL, but a view built from a C string holds none, so only
  // the listed characters pass.
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || std::strchr("*#,WwPpTt!@ -()", c) != nullptr;
  });
}

// A cap of 0 means no limit: with a cap of 200 a time-out of 5000 becomes 200 and one of 100 stays
// 100, while with a cap of 0 the 5000 is kept.
std::uint32_t capped(std::uint32_t ms, std::uint32_t cap) { return cap && ms > cap ? cap : ms; }

}  // namespace

// Members are initialised in declaration order: channel refers to line, and the initialiser of
// protocol calls make, which uses both clock and channel. Moving protocol above them would hand it
// objects that do not exist yet.
struct SerialLibrary::Impl {
  Clock* clock = &SystemClock::instance();
  winapi::SerialLine line;
  SerialChannel channel{line};
  std::unique_ptr<Protocol> protocol = make(0);
  bool modem = false;
  // Clock reading taken once a dialled connection has settled; CloseComm measures its hang-up
  // guard from it.
  std::int64_t connectMs = 0;
  int kind = 0;
  std::uint32_t cap = 0;

  std::unique_ptr<Protocol> make(std::uint32_t baud) {
    auto p = std::make_unique<Protocol>(channel, *clock, ProtocolOptions{Carrier::Serial});
    p->setBaud(baud);
    return p;
  }

  // The carriage return ends the command for the modem. A partly written command counts as a
  // failure.
  bool sendLine(const std::string& command) {
    const std::string text = command + "\r";
    // Drops what is left of earlier answers, so that awaitAnswer cannot take an old OK for the
    // answer to this command.
    line.purgeInput();
    const auto n = line.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                              Protocol::writeTimeout(100, text.size()));
    line.drain();
    return n == text.size();
  }

  // Waits for the modem's answer line: OK (or CONNECT when dialling) is success, a failure
  // text ends the wait at once.
  bool awaitAnswer(bool dialling, unsigned seconds) {
    std::string reply;
    // Dialling for 30 seconds gives 600 slices. Any other command gets 20 slices, about one
    // second, whatever seconds says.
    const std::uint32_t slices = (dialling ? seconds : 1) * (1000 / kSliceMs);
    std::uint8_t chunk[kReplyLimit];
    for (std::uint32_t i = 0; i < slices; ++i) {
      if (!line.waitReadable(kSliceMs)) continue;
      // Reads no more than the room left below the limit: with 200 characters collected, at most
      // 56 are taken.
      const auto n = line.readAvailable(chunk, std::min(kReplyLimit - reply.size(), sizeof chunk));
      reply.append(reinterpret_cast<const char*>(chunk), n);
      // Without a carriage return the answer is still incomplete, so collecting goes on. A full
      // buffer is emptied first, since otherwise the next read would have room for nothing.
      if (reply.find('\r') == std::string::npos) {
        if (reply.size() >= kReplyLimit) reply.clear();
        continue;
      }
      // The modem echoes each command, and an echo such as ATE1 also ends in a carriage return. It
      // holds neither a success nor a failure text, so the loop goes on until the real answer is
      // appended behind it.
      if (dialling ? reply.find("CONNECT") != std::string::npos : reply.find("OK") != std::string::npos)
        return true;
      for (const char* failure : {"NO CARRIER", "BUSY", "NO DIALTONE", "NO ANSWER", "ERROR"})
        if (reply.find(failure) != std::string::npos) return false;
      if (reply.size() >= kReplyLimit) reply.clear();
    }
    return false;
  }
};

SerialLibrary::SerialLibrary(Clock* clock) : impl_(std::make_unique<Impl>()) { setClock(clock); }

SerialLibrary::~SerialLibrary() {
  // Goes through CloseComm so that a modem is hung up and given its guard time even when the owner
  // never closed the line.
  if (impl_->line.isOpen()) CloseComm();
}

void SerialLibrary::setClock(Clock* clock) {
  impl_->clock = clock ? clock : &SystemClock::instance();
  // The Protocol keeps the clock it was built with, so a new one is needed; the rate is carried
  // over because baud() and the wake-up count read it from there.
  impl_->protocol = impl_->make(impl_->protocol->baud());
}

void SerialLibrary::setTimeoutCap(std::uint32_t ms) { impl_->cap = ms; }
bool SerialLibrary::isOpen() const { return impl_->line.isOpen(); }
int SerialLibrary::deviceKind() const { return impl_->kind; }
std::uint32_t SerialLibrary::baud() const { return impl_->protocol->baud(); }

// Gives 1 only when the port is configured and, for a modem, the call is connected. A failure
// after the port was opened closes it again, so no half-open line remains.
int SerialLibrary::OpenComm(int port, int useModem, const char* telNumber, int waitDialSeconds) {
  auto& d = *impl_;
  if (d.line.isOpen()) CloseComm();
  // A modem line without a usable number fails before the port is touched.
  if (useModem && !validPhoneNumber(telNumber)) return 0;
  // The rate and format come from the port's profile entry, not from the caller. An entry that
  // cannot be parsed makes the open fail.
  const auto settings = parseLineEntry(winapi::readPortSetting(port), kLegacyRates, useModem != 0);
  if (port < 1 || !settings) return 0;
  if (!d.line.open(winapi::comDevicePath(port))) return 0;
  auto fail = [&] {
    d.line.close();
    return 0;
  };
  if (!d.line.configure(*settings)) return fail();
  // From here on the frames and the wake-up count use the rate the port was just configured with.
  d.protocol = d.make(settings->baud);
  d.line.purgeInput();
  d.line.purgeOutput();
  d.modem = useModem != 0;
  // Both control lines are raised for a modem and lowered for a direct line.
  d.line.setDtr(d.modem);
  d.line.setRts(d.modem);
  if (!d.modem) return 1;
  // A wait outside 10 to 60 seconds is replaced, not clamped: 30 stays 30, but both 5 and 90
  // become 10.
  const unsigned wait =
      (waitDialSeconds >= 10 && waitDialSeconds <= 60) ? unsigned(waitDialSeconds) : kDefaultDialWait;
  for (const char* command : kModemSetup)
    if (!d.sendLine(command) || !d.awaitAnswer(false, 1)) return fail();
  if (!d.sendLine(std::string("ATD") + telNumber) || !d.awaitAnswer(true, wait)) return fail();
  // The connection gets a second to settle. connectMs is taken after this pause, so the hang-up
  // guard does not count it.
  d.clock->sleepMs(1000);
  d.connectMs = d.clock->nowMs();
  return 1;
}

// Closing a line that is not open succeeds, so callers may close without asking first.
int SerialLibrary::CloseComm() {
  auto& d = *impl_;
  if (!d.line.isOpen()) return 1;
  d.line.setDtr(false);  // hangs a modem up
  d.line.purgeInput();
  d.line.purgeOutput();
  if (d.modem) {
    // The modem needs its time after connecting before the line drops.
    const auto elapsed = d.clock->nowMs() - d.connectMs;
    // Closing 1200 ms after connectMs sleeps for the remaining 1800 ms; after 3000 ms or more
    // there is no wait.
    if (elapsed < kHangUpGuardMs) d.clock->sleepMs(static_cast<std::uint32_t>(kHangUpGuardMs - elapsed));
  }
  d.modem = false;
  return d.line.close() ? 1 : 0;
}

int SerialLibrary::SendCommand(std::uint8_t machine, std::uint8_t command, std::uint32_t param,
                               std::uint16_t* result, std::uint32_t* value, std::uint32_t timeoutMs) {
  if (!isOpen()) return 0;
  return impl_->protocol->command(machine, command, param, result, value, capped(timeoutMs, impl_->cap)) ? 1 : 0;
}

int SerialLibrary::WriteData(const void* buffer, std::uint32_t length, std::uint8_t machine,
                             std::uint8_t command, std::uint32_t param, std::uint16_t* result,
                             std::uint32_t* value, std::uint32_t timeoutMs, int blockSize) {
  if (!isOpen()) return 0;
  return impl_->protocol->writeData(buffer, length, machine, command, param, result, value,
                                    capped(timeoutMs, impl_->cap), blockSize)
             ? 1
             : 0;
}

int SerialLibrary::ReadData(void* buffer, std::uint32_t length, std::uint8_t machine,
                            std::uint8_t command, std::uint32_t param, std::uint16_t* result,
                            std::uint32_t* value, std::uint32_t timeoutMs, int blockSize) {
  if (!isOpen()) return 0;
  return impl_->protocol->readData(buffer, length, machine, command, param, result, value,
                                   capped(timeoutMs, impl_->cap), blockSize)
             ? 1
             : 0;
}

int SerialLibrary::DevicePowerON() {
  if (!isOpen()) return 0;
  // The number of wake-up bytes depends on the rate, so it is worked out from the Protocol of the
  // current open.
  return impl_->protocol->wakeUp(Protocol::wakeUpCount(impl_->protocol->baud())) ? 1 : 0;
}

int SerialLibrary::SetDeviceKind(int kind) {
  // Only remembered for deviceKind(); nothing is sent to the terminal, so this works on a closed
  // line too.
  impl_->kind = kind;
  return 1;
}

int SerialLibrary::ReadDataOnline(std::uint8_t machine, void* buffer, std::uint32_t length,
                                  std::uint32_t timeoutMs) {
  if (!isOpen()) return 0;
  return impl_->protocol->readOnline(machine, buffer, length, capped(timeoutMs, impl_->cap)) ? 1 : 0;
}

// protocol must stay below clock, socket and substitute, because its initialiser calls make, which
// reads all three.
struct NetLibrary::Impl {
  Clock* clock = &SystemClock::instance();
  SocketChannel socket;
  Channel* substitute = nullptr;
  bool substituteOpen = false;
  std::unique_ptr<Protocol> protocol = make();
  int fd = -1;
  int kind = 0;
  std::uint32_t cap = 0;

  Channel& channel() { return substitute ? *substitute : socket; }
  // A substitute channel has no descriptor, so a flag set by NetOpen stands in for it.
  bool connected() const { return substitute ? substituteOpen : fd >= 0; }
  std::unique_ptr<Protocol> make() {
    return std::make_unique<Protocol>(channel(), *clock, ProtocolOptions{Carrier::Tcp});
  }
};

NetLibrary::NetLibrary(Clock* clock) : impl_(std::make_unique<Impl>()) { setClock(clock); }

NetLibrary::~NetLibrary() { NetClose(); }

void NetLibrary::setClock(Clock* clock) {
  impl_->clock = clock ? clock : &SystemClock::instance();
  impl_->protocol = impl_->make();
}

void NetLibrary::setChannel(Channel* channel) {
  // Closes before the swap, because connected() judges by the flag or by the descriptor depending
  // on whether a substitute is set.
  NetClose();
  impl_->substitute = channel;
  impl_->protocol = impl_->make();
}

void NetLibrary::setTimeoutCap(std::uint32_t ms) { impl_->cap = ms; }
// Stricter than connected(): a TCP link whose socket channel reports itself closed is no longer
// open here. The transfer calls test only connected(), so on such a link they still go to the
// Protocol and return its outcome.
bool NetLibrary::isOpen() const { return impl_->connected() && (impl_->substitute || !impl_->socket.closed()); }
int NetLibrary::deviceKind() const { return impl_->kind; }

// An earlier connection is ended first, even when the new address turns out to be empty or cannot
// be reached.
int NetLibrary::NetOpen(const char* address, long port) {
  NetClose();
  if (!address || !*address) return 0;
  if (impl_->substitute) {
    impl_->substituteOpen = true;
    return 1;
  }
  const int fd = connectTcp(address, port, kConnectTimeoutMs);
  if (fd < 0) return 0;
  impl_->fd = fd;
  impl_->socket.setFd(fd);
  return 1;
}

// Always gives 1, so it can be called at any time, from the destructor too.
int NetLibrary::NetClose() {
  impl_->substituteOpen = false;
  if (impl_->fd < 0) return 1;
  ::shutdown(impl_->fd, SHUT_RDWR);
  ::close(impl_->fd);
  impl_->fd = -1;
  // Detaches the channel as well, since the system may give the same descriptor number to another
  // file or socket.
  impl_->socket.setFd(-1);
  return 1;
}

int NetLibrary::NetSendCommand(std::uint8_t machine, std::uint8_t command, std::uint32_t param,
                               std::uint16_t* result, std::uint32_t* value, std::uint32_t timeoutMs) {
  if (!impl_->connected()) return 0;
  return impl_->protocol->command(machine, command, param, result, value, capped(timeoutMs, impl_->cap)) ? 1 : 0;
}

int NetLibrary::NetWriteData(const void* buffer, std::uint32_t length, std::uint8_t machine,
                             std::uint8_t command, std::uint32_t param, std::uint16_t* result,
                             std::uint32_t* value, std::uint32_t timeoutMs, int blockSize) {
  if (!impl_->connected()) return 0;
  return impl_->protocol->writeData(buffer, length, machine, command, param, result, value,
                                    capped(timeoutMs, impl_->cap), blockSize)
             ? 1
             : 0;
}

int NetLibrary::NetReadData(void* buffer, std::uint32_t length, std::uint8_t machine,
                            std::uint8_t command, std::uint32_t param, std::uint16_t* result,
                            std::uint32_t* value, std::uint32_t timeoutMs, int blockSize) {
  if (!impl_->connected()) return 0;
  return impl_->protocol->readData(buffer, length, machine, command, param, result, value,
                                   capped(timeoutMs, impl_->cap), blockSize)
             ? 1
             : 0;
}

int NetLibrary::NetDevicePowerON() {
  if (!impl_->connected()) return 0;
  return impl_->protocol->wakeUp(20) ? 1 : 0;
}

int NetLibrary::NetSetDeviceKind(int kind) {
  impl_->kind = kind;
  return 1;
}

int NetLibrary::NetReadDataOnline(void* buffer, std::uint32_t length, std::uint8_t machine,
                                  std::uint16_t* result, std::uint32_t* value, std::uint32_t timeoutMs) {
  if (!impl_->connected()) return 0;
  return impl_->protocol->readOnline(machine, buffer, length, capped(timeoutMs, impl_->cap), result, value) ? 1 : 0;
}

bool writePortBaud(int port, std::int32_t baud) {
  if (port < 1 || baud <= 0) return false;
  const auto rate = static_cast<std::uint32_t>(baud);
  // The rate has to be known both to the line and to the legacy list, because OpenComm parses the
  // entry against that list.
  if (!winapi::SerialLine::supportedBaud(rate) ||
      std::find(std::begin(kLegacyRates), std::end(kLegacyRates), rate) == std::end(kLegacyRates))
    return false;
  const auto entry = winapi::readPortSetting(port);
  // No entry reads as the line's default configuration.
  std::string text = entry.value_or("9600,n,8,1");
  const auto comma = text.find(',');
  // Everything from the first comma on is kept: \"9600,e,7,1\" with a rate of 19200 becomes
  // \"19200,e,7,1\". An entry without a comma gets the default rest.
  std::string rest = comma == std::string::npos ? ",n,8,1" : text.substr(comma);
  const std::string current = text.substr(0, comma);
  // The test for entry matters at 9600: a missing entry reads as the default text and would look
  // equal, yet nothing would be stored in the profile.
  if (entry && current == std::to_string(rate)) return true;
  return winapi::writePortSetting(port, std::to_string(rate) + rest);
}

}  // namespace tessaly::legacylinks
