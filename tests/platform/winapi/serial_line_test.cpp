// The serial line over a pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/winapi/serial_line.h"

using namespace tessaly::winapi;

namespace {

struct Pty {
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(master);
    ::unlockpt(master);
    char name[128];
    ::ptsname_r(master, name, sizeof name);
    path = name;
  }
  ~Pty() { ::close(master); }
  int master = -1;
  std::string path;
};

}  // namespace

TEST(SerialLine, OpensExclusivelyAndTakesRawBytes) {
  Pty pty;
  SerialLine line;
  ASSERT_TRUE(line.open(pty.path));
  ASSERT_TRUE(line.configure({9600, Parity::Even, 2}));
  termios t{};
  ASSERT_EQ(::tcgetattr(line.fd(), &t), 0);
  EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
  // (A pty drops parity bits of its own accord, so parity cannot be checked here.)
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));

  SerialLine second;
  EXPECT_FALSE(second.open(pty.path));

  // Every byte value passes untouched, both ways.
  std::uint8_t all[256];
  for (int i = 0; i < 256; ++i) all[i] = std::uint8_t(i);
  ASSERT_EQ(line.write(all, 256, 1000), 256u);
  std::uint8_t got[256];
  std::size_t n = 0;
  while (n < 256) {
    const auto r = ::read(pty.master, got + n, 256 - n);
    ASSERT_GT(r, 0);
    n += std::size_t(r);
  }
  EXPECT_EQ(0, std::memcmp(all, got, 256));
  ASSERT_EQ(::write(pty.master, all, 256), 256);
  std::uint8_t back[256];
  EXPECT_EQ(line.read(back, 256, 2000), 256u);
  EXPECT_EQ(0, std::memcmp(all, back, 256));

  // A read that finds too little returns what came when its time runs out.
  ASSERT_EQ(::write(pty.master, all, 3), 3);
  EXPECT_EQ(line.read(back, 10, 50), 3u);

  // A pty has no modem lines: refused, and the line keeps working.
  line.setDtr(true);
  line.setRts(false);
  EXPECT_EQ(line.write(all, 4, 1000), 4u);

  EXPECT_TRUE(line.close());
  EXPECT_TRUE(second.open(pty.path));
}

TEST(SerialLine, RefusesUnknownRatesAndMissingDevices) {
  Pty pty;
  SerialLine line;
  EXPECT_FALSE(line.open("/nonexistent/tty"));
  EXPECT_FALSE(line.open("/dev/null"));  // not a terminal
  ASSERT_TRUE(line.open(pty.path));
  for (std::uint32_t baud : {0u, 300u, 14400u, 230400u}) EXPECT_FALSE(line.configure({baud})) << baud;
  EXPECT_TRUE(line.configure({115200}));
}
