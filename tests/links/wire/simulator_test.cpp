// The terminal simulator answers the protocol engine over TCP and over a pty.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <numeric>

#include "links/wire/protocol.h"
#include "links/wire/socket_channel.h"
#include "tests/support/simulator/reply_helpers.h"
#include "tests/support/simulator/simulator.h"

using namespace tessaly;
using wire::Carrier;
using wire::Protocol;

namespace {

// The PC end of a pty, kept minimal: the real serial line class has its own tests.
class PtyChannel : public wire::Channel {
 public:
  explicit PtyChannel(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios t{};
    ::tcgetattr(fd_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd_, TCSANOW, &t);
  }
  ~PtyChannel() override { ::close(fd_); }
  bool send(const std::uint8_t* b, std::size_t n, std::uint32_t) override {
    return ::write(fd_, b, n) == ssize_t(n);
  }
  std::size_t receive(std::uint8_t* into, std::size_t n, std::uint32_t timeoutMs) override {
    std::size_t got = 0;
    auto& clock = wire::SystemClock::instance();
    const auto deadline = clock.nowMs() + timeoutMs;
    while (got < n) {
      const auto left = deadline - clock.nowMs();
      pollfd p{fd_, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) break;
      const auto r = ::read(fd_, into + got, n - got);
      if (r > 0) got += std::size_t(r);
    }
    return got;
  }
  void discardInput() override { ::tcflush(fd_, TCIFLUSH); }

 private:
  int fd_ = -1;
};

}  // namespace

TEST(Simulator, AnswersOverTcpAndKeepsATranscript) {
  sim::Simulator simulator;
  simulator.addTerminal(1);
  const auto port = simulator.startTcp();
  ASSERT_NE(port, 0);
  const int fd = wire::connectTcp("127.0.0.1", port, 2000);
  ASSERT_GE(fd, 0);
  wire::SocketChannel channel(fd);
  Protocol protocol(channel, wire::SystemClock::instance(), {Carrier::Tcp});

  std::vector<std::uint8_t> data(2500);
  std::iota(data.begin(), data.end(), 0);
  std::uint16_t result = 0;
  ASSERT_TRUE(protocol.writeData(data.data(), 2500, 1, sim::store::kWrite, 0, &result, nullptr,
                                 2000, 1000));
  EXPECT_EQ(result, 1);
  std::vector<std::uint8_t> back(2500);
  ASSERT_TRUE(protocol.readData(back.data(), 2500, 1, sim::store::kRead, 0, &result, nullptr,
                                2000, 1000));
  EXPECT_EQ(back, data);
  EXPECT_EQ(simulator.requests().size(), 6u);
  EXPECT_EQ(simulator.transcript().size(), 12u);
  ::close(fd);
}

TEST(Simulator, OnlyTheAddressedTerminalOnASharedLineAnswers) {
  sim::Simulator simulator;
  simulator.addTerminal(3);
  simulator.addTerminal(5);
  PtyChannel channel(simulator.startPty());
  Protocol protocol(channel, wire::SystemClock::instance(), {Carrier::Serial});
  std::uint16_t result = 0;
  std::uint32_t value = 4;
  EXPECT_TRUE(protocol.command(5, sim::store::kEcho, 10, &result, &value, 1000));
  EXPECT_EQ(value, 14u);
  EXPECT_FALSE(protocol.command(4, sim::store::kEcho, 10, &result, nullptr, 200));
  const auto requests = simulator.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].machine, 5);

  EXPECT_TRUE(protocol.wakeUp(3));
  std::vector<std::uint8_t> record(8);
  std::thread push([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    simulator.pushRecord(3, {1, 2, 3, 4, 5, 6, 7, 8});
  });
  EXPECT_TRUE(protocol.readOnline(3, record.data(), 8, 2000));
  push.join();
  EXPECT_EQ(record, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(simulator.wakeUps(), 3);
}

// A log read hands out the records as they stood at its first block, each block cut from one
// join; a new read, or another command's read, sees the log as it is then.
TEST(Simulator, LogReadsJoinTheRecordsOncePerRead) {
  std::vector<sim::Bytes> log{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  sim::TerminalState s;
  auto block = [&](std::uint8_t command, std::uint16_t index, std::size_t from) {
    sim::Request r;
    r.command = command;
    r.blockIndex = index;
    r.dataLength = 4;
    return sim::sliceOfRecords(s, r, log, from).data;
  };
  using B = sim::Bytes;
  EXPECT_EQ(block(0xA1, 0, 0), (B{1, 2, 3, 4}));
  log.push_back({10, 11, 12});  // arrives during the read
  EXPECT_EQ(block(0xA1, 1, 0), (B{5, 6, 7, 8}));
  EXPECT_EQ(block(0xA1, 2, 0), (B{9, 0, 0, 0}));
  // The next read starts afresh.
  EXPECT_EQ(block(0xA1, 0, 1), (B{4, 5, 6, 7}));
  EXPECT_EQ(block(0xA1, 2, 1), (B{12, 0, 0, 0}));
  // Another command's block never comes from this read's join.
  EXPECT_EQ(block(0xA0, 1, 2), (B{11, 12, 0, 0}));
  EXPECT_EQ(block(0xA0, 0, 2), (B{7, 8, 9, 10}));
}
