// CTQNET7S against the terminal simulator on 127.0.0.1.
#include <gtest/gtest.h>

#include <csignal>
#include <numeric>

#include "links/tqnet7s/CTQNET7S.h"
#include "links/wire/clock.h"
#include "tests/links/memory_terminal.h"
#include "tests/support/simulator/simulator.h"

using namespace tessaly;
using sim::FaultKind;

namespace {

// Gives a test its own simulator with terminal 1 and a link already connected to it. The link is
// declared last, so it is destroyed before the simulator it talks to.
class TcpLink : public ::testing::Test {
 protected:
  void SetUp() override {
    simulator.addTerminal(1);
    simulator.withTerminal(1, [](sim::TerminalState& t) {
      // The 3000 bytes cover the longest read here, 2500. The fill wraps after 255, so offset 256
      // holds 0 again and offset 1000 holds 232; a block copied to the wrong place would therefore
      // show in the comparison.
      t.memory.resize(3000);
      std::iota(t.memory.begin(), t.memory.end(), 0);
    });
    port = simulator.startTcp();
    ASSERT_EQ(link.SocketOpen("127.0.0.1", port), 1);
  }
  void TearDown() override { link.SocketClose(); }

  sim::Simulator simulator;
  std::uint16_t port = 0;
  CTQNET7S link;
};

}  // namespace

// Runs one call per row with a fault armed in the simulator. The fault's count sets how many
// answers it spoils: after two lost replies the third try succeeds, after three the call gives up.
// The return value says whether an exchange was completed, the result what the terminal answered,
// so a refusal is a return of 1 with a result of 0.
TEST_F(TcpLink, FaultMatrix) {
  enum Op { Plain, Read };
  struct Case {
    const char* name;
    Op op;
    std::optional<sim::Fault> fault;
    int ok;
    std::uint16_t result;
    // Requests the simulator saw over the whole call, not tries per block. A clean read of 2500
    // bytes takes three, one for each block; a late reply that forces one repeat makes it four.
    std::size_t tries;
  } cases[] = {
      {"clean plain", Plain, {}, 1, 1, 1},
      {"clean read", Read, {}, 1, 1, 3},
      {"two lost replies", Plain, sim::Fault{FaultKind::LoseAck, 2}, 1, 1, 3},
      {"three lost replies", Plain, sim::Fault{FaultKind::LoseAck, 3}, 0, 0, 3},
      {"bad sum is not examined", Plain, sim::Fault{FaultKind::BadSum, 3}, 1, 1, 1},
      {"foreign machine", Plain, sim::Fault{FaultKind::WrongMachine, 3}, 0, 0, 3},
      {"refusal", Plain, sim::Fault{FaultKind::Refuse}, 1, 0, 1},
      {"padded read refusal stops the read", Read, sim::Fault{FaultKind::Refuse}, 1, 0, 1},
      // A bare 10-byte refusal leaves each try waiting for the data until its time-out.
      {"bare read refusal fails each try", Read, sim::Fault{FaultKind::BareRefuse, 3}, 0, 0, 3},
      {"reply in segments", Read, sim::Fault{FaultKind::SplitReply, 3}, 1, 1, 3},
      {"late reply then retry", Read, sim::Fault{FaultKind::LateResult, 1, 700}, 1, 1, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A row may arm more faults than it uses up: the bad-sum row arms three but sends a single
    // request. What is left must not reach the next row.
    simulator.clearFaults();
    simulator.clearTranscript();
    if (c.fault) simulator.addFault(*c.fault);
    // 7 is neither of the expected results 0 and 1, so a successful call that left the result
    // unwritten would fail the check.
    std::uint16_t result = 7;
    std::uint32_t value = 0;
    std::vector<std::uint8_t> buffer(2500, 0xEE);
    int ok;
    if (c.op == Plain)
      ok = link.SocketSendCommand(1, sim::store::kEcho, 5, &result, &value, 300);
    else
      ok = link.SocketReadData(buffer.data(), 2500, 1, sim::store::kRead, 0, &result, &value, 500,
                               1000);
    EXPECT_EQ(ok, c.ok);
    if (ok) {
      EXPECT_EQ(result, c.result);
    }
    // The data is compared after an accepted read only; a refused one returns 1 as well but
    // delivers no data.
    if (ok && c.op == Read && c.result == 1) {
      std::vector<std::uint8_t> expected(2500);
      std::iota(expected.begin(), expected.end(), 0);
      EXPECT_EQ(buffer, expected);
    }
    // Counted before the follow-up exchange below, which would add a request of its own.
    EXPECT_EQ(simulator.requests().size(), c.tries);
    // Let a late answer land, then make sure the next exchange is not fooled by it.
    if (c.fault && c.fault->kind == FaultKind::LateResult) {
      // 800 ms outlast the 700 ms by which the fault delays its answer.
      std::this_thread::sleep_for(std::chrono::milliseconds(800));
      // The value goes in as well as out: the simulator's echo adds the parameter to it, so 40 and
      // 2 come back as 42. An answer left over from the read would not give that number.
      value = 40;
      ASSERT_EQ(link.SocketSendCommand(1, sim::store::kEcho, 2, &result, &value, 1000), 1);
      EXPECT_EQ(value, 42u);
    }
  }
}

TEST_F(TcpLink, WritesInOneSendPerBlockAndReadsBack) {
  std::vector<std::uint8_t> data(1000, 0x33);
  std::uint16_t result = 0;
  simulator.clearTranscript();
  ASSERT_EQ(link.SocketWriteData(data.data(), 1000, 1, sim::store::kWrite, 0, &result, nullptr,
                                 1000, 1000),
            1);
  EXPECT_EQ(result, 1);
  const auto t = simulator.transcript();
  ASSERT_FALSE(t.empty());
  // The 1000 data bytes travel in one frame with 20 bytes of framing around them.
  ASSERT_EQ(t[0].bytes.size(), 1020u);
  // The frame's last two bytes are zero although the data bytes alone add up to 1000 x 51 = 51000.
  EXPECT_EQ(t[0].bytes[1018], 0);
  EXPECT_EQ(t[0].bytes[1019], 0);
}

TEST_F(TcpLink, ConnectionClosedMidReplyFailsAndLaterExchangesFail) {
  simulator.addFault({FaultKind::CloseMidReply});
  std::uint16_t result = 0;
  std::vector<std::uint8_t> buffer(1000);
  // No SIGPIPE may end the process when the peer is gone.
  EXPECT_EQ(link.SocketReadData(buffer.data(), 1000, 1, sim::store::kRead, 0, &result, nullptr,
                                2000, 1000),
            0);
  // A closed connection ends the call at once: the request is not repeated as it would be after a
  // lost reply.
  EXPECT_EQ(simulator.requests().size(), 1u);
  EXPECT_EQ(link.SocketSendCommand(1, sim::store::kEcho, 0, &result, nullptr, 200), 0);
  EXPECT_EQ(link.SocketDevicePowerON(), 0);
  // Closing reports success even though the peer has already gone, and the same object can then
  // connect to the same address again.
  EXPECT_EQ(link.SocketClose(), 1);
  EXPECT_EQ(link.SocketOpen("127.0.0.1", port), 1);
  EXPECT_EQ(link.SocketSendCommand(1, sim::store::kEcho, 0, &result, nullptr, 1000), 1);
}

TEST_F(TcpLink, OnlineRecordAndWakeUp) {
  EXPECT_EQ(link.SocketDevicePowerON(), 1);
  std::vector<std::uint8_t> record(12);
  // The delay lets the read below start waiting before the record is sent. Between here and the
  // join the checks are EXPECT, not ASSERT: an early return would destroy a thread that is still
  // joinable and end the process.
  std::thread push([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    simulator.pushRecord(1, std::vector<std::uint8_t>(12, 9));
  });
  std::uint16_t result = 0;
  std::uint32_t value = 5;
  EXPECT_EQ(link.SocketReadDataOnline(record.data(), 12, 1, &result, &value, 3000), 1);
  push.join();
  EXPECT_EQ(record, std::vector<std::uint8_t>(12, 9));
  EXPECT_EQ(simulator.wakeUps(), 20);
}

TEST_F(TcpLink, ARefusedPushedRecordIsConsumedWholeAndTheNextGoodOneIsTaken) {
  const sim::Bytes foreign(32, 0x22), good(32, 0x11);
  simulator.clearTranscript();
  std::thread push([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Both records are sent back to back, the first from machine 2 while the reads below ask for
    // machine 1.
    simulator.pushRecord(2, foreign);
    simulator.pushRecord(1, good);
  });
  std::vector<std::uint8_t> record(32, 0);
  std::uint16_t result = 0;
  std::uint32_t value = 0;
  // The refused record must be taken off the stream to its last byte. If part of it stayed behind,
  // the second read would start in the middle of a frame and miss the good record.
  EXPECT_EQ(link.SocketReadDataOnline(record.data(), 32, 1, &result, &value, 3000), 0);
  EXPECT_EQ(link.SocketReadDataOnline(record.data(), 32, 1, &result, &value, 3000), 1);
  push.join();
  EXPECT_EQ(result, 1);
  // The accepted record is the second frame on the wire, byte for byte.
  const auto t = simulator.transcript();
  ASSERT_EQ(t.size(), 2u);
  // 12 bytes of header and 32 of record make 44. Byte 2 of the header carries the machine number,
  // which is why the first frame shows 2 there.
  ASSERT_EQ(t[1].bytes.size(), 44u);
  EXPECT_EQ(t[0].bytes[2], 2);
  EXPECT_EQ(record, std::vector<std::uint8_t>(t[1].bytes.begin() + 12, t[1].bytes.end()));
  EXPECT_EQ(record, good);
}

TEST_F(TcpLink, ABareBlockReadRefusalIsWaitedOutOnEveryTry) {
  simulator.addFault({FaultKind::BareRefuse, 3});
  simulator.clearTranscript();
  std::vector<std::uint8_t> buffer(1000, 0xEE);
  std::uint16_t result = 7;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(link.SocketReadData(buffer.data(), 1000, 1, sim::store::kRead, 0, &result, nullptr, 200,
                                1000),
            0);
  // Three tries that each wait out their 200 ms take at least 600 ms; a call that took the short
  // refusal as its answer would return sooner.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3 * 200));
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(1000, 0xEE));
  // Three commands, each answered by the bare 10-byte ExecResult with result 0.
  const auto t = simulator.transcript();
  // Three commands and three answers, in turn: the even entries come from the PC, the odd ones
  // from the terminal.
  ASSERT_EQ(t.size(), 6u);
  for (std::size_t i = 0; i < t.size(); i += 2) {
    EXPECT_TRUE(t[i].fromPc);
    EXPECT_EQ(t[i].bytes.size(), 16u);
    EXPECT_EQ(t[i + 1].bytes.size(), 10u);
    EXPECT_EQ(t[i + 1].bytes[0], 0xAA);
    EXPECT_EQ(t[i + 1].bytes[3], 0);
  }
}

TEST(TcpLinkMap, TwoObjectsTwoAddressesAndNoSecondHolderOfOneAddress) {
  sim::Simulator a, b;
  a.addTerminal(1);
  b.addTerminal(2);
  const auto portA = a.startTcp(), portB = b.startTcp();
  // The count is shared by all objects in the process, so the checks compare with the number found
  // here and not with zero.
  const int before = CTQNET7S::OpenConnections();
  CTQNET7S one, two, three;
  EXPECT_EQ(one.SocketClose(), 1);  // nothing held
  ASSERT_EQ(one.SocketOpen("127.0.0.1", portA), 1);
  ASSERT_EQ(two.SocketOpen("localhost", portB), 1);
  EXPECT_EQ(CTQNET7S::OpenConnections(), before + 2);
  // A second object may not take over an address that another one holds ...
  EXPECT_EQ(three.SocketOpen("127.0.0.1", portA), 0);
  std::uint16_t result = 0;
  // ... and the holder's connection keeps working.
  EXPECT_EQ(one.SocketSendCommand(1, sim::store::kEcho, 0, &result, nullptr, 1000), 1);
  EXPECT_EQ(two.SocketSendCommand(2, sim::store::kEcho, 0, &result, nullptr, 1000), 1);
  EXPECT_EQ(one.SocketClose(), 1);
  EXPECT_EQ(CTQNET7S::OpenConnections(), before + 1);
  EXPECT_EQ(two.SocketSendCommand(2, sim::store::kEcho, 0, &result, nullptr, 1000), 1);
  // The address became free when its first holder closed, so the object refused above can now take
  // it.
  EXPECT_EQ(three.SocketOpen("127.0.0.1", portA), 1);
  // Nothing listens on port 1: the open fails and leaves no map entry behind.
  CTQNET7S four;
  EXPECT_EQ(four.SocketOpen("127.0.0.1", 1), 0);
  // The two connections counted are those of the second and third objects; the failed open adds
  // none.
  EXPECT_EQ(CTQNET7S::OpenConnections(), before + 2);
}

// The link carries its frames over a channel it is given, and connects nothing then: the way
// the controls' fuzz entry drives it in memory. The address is still held by one object only.
TEST(TcpLinkChannel, ExchangesGoOverTheGivenChannelUntilItIsTakenBack) {
  tessaly::testing::MemoryTerminal terminal;
  tessaly::wire::ManualClock clock;
  // Declared after the terminal and the clock, so both outlive the links that hold pointers to
  // them.
  CTQNET7S link, other;
  link.SetClock(&clock);
  link.SetChannel(&terminal);
  const int before = CTQNET7S::OpenConnections();
  // Nothing listens on port 1 here: an open that connected would fail.
  ASSERT_EQ(link.SocketOpen("127.0.0.1", 1), 1);
  EXPECT_EQ(CTQNET7S::OpenConnections(), before + 1);
  // The address is claimed even though no socket was opened for it.
  EXPECT_EQ(other.SocketOpen("127.0.0.1", 1), 0);
  std::uint16_t result = 0;
  std::uint32_t value = 0;
  EXPECT_EQ(link.SocketSendCommand(1, sim::store::kEcho, 41, &result, &value, 1000), 1);
  EXPECT_EQ(result, 1);
  // The in-memory terminal answers with the parameter plus one, 41 + 1 = 42, and ignores the value
  // sent along.
  EXPECT_EQ(value, 42u);
  ASSERT_EQ(terminal.commands.size(), 1u);
  link.SetChannel(nullptr);  // closes
  EXPECT_EQ(CTQNET7S::OpenConnections(), before);
  EXPECT_EQ(link.SocketSendCommand(1, sim::store::kEcho, 41, &result, &value, 1000), 0);
  // Still one command: after the channel was taken back the failed call sent nothing to the
  // terminal.
  EXPECT_EQ(terminal.commands.size(), 1u);
}
