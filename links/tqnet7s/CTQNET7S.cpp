/*
 * Gives each link object one terminal connection and lets only one object in the process hold a
 * given address text. SocketOpen reserves the address in a shared map, connects and then fills the
 * entry; SocketClose shuts the socket and releases the address last. Two Protocol objects work
 * over the same channel: one frames for TCP and serves the whole transfers, the single blocks and
 * the TransCommand2 and ReceiveData2 pair, while the other frames for a serial carrier and serves
 * the separate command, acknowledge, data and result steps. Exchanges return 0 while no connection
 * is open.
 */
#include "links/tqnet7s/CTQNET7S.h"

#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

#include "links/wire/protocol.h"
#include "links/wire/socket_channel.h"

using namespace tessaly::wire;

namespace {

constexpr std::uint32_t kConnectTimeoutMs = 10000;
constexpr std::uint32_t kClosePauseMs = 100;

// One connection of the process: what the map holds under its address text.
struct TimeoutSocket {
  // Stays -1 when a substitute channel carries the frames, so the closing code has nothing to
  // shut.
  int fd = -1;
  long port = 0;
  std::string ipText;
  int state = -1;  // 1 after a reply that passed its tests
};

// The process-wide connection map. Whatever is left in it is shut when the library unloads.
class ConnectionMap {
 public:
  ~ConnectionMap() {
    std::lock_guard lock(mutex_);
    for (auto& [ip, socket] : map_) {
      // A null entry is an address reserved by an open that has not finished connecting.
      if (!socket || socket->fd < 0) continue;
      ::shutdown(socket->fd, SHUT_RDWR);
      ::close(socket->fd);
      // The structure belongs to its link object, so it is marked, not deleted; a SocketClose that
      // finds -1 does not close the descriptor a second time.
      socket->fd = -1;
    }
    map_.clear();
  }
  // Reserves the address for one link object; false while another holds it.
  bool reserve(const std::string& ip) {
    std::lock_guard lock(mutex_);
    // emplace leaves an existing entry alone and reports false. The null placeholder holds the
    // address while the caller connects, so the lock need not be kept for a connect that may take
    // up to ten seconds.
    return map_.emplace(ip, nullptr).second;
  }
  void fill(const std::string& ip, TimeoutSocket* socket) {
    std::lock_guard lock(mutex_);
    map_[ip] = socket;
  }
  void erase(const std::string& ip) {
    std::lock_guard lock(mutex_);
    map_.erase(ip);
  }
  int size() {
    std::lock_guard lock(mutex_);
    // Counts addresses that are only reserved as well as finished connections.
    return static_cast<int>(map_.size());
  }
  // Lets SocketClose shut its descriptor under the same lock as the destructor above. The mutex is
  // not recursive, so none of the other methods may be called while it is held.
  std::mutex& mutex() { return mutex_; }

 private:
  std::mutex mutex_;
  std::map<std::string, TimeoutSocket*> map_;
};

ConnectionMap& connections() {
  // Built at the first call, and the language makes that first call safe between threads.
  static ConnectionMap map;
  return map;
}

}  // namespace

struct CTQNET7S::Impl {
  Clock* clock = &SystemClock::instance();
  // Owned here, while the map holds only a plain pointer to it; the entry must therefore be gone
  // before this is reset.
  std::unique_ptr<TimeoutSocket> socket;
  SocketChannel channel;
  Channel* substitute = nullptr;
  std::unique_ptr<Protocol> tcp;
  std::unique_ptr<Protocol> serial;

  Impl() { rebuild(); }
  // A Protocol is bound to its carrier and clock when it is built, so both are built anew whenever
  // either changes.
  void rebuild() {
    Channel& carrier = substitute ? *substitute : channel;
    tcp = std::make_unique<Protocol>(carrier, *clock, ProtocolOptions{Carrier::Tcp});
    serial = std::make_unique<Protocol>(carrier, *clock, ProtocolOptions{Carrier::Serial});
  }
  // With a substitute channel the descriptor is always -1, so having a socket object is enough.
  // Otherwise a descriptor that was shut at unload also counts as closed.
  bool open() const { return socket && (substitute || socket->fd >= 0); }
};

CTQNET7S::CTQNET7S() : impl_(std::make_unique<Impl>()) {}

CTQNET7S::~CTQNET7S() {
  if (impl_->socket) SocketClose();
}

void CTQNET7S::SetClock(Clock* clock) {
  impl_->clock = clock ? clock : &SystemClock::instance();
  impl_->rebuild();
}

void CTQNET7S::SetChannel(Channel* channel) {
  // The old connection is closed while the old carrier is still set, and its address becomes free
  // again.
  if (impl_->socket) SocketClose();
  impl_->substitute = channel;
  impl_->rebuild();
}

int CTQNET7S::OpenConnections() { return connections().size(); }

int CTQNET7S::SocketOpen(const char* ipText, long port) {
  // Opening again drops the object's current connection first, even if the new address is empty or
  // refused. It also frees the address, so an object can reopen the one it already holds.
  if (impl_->socket) SocketClose();
  if (!ipText || !*ipText) return 0;
  // This text is the whole key. The port is not part of it, so a second object cannot hold the
  // same address on another port.
  const std::string ip = ipText;
  // Another link object holds this address: its connection stays undisturbed and this open
  // fails, since two objects interleaving frames on one socket could not tell replies apart.
  if (!connections().reserve(ip)) return 0;
  // A substitute channel stands for the connection: nothing is connected, the address is held.
  const int fd = impl_->substitute ? -1 : connectTcp(ipText, port, kConnectTimeoutMs);
  if (fd < 0 && !impl_->substitute) {
    // Without this the reservation would stay behind, and every later open of the address would be
    // refused.
    connections().erase(ip);
    return 0;
  }
  auto socket = std::make_unique<TimeoutSocket>();
  socket->fd = fd;
  socket->port = port;
  socket->ipText = ip;
  // Replaces the null placeholder, so that the map can shut this socket at unload.
  connections().fill(ip, socket.get());
  impl_->socket = std::move(socket);
  if (!impl_->substitute) impl_->channel.setFd(fd);
  return 1;
}

// Gives 1 in every case, also when nothing was open.
int CTQNET7S::SocketClose() {
  if (!impl_->socket) return 1;
  {
    // The unload path may shut the same socket; both go through the map's lock.
    std::lock_guard lock(connections().mutex());
    if (impl_->socket->fd >= 0) {
      ::shutdown(impl_->socket->fd, SHUT_RDWR);
      ::close(impl_->socket->fd);
      impl_->socket->fd = -1;
    }
  }
  // The address stays reserved during this pause, so no other link object can connect to it until
  // the pause is over.
  impl_->clock->sleepMs(kClosePauseMs);
  // The order matters: the key text lives inside the socket object, and the map must lose its
  // pointer before that object is deleted.
  connections().erase(impl_->socket->ipText);
  impl_->socket.reset();
  impl_->channel.setFd(-1);
  return 1;
}

int CTQNET7S::SocketDevicePowerON() {
  if (!impl_->open()) return 0;
  return impl_->tcp->wakeUp(20) ? 1 : 0;
}

int CTQNET7S::SocketSendCommand(std::uint8_t machine, std::uint8_t command, std::uint32_t param,
                                std::uint16_t* result, std::uint32_t* value,
                                std::uint32_t timeoutMs) {
  if (!impl_->open()) return 0;
  return impl_->tcp->command(machine, command, param, result, value, timeoutMs) ? 1 : 0;
}

int CTQNET7S::SocketReadData(void* buffer, std::uint32_t length, std::uint8_t machine,
                             std::uint8_t command, std::uint32_t param, std::uint16_t* result,
                             std::uint32_t* value, std::uint32_t timeoutMs, int blockSize) {
  if (!impl_->open()) return 0;
  return impl_->tcp->readData(buffer, length, machine, command, param, result, value, timeoutMs,
                              blockSize)
             ? 1
             : 0;
}

int CTQNET7S::SocketWriteData(void* buffer, std::uint32_t length, std::uint8_t machine,
                              std::uint8_t command, std::uint32_t param, std::uint16_t* result,
                              std::uint32_t* value, std::uint32_t timeoutMs, int blockSize) {
  if (!impl_->open()) return 0;
  return impl_->tcp->writeData(buffer, length, machine, command, param, result, value, timeoutMs,
                               blockSize)
             ? 1
             : 0;
}

int CTQNET7S::SocketReadDataOnline(void* buffer, std::uint32_t length, std::uint8_t machine,
                                   std::uint16_t* result, std::uint32_t* value,
                                   std::uint32_t timeoutMs) {
  if (!impl_->open()) return 0;
  const bool ok = impl_->tcp->readOnline(machine, buffer, length, timeoutMs, result, value);
  // Keeps the outcome of the latest online read, so a failed read also clears the mark left by an
  // earlier good one.
  impl_->socket->state = ok ? 1 : -1;
  return ok ? 1 : 0;
}

// Only sends the packet, with optional data, and has no result to report from the terminal;
// ReceiveData2 is the call that collects the reply.
int CTQNET7S::TransCommand2(std::uint8_t machine, std::uint8_t command, std::uint32_t param,
                            std::uint16_t valueLow, std::uint16_t blockIndex,
                            std::uint16_t dataLength, const std::uint8_t* data) {
  if (!impl_->open()) return 0;
  return impl_->tcp->sendCommandPacket(machine, command, param, valueLow, blockIndex, dataLength,
                                       data)
             ? 1
             : 0;
}

int CTQNET7S::ReceiveData2(std::uint8_t machine, std::uint16_t* result, std::uint32_t* value,
                           std::uint8_t* data, std::uint32_t length, std::uint32_t timeoutMs) {
  if (!impl_->open()) return 0;
  // Cleared before waiting, so the mark of an earlier reply cannot stand for this one.
  impl_->socket->state = -1;
  const bool ok = impl_->tcp->receiveTcpReply(machine, result, value, data, length, timeoutMs);
  if (ok) impl_->socket->state = 1;
  return ok ? 1 : 0;
}

// Moves the single block that blockIndex names, so the caller steps the index itself;
// SocketReadData takes the whole length and a block size instead.
int CTQNET7S::FpReadBlock(void* buffer, std::uint8_t machine, std::uint8_t command,
                          std::uint32_t param, std::uint16_t blockIndex, std::uint16_t length,
                          std::uint16_t* result, std::uint32_t* value, std::uint32_t timeoutMs) {
  if (!impl_->open()) return 0;
  return impl_->tcp->readBlock(static_cast<std::uint8_t*>(buffer), machine, command, param,
                               blockIndex, length, result, value, timeoutMs)
             ? 1
             : 0;
}

int CTQNET7S::FpWriteBlock(void* buffer, std::uint8_t machine, std::uint8_t command,
                           std::uint32_t param, std::uint16_t blockIndex, std::uint16_t length,
                           std::uint16_t* result, std::uint32_t* value, std::uint32_t timeoutMs) {
  if (!impl_->open()) return 0;
  return impl_->tcp->writeBlock(static_cast<const std::uint8_t*>(buffer), machine, command, param,
                                blockIndex, length, result, value, timeoutMs)
             ? 1
             : 0;
}

// First of the calls that use the serial framing over the same carrier. Each one does a single
// step, so the caller decides their order and handles a failed step itself.
int CTQNET7S::TransCommand(std::uint8_t machine, std::uint8_t command, std::uint32_t param,
                           std::uint16_t valueLow, std::uint16_t blockIndex,
                           std::uint16_t dataLength) {
  if (!impl_->open()) return 0;
  return impl_->serial->sendCommandPacket(machine, command, param, valueLow, blockIndex,
                                          dataLength)
             ? 1
             : 0;
}

int CTQNET7S::TransCommand1(std::uint8_t machine, std::uint8_t command, std::uint32_t param,
                            std::uint16_t valueLow, std::uint16_t blockIndex,
                            std::uint16_t dataLength) {
  // Same behaviour as TransCommand under a second name, including the 0 when nothing is open.
  return TransCommand(machine, command, param, valueLow, blockIndex, dataLength);
}

int CTQNET7S::ReceiveCmdAck(std::uint8_t machine, std::uint32_t timeoutMs) {
  if (!impl_->open()) return 0;
  return impl_->serial->receiveAck(machine, timeoutMs) ? 1 : 0;
}

int CTQNET7S::ReceiveCmdExeResult(std::uint8_t machine, std::uint16_t* result,
                                  std::uint32_t* value, std::uint32_t timeoutMs) {
  if (!impl_->open()) return 0;
  return impl_->serial->receiveResult(machine, result, value, timeoutMs) ? 1 : 0;
}

int CTQNET7S::ReceiveData(std::uint8_t machine, std::uint8_t* data, std::uint32_t length,
                          std::uint32_t timeoutMs) {
  // Missing data is refused here, before the Protocol is reached, and looks the same to the caller
  // as a closed link or a failed receive.
  if (!impl_->open() || !data) return 0;
  return impl_->serial->receiveDataPacket(machine, data, length, timeoutMs) ? 1 : 0;
}

int CTQNET7S::TransData(std::uint8_t machine, const std::uint8_t* data, std::uint32_t length) {
  if (!impl_->open() || !data) return 0;
  return impl_->serial->sendDataPacket(machine, data, length) ? 1 : 0;
}
