// Link handling, log reads and walks, the range read and the online stream, over TCP and a pty.
#include <thread>

#include "fixture.h"

using namespace tessaly;
using namespace tessaly::tq710s;
using components::LogDate;
using fixture::Carrier;
using fixture::logRecord;

namespace {
size_t countCommands(const sim::Simulator& s, uint8_t code) {
  size_t n = 0;
  for (const auto& r : s.requests()) n += r.command == code;
  return n;
}
// The result of toOleDate is dereferenced unchecked, so pass real calendar dates here.
double oleDate(int y, int mo, int d, int h, int mi, int s = 0) {
  return *automation::toOleDate({y, mo, d, h, mi, s});
}
}  // namespace

class Logs : public fixture::Linked {};

// Follows new logs from the read through the walk to the mark that makes them old, after which a
// second read finds nothing and reports 6.
TEST_P(Logs, NewAttendanceLogsAreReadWalkedAndMarkedRead) {
  onTerminal([](sim::TerminalState& t) {
    sim::tq710s::addLog(t, false, logRecord(1, 101, 1, 0, {2026, 3, 14, 8, 1}, 5));
    // The enroll number is unsigned in the record but signed in the call, so 0xFFFFFFF0 comes back
    // as -16.
    sim::tq710s::addLog(t, false, logRecord(1, 0xFFFFFFF0u, 2, 1, {2026, 3, 14, 17, 30}, 59));
    sim::tq710s::addLog(t, false, logRecord(2, 103, 255, 3, {2026, 3, 15, 9, 59}));
  });
  ASSERT_TRUE(ctrl->ReadGeneralLogData(1));
  struct Want {
    int32_t enroll, verify, inOut;
    double date;
  } want[] = {{101, 1, 0, oleDate(2026, 3, 14, 8, 1, 5)},
              {-16, 2, 1, oleDate(2026, 3, 14, 17, 30, 59)},
              {103, 255, 3, oleDate(2026, 3, 15, 9, 59)}};
  for (const auto& w : want) {
    int32_t e = 0, v = 0, io = 0;
    double d = 0;
    ASSERT_TRUE(ctrl->GetGeneralLogData(1, &e, &v, &io, &d));
    EXPECT_EQ(e, w.enroll);
    EXPECT_EQ(v, w.verify);
    EXPECT_EQ(io, w.inOut);
    EXPECT_DOUBLE_EQ(d, w.date);
  }
  EXPECT_FALSE(ctrl->GetGeneralLogData(1, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(lastError(), 6);
  EXPECT_EQ(countCommands(simulator, 0xA3), 1u);
  // The pause is one second plus a tenth of a millisecond per log; three logs add less than a
  // whole millisecond, which leaves 1000.
  EXPECT_EQ(clock.sleeps, std::vector<uint32_t>{1000});
  // Marked read: nothing new is left.
  EXPECT_FALSE(ctrl->ReadGeneralLogData(1));
  EXPECT_EQ(lastError(), 6);
}

TEST_P(Logs, ManagementLogsCarryBothEnrollNumbersAndTheBackup) {
  onTerminal([](sim::TerminalState& t) {
    sim::tq710s::addLog(t, true, logRecord(1, 7, 4, 0, {2025, 12, 31, 23, 59}, 1, 900, 10));
    // Flag 0 marks a record that the walk must pass over, so the second call finds the end instead
    // of enroll number 8.
    sim::tq710s::addLog(t, true, logRecord(0, 8, 5, 0, {2025, 12, 31, 23, 59}, 1, 901, 2));
  });
  ASSERT_TRUE(ctrl->ReadAllSLogData(1));
  EXPECT_EQ(countCommands(simulator, 0xA3), 0u);  // only the new-log reads mark
  int32_t s = 0, g = 0, m = 0, b = 0;
  double d = 0;
  ASSERT_TRUE(ctrl->GetAllSLogData(1, &s, &g, &m, &b, &d));
  // The values arrive as the record's main enroll number 7, its second enroll number 900, the mode
  // 4 and the backup 10.
  EXPECT_EQ(std::tie(s, g, m, b), std::make_tuple(7, 900, 4, 10));
  EXPECT_FALSE(ctrl->GetAllSLogData(1, &s, &g, &m, &b, &d));  // flag 0 is skipped
  EXPECT_EQ(lastError(), 6);
}

TEST_P(Logs, TheRangeReadOrdersItsDatesAndWalksTheLogsInside) {
  onTerminal([](sim::TerminalState& t) {
    sim::tq710s::addLog(t, false, logRecord(1, 1, 0, 0, {2026, 3, 1, 8, 0}));
    sim::tq710s::addLog(t, false, logRecord(1, 2, 0, 0, {2026, 3, 5, 8, 0}));
    sim::tq710s::addLog(t, false, logRecord(1, 3, 0, 0, {2026, 3, 9, 8, 0}));
  });
  // Both argument orders must produce the same request and the same logs. The transcript is
  // cleared each time because front() below has to be the range command of this pass.
  for (bool swapped : {false, true}) {
    simulator.clearTranscript();
    // The upper limit equals the time of log 3, which is expected in the result, so the range
    // includes its end. Log 1 lies a day before the start and is left out.
    const double a = oleDate(2026, 3, 2, 0, 0), b = oleDate(2026, 3, 9, 8, 0);
    ASSERT_TRUE(swapped ? ctrl->ReadGeneralLogArangeData(1, b, a) : ctrl->ReadGeneralLogArangeData(1, a, b));
    const auto requests = simulator.requests();
    ASSERT_FALSE(requests.empty());
    const auto& range = requests.front();
    ASSERT_EQ(range.command, 0xAC);
    // 2026-03-02 was a Monday: weekday 2 counting Sunday as 1.
    onTerminal([](sim::TerminalState& t) {
      // Two dates of eight bytes each, start first: year high byte first, month, day, hour,
      // minute, second, weekday. The second date is a Monday too, seven days later.
      EXPECT_EQ(t.blobs["pending"], (sim::Bytes{0x07, 0xEA, 3, 2, 0, 0, 0, 2, 0x07, 0xEA, 3, 9, 8, 0, 0, 2}));
    });
    EXPECT_EQ(countCommands(simulator, 0xA3), 0u);
    std::vector<int32_t> seen;
    int32_t e = 0;
    while (ctrl->GetGeneralLogData(1, &e, nullptr, nullptr, nullptr)) seen.push_back(e);
    EXPECT_EQ(seen, (std::vector<int32_t>{2, 3}));
  }
}

TEST_P(Logs, TheOnlineStreamIsBracketedByDisablingAndEnablingTheTerminal) {
  // Machine number 0 is refused as an argument.
  EXPECT_FALSE(ctrl->GetGLogDataOnlineStart(0));
  EXPECT_EQ(lastError(), 4);
  ASSERT_TRUE(ctrl->GetGLogDataOnlineStart(1));
  std::vector<std::pair<uint8_t, uint32_t>> sent;
  for (const auto& r : simulator.requests()) sent.emplace_back(r.command, r.param);
  std::vector<uint8_t> codes;
  for (const auto& s : sent) codes.push_back(s.first);
  // Command 0x82 appears twice, first with parameter 0 and last with 1, so the terminal is
  // disabled while the stream is being set up and enabled again afterwards.
  EXPECT_EQ(codes, (std::vector<uint8_t>{0x82, 0xB3, 0xAA, 0x82}));
  EXPECT_EQ(sent.front().second, 0u);
  EXPECT_EQ(sent.back().second, 1u);

  // The record pushed in the future is before the read horizon but passes unfiltered.
  std::thread pusher([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    simulator.pushRecord(1, logRecord(1, 4242, 3, 1, {2031, 1, 2, 3, 4}, 5));
  });
  int32_t e = 0, v = 0, io = 0;
  double d = 0;
  const bool got = ctrl->GetGLogDataOnlineProc(&e, &v, &io, &d);
  // The join comes before the assertion: a failed ASSERT returns from the test, and destroying a
  // thread that is still joinable ends the whole program.
  pusher.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(std::tie(e, v, io), std::make_tuple(4242, 3, 1));
  EXPECT_DOUBLE_EQ(d, oleDate(2031, 1, 2, 3, 4, 5));

  simulator.clearTranscript();
  // The first end sends the stop command once and resets the online machine to 0. A second end
  // succeeds without sending anything, and a later Proc call returns false.
  ASSERT_TRUE(ctrl->GetGLogDataOnlineEnd());
  EXPECT_EQ(countCommands(simulator, 0xAB), 1u);
  EXPECT_EQ(ctrl->onlineMachine(), 0);
  simulator.clearTranscript();
  EXPECT_TRUE(ctrl->GetGLogDataOnlineEnd());
  EXPECT_TRUE(simulator.requests().empty());
  EXPECT_FALSE(ctrl->GetGLogDataOnlineProc(&e, &v, &io, &d));
}

INSTANTIATE_TEST_SUITE_P(Carriers, Logs, ::testing::Values(Carrier::Tcp, Carrier::Pty), fixture::carrierName);

// Date filter and pauses do not depend on the carrier.
class LogWalk : public fixture::Linked {};

// Checks both edges of the window. With the clock at 2026-03-15 10:00, a log of 2026-03-25 10:00
// is exactly ten days ahead and is kept, while one a day later is dropped. The month 0 entry shows
// that an impossible date is dropped too.
TEST_P(LogWalk, TheDateFilterKeepsLogsFrom1945UpToTenDaysAheadOfTheRead) {
  // The PC clock reads 2026-03-15 10:00.
  struct Case {
    LogDate date;
    bool kept;
  } cases[] = {
      {{1944, 12, 31, 23, 59}, false}, {{1945, 1, 1, 0, 0}, true}, {{2026, 3, 24, 10, 0}, true},
      {{2026, 3, 26, 10, 0}, false},   {{2026, 0, 10, 10, 0}, false}, {{2026, 3, 25, 10, 0}, true},
  };
  onTerminal([&](sim::TerminalState& t) {
    // The row index serves as the enroll number, so the numbers that survive the walk name the
    // rows that were kept.
    for (size_t i = 0; i < std::size(cases); ++i)
      sim::tq710s::addLog(t, false, logRecord(1, static_cast<uint32_t>(i), 0, 0, cases[i].date));
  });
  ASSERT_TRUE(ctrl->ReadAllGLogData(1));
  std::vector<int32_t> kept, expected;
  for (size_t i = 0; i < std::size(cases); ++i)
    if (cases[i].kept) expected.push_back(static_cast<int32_t>(i));
  int32_t e = 0;
  while (ctrl->GetAllGLogData(1, &e, nullptr, nullptr, nullptr)) kept.push_back(e);
  EXPECT_EQ(kept, expected);
  EXPECT_EQ(lastError(), 6);
}

// The flag doubles as the enroll number, so the result shows directly that flags 1 and 2 are
// accepted while 0 and 3 are skipped.
TEST_P(LogWalk, AllLogWalksSkipInvalidFlags) {
  onTerminal([](sim::TerminalState& t) {
    for (uint8_t flag : {1, 0, 2, 3}) sim::tq710s::addLog(t, false, logRecord(flag, flag, 0, 0, {2026, 1, 1, 1, 1}));
  });
  ASSERT_TRUE(ctrl->ReadAllGLogData(1));
  std::vector<int32_t> seen;
  int32_t e = 0;
  while (ctrl->GetAllGLogData(1, &e, nullptr, nullptr, nullptr)) seen.push_back(e);
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2}));
}

// 250 logs give 1000 + 250 / 10 = 1025 milliseconds. With the read mark switched off, the second
// read sends no mark command and adds no pause, so the list of sleeps stays at one entry.
TEST_P(LogWalk, MarkReadPausesATenthOfAMillisecondPerLogBeyondOneSecond) {
  onTerminal([](sim::TerminalState& t) {
    for (uint32_t i = 0; i < 250; ++i) sim::tq710s::addLog(t, false, logRecord(1, i, 0, 0, {2026, 1, 1, 1, 1}));
  });
  ASSERT_TRUE(ctrl->ReadGeneralLogData(1));
  EXPECT_EQ(clock.sleeps, std::vector<uint32_t>{1025});
  ctrl->frame().properties().setReadMark(0);
  onTerminal([](sim::TerminalState& t) { sim::tq710s::addLog(t, false, logRecord(1, 1, 0, 0, {2026, 1, 1, 1, 1})); });
  simulator.clearTranscript();
  ASSERT_TRUE(ctrl->ReadGeneralLogData(1));
  EXPECT_EQ(countCommands(simulator, 0xA3), 0u);
  EXPECT_EQ(clock.sleeps.size(), 1u);
}

// A second simulator on its own port tells the two links apart: after the reopen, the power-off
// command must reach the new one and not the old one.
TEST_P(LogWalk, ReopensWhenTheLinkSettingsChangedAndClosesTheLinkItOpened) {
  sim::Simulator other;
  sim::tq710s::install(other);
  other.addTerminal(1, sim::tq710s::kKind);
  const uint16_t otherPort = other.startTcp();
  ASSERT_TRUE(ctrl->frame().setIPAddress("127.0.0.1", otherPort));
  ASSERT_TRUE(ctrl->OpenCommPort());
  ASSERT_TRUE(ctrl->PowerOffDevice(1));
  EXPECT_EQ(countCommands(other, 0x83), 1u);
  EXPECT_EQ(countCommands(simulator, 0x83), 0u);
  // CommPort now selects a serial port that was never opened: the close still ends the stream
  // and the link that were opened.
  ASSERT_TRUE(ctrl->GetGLogDataOnlineStart(1));
  // The close must go by the link that is open, not by the current settings. If it followed
  // CommPort, the TCP channel would stay open and the stream would never get its stop command.
  ctrl->frame().properties().setCommPort(7);
  ctrl->CloseCommPort();
  EXPECT_EQ(countCommands(other, 0xAB), 1u);
  EXPECT_FALSE(ctrl->tcpChannel().isOpen());
  EXPECT_EQ(ctrl->onlineMachine(), 0);
  EXPECT_FALSE(ctrl->linkOpen());
  other.stop();
}

INSTANTIATE_TEST_SUITE_P(Tcp, LogWalk, ::testing::Values(Carrier::Tcp), fixture::carrierName);

// Uses bare controls without the fixture, because SetUp would open the link. Port 9 is just a
// setting here, since OpenCommPort is never called.
TEST(ClosedLink, WalkBeforeAnyReadAndCallsOnAClosedLink) {
  fixture::TempDir locks;
  CTQ710SCtrl serial(locks.path), tcp(locks.path);
  int32_t code = -1;
  // A walk with no read before it reports 6, the same code as a walk that has ended.
  EXPECT_FALSE(serial.GetGeneralLogData(1, nullptr, nullptr, nullptr, nullptr));
  serial.frame().getLastError(&code);
  EXPECT_EQ(code, 6);
  std::string empty;
  // On the closed serial link the code depends on the call, 8 for the power-off and 1 for the user
  // name, while the TCP control below reports 1 for both.
  EXPECT_FALSE(serial.PowerOffDevice(1));
  serial.frame().getLastError(&code);
  EXPECT_EQ(code, 8);
  EXPECT_FALSE(serial.SetUserName(1, 1, 0, &empty));
  serial.frame().getLastError(&code);
  EXPECT_EQ(code, 1);
  ASSERT_TRUE(tcp.frame().setIPAddress("127.0.0.1", 9));
  EXPECT_FALSE(tcp.PowerOffDevice(1));
  tcp.frame().getLastError(&code);
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(tcp.SetUserName(1, 1, 0, &empty));
  tcp.frame().getLastError(&code);
  EXPECT_EQ(code, 1);
}

TEST_P(LogWalk, ACountBeyondAnyBufferFromTheTerminalSizesNothing) {
  // Replaces the terminal's answer to the count command with the largest 32-bit value. The control
  // must give up with code 7 before it allocates a buffer or sends the read command 0xA5, and the
  // walk must then find nothing.
  simulator.addCommand(sim::tq710s::kKind, 0xB5, {sim::Direction::None, [](sim::TerminalState&, const sim::Request&) {
                                                     return sim::Reply{1, 0xFFFFFFFFu, {}};
                                                   }});
  EXPECT_FALSE(ctrl->ReadAllGLogData(1));
  EXPECT_EQ(lastError(), 7);
  EXPECT_EQ(countCommands(simulator, 0xA5), 0u);
  EXPECT_FALSE(ctrl->GetAllGLogData(1, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(lastError(), 6);
}

class SerialLogs : public fixture::Linked {};

// A read that fails partway must not expose the logs received so far or mark them as read, because
// marked logs would not be offered by the next new-log read.
TEST_P(SerialLogs, ARefusedLogBlockLeavesNothingToWalkAndNoMark) {
  onTerminal([](sim::TerminalState& t) {
    for (uint32_t i = 0; i < 120; ++i) sim::tq710s::addLog(t, false, logRecord(1, i, 0, 0, {2026, 1, 1, 1, 1}));
  });
  // The fault refuses the log read command 0xA2 a single time, so the repeated read further down
  // goes through.
  simulator.addFault({sim::FaultKind::Refuse, 1, 0, 0xA2});
  EXPECT_FALSE(ctrl->ReadGeneralLogData(1));
  EXPECT_EQ(lastError(), 5);
  EXPECT_EQ(countCommands(simulator, 0xA3), 0u);
  EXPECT_FALSE(ctrl->GetGeneralLogData(1, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(lastError(), 6);
  // The logs are still new: the next read gets them all.
  ASSERT_TRUE(ctrl->ReadGeneralLogData(1));
  int n = 0;
  while (ctrl->GetGeneralLogData(1, nullptr, nullptr, nullptr, nullptr)) ++n;
  // All 120 logs arrive, which shows that the failed read left each of them new.
  EXPECT_EQ(n, 120);
}

INSTANTIATE_TEST_SUITE_P(Pty, SerialLogs, ::testing::Values(Carrier::Pty), fixture::carrierName);
