#pragma once
// Channel over a connected stream socket. The socket is not owned.

#include "links/wire/channel.h"

namespace tessaly::wire {

class SocketChannel final : public Channel {
 public:
  explicit SocketChannel(int fd = -1) : fd_(fd) {}
  void setFd(int fd) { fd_ = fd; closed_ = false; }
  int fd() const { return fd_; }
  // True once the peer closed the connection or it broke.
  bool closed() const { return closed_; }

  bool send(const std::uint8_t* bytes, std::size_t n, std::uint32_t timeoutMs) override;
  std::size_t receive(std::uint8_t* into, std::size_t n, std::uint32_t timeoutMs) override;
  void discardInput() override;

 private:
  int fd_;
  bool closed_ = false;
};

// Connects a TCP stream socket to host:port within the time-out; -1 on failure.
int connectTcp(const char* host, long port, std::uint32_t timeoutMs);

}  // namespace tessaly::wire
