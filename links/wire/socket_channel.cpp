/*
 * Moves bytes over a stream socket without blocking in send or recv, and opens such sockets. Both
 * directions try the transfer first and poll only when the kernel has no room or no data, until
 * the deadline of the call runs out. An end of stream or a hard error sets closed_, after which
 * calls fail at once until setFd supplies a socket.
 */
#include "links/wire/socket_channel.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/winapi/deadline.h"

namespace tessaly::wire {

using winapi::Deadline;

bool SocketChannel::send(const std::uint8_t* bytes, std::size_t n, std::uint32_t timeoutMs) {
  if (fd_ < 0 || closed_) return false;
  // One deadline covers the whole buffer, so a peer that takes a few bytes at a time cannot
  // stretch the wait.
  const Deadline deadline(timeoutMs);
  std::size_t sent = 0;
  while (sent < n) {
    // MSG_NOSIGNAL: a peer that went away must fail the send, not kill the process.
    const auto r = ::send(fd_, bytes + sent, n - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (r > 0) {
      sent += static_cast<std::size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT, 0};
      const int wait = deadline.leftMs();
      if (wait == 0) return false;
      // A poll that timed out is looked at again: the deadline, not poll, ends the wait.
      if (::poll(&p, 1, wait) < 0 && errno != EINTR) return false;
      continue;
    }
    // The stream is given up here, since part of the frame may already have gone out.
    closed_ = true;
    return false;
  }
  return true;
}

std::size_t SocketChannel::receive(std::uint8_t* into, std::size_t n, std::uint32_t timeoutMs) {
  if (fd_ < 0 || closed_) return 0;
  const Deadline deadline(timeoutMs);
  std::size_t got = 0;
  while (got < n) {
    const auto r = ::recv(fd_, into + got, n - got, MSG_DONTWAIT);
    if (r > 0) {
      got += static_cast<std::size_t>(r);
      continue;
    }
    // As n - got is above zero, a result of 0 means that the peer ended the stream. Bytes gathered
    // before that are still returned.
    if (r == 0) {
      closed_ = true;
      break;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      closed_ = true;
      break;
    }
    pollfd p{fd_, POLLIN, 0};
    const int wait = deadline.leftMs();
    if (wait == 0) break;
    // A poll that timed out is looked at again: the deadline, not poll, ends the wait.
    if (::poll(&p, 1, wait) < 0 && errno != EINTR) break;
  }
  return got;
}

void SocketChannel::discardInput() {
  if (fd_ < 0 || closed_) return;
  std::uint8_t scrap[4096];
  for (;;) {
    const auto r = ::recv(fd_, scrap, sizeof scrap, MSG_DONTWAIT);
    if (r > 0) continue;
    if (r == 0) closed_ = true;
    break;
  }
}

int connectTcp(const char* host, long port, std::uint32_t timeoutMs) {
  if (!host || port <= 0 || port > 65535) return -1;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(host, service.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  // Addresses are tried in the order the resolver gave, and the first that connects is kept.
  for (auto* a = found; a; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    // Close without lingering, as the terminals expect; no Nagle delay on small frames.
    linger off{0, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof off);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
    // A non-blocking connect goes on in the background. The socket turns writable on success and
    // on failure alike, so SO_ERROR decides which it was. If poll times out, r stays negative and
    // the socket is closed.
    if (r < 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, static_cast<int>(timeoutMs)) == 1) {
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        r = err == 0 ? 0 : -1;
      }
    }
    if (r == 0) break;
    ::close(fd);
    // Without this reset, a list with no reachable address would return the number of a closed
    // descriptor.
    fd = -1;
  }
  ::freeaddrinfo(found);
  return fd;
}

}  // namespace tessaly::wire
