// Frames byte for byte and the transaction engine over a scripted channel with a manual clock.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <numeric>
#include <vector>

#include "links/wire/frames.h"
#include "links/wire/protocol.h"

using namespace tessaly::wire;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A channel whose far end is a lambda: every send is recorded and may queue an answer.
// A receive that finds too few bytes lets the whole time-out pass on the manual clock.
class ScriptedChannel : public Channel {
 public:
  explicit ScriptedChannel(ManualClock& clock) : clock_(clock) {}
  // An empty peer means silence: send still records the bytes and reports success, and a test can
  // put bytes into inbound itself.
  std::function<void(const Bytes& sent, std::deque<std::uint8_t>& inbound)> peer;
  std::vector<Bytes> sent;
  std::deque<std::uint8_t> inbound;
  int discards = 0;

  bool send(const std::uint8_t* b, std::size_t n, std::uint32_t) override {
    sent.emplace_back(b, b + n);
    if (peer) peer(sent.back(), inbound);
    return true;
  }
  // Bytes that are there are taken even when they are fewer than n, and only a shortfall moves the
  // clock. With 10 bytes queued and 12 asked for, 10 are consumed and the whole timeoutMs passes.
  std::size_t receive(std::uint8_t* into, std::size_t n, std::uint32_t timeoutMs) override {
    std::size_t got = 0;
    while (got < n && !inbound.empty()) {
      into[got++] = inbound.front();
      inbound.pop_front();
    }
    if (got < n) clock_.advance(timeoutMs);
    return got;
  }
  void discardInput() override {
    ++discards;
    inbound.clear();
  }

  std::vector<CommandPacket> commands() const {
    std::vector<CommandPacket> out;
    for (const auto& s : sent)
      if (s.size() >= 16 && s[0] == 0x55 && s[1] == 0xAA)
        if (auto p = CommandPacket::decode(s.data())) out.push_back(*p);
    return out;
  }

 private:
  ManualClock& clock_;
};

void push(std::deque<std::uint8_t>& q, const std::uint8_t* b, std::size_t n) {
  q.insert(q.end(), b, b + n);
}

// What the far terminal does with one command exchange.
// Refuse answers a TCP block read with the full reply length (data part zero); BareRefuse with
// the 10-byte ExecResult only.
enum class Act { Answer, Silent, BadSum, Refuse, BareRefuse, ForeignMachine, Late };

// A serial or TCP terminal answering block reads from `store` and plain commands with value+1.
struct MiniTerminal {
  Carrier carrier = Carrier::Serial;
  std::uint8_t machine = 1;
  Bytes store;
  std::deque<Act> script;  // one entry per CommandPacket; Answer when empty
  // Goes up by one for each answer built, even a damaged or late one, but not for a silent try, so
  // a test can tell from the value which answer was taken.
  std::uint32_t nextValue = 100;
  std::deque<std::uint8_t> late;  // an answer that arrives only after the next send

  // Runs on every send. It releases a held answer, drops what is no command for this machine
  // without using up a script entry, then builds the answer in wire order: acknowledgement (serial
  // only), result, data.
  void operator()(const Bytes& sent, std::deque<std::uint8_t>& out) {
    out.insert(out.end(), late.begin(), late.end());
    late.clear();
    if (sent.size() < 16 || sent[0] != 0x55 || sent[1] != 0xAA) return;  // data packets
    auto p = CommandPacket::decode(sent.data());
    if (!p || p->machine != machine) return;
    Act act = Act::Answer;
    if (!script.empty()) {
      act = script.front();
      script.pop_front();
    }
    if (act == Act::Silent) return;
    auto& in = act == Act::Late ? late : out;
    if (carrier == Carrier::Serial) push(in, encodeCommandAck(machine).data(), 6);
    ExecResult r{act == Act::ForeignMachine ? std::uint8_t(machine + 1) : machine,
                 std::uint8_t(act == Act::Refuse || act == Act::BareRefuse ? 0 : 1), nextValue++};
    auto bytes = r.encode();
    // Flipping a bit after encoding leaves the stored sum at odds with the bytes, while result and
    // machine stay right.
    if (act == Act::BadSum) bytes[8] ^= 1;
    // A TCP write carries its data behind the command in one send and is longer than 16 bytes, so
    // the size keeps it from being answered like a read.
    const bool read = p->blockIndex != kPlainBlockIndex && p->dataLength > 0 && sent.size() == 16;
    Bytes data;
    if (read && r.result == 1) {
      // The offset assumes blocks of 1000 bytes: param 0 and block 2 start at byte 2000. Bytes
      // past the end of store come out as 0.
      const std::size_t from = std::size_t(p->param) + std::size_t(p->blockIndex) * 1000;
      for (std::size_t i = 0; i < p->dataLength; ++i)
        data.push_back(from + i < store.size() ? store[from + i] : 0);
    }
    if (carrier == Carrier::Serial) {
      push(in, bytes.data(), bytes.size());
      if (!data.empty()) {
        Bytes frame(data.size() + 5);
        encodeDataPacket(machine, data.data(), data.size(), frame.data());
        push(in, frame.data(), frame.size());
      }
    } else {
      push(in, bytes.data(), bytes.size());
      // A refused read still gets a data part of the asked length, so a receiver waiting for the
      // full reply is not held until its time-out.
      if (read && act == Act::Refuse) data.assign(p->dataLength, 0);
      if (!data.empty()) {
        const std::uint8_t magic[2] = {0x55, 0xAA};
        push(in, magic, 2);
        push(in, data.data(), data.size());
      }
    }
  }
};

// The order of the members matters: the channel keeps a reference to the clock, and the protocol
// is built on both, so each must exist before the next.
struct Rig {
  explicit Rig(Carrier c) : channel(clock), protocol(channel, clock, {c}) {
    terminal.carrier = c;
    // std::ref keeps the peer tied to this terminal; a copy would not see the script or store that
    // a test sets later.
    channel.peer = std::ref(terminal);
  }
  ManualClock clock;
  ScriptedChannel channel;
  MiniTerminal terminal;
  Protocol protocol;
};

}  // namespace

TEST(WireFrames, CommandPacketOfTheWorkedExample) {
  CommandPacket p{1, 0xA2, 0, 0, kPlainBlockIndex, 0};
  // The sum covers the first 14 bytes, low byte first: 0x55 + 0xAA + 0x01 + 0xA2 + 0xFF + 0xFF =
  // 0x3A0, sent as A0 03.
  const Bytes expected{0x55, 0xAA, 0x01, 0xA2, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xA0, 0x03};
  const auto bytes = p.encode();
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expected);
  EXPECT_EQ(CommandPacket::decode(bytes.data()), p);
  auto broken = bytes;
  broken[5] ^= 1;
  EXPECT_FALSE(CommandPacket::decode(broken.data()));
}

// The same sum closes the wake-up packet: 0x55 + 13 * 0xAA = 0x8F7, sent as F7 08. A baud of 0
// gets the 30 packets of the fast rates.
TEST(WireFrames, WakeUpPacketAndBurstSizes) {
  const auto w = wakeUpPacket();
  EXPECT_EQ(w[0], 0x55);
  for (int i = 1; i < 14; ++i) EXPECT_EQ(w[i], 0xAA);
  EXPECT_EQ(w[14], 0xF7);
  EXPECT_EQ(w[15], 0x08);
  const std::pair<std::uint32_t, int> counts[] = {
      {1200, 20}, {2400, 20}, {4800, 25}, {9600, 30}, {38400, 30}, {0, 30}};
  for (auto [baud, n] : counts) EXPECT_EQ(Protocol::wakeUpCount(baud), n) << baud;
}

TEST(WireFrames, DataFramesOfEachCarrier) {
  const Bytes data{1, 2, 3};
  Bytes serial(8);
  ASSERT_EQ(encodeDataPacket(7, data.data(), 3, serial.data()), 8u);
  EXPECT_EQ(serial, (Bytes{0x55, 0xAA, 7, 1, 2, 3, 0x0C, 0x01}));  // 0xFF + 7 + 6 = 0x10C
  EXPECT_TRUE(dataPacketMatches(serial.data(), 3, 7));
  EXPECT_FALSE(dataPacketMatches(serial.data(), 3, 8));

  // 16 command bytes, 2 marker bytes, 1000 data bytes and 2 closing bytes make 1020. The closing
  // pair is 0 although the data are not, so it is no sum.
  Bytes block(1000, 0x11), tcp(1020);
  CommandPacket p{1, 0x10, 0, 0, 0, 1000};
  ASSERT_EQ(encodeTcpWrite(p, block.data(), block.size(), tcp.data()), 1020u);
  EXPECT_EQ(tcp[16], 0x55);
  EXPECT_EQ(tcp[17], 0xAA);
  EXPECT_EQ(tcp[1018], 0);
  EXPECT_EQ(tcp[1019], 0);

  Bytes reply(20);
  EXPECT_EQ(encodeTcpReply({1, 0, 5}, data.data(), 3, reply.data()), 10u);
  EXPECT_EQ(encodeTcpReply({1, 1, 5}, data.data(), 3, reply.data()), 15u);
}

// Silent tries use up no value, so the third try brings the first one, 100. Only the low half of
// the caller's 0x12345678 goes into the request, hence 0x5678.
TEST(WireCommand, SucceedsOnTheThirdTryWithoutRealWaiting) {
  for (auto carrier : {Carrier::Serial, Carrier::Tcp}) {
    Rig rig(carrier);
    rig.terminal.script = {Act::Silent, Act::Silent, Act::Answer};
    std::uint16_t result = 9;
    std::uint32_t value = 0x12345678;
    EXPECT_TRUE(rig.protocol.command(1, 0xA2, 7, &result, &value, 2000));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(value, 100u);
    const auto sent = rig.channel.commands();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].valueLow, 0x5678);
    EXPECT_EQ(sent[0].blockIndex, kPlainBlockIndex);
    // Every try drops whatever arrived late before it sends.
    EXPECT_GE(rig.channel.discards, 3);
  }
}

// The late answer holds 100, the retry's own 101 and the second command's 102. Another value at
// the end would mean that the second command took a leftover.
TEST(WireCommand, ALateAnswerIsNeverTakenForTheNextExchange) {
  for (auto carrier : {Carrier::Serial, Carrier::Tcp}) {
    Rig rig(carrier);
    rig.terminal.script = {Act::Late, Act::Answer, Act::Answer};
    std::uint32_t value = 0;
    EXPECT_TRUE(rig.protocol.command(1, 0x20, 0, nullptr, &value, 500));
    EXPECT_TRUE(rig.protocol.command(1, 0x21, 0, nullptr, &value, 500));
    EXPECT_EQ(value, 102u) << int(carrier);
  }
}

// The same act fills all three tries, so a rejected frame is met three times. TCP accepts a wrong
// sum but not a wrong machine, and a refusal is a completed exchange on either carrier: true, with
// result 0.
TEST(WireCommand, FrameChecksDifferByCarrier) {
  struct Case {
    Carrier carrier;
    Act act;
    bool ok;
  } cases[] = {
      {Carrier::Serial, Act::BadSum, false},        {Carrier::Tcp, Act::BadSum, true},
      {Carrier::Serial, Act::ForeignMachine, false}, {Carrier::Tcp, Act::ForeignMachine, false},
      {Carrier::Serial, Act::Refuse, true},         {Carrier::Tcp, Act::Refuse, true},
  };
  for (const auto& c : cases) {
    Rig rig(c.carrier);
    rig.terminal.script = {c.act, c.act, c.act};
    std::uint16_t result = 9;
    EXPECT_EQ(rig.protocol.command(1, 0x20, 0, &result, nullptr, 500), c.ok)
        << int(c.carrier) << " " << int(c.act);
    if (c.ok) {
      EXPECT_EQ(result, c.act == Act::Refuse ? 0 : 1);
    }
    EXPECT_EQ(rig.channel.commands().size(), c.ok ? 1u : 3u);
  }
}

// Only the acknowledgement is foreign here; the result frame names machine 1, so accepting the
// exchange would mean that the acknowledgement's machine went unchecked.
TEST(WireCommand, SerialAckMustNameTheAddressedMachine) {
  Rig rig(Carrier::Serial);
  rig.channel.peer = [](const Bytes&, std::deque<std::uint8_t>& in) {
    push(in, encodeCommandAck(2).data(), 6);
    push(in, ExecResult{1, 1, 0}.encode().data(), 10);
  };
  EXPECT_FALSE(rig.protocol.command(1, 0x20, 0, nullptr, nullptr, 500));
}

// The script holds a single Silent, so a second try would be answered and the handshake would
// succeed. With the script used up, the next handshake gets its answer.
TEST(WireHandshake, OneTryWithShortTimeouts) {
  Rig rig(Carrier::Serial);
  rig.terminal.script = {Act::Silent};
  const auto before = rig.clock.nowMs();
  EXPECT_FALSE(rig.protocol.handshake(1, 0x30, 0, nullptr, nullptr));
  EXPECT_EQ(rig.channel.commands().size(), 1u);
  EXPECT_EQ(rig.channel.commands()[0].blockIndex, 0);
  EXPECT_LT(rig.clock.nowMs() - before, 100);  // 50 ms ack wait plus the 1 ms pauses
  EXPECT_TRUE(rig.protocol.handshake(1, 0x30, 0, nullptr, nullptr));
}

class WireBlocks : public ::testing::TestWithParam<Carrier> {};

TEST_P(WireBlocks, ReadsInNumberedBlocksAndCarriesTheRunningValue) {
  Rig rig(GetParam());
  rig.terminal.store.resize(2500);
  // The fill wraps at 256, and 1000 is no multiple of 256, so a block stored in another block's
  // place shows up in the comparison.
  std::iota(rig.terminal.store.begin(), rig.terminal.store.end(), 0);
  Bytes buffer(2500, 0xEE);
  std::uint16_t result = 0;
  std::uint32_t value = 0x10007;
  ASSERT_TRUE(rig.protocol.readData(buffer.data(), 2500, 1, 0x40, 0, &result, &value, 1000, 1000));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(buffer, rig.terminal.store);
  const auto sent = rig.channel.commands();
  ASSERT_EQ(sent.size(), 3u);
  const std::uint16_t lengths[] = {1000, 1000, 500};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sent[i].blockIndex, i);
    EXPECT_EQ(sent[i].dataLength, lengths[i]);
  }
  EXPECT_EQ(sent[0].valueLow, 0x0007);
  EXPECT_EQ(sent[1].valueLow, 100);  // block 0's value goes out with block 1
  EXPECT_EQ(sent[2].valueLow, 101);
  EXPECT_EQ(value, 102u);
}

// A refusal is not a failure: readData returns true with result 0 and the refused block's value,
// 101, and asks for no third block. The zeros that TCP sends with the refusal must not reach the
// buffer.
TEST_P(WireBlocks, ARefusedBlockStopsTheTransferAndLeavesTheRestUntouched) {
  Rig rig(GetParam());
  rig.terminal.store.assign(2500, 0x5A);
  rig.terminal.script = {Act::Answer, Act::Refuse};
  Bytes buffer(2500, 0xEE);
  std::uint16_t result = 9;
  std::uint32_t value = 0;
  const auto before = rig.clock.nowMs();
  EXPECT_TRUE(rig.protocol.readData(buffer.data(), 2500, 1, 0x40, 0, &result, &value, 1000, 1000));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(value, 101u);
  EXPECT_EQ(rig.channel.commands().size(), 2u);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 1000), Bytes(1000, 0x5A));
  EXPECT_EQ(Bytes(buffer.begin() + 1000, buffer.end()), Bytes(1500, 0xEE));
  // The refusal is known at once: no time-out passed.
  EXPECT_LT(rig.clock.nowMs() - before, 50);
}

TEST_P(WireBlocks, ExactMultipleSendsNoEmptyBlockAndZeroLengthSendsNothing) {
  Rig rig(GetParam());
  rig.terminal.store.assign(3000, 1);
  Bytes buffer(3000);
  std::uint16_t result = 0;
  ASSERT_TRUE(rig.protocol.readData(buffer.data(), 3000, 1, 0x40, 0, &result, nullptr, 1000, 1000));
  EXPECT_EQ(rig.channel.commands().size(), 3u);
  rig.channel.sent.clear();
  result = 0;
  // Nothing to send counts as done: result turns from 0 to 1 without an exchange.
  EXPECT_TRUE(rig.protocol.writeData(buffer.data(), 0, 1, 0x41, 0, &result, nullptr, 1000, 1000));
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(rig.channel.sent.empty());
}

TEST_P(WireBlocks, BlockSizeAndLengthBounds) {
  Rig rig(GetParam());
  rig.terminal.store.assign(20000, 3);
  Bytes buffer(20000);
  // The accepted range is 1 to 10000. 65536 would become 0 if it were cut to 16 bits, so the check
  // has to see the full int.
  for (int size : {0, -1, 10001, 65536}) {
    EXPECT_FALSE(rig.protocol.readData(buffer.data(), 100, 1, 0x40, 0, nullptr, nullptr, 100, size))
        << size;
  }
  EXPECT_TRUE(rig.channel.sent.empty());
  std::uint16_t result = 0;
  EXPECT_TRUE(rig.protocol.readData(buffer.data(), 20000, 1, 0x40, 0, &result, nullptr, 100, 10000));
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(rig.protocol.writeData(buffer.data(), 20000, 1, 0x41, 0, &result, nullptr, 100, 10000));
  EXPECT_EQ(rig.channel.sent.back().size(),
            GetParam() == Carrier::Tcp ? 10020u : 10005u);
  // Online record lengths outside 1..10,000 never wait or read.
  EXPECT_FALSE(rig.protocol.readOnline(1, buffer.data(), 0, 100));
  EXPECT_FALSE(rig.protocol.readOnline(1, buffer.data(), 10001, 100));
}

// One try for block 0 and three for block 1 make four commands: tries are counted per block, not
// per transfer.
TEST_P(WireBlocks, AFailedBlockFailsTheTransferAfterThreeTries) {
  Rig rig(GetParam());
  rig.terminal.store.assign(2000, 1);
  rig.terminal.script = {Act::Answer, Act::Silent, Act::Silent, Act::Silent};
  Bytes buffer(2000);
  EXPECT_FALSE(rig.protocol.readData(buffer.data(), 2000, 1, 0x40, 0, nullptr, nullptr, 300, 1000));
  EXPECT_EQ(rig.channel.commands().size(), 4u);
}

// The 10-byte result alone does not end the read. The receiver goes on waiting for the data part,
// so each of the three tries spends its 300 ms and the transfer fails.
TEST(WireTcp, ABareRefusalOfABlockReadWaitsForTheDataAndFailsEachTry) {
  Rig rig(Carrier::Tcp);
  rig.terminal.store.assign(2000, 1);
  rig.terminal.script = {Act::BareRefuse, Act::BareRefuse, Act::BareRefuse};
  Bytes buffer(2000, 0xEE);
  std::uint16_t result = 9;
  const auto before = rig.clock.nowMs();
  EXPECT_FALSE(rig.protocol.readData(buffer.data(), 2000, 1, 0x40, 0, &result, nullptr, 300, 1000));
  EXPECT_EQ(rig.channel.commands().size(), 3u);
  EXPECT_GE(rig.clock.nowMs() - before, 3 * 300);
  EXPECT_EQ(buffer, Bytes(2000, 0xEE));
}

// The records go straight into inbound, with no send. The first read must consume machine 2's
// whole frame although it returns false, or the second read would start in the middle of it.
TEST(WireTcp, AForeignOnlineRecordIsTakenWholeAndTheNextOneIsRead) {
  Rig rig(Carrier::Tcp);
  auto pushRecord = [&](std::uint8_t machine, std::uint8_t fill) {
    Bytes data(32, fill), frame(32 + kTcpReplyOverhead);
    const auto n = encodeTcpReply({machine, 1, 0}, data.data(), data.size(), frame.data());
    push(rig.channel.inbound, frame.data(), n);
  };
  pushRecord(2, 0x22);
  pushRecord(1, 0x11);
  Bytes record(32);
  std::uint16_t result = 0;
  EXPECT_FALSE(rig.protocol.readOnline(1, record.data(), 32, 1000, &result));
  EXPECT_TRUE(rig.protocol.readOnline(1, record.data(), 32, 1000, &result));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(record, Bytes(32, 0x11));
  EXPECT_TRUE(rig.channel.inbound.empty());
}

INSTANTIATE_TEST_SUITE_P(Carriers, WireBlocks, ::testing::Values(Carrier::Serial, Carrier::Tcp));

// The table matches 19200 / baud in whole milliseconds, with nothing added at baud 0: 9600 gives
// 2, so 10 bytes add 20 ms to the 1000, and 38400 rounds down to 0.
TEST(WireTimeouts, SerialReadTimeoutGrowsWithBytesBelow38400) {
  ManualClock clock;
  ScriptedChannel channel(clock);
  Protocol p(channel, clock, {});
  const std::pair<std::uint32_t, std::uint32_t> perByte[] = {
      {1200, 16}, {2400, 8}, {4800, 4}, {9600, 2}, {19200, 1}, {38400, 0}, {0, 0}};
  for (auto [baud, ms] : perByte) {
    p.setBaud(baud);
    EXPECT_EQ(p.readTimeout(1000, 10), 1000 + 10 * ms) << baud;
  }
}
