// The older link libraries' stand-in against the terminal simulator: over TCP on 127.0.0.1,
// over pseudo-terminals at every rate it offers, and through the fake modem.
#include <gtest/gtest.h>

#include <latch>
#include <numeric>
#include <thread>

#include "links/wire/clock.h"
#include "tessaly/components/legacy_links.h"
#include "platform/winapi/profile.h"
#include "profile_folder.h"
#include "tests/support/simulator/fake_modem.h"
#include "tests/links/memory_terminal.h"
#include "tests/support/simulator/simulator.h"

using namespace tessaly;
using namespace tessaly::legacylinks;
namespace store = sim::store;

namespace {

// Adds the terminal and lays down a known pattern: counting from 0 in bytes, cell i holds i modulo
// 256, so cell 400 holds 144. Reads from address 0 can then be checked without keeping a copy.
void fillMemory(sim::Simulator& simulator, std::uint8_t machine) {
  simulator.addTerminal(machine);
  simulator.withTerminal(machine, [](sim::TerminalState& t) {
    t.memory.resize(3000);
    std::iota(t.memory.begin(), t.memory.end(), 0);
  });
}

// One set of operations, run over either library through the same adapter interface.
void exerciseLink(components::TerminalLink& link, sim::Simulator& simulator) {
  // The simulator answers an echo with the sum of its two arguments, here 5 + 7 = 12, so the value
  // proves that both of them arrived.
  auto r = link.command(1, store::kEcho, 5, 7, 1000);
  EXPECT_TRUE(r.exchanged && r.done);
  EXPECT_EQ(r.value, 12u);

  // A refusal is still a completed exchange: exchanged tells that the terminal answered, done that
  // it agreed.
  r = link.command(1, store::kRefuse, 0, 0, 1000);
  EXPECT_TRUE(r.exchanged);
  EXPECT_FALSE(r.done);

  // Without this the two commands above would be counted among the read's requests below.
  simulator.clearTranscript();
  std::vector<std::uint8_t> buffer(2500, 0xEE);
  // 2500 bytes in blocks of 1000 take three requests of 1000, 1000 and 500 bytes. Block indexes
  // start at 0, so the last request has index 2.
  r = link.readBlock(1, store::kRead, 0, 0, buffer, 1000, 1000);
  EXPECT_TRUE(r.exchanged && r.done);
  // ASSERT stops at the first wrong byte instead of reporting up to 2500 of them. The 0xEE fill
  // makes bytes that were never written show up as mismatches.
  for (std::size_t i = 0; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], std::uint8_t(i)) << i;
  const auto reqs = simulator.requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[2].blockIndex, 2);
  EXPECT_EQ(reqs[2].dataLength, 500);

  std::vector<std::uint8_t> data(300, 0x42);
  // 300 bytes from address 100 go out in blocks of 128, 128 and 44 and fill cells 100 to 399. Cell
  // 400 must keep its pattern value, which shows that the last block did not run over.
  r = link.writeBlock(1, store::kWrite, 100, 0, data, 1000, 128);
  EXPECT_TRUE(r.exchanged && r.done);
  simulator.withTerminal(1, [](sim::TerminalState& t) {
    EXPECT_EQ(t.memory[100], 0x42);
    EXPECT_EQ(t.memory[399], 0x42);
    EXPECT_EQ(t.memory[400], std::uint8_t(400));
  });

  link.wakeUp();
  // The simulator counts wake-ups on its own side, so this polls for up to about a second. It
  // waits just for the first one; the callers check the full number, which depends on the link.
  for (int i = 0; i < 200 && simulator.wakeUps() == 0; ++i) usleep(5000);

  std::array<std::uint8_t, 8> pushed{1, 2, 3, 4, 5, 6, 7, 8}, got{};
  // The push is delayed by 50 ms so that readOnline is normally already waiting when the record
  // comes. The thread is joined before its captured locals go out of scope.
  std::thread pusher([&] {
    usleep(50000);
    simulator.pushRecord(1, sim::Bytes(pushed.begin(), pushed.end()));
  });
  EXPECT_TRUE(link.readOnline(1, got, 2000));
  pusher.join();
  EXPECT_EQ(got, pushed);
  EXPECT_FALSE(link.readOnline(1, got, 50));  // nothing more pushed
}

}  // namespace

TEST(LegacyTcp, CarriesEveryOperation) {
  sim::Simulator simulator;
  fillMemory(simulator, 1);
  const auto port = simulator.startTcp();
  // The state is declared before the link that works on it, so it outlives the link. The open flag
  // is read from here, not from the link.
  LinkState state;
  TcpLink link(state);
  ASSERT_TRUE(link.open({"127.0.0.1", port}));
  EXPECT_TRUE(state.tcpOpen);
  exerciseLink(link, simulator);
  // exerciseLink returns after the first wake-up has been seen, so the rest may still be on their
  // way.
  for (int i = 0; i < 200 && simulator.wakeUps() < 20; ++i) usleep(5000);
  EXPECT_EQ(simulator.wakeUps(), 20);
  link.close();
  EXPECT_FALSE(state.tcpOpen);
}

TEST(LegacySerial, CarriesEveryOperationAtEveryRate) {
  for (const char* entry : {"1200,n,8,1", "9600,e,8,1", "57600,n,8,1", "115200,n,8,1"}) {
    SCOPED_TRACE(entry);
    // Profile, simulator and link state are new for each rate, so the wake-up count starts at zero
    // and no earlier port entry remains.
    ProfileFolder profile;
    sim::Simulator simulator;
    fillMemory(simulator, 1);
    profile.map(3, simulator.startPty(), entry);
    LinkState state;
    SerialLink link(state);
    ASSERT_TRUE(link.open({3, false, "", 0}));
    // std::stoul stops at the first comma, so "9600,e,8,1" gives 9600.
    EXPECT_EQ(state.serial.baud(), std::uint32_t(std::stoul(entry)));
    exerciseLink(link, simulator);
    // The expected number of wake-ups depends on the rate: 20 at 1200 baud, 30 at the three faster
    // rates.
    const int expected = std::stoul(entry) == 1200 ? 20 : 30;
    for (int i = 0; i < 200 && simulator.wakeUps() < expected; ++i) usleep(5000);
    EXPECT_EQ(simulator.wakeUps(), expected);
    link.close();
    EXPECT_FALSE(state.serialOpen);
  }
}

TEST(LegacySerial, AnOpenFailureLeavesTheFlagClear) {
  ProfileFolder profile;
  sim::Simulator simulator;
  const auto device = simulator.startPty();
  LinkState state;
  SerialLink link(state);
  struct Case {
    // No value means that the port is mapped without a line entry, which must still open. The
    // refused entries have a rate of 14400 or 0, or the parity letter m.
    std::optional<std::string> entry;
    bool ok;
  } cases[] = {{std::nullopt, true}, {"115200,n,8,1", true}, {"14400,n,8,1", false}, {"0,n,8,1", false},
               {"9600,m,8,1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry.value_or("(none)"));
    // Each case starts without a ports profile, so an entry from the case before cannot decide the
    // result.
    std::filesystem::remove(winapi::portsProfilePath());
    profile.map(4, device, c.entry);
    state.serialOpen = true;  // a stale flag is cleared by the attempt
    EXPECT_EQ(link.open({4, false, "", 0}), c.ok);
    EXPECT_EQ(state.serialOpen, c.ok);
    link.close();
  }
  // A port with no device behind it.
  EXPECT_FALSE(link.open({99, false, "", 0}));
}

TEST(LegacyLibraries, ClosedLibrariesSendNothingAndReportFailure) {
  sim::Simulator simulator;
  fillMemory(simulator, 1);
  simulator.startTcp();
  SerialLibrary serial;
  NetLibrary net;
  // Starts at 7 so that a failed call writing to the result would be noticed; the check at the end
  // expects it unchanged.
  std::uint16_t result = 7;
  std::uint32_t value = 0;
  std::uint8_t buffer[16] = {};
  EXPECT_EQ(serial.SendCommand(1, store::kEcho, 0, &result, &value, 100), 0);
  EXPECT_EQ(serial.ReadData(buffer, 16, 1, store::kRead, 0, &result, &value, 100, 16), 0);
  EXPECT_EQ(serial.WriteData(buffer, 16, 1, store::kWrite, 0, &result, &value, 100, 16), 0);
  EXPECT_EQ(serial.ReadDataOnline(1, buffer, 8, 10), 0);
  EXPECT_EQ(net.NetSendCommand(1, store::kEcho, 0, &result, &value, 100), 0);
  EXPECT_EQ(net.NetReadData(buffer, 16, 1, store::kRead, 0, &result, &value, 100, 16), 0);
  EXPECT_EQ(net.NetWriteData(buffer, 16, 1, store::kWrite, 0, &result, &value, 100, 16), 0);
  EXPECT_EQ(net.NetReadDataOnline(buffer, 8, 1, &result, &value, 10), 0);
  EXPECT_EQ(net.NetOpen("127.0.0.1", 1), 0);  // nobody listens there
  EXPECT_EQ(net.NetOpen("", 80), 0);
  EXPECT_EQ(result, 7);
  EXPECT_TRUE(simulator.requests().empty());
}

TEST(LegacyLibraries, AFailedExchangeIsTriedThreeTimes) {
  sim::Simulator simulator;
  fillMemory(simulator, 1);
  const auto port = simulator.startTcp();
  LinkState state;
  // The commands below ask for 6000 ms; the cap keeps the waits for lost answers short. It is set
  // before the link opens.
  state.net.setTimeoutCap(100);
  TcpLink link(state);
  ASSERT_TRUE(link.open({"127.0.0.1", port}));
  // Two lost acknowledgements use up two tries and the third succeeds. With three lost, as further
  // down, no try is left and the exchange fails.
  simulator.addFault({sim::FaultKind::LoseAck, 2});
  auto r = link.command(1, store::kEcho, 1, 1, 6000);
  EXPECT_TRUE(r.exchanged && r.done);
  EXPECT_EQ(r.value, 2u);
  simulator.addFault({sim::FaultKind::LoseAck, 3});
  // Drops the requests of the first command, so the three counted below are the tries of the
  // second one alone.
  simulator.clearTranscript();
  r = link.command(1, store::kEcho, 1, 1, 6000);
  EXPECT_FALSE(r.exchanged);
  EXPECT_EQ(simulator.requests().size(), 3u);
}

TEST(LegacyModem, DialsAndCarriesFrames) {
  ProfileFolder profile;
  sim::Simulator simulator;
  fillMemory(simulator, 1);
  sim::FakeModem modem{simulator};
  profile.map(5, modem.start(), "57600,n,8,1");
  wire::ManualClock clock;
  LinkState state;
  // Set before the open, so that the waits of dialling run on the manual clock.
  state.serial.setClock(&clock);
  SerialLink link(state);
  // The semicolon and the text after it would become part of the dial command, so the open must
  // fail before the modem receives any command at all.
  EXPECT_FALSE(link.open({5, true, "555;ATH", 10}));  // never dialled
  EXPECT_TRUE(modem.commands().empty());
  ASSERT_TRUE(link.open({5, true, "5551234", 10}));
  EXPECT_EQ(modem.dialledNumber(), "5551234");
  EXPECT_EQ(modem.commands().back(), "ATD5551234");
  const auto r = link.command(1, store::kEcho, 1, 2, 1000);
  EXPECT_TRUE(r.exchanged && r.done);
  EXPECT_EQ(r.value, 3u);
  link.close();
}

TEST(LegacyPortBaud, OnlyUsableRatesAreWritten) {
  struct Case {
    std::optional<std::string> entry;
    std::int32_t baud;
    bool written;
    std::optional<std::string> after;
  } cases[] = {
      {"9600,e,8,2", 57600, true, "57600,e,8,2"},
      {std::nullopt, 115200, true, "115200,n,8,1"},
      {std::nullopt, 9600, true, "9600,n,8,1"},
      {"19200,n,8,1", 19200, true, "19200,n,8,1"},
      {"9600,n,8,1", 0, false, "9600,n,8,1"},
      {"9600,n,8,1", -5, false, "9600,n,8,1"},
      {"9600,n,8,1", 14400, false, "9600,n,8,1"},
      {"9600,n,8,1", 230400, false, "9600,n,8,1"},
      {std::nullopt, 0, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.baud));
    ProfileFolder profile;
    // Without an entry nothing is written beforehand, so a refused rate must leave the setting
    // absent, not create one.
    if (c.entry) {
      ASSERT_TRUE(winapi::writePortSetting(2, *c.entry));
    }
    EXPECT_EQ(writePortBaud(2, c.baud), c.written);
    EXPECT_EQ(winapi::readPortSetting(2), c.after);
  }
}

TEST(SimulatorOverlaps, TwoConnectionsWithoutALockAreFlagged) {
  sim::Simulator simulator;
  fillMemory(simulator, 1);
  const auto port = simulator.startTcp();
  // Two separate states give two independent connections to the same terminal, with nothing shared
  // that would make them take turns.
  LinkState a, b;
  TcpLink first(a), second(b);
  ASSERT_TRUE(first.open({"127.0.0.1", port}));
  ASSERT_TRUE(second.open({"127.0.0.1", port}));
  std::vector<std::uint8_t> buffer(2000);
  // Taking turns: nothing overlaps, block transfers included.
  EXPECT_TRUE(first.readBlock(1, store::kRead, 0, 0, buffer, 1000, 500).done);
  EXPECT_TRUE(second.readBlock(1, store::kRead, 0, 0, buffer, 1000, 500).done);
  EXPECT_EQ(simulator.overlaps(), 0);
  // Both at once, each exchange held open a little: the simulator notices.
  simulator.addFault({sim::FaultKind::LateResult, 100000, 10});
  std::latch start(2);
  auto hammer = [&](TcpLink& link) {
    // Each thread reads into its own buffer, so the threads contend at the terminal and not over
    // test memory.
    std::vector<std::uint8_t> local(2000);
    start.arrive_and_wait();  // both threads talk at the same time
    // Whether two transfers interleave depends on the scheduler: keep both talking until the
    // simulator has seen it once (a bounded number of tries).
    for (int i = 0; i < 200 && simulator.overlaps() == 0; ++i)
      link.readBlock(1, store::kRead, 0, 0, local, 1000, 500);
  };
  std::thread t1([&] { hammer(first); }), t2([&] { hammer(second); });
  t1.join();
  t2.join();
  EXPECT_GT(simulator.overlaps(), 0);
}

// The TCP library carries its frames over a channel it is given, and connects nothing then:
// the way the controls' fuzz entry drives it in memory.
TEST(NetLibraryChannel, ExchangesGoOverTheGivenChannelUntilItIsTakenBack) {
  // Terminal and clock are declared before the library that points to them, so they are destroyed
  // after it.
  tessaly::testing::MemoryTerminal terminal;
  wire::ManualClock clock;
  NetLibrary net(&clock);
  net.setChannel(&terminal);
  std::uint16_t result = 0;
  std::uint32_t value = 0;
  EXPECT_EQ(net.NetSendCommand(1, store::kEcho, 41, &result, &value, 1000), 0);  // not open yet
  // Nothing listens on port 1 here: an open that connected would fail.
  ASSERT_EQ(net.NetOpen("127.0.0.1", 1), 1);
  EXPECT_TRUE(net.isOpen());
  EXPECT_EQ(net.NetSendCommand(1, store::kEcho, 41, &result, &value, 1000), 1);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(value, 42u);
  // Exactly one command arrived, so the one sent before the open never reached the channel. The
  // same count after the channel is taken back shows that the last one did not either.
  ASSERT_EQ(terminal.commands.size(), 1u);
  EXPECT_EQ(terminal.commands[0].command, store::kEcho);
  net.setChannel(nullptr);  // closes
  EXPECT_FALSE(net.isOpen());
  EXPECT_EQ(net.NetSendCommand(1, store::kEcho, 41, &result, &value, 1000), 0);
  EXPECT_EQ(terminal.commands.size(), 1u);
}
