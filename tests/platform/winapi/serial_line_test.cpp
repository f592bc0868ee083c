// The serial line over a pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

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

// Short waits, many of them: a wait that resumed after a byte took its end from a clock cut to
// whole milliseconds, and so came early on many of them.
TEST(SerialLine, AReadThatFindsTooLittleWaitsAtLeastItsTimeOut) {
  Pty pty;
  SerialLine line;
  ASSERT_TRUE(line.open(pty.path));
  ASSERT_TRUE(line.configure({9600, Parity::None, 1}));
  const struct {
    const char* name;
    bool byteMidWait;  // the far end sends one byte halfway through the wait
  } cases[] = {{"nothing came", false}, {"a byte came midway", true}};
  std::uint8_t into[4];
  for (const auto& c : cases)
    for (const std::uint32_t timeoutMs : {2u, 3u, 5u, 8u})
      for (int i = 0; i < 25; ++i) {
        SCOPED_TRACE(c.name);
        std::thread far;
        if (c.byteMidWait)
          far = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(timeoutMs * 500));
            const std::uint8_t byte = 0x5A;
            (void)::write(pty.master, &byte, 1);
          });
        const auto start = std::chrono::steady_clock::now();
        const auto got = line.read(into, sizeof into, timeoutMs);
        const auto waited = std::chrono::steady_clock::now() - start;
        if (far.joinable()) far.join();
        EXPECT_GE(waited, std::chrono::milliseconds(timeoutMs)) << timeoutMs << " ms, try " << i;
        if (c.byteMidWait && got == 0) line.read(into, 1, 1000);  // a late byte is not left for the next try
      }
}
