/*
 * Relays TCP connections from a loopback port to a target host, holding the bytes of each
 * direction for half the round trip before passing them on. One thread runs serve(), which owns
 * the connections: it flushes what is due, polls until the next due time or event, then accepts
 * and reads. Other threads reach it only through order(), which leaves a command under a lock and
 * wakes the poll through an eventfd. A stalled connection stays open but passes nothing on; a cut
 * one is closed at once.
 */
#include "tests/support/db/latency_relay.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace tessaly::testing {
namespace {

std::int64_t nowNs()
{
    // The monotonic clock keeps due times right when the system time is changed.
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::runtime_error failure(const std::string& what)
{
    // Adds the text of errno, so it suits failed system calls. getaddrinfo reports its errors by
    // return value, which is why connectTo throws its own message for it.
    return std::runtime_error("latency relay: " + what + ": " + std::strerror(errno));
}

void tune(int fd)
{
    // Every chunk goes out as soon as it is due: no coalescing of small writes on top of the delay.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

int connectTo(const std::string& host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        throw std::runtime_error("latency relay: cannot resolve " + host);
    int fd = -1;
    // Addresses are tried in the resolver's order until one connects, so a host with both IPv6 and
    // IPv4 addresses works if either answers.
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) throw failure("cannot connect to " + host + ":" + std::to_string(port));
    // Non-blocking mode is set only after connecting; before it, connect would return EINPROGRESS
    // and count as a failure.
    tune(fd);
    return fd;
}

// Bytes read from one side, waiting to be written to the other once due.
struct Chunk {
    // A time on the nowNs() clock. Chunks are queued in order of arrival with the same hold, so
    // the front one is the earliest due.
    std::int64_t due;
    std::vector<char> bytes;
    std::size_t sent = 0;
};

struct Direction {
    int from = -1, to = -1;
    std::deque<Chunk> held;
    bool ended = false;    // the reading side closed: shut the writing side once drained
    bool shutDown = false;
    bool stalled = false;  // bytes read are dropped, nothing is passed on
    std::atomic<std::uint64_t>* counter = nullptr;
};

struct Pair {
    Direction up, down; // client -> server, server -> client
    bool broken = false;
    bool stalled() const { return up.stalled; }
    // Both directions use the same two sockets, so closing those of one direction closes each
    // socket once.
    ~Pair()
    {
        ::close(up.from);
        ::close(up.to);
    }
};

// Writes what is due; false when the connection broke.
bool flush(Direction& d, std::int64_t now)
{
    // Returning true keeps the connection in place: neither held bytes nor a close reach the other
    // side.
    if (d.stalled) return true;
    while (!d.held.empty() && d.held.front().due <= now) {
        Chunk& c = d.held.front();
        const ssize_t n = ::send(d.to, c.bytes.data() + c.sent, c.bytes.size() - c.sent, MSG_NOSIGNAL);
        // A full socket buffer or an interrupted call is no break; the chunk stays at the front
        // for a later round.
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        c.sent += std::size_t(n);
        *d.counter += std::uint64_t(n);
        // A partial send means the buffer is full. Of 1000 bytes with 600 sent, the next call
        // starts at offset 600 with the remaining 400.
        if (c.sent < c.bytes.size()) return true;
        d.held.pop_front();
    }
    // The close is passed on only after the last held byte, and only for this direction, so the
    // other can still deliver its answer.
    if (d.ended && d.held.empty() && !d.shutDown) {
        ::shutdown(d.to, SHUT_WR);
        d.shutDown = true;
    }
    return true;
}

// Reads what is there; false when the connection broke.
bool take(Direction& d, std::int64_t due)
{
    static thread_local char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::recv(d.from, buf, sizeof buf, 0);
        if (n > 0) {
            // A stalled direction is still read, so the sender's writes go on succeeding while
            // their bytes vanish.
            if (!d.stalled) d.held.push_back({due, std::vector<char>(buf, buf + n)});
            continue;
        }
        if (n == 0) {
            // On a stalled path the close goes no further either (flush passes nothing on).
            d.ended = true;
            return true;
        }
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    }
}

} // namespace

// Each direction holds bytes for half the round trip: 20 ms gives 10,000,000 ns each way.
Latency_Relay::Latency_Relay(const std::string& host, int port, double roundTripMs)
    : host_(host), targetPort_(port), holdNs_(std::int64_t(roundTripMs * 1e6 / 2))
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) throw failure("socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in the address is 0, so the system picks a free one, and getsockname then tells
    // which.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(listenFd_);
        throw failure("listen on 127.0.0.1");
    }
    port_ = ntohs(a.sin_port);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, because serve() uses both descriptors from its first round.
    thread_ = std::thread([this] { serve(); });
}

Latency_Relay::~Latency_Relay()
{
    order(Command::End);
    thread_.join();
    ::close(wakeFd_);
    ::close(listenFd_);
}

void Latency_Relay::stall() { order(Command::Stall); }

void Latency_Relay::cut() { order(Command::Cut); }

void Latency_Relay::order(Command c)
{
    std::unique_lock lock(commandLock_);
    command_ = c;
    const std::uint64_t one = 1;
    if (::write(wakeFd_, &one, sizeof one) < 0) {
    }
    // serve() returns on End without clearing the command, so waiting here would never finish; the
    // destructor joins the thread instead.
    if (c == Command::End) return;
    commandDone_.wait(lock, [this] { return command_ == Command::None; });
}

void Latency_Relay::serve()
{
    // Delays of a fraction of a millisecond: the thread's timers are not to be rounded up.
    ::prctl(PR_SET_TIMERSLACK, 1UL);
    // Held by pointer because erasing from the vector moves its elements, and a copied Pair would
    // close its sockets when destroyed.
    std::vector<std::unique_ptr<Pair>> pairs;
    std::vector<pollfd> fds;
    for (;;) {
        std::int64_t now = nowNs();
        std::int64_t next = -1;
        for (auto& p : pairs) {
            for (Direction* d : {&p->up, &p->down}) {
                if (!flush(*d, now)) p->broken = true;
                if (!d->held.empty() && d->held.front().due > now && (next < 0 || d->held.front().due < next))
                    next = d->held.front().due;
            }
        }
        std::erase_if(pairs, [](const std::unique_ptr<Pair>& p) {
            return p->broken || (p->up.shutDown && p->down.shutDown);
        });

        fds.clear();
        fds.push_back({listenFd_, POLLIN, 0});
        fds.push_back({wakeFd_, POLLIN, 0});
        for (auto& p : pairs) {
            for (Direction* d : {&p->up, &p->down}) {
                // Bytes still held after their due time wait for room in the socket. POLLOUT is
                // asked for only then, since a writable socket would end every poll at once.
                const bool blocked = !d->held.empty() && d->held.front().due <= now;
                // poll ignores negative descriptors. A side that has closed would otherwise stay
                // readable and keep the loop spinning.
                fds.push_back({d->ended ? -1 : d->from, POLLIN, 0});
                fds.push_back({blocked ? d->to : -1, POLLOUT, 0});
            }
        }
        timespec wait{};
        timespec* timeout = nullptr;
        // With nothing waiting to fall due the timeout stays null and the poll sleeps until an
        // event. A wait of 1,500,000,000 ns becomes 1 s and 500,000,000 ns.
        if (next >= 0) {
            const std::int64_t ns = next - now;
            wait.tv_sec = ns / 1'000'000'000;
            wait.tv_nsec = ns % 1'000'000'000;
            timeout = &wait;
        }
        if (::ppoll(fds.data(), fds.size(), timeout, nullptr) < 0 && errno != EINTR) return;
        if (fds[1].revents) {
            std::uint64_t count = 0;
            if (::read(wakeFd_, &count, sizeof count) < 0) {
            }
            std::lock_guard lock(commandLock_);
            if (command_ == Command::End) return;
            for (auto& p : pairs) {
                if (command_ == Command::Cut) p->broken = true;
                // A stall lasts for the rest of the connection, but connections accepted later
                // start unstalled.
                p->up.stalled = p->down.stalled = p->up.stalled || command_ == Command::Stall;
            }
            // Pairs cut go before the next poll; their entries in fds are not looked at again.
            std::erase_if(pairs, [](const std::unique_ptr<Pair>& p) { return p->broken; });
            // Cleared after the cut pairs are destroyed, so cut() returns with their sockets
            // already closed. Socket events skipped by the continue are reported again by the next
            // poll.
            command_ = Command::None;
            commandDone_.notify_all();
            continue;
        }
        // Read again because the poll may have slept; the hold counts from the arrival, not from
        // the start of the round.
        now = nowNs();
        if (fds[0].revents & POLLIN) {
            const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                tune(client);
                try {
                    const int server = connectTo(host_, targetPort_);
                    auto p = std::make_unique<Pair>();
                    p->up = {client, server, {}, false, false, false, &toServer_};
                    p->down = {server, client, {}, false, false, false, &toClient_};
                    pairs.push_back(std::move(p));
                } catch (const std::exception&) {
                    ::close(client);
                }
            }
        }
        // Entries 0 and 1 are the listener and the eventfd; each pair then has four, two per
        // direction. The POLLOUT ones need no look, as the flush at the top of the loop retries
        // the send.
        std::size_t k = 2;
        for (auto& p : pairs) {
            if (k >= fds.size()) break; // a pair accepted during this round has no entries yet
            for (Direction* d : {&p->up, &p->down}) {
                if (fds[k].revents & (POLLIN | POLLHUP | POLLERR))
                    if (!take(*d, now + holdNs_)) p->broken = true;
                k += 2;
            }
        }
    }
}

} // namespace tessaly::testing
