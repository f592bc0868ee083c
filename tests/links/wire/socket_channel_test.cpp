// The socket channel's waits over a connected stream pair: a receive that finds too little
// returns only once its whole time-out has passed, never a fraction of a millisecond sooner.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "links/wire/socket_channel.h"

using namespace tessaly::wire;

TEST(SocketChannel, AReceiveThatFindsTooLittleWaitsAtLeastItsTimeOut) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  SocketChannel channel(ends[0]);
  const struct {
    const char* name;
    bool byteMidWait;  // the far end sends one byte halfway through the wait
  } cases[] = {{"nothing came", false}, {"a byte came midway", true}};
  std::uint8_t into[4];
  // Short waits, many of them: a wait that resumed after a byte took its end from a clock cut
  // to whole milliseconds, and so came early on many of them.
  for (const auto& c : cases)
    for (const std::uint32_t timeoutMs : {2u, 3u, 5u, 8u})
      for (int i = 0; i < 25; ++i) {
        SCOPED_TRACE(c.name);
        std::thread far;
        if (c.byteMidWait)
          far = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(timeoutMs * 500));
            const std::uint8_t byte = 0x5A;
            ::send(ends[1], &byte, 1, 0);
          });
        const auto start = std::chrono::steady_clock::now();
        const auto got = channel.receive(into, sizeof into, timeoutMs);
        const auto waited = std::chrono::steady_clock::now() - start;
        if (far.joinable()) far.join();
        EXPECT_GE(waited, std::chrono::milliseconds(timeoutMs)) << timeoutMs << " ms, try " << i;
        if (c.byteMidWait && got == 0) channel.receive(into, 1, 1000);  // a late byte is not left for the next try
      }
  EXPECT_FALSE(channel.closed());
  ::close(ends[0]);
  ::close(ends[1]);
}
