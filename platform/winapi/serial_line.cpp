/*
 * Implements SerialLine over a POSIX descriptor in non-blocking mode: open() claims the device,
 * configure() sets raw termios, and read() and write() loop over the system call and poll() until
 * a Deadline runs out. fd_ is the only state, with -1 for a closed line, on which transfers return
 * 0 and settings return false. The line has to be open before it is configured, since the settings
 * go to the descriptor. A transfer that ends early shows only in its short count, not as an error.
 */
#include "platform/winapi/serial_line.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <utility>

#include "platform/winapi/deadline.h"

namespace tessaly::winapi {
namespace {

// termios takes its own constants, so the rate is looked up; one that is not listed, such as
// 14400, returns false and leaves speed unset.
bool speedOf(std::uint32_t baud, speed_t& speed) {
  switch (baud) {
    case 1200: speed = B1200; return true;
    case 2400: speed = B2400; return true;
    case 4800: speed = B4800; return true;
    case 9600: speed = B9600; return true;
    case 19200: speed = B19200; return true;
    case 38400: speed = B38400; return true;
    case 57600: speed = B57600; return true;
    case 115200: speed = B115200; return true;
    default: return false;
  }
}

}  // namespace

SerialLine::~SerialLine() { close(); }

// The source is left at -1, so its destructor closes nothing and the descriptor keeps one owner.
SerialLine::SerialLine(SerialLine&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

SerialLine& SerialLine::operator=(SerialLine&& other) noexcept {
  if (this != &other) {
    // Without this the descriptor held so far would leak when it is overwritten.
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool SerialLine::open(const std::string& device) {
  // The old line goes first, so a failed open leaves the object closed.
  close();
  // O_NOCTTY keeps the line from becoming the controlling terminal. O_NONBLOCK keeps open() from
  // waiting for carrier, and the loops below rely on it to get EAGAIN instead of blocking.
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // The flock keeps out other processes even where TIOCEXCL does not (a privileged opener).
  if (!::isatty(fd) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool SerialLine::close() {
  if (fd_ < 0) return true;
  ::ioctl(fd_, TIOCNXCL);
  const bool ok = ::close(fd_) == 0;
  // Reset even when close() failed, since a second try could hit a number that has been reused.
  fd_ = -1;
  return ok;
}

bool SerialLine::supportedBaud(std::uint32_t baud) {
  speed_t speed;
  return speedOf(baud, speed);
}

bool SerialLine::configure(const LineSettings& settings) {
  if (fd_ < 0) return false;
  speed_t speed;
  if (!speedOf(settings.baud, speed)) return false;
  termios t{};
  // Starts from the device's current settings, so fields not touched here keep their values.
  if (::tcgetattr(fd_, &t) != 0) return false;
  ::cfmakeraw(&t);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
  if (settings.parity != Parity::None) {
    t.c_cflag |= PARENB;
    if (settings.parity == Parity::Odd) t.c_cflag |= PARODD;
    t.c_iflag |= INPCK;
  }
  if (settings.stopBits == 2) t.c_cflag |= CSTOPB;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, speed);
  ::cfsetospeed(&t, speed);
  return ::tcsetattr(fd_, TCSANOW, &t) == 0;
}

std::size_t SerialLine::read(std::uint8_t* into, std::size_t n, std::uint32_t timeoutMs) {
  if (fd_ < 0) return 0;
  // One deadline covers the whole call. It is looked at only when no byte is at hand, so bytes
  // already waiting are taken even after it has passed.
  const Deadline deadline(timeoutMs);
  std::size_t got = 0;
  while (got < n) {
    const auto r = ::read(fd_, into + got, n - got);
    if (r > 0) {
      got += std::size_t(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    // A result of 0 goes on to the wait like EAGAIN: with VMIN and VTIME at 0 it can mean that
    // nothing has arrived yet.
    if (r < 0 && errno != EAGAIN) break;
    const int left = deadline.leftMs();
    if (left == 0) break;
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    // A poll that timed out is looked at again: the deadline, not poll, ends the wait.
    if (ready > 0 && !(p.revents & POLLIN)) break;  // hang-up or error with nothing to read
  }
  return got;
}

std::size_t SerialLine::readAvailable(std::uint8_t* into, std::size_t max) {
  if (fd_ < 0 || max == 0) return 0;
  const auto r = ::read(fd_, into, max);
  return r > 0 ? std::size_t(r) : 0;
}

std::size_t SerialLine::bytesWaiting() const {
  int n = 0;
  if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &n) != 0 || n < 0) return 0;
  return std::size_t(n);
}

bool SerialLine::waitReadable(std::uint32_t timeoutMs) const {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  // poll() also returns above 0 for a hang-up or an error alone, hence the test of POLLIN.
  return ::poll(&p, 1, static_cast<int>(timeoutMs)) > 0 && (p.revents & POLLIN);
}

std::size_t SerialLine::write(const std::uint8_t* bytes, std::size_t n, std::uint32_t timeoutMs) {
  if (fd_ < 0) return 0;
  const Deadline deadline(timeoutMs);
  std::size_t done = 0;
  while (done < n) {
    const auto r = ::write(fd_, bytes + done, n - done);
    if (r > 0) {
      done += std::size_t(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN) break;
    const int left = deadline.leftMs();
    if (left == 0) break;
    pollfd p{fd_, POLLOUT, 0};
    // After an interrupted poll the loop tries the write again and then looks at the deadline.
    if (::poll(&p, 1, left) < 0 && errno != EINTR) break;
  }
  return done;
}

void SerialLine::purgeInput() {
  if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
}

void SerialLine::purgeOutput() {
  if (fd_ >= 0) ::tcflush(fd_, TCOFLUSH);
}

void SerialLine::drain() {
  if (fd_ >= 0) ::tcdrain(fd_);
}

bool SerialLine::setDtr(bool on) {
  int bit = TIOCM_DTR;
  // TIOCMBIS and TIOCMBIC change only the bit named, so RTS keeps its state.
  return fd_ >= 0 && ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0;
}

bool SerialLine::setRts(bool on) {
  int bit = TIOCM_RTS;
  return fd_ >= 0 && ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0;
}

}  // namespace tessaly::winapi
