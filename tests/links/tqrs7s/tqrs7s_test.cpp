// CTQRS7S over pseudo-terminals: against the simulator on a direct line, and through the fake
// modem. COMn is mapped to the pty in the [Devices] section of a profile in a temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <numeric>

#include "links/tqrs7s/CTQRS7S.h"
#include "links/wire/clock.h"
#include "links/wire/serial_channel.h"
#include "platform/winapi/profile.h"
#include "tests/support/simulator/fake_modem.h"
#include "tests/support/simulator/simulator.h"

using namespace tessaly;
using sim::FaultKind;
namespace fs = std::filesystem;

namespace {

// A private profile folder with COM3 on the given device and its line entry.
class ProfileFolder {
 public:
  ProfileFolder() {
    // Process id and counter make the name unique, both between test processes and between the
    // nested folders that one test creates.
    dir_ = fs::temp_directory_path() / ("tessaly-links-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(counter_++));
    fs::remove_all(dir_);
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  }
  ~ProfileFolder() { fs::remove_all(dir_); }
  void map(int port, const std::string& device, const std::optional<std::string>& entry) {
    // Starts from the saved profile, so mapping a second port keeps the first.
    auto ini = winapi::IniFile::load(winapi::portsProfilePath());
    ini.set("Devices", "COM" + std::to_string(port), device);
    // The key in [Ports] ends in a colon, "COM3:", while the one in [Devices] does not. Without an
    // entry no key is written, and the open then falls back to 9600 baud.
    if (entry) ini.set("Ports", "COM" + std::to_string(port) + ":", *entry);
    ASSERT_TRUE(ini.saveAtomically(winapi::portsProfilePath()));
  }

 private:
  static inline int counter_ = 0;
  fs::path dir_;
};

// Puts terminals 1 and 2 on one shared pty line, so a request has to name the right machine to be
// answered. The members are destroyed in reverse order: the link first, then the simulator at the
// other end, then the profile.
class SerialLink : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::uint8_t m : {1, 2}) {
      simulator.addTerminal(m);
      simulator.withTerminal(m, [](sim::TerminalState& t) {
        t.memory.resize(3000);
        std::iota(t.memory.begin(), t.memory.end(), 0);
      });
    }
    // The mapping has to be saved before the open, which finds the device and the line settings
    // through the profile.
    profile.map(3, simulator.startPty(), "9600,n,8,1");
    ASSERT_EQ(link.Z70OpenComm(3, 0, nullptr, 0), 1);
  }
  ProfileFolder profile;
  sim::Simulator simulator;
  CTQRS7S link;
};

}  // namespace

TEST(SerialLineEntry, ProfileEntries) {
  struct Case {
    std::optional<std::string> entry;
    bool ok;
    // Rows that expect a refusal leave these at their defaults; they are not compared.
    std::uint32_t baud = 0;
    winapi::Parity parity = winapi::Parity::None;
    int stop = 0;
  } cases[] = {
      {std::nullopt, true, 9600, winapi::Parity::None, 1},
      {"9600,n,8,1", true, 9600, winapi::Parity::None, 1},
      {"9600,e,8,2", true, 9600, winapi::Parity::Even, 2},
      {"38400,o,8,1", true, 38400, winapi::Parity::Odd, 1},
      {"1200,n,7,1", true, 1200, winapi::Parity::None, 1},  // data bits are always 8
      {"57600,n,8,1", false},
      {"9600,m,8,1", false},
      {"9600,s,8,1", false},
      {"9600,n,8,3", false},
      {"9600,n,8", false},
      {"9600", false},
      {"", false},
      {"96x0,n,8,1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry.value_or("(none)"));
    // The rate must be one of the link's own: 38400 is accepted, 57600 is refused although the
    // rest of the entry is well formed.
    const auto s = wire::parseLineEntry(c.entry, wire::kLinkRates);
    ASSERT_EQ(s.has_value(), c.ok);
    if (!s) continue;
    EXPECT_EQ(s->baud, c.baud);
    EXPECT_EQ(s->parity, c.parity);
    EXPECT_EQ(s->stopBits, c.stop);
  }
  // The modem set-up reads the rate only.
  EXPECT_TRUE(wire::parseLineEntry(std::string("9600,m,8,1"), wire::kLinkRates, true));
}

TEST(SerialLinkOpen, TheProfileEntryDecidesTheOpen) {
  ProfileFolder profile;
  sim::Simulator simulator;
  const auto device = simulator.startPty();
  struct Case {
    std::optional<std::string> entry;
    int ok;
    std::uint32_t baud = 0;
  } cases[] = {{std::nullopt, 1, 9600}, {"2400,n,8,1", 1, 2400}, {"57600,n,8,1", 0, 0},
               {"9600,m,8,1", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry.value_or("(none)"));
    // A new folder for each row, so that a line entry saved by one row cannot be found by another.
    ProfileFolder fresh;
    fresh.map(4, device, c.entry);
    CTQRS7S link;
    EXPECT_EQ(link.Z70OpenComm(4, 0, nullptr, 0), c.ok);
    if (c.ok) {
      EXPECT_EQ(link.Baud(), c.baud);
    }
    // Closing returns 1 after a refused open too. After a successful one it frees the pty, which
    // the next row opens again.
    EXPECT_EQ(link.Z70CloseComm(), 1);
  }
  CTQRS7S nowhere;
  EXPECT_EQ(nowhere.Z70OpenComm(0, 0, nullptr, 0), 0);
  EXPECT_EQ(nowhere.Z70CloseComm(), 1);  // nothing open
}

// Same scheme as the TCP matrix, but here the sums are checked: three bad result sums fail the
// call and a single one costs a second try, where the TCP link accepts the first answer.
TEST_F(SerialLink, FaultMatrix) {
  enum Op { Plain, Read, Write };
  struct Case {
    const char* name;
    Op op;
    std::optional<sim::Fault> fault;
    int ok;
    std::uint16_t result;
    // Requests over the whole call. 2500 bytes take three, and a data block with a bad sum is
    // asked for again, which makes four.
    std::size_t tries;
  } cases[] = {
      {"clean plain", Plain, {}, 1, 1, 1},
      {"clean read", Read, {}, 1, 1, 3},
      {"clean write", Write, {}, 1, 1, 3},
      {"two lost acks", Plain, sim::Fault{FaultKind::LoseAck, 2}, 1, 1, 3},
      {"three lost acks", Plain, sim::Fault{FaultKind::LoseAck, 3}, 0, 0, 3},
      {"bad result sums", Plain, sim::Fault{FaultKind::BadSum, 3}, 0, 0, 3},
      {"one bad result sum", Plain, sim::Fault{FaultKind::BadSum, 1}, 1, 1, 2},
      {"foreign machine", Plain, sim::Fault{FaultKind::WrongMachine, 3}, 0, 0, 3},
      {"refusal", Plain, sim::Fault{FaultKind::Refuse}, 1, 0, 1},
      {"read refusal", Read, sim::Fault{FaultKind::Refuse}, 1, 0, 1},
      {"write refusal of block 1", Write, sim::Fault{FaultKind::Refuse, 1, 0, sim::store::kWrite}, 1, 0, 1},
      {"bad data sum", Read, sim::Fault{FaultKind::BadDataSum}, 1, 1, 4},
      // The late result is read where the next try's acknowledgement belongs and is refused.
      {"late result", Plain, sim::Fault{FaultKind::LateResult, 1, 500}, 1, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Faults and transcript are cleared so that the request count below belongs to this row alone.
    simulator.clearFaults();
    simulator.clearTranscript();
    if (c.fault) simulator.addFault(*c.fault);
    // Neither 0 nor 1, so a result that was not written is noticed.
    std::uint16_t result = 7;
    std::uint32_t value = 0;
    std::vector<std::uint8_t> buffer(2500, 0xEE);
    int ok = 0;
    switch (c.op) {
      case Plain: ok = link.Z70SendCommand(2, sim::store::kEcho, 5, &result, &value, 200); break;
      case Read:
        ok = link.Z70ReadData(buffer.data(), 2500, 2, sim::store::kRead, 0, &result, &value, 1000, 1000);
        break;
      // The simulator keeps its memory from row to row, and a read row follows the write rows. The
      // write covers 5000 to 7499, the reads compare 0 to 2499.
      case Write:
        // Written above the bytes that the reads check.
        ok = link.Z70WriteData(buffer.data(), 2500, 2, sim::store::kWrite, 5000, &result, &value, 1000, 1000);
        break;
    }
    EXPECT_EQ(ok, c.ok);
    if (ok) {
      EXPECT_EQ(result, c.result);
    }
    if (ok && c.op == Read && c.result == 1) {
      std::vector<std::uint8_t> expected(2500);
      std::iota(expected.begin(), expected.end(), 0);
      EXPECT_EQ(buffer, expected);
    }
    EXPECT_EQ(simulator.requests().size(), c.tries);
  }
}

TEST_F(SerialLink, HandshakeWakeUpOnlineRecordAndExclusiveOpen) {
  std::uint16_t result = 0;
  std::uint32_t value = 3;
  EXPECT_EQ(link.Z70Handshake(1, sim::store::kEcho, 4, &result, &value), 1);
  // The echo adds the parameter to the value sent: 3 + 4 = 7.
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(link.Z70Handshake(9, sim::store::kEcho, 4, &result, &value), 0);  // nobody there
  // A command to an absent machine leaves no request behind, so the last one is still the
  // handshake with terminal 1.
  EXPECT_EQ(simulator.requests().back().blockIndex, 0);

  EXPECT_EQ(link.Z70DevicePowerON(), 1);
  std::vector<std::uint8_t> record(40);
  // The record is pushed once the read below is waiting. Until the join no ASSERT may be used,
  // since returning with a joinable thread ends the process.
  std::thread push([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    simulator.pushRecord(2, std::vector<std::uint8_t>(40, 0x42));
  });
  EXPECT_EQ(link.Z70ReadDataOnline(2, record.data(), 40, 3000), 1);
  push.join();
  EXPECT_EQ(record, std::vector<std::uint8_t>(40, 0x42));
  EXPECT_EQ(simulator.wakeUps(), 30);  // 9600 baud
  // A length of zero is refused.
  EXPECT_EQ(link.Z70ReadDataOnline(2, record.data(), 0, 100), 0);

  CTQRS7S second;
  // The port is held by the first link, so a second open fails until that link closes.
  EXPECT_EQ(second.Z70OpenComm(3, 0, nullptr, 0), 0);
  EXPECT_EQ(link.Z70CloseComm(), 1);
  EXPECT_EQ(second.Z70OpenComm(3, 0, nullptr, 0), 1);
  EXPECT_EQ(link.Z70SendCommand(1, sim::store::kEcho, 0, &result, nullptr, 100), 0);  // closed
}

namespace {

// Sets up a link on COM5 whose far end is a fake modem in front of the simulator. The manual clock
// records the link's pauses instead of waiting them out, so tests can check their length; it must
// be set before the first open.
class ModemLink : public ::testing::Test {
 protected:
  void SetUp() override {
    simulator.addTerminal(1);
    profile.map(5, modem.start(), "19200,n,8,1");
    link.SetClock(&clock);
  }
  int open(const char* number, unsigned long wait = 10) {
    // The open takes a pointer to writable characters, so the literal is copied first.
    std::string text = number;
    return link.Z70OpenComm(5, 1, text.data(), wait);
  }
  ProfileFolder profile;
  sim::Simulator simulator;
  sim::FakeModem modem{simulator};
  wire::ManualClock clock;
  CTQRS7S link;
};

}  // namespace

TEST_F(ModemLink, DialsWithTheAtDialogueAndCarriesFrames) {
  ASSERT_EQ(open("5551234"), 1);
  EXPECT_EQ(link.Baud(), 19200u);
  // The order counts: the set-up commands come first and the dial command last.
  const std::vector<std::string> expected{"ATQ0", "ATE1", "AT&F", "ATE1", "ATN1",
                                          "AT%E1", "ATH0", "ATS0=1", "ATD5551234"};
  EXPECT_EQ(modem.commands(), expected);
  EXPECT_EQ(modem.dialledNumber(), "5551234");
  std::uint16_t result = 0;
  std::uint32_t value = 1;
  EXPECT_EQ(link.Z70SendCommand(1, sim::store::kEcho, 1, &result, &value, 1000), 1);
  EXPECT_EQ(value, 2u);

  // Closed one second after the connection: the line drops two seconds later.
  clock.advance(1000);
  EXPECT_EQ(link.Z70CloseComm(), 1);
  const auto sleeps = clock.sleeps();
  ASSERT_FALSE(sleeps.empty());
  // The line is kept for at least 3000 ms after connecting. 1000 ms have passed, so the close
  // sleeps for the remaining 2000.
  EXPECT_EQ(sleeps.back(), 2000u);
}

TEST_F(ModemLink, NoPauseWhenTheConnectionIsOlderThanThreeSeconds) {
  ASSERT_EQ(open("1"), 1);
  clock.advance(5000);
  // Counted after dialling, so that pauses made during the open do not matter.
  const auto before = clock.sleeps().size();
  EXPECT_EQ(link.Z70CloseComm(), 1);
  EXPECT_EQ(clock.sleeps().size(), before);
}

TEST_F(ModemLink, DialWaitIsClampedTo10To60Seconds) {
  // A wait outside 10 to 60 becomes 10, on either side: 61 gives 10, not 60. Both limits are
  // themselves accepted.
  const std::pair<unsigned long, unsigned long> cases[] = {{5, 10}, {61, 10}, {10, 10}, {60, 60}, {0, 10}};
  for (auto [given, used] : cases) {
    ASSERT_EQ(open("42", given), 1) << given;
    EXPECT_EQ(link.DialWaitSeconds(), used) << given;
    // Beyond the three seconds, so the close adds no pause.
    clock.advance(5000);
    link.Z70CloseComm();
    // Let the modem notice the hang-up and return to command mode.
    for (int i = 0; i < 500 && modem.hangUps() < modem.connections(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The modem runs in real time, apart from the manual clock, and the loop gives it up to 500 x
    // 10 ms. If it were still connected, the next row's dial would meet a modem that is not yet
    // taking commands.
    ASSERT_EQ(modem.hangUps(), modem.connections());
  }
}

TEST_F(ModemLink, TheDialAnswerMayTakeLongerThanASetUpCommand) {
  // The answer is held back by 1500 ms, well inside the dial wait of 10 seconds.
  modem.setDialAnswer("CONNECT 19200", 1500);
  EXPECT_EQ(open("777", 10), 1);
}

TEST_F(ModemLink, LineNoiseLongerThanTheReplyTextDoesNotHideTheAnswer) {
  modem.setNoise(std::string(300, '~'));
  EXPECT_EQ(open("5551234"), 1);
  clock.advance(5000);
  link.Z70CloseComm();
}

TEST_F(ModemLink, RefusedNumbersSendNothing) {
  // A carriage return would end the dial command and start a second one, a semicolon is no part of
  // a number, and the last text has 61 characters, one too many.
  for (const char* number : {"", "123\rATH1", "12;ATZ", "0123456789012345678901234567890123456789012345678901234567890"}) {
    EXPECT_EQ(open(number), 0) << number;
  }
  // The number is checked before the first set-up command goes out, so a refused one leaves the
  // modem untouched.
  EXPECT_TRUE(modem.commands().empty());
  // A number of 60 characters still fits.
  EXPECT_EQ(open("012345678901234567890123456789012345678901234567890123456789"), 1);
  clock.advance(5000);
  link.Z70CloseComm();
}

TEST_F(ModemLink, AnOpenPortStaysOpenWhenTheNumberIsEmpty) {
  ASSERT_EQ(open("9"), 1);
  // An empty number is turned down before the open connection is given up, so the exchange below
  // still works.
  EXPECT_EQ(open(""), 0);
  std::uint16_t result = 0;
  EXPECT_EQ(link.Z70SendCommand(1, sim::store::kEcho, 0, &result, nullptr, 1000), 1);
  clock.advance(5000);
  link.Z70CloseComm();
}

TEST_F(ModemLink, FailedDialsCloseThePort) {
  for (const char* answer : {"NO CARRIER", "BUSY"}) {
    modem.setDialAnswer(answer);
    EXPECT_EQ(open("5550000"), 0) << answer;
    // The failed dial has closed the port, so the command fails; both output pointers may be null.
    EXPECT_EQ(link.Z70SendCommand(1, sim::store::kEcho, 0, nullptr, nullptr, 100), 0);
  }
  modem.setDialAnswer("CONNECT 19200");
  // The same object can dial again after failed attempts.
  EXPECT_EQ(open("5550000"), 1);
  clock.advance(5000);
  link.Z70CloseComm();
}

TEST_F(ModemLink, ASilentModemFailsTheOpen) {
  modem.setMute(true);
  EXPECT_EQ(open("1"), 0);
  EXPECT_EQ(modem.commands().size(), 1u);  // no answer to the first command: nothing more sent
}
