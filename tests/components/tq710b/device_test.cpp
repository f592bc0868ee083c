// Device settings, clock, bells, names, news, pass time, the online stream and card reading of
// TQ710B against the simulated terminal, with the wire form of every member, the closed-link
// codes, argument refusals and the fault matrix.
#include <dlfcn.h>

#include <cmath>
#include <ctime>
#include <thread>

#include "tessaly/automation/registry.h"

#include "tq710b_fixture.h"

using namespace tq710b_test;
using automation::I4ArrayRef;
using automation::Variant;

namespace {

using Device = Tq710bTest;

// One call of a member and the first frame it puts on the wire.
struct WireCase {
  const char* name;
  std::function<int32_t(CTQ710BCtrl&)> call;
  uint8_t command;
  uint32_t param;
  uint16_t value;
  uint16_t length;  // dataLength of the first block; 0xFFFF blockIndex for plain commands when 0
};

// Each row must both succeed and open with the expected frame. Only reqs[0] is compared, so for
// members that send several frames, such as the log reads, the table fixes the leading request
// alone.
TEST_P(Device, EveryMemberOnTheWire) {
  // Seeds what the read rows ask for: two enrollments of user 9, a name, a card and logs of both
  // sorts. Without them the terminal would have nothing to return, and rows that demand kTrue
  // could fail.
  model([](sim::tq710b::Model& m) {
    m.enrollments[{9, 0}] = {sim::Bytes(1836, 0), true, 0};
    m.enrollments[{9, 10}] = {sim::Bytes(16, 0), true, 0};
    m.names[9] = sim::Bytes(170, 0);
    m.cards = {5555};
    m.generalLogs.assign(2, glog(1, 1, 1, 0, {2024, 1, 1, 0, 0}));
    m.superLogs.assign(1, sim::Bytes(16, 1));
  });
  open();
  std::vector<int32_t> bells(176, 0), pass(1, 7);
  std::string text;
  int32_t out = 0;
  // SetDeviceInfo packs index and value into one parameter: 15 - 9 is 6, and 6 * 65536 + 1500 =
  // 394716. SetBellTime starts with the same command, 0xB1, and index 15 with value 3 gives
  // 983043. The first frame of SetEnrollData has the 2 passed after the enroll number as its
  // parameter, not the enroll number 9. The log and user list reads begin with command 0xB4 and
  // differ there only in the parameter.
  const WireCase cases[] = {
      {"EnableDevice", [](auto& c) { return c.EnableDevice(1, 1); }, 0x81, 1, 0, 0},
      {"EnableDevice off", [](auto& c) { return c.EnableDevice(1, 0); }, 0x81, 0, 0, 0},
      {"GetDeviceStatus", [&](auto& c) { return c.GetDeviceStatus(1, 6, &out); }, 0xB4, 6, 0, 0},
      {"GetDeviceInfo", [&](auto& c) { return c.GetDeviceInfo(1, 10, &out); }, 0xB0, 10, 0, 0},
      {"SetDeviceInfo", [](auto& c) { return c.SetDeviceInfo(1, 15 - 9, 1500); }, 0xB1, 6 * 65536 + 1500, 0, 0},
      {"SetDeviceTime", [](auto& c) { return c.SetDeviceTime(1); }, 0xB3, 0, 0, 8},
      {"GetDeviceTime", [](auto& c) { return c.GetDeviceTime(1, 0, 0, 0, 0, 0, 0, 0); }, 0xB2, 0, 0, 8},
      {"GetProductInfo", [&](auto& c) { return c.GetProductInfo(1, &text); }, 0xC3, 160, 0, 160},
      {"GetSerialNumber", [&](auto& c) { return c.GetSerialNumber(1, &text); }, 0xC3, 160, 0, 160},
      {"GetBellTime", [&](auto& c) { return c.GetBellTime(1, &out, {bells.data(), bells.size()}); }, 0xB0, 15, 0, 0},
      {"SetBellTime", [&](auto& c) { return c.SetBellTime(1, 3, {bells.data(), bells.size()}); }, 0xB1,
       15 * 65536 + 3, 0, 0},
      {"GetUserName", [&](auto& c) { return c.GetUserName(1, 9, &text); }, 0xC7, 9, 0, 20},
      {"SetUserName", [](auto& c) { return c.SetUserName(1, 9, ""); }, 0xC8, 9, 0, 180},
      {"GetNewsMessage", [&](auto& c) { return c.GetNewsMessage(1, 4, &text); }, 0xD0, 4, 0, 816},
      {"SetNewsMessage", [](auto& c) { return c.SetNewsMessage(1, 4, "a"); }, 0xD1, 4, 0, 816},
      {"GetUserNews", [&](auto& c) { return c.GetUserNews(1, 9, &out); }, 0xD2, 9, 0, 0},
      {"SetUserNews", [](auto& c) { return c.SetUserNews(1, 9, 4); }, 0xD3, 9, 4, 0},
      {"GetCommCode", [&](auto& c) { return c.GetCommCode(1, &out); }, 0x80, CTQ710BCtrl::kCommCodeGuard, 0, 0},
      {"GetGLogDataOnlineStart", [](auto& c) { return c.GetGLogDataOnlineStart(1); }, 0xA9, 0, 0, 0},
      {"GetGLogDataOnlineEnd", [](auto& c) { return c.GetGLogDataOnlineEnd(1); }, 0xAA, 0, 0, 0},
      {"GetCardNumStart", [](auto& c) { return c.GetCardNumStart(1); }, 0xAB, 0, 0, 0},
      {"GetCardNumberRead", [&](auto& c) { return c.GetCardNumberRead(1, &out); }, 0xAC, 0, 0, 0},
      {"GetCardNumEnd", [](auto& c) { return c.GetCardNumEnd(1); }, 0xAD, 0, 0, 0},
      {"GetPassTime", [&](auto& c) { return c.GetPassTime(1, {pass.data(), 1}); }, 0xE2, 0, 0, 4},
      {"SetPassTime", [&](auto& c) { return c.SetPassTime(1, {pass.data(), 1}); }, 0xE3, 0, 0, 4},
      {"PowerOffDevice", [](auto& c) { return c.PowerOffDevice(1); }, 0x82, 0, 0, 0},
      {"GetEnrollData", [](auto& c) { return c.GetEnrollData(1, 9, 0, 0, 0, 0); }, 0x91, 9, 0, 1000},
      {"GetEnrollData password", [](auto& c) { return c.GetEnrollData(1, 9, 10, 0, 0, 0); }, 0x91, 9, 10, 16},
      {"SetEnrollData", [](auto& c) { return c.SetEnrollData(1, 9, 2, 0, Variant(), 0); }, 0x98, 2, 0, 1000},
      {"ReadSuperLogData", [](auto& c) { return c.ReadSuperLogData(1); }, 0xB4, 5, 0, 0},
      {"ReadAllSLogData", [](auto& c) { return c.ReadAllSLogData(1); }, 0xB4, 7, 0, 0},
      {"ReadAllGLogData", [](auto& c) { return c.ReadAllGLogData(1); }, 0xB4, 8, 0, 0},
      {"ReadAllUserID", [](auto& c) { return c.ReadAllUserID(1); }, 0xB4, 3, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts with an empty transcript, so reqs[0] is this member's first frame and not
    // one left by the row before.
    simulator.clearTranscript();
    EXPECT_EQ(c.call(*control), kTrue) << code();
    const auto reqs = simulator.requests();
    ASSERT_FALSE(reqs.empty());
    EXPECT_EQ(reqs[0].machine, 1);
    EXPECT_EQ(reqs[0].command, c.command);
    EXPECT_EQ(reqs[0].param, c.param);
    EXPECT_EQ(reqs[0].valueLow, c.value);
    if (c.length) {
      EXPECT_EQ(reqs[0].blockIndex, 0);
      EXPECT_EQ(reqs[0].dataLength, c.length);
    } else {
      EXPECT_EQ(reqs[0].blockIndex, 0xFFFF);
    }
  }
  // The bell read and write go on to the table in one 704-byte block each.
  simulator.clearTranscript();
  // Repeated outside the table because the loop looks at the first frame only. The value goes out
  // first with 0xB1, the table second with 0xC6.
  ASSERT_EQ(control->SetBellTime(1, 3, {bells.data(), bells.size()}), kTrue);
  ASSERT_EQ(simulator.requests().size(), 2u);
  EXPECT_EQ(simulator.requests()[1].command, 0xC6);
  EXPECT_EQ(simulator.requests()[1].dataLength, 704);
}

// What each member returns on a link that was never opened; nothing reaches the terminal.
TEST_P(Device, ClosedLinkCodes) {
  std::vector<int32_t> bells(176, 0), pass(1, 0);
  std::string text;
  int32_t out = 0;
  struct Case {
    const char* name;
    std::function<int32_t()> call;
    // The expected code depends on the carrier. The TCP code cannot be derived from whether a
    // member reads or writes: SetUserNews gives 3 and GetCardNumberRead gives 2. A change to one
    // member's check must therefore not be carried over to its neighbours by analogy.
    int32_t serialCode, tcpCode;
  } cases[] = {
      {"DeleteEnrollData", [&] { return control->DeleteEnrollData(1, 1, 0); }, 8, 1},
      {"ReadSuperLogData", [&] { return control->ReadSuperLogData(1); }, 8, 1},
      {"ReadAllSLogData", [&] { return control->ReadAllSLogData(1); }, 8, 1},
      {"ReadGeneralLogData", [&] { return control->ReadGeneralLogData(1); }, 8, 1},
      {"ReadAllGLogData", [&] { return control->ReadAllGLogData(1); }, 8, 1},
      {"EnableUser", [&] { return control->EnableUser(1, 1, 0, 1); }, 8, 1},
      {"ModifyPrivilege", [&] { return control->ModifyPrivilege(1, 1, 0, 1); }, 8, 1},
      {"GetEnrollData", [&] { return control->GetEnrollData(1, 1, 0, 0, 0, 0); }, 8, 1},
      {"SetEnrollData", [&] { return control->SetEnrollData(1, 1, 0, 0, Variant(), 0); }, 8, 1},
      {"ReadAllUserID", [&] { return control->ReadAllUserID(1); }, 8, 1},
      {"EmptyEnrollData", [&] { return control->EmptyEnrollData(1); }, 1, 1},
      {"EmptyGeneralLogData", [&] { return control->EmptyGeneralLogData(1); }, 1, 1},
      {"EmptySuperLogData", [&] { return control->EmptySuperLogData(1); }, 1, 1},
      {"ClearQuillData", [&] { return control->ClearQuillData(1); }, 8, 1},
      {"EnableDevice", [&] { return control->EnableDevice(1, 1); }, 8, 1},
      {"GetDeviceStatus", [&] { return control->GetDeviceStatus(1, 1, &out); }, 8, 1},
      {"GetDeviceInfo", [&] { return control->GetDeviceInfo(1, 1, &out); }, 8, 1},
      {"SetDeviceInfo", [&] { return control->SetDeviceInfo(1, 1, 1); }, 8, 1},
      {"SetDeviceTime", [&] { return control->SetDeviceTime(1); }, 8, 1},
      {"PowerOffDevice", [&] { return control->PowerOffDevice(1); }, 8, 1},
      {"GetDeviceTime", [&] { return control->GetDeviceTime(1, 0, 0, 0, 0, 0, 0, 0); }, 8, 1},
      {"GetProductInfo", [&] { return control->GetProductInfo(1, &text); }, 8, 1},
      {"GetSerialNumber", [&] { return control->GetSerialNumber(1, &text); }, 8, 1},
      {"GetBellTime", [&] { return control->GetBellTime(1, &out, {bells.data(), bells.size()}); }, 8, 1},
      {"SetBellTime", [&] { return control->SetBellTime(1, 1, {bells.data(), bells.size()}); }, 8, 1},
      {"GetUserName", [&] { return control->GetUserName(1, 1, &text); }, 1, 1},
      // No check on TCP: the closed library is called and its failure reported.
      {"SetUserName", [&] { return control->SetUserName(1, 1, ""); }, 1, 2},
      {"GetNewsMessage", [&] { return control->GetNewsMessage(1, 1, &text); }, 1, 3},
      {"SetNewsMessage", [&] { return control->SetNewsMessage(1, 1, "x"); }, 1, 2},
      {"GetUserNews", [&] { return control->GetUserNews(1, 1, &out); }, 1, 3},
      {"SetUserNews", [&] { return control->SetUserNews(1, 1, 1); }, 1, 3},
      {"GetCommCode", [&] { return control->GetCommCode(1, &out); }, 1, 1},
      {"GetGLogDataOnlineStart", [&] { return control->GetGLogDataOnlineStart(1); }, 1, 2},
      {"GetGLogDataOnlineEnd", [&] { return control->GetGLogDataOnlineEnd(1); }, 1, 2},
      {"GetGLogDataOnline", [&] { return control->GetGLogDataOnline(1, 0, 0, 0, 0, 0, 0, 0, 0); }, 1, 3},
      {"GetCardNumStart", [&] { return control->GetCardNumStart(1); }, 1, 2},
      {"GetCardNumberRead", [&] { return control->GetCardNumberRead(1, &out); }, 1, 2},
      {"GetCardNumEnd", [&] { return control->GetCardNumEnd(1); }, 1, 2},
      {"GetPassTime", [&] { return control->GetPassTime(1, {pass.data(), 1}); }, 1, 1},
      {"SetPassTime", [&] { return control->SetPassTime(1, {pass.data(), 1}); }, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), kFalse);
    EXPECT_EQ(code(), serial() ? c.serialCode : c.tcpCode);
  }
  // Returns a number and not a success flag, so it stands outside the table: failure shows as 0
  // along with the code.
  EXPECT_EQ(control->GetBackupNumber(1), 0);
  EXPECT_EQ(code(), serial() ? 8 : 1);
  // The wake-up broadcast reports nothing and leaves the code.
  control->frame().setLastError(6);
  control->PowerOnAllDevice();
  EXPECT_EQ(code(), 6);
  EXPECT_TRUE(simulator.requests().empty());
  EXPECT_EQ(simulator.wakeUps(), 0);
}

// Each call has an argument its member does not accept, and the open link leaves the argument
// check as the only thing to stop it. Many rows sit at an edge: GetDeviceStatus takes 6 but not 7,
// index 6 takes 1500 but not 1501, and SetNewsMessage takes 256 but not 257. SetDeviceInfo refuses
// index 15, although SetBellTime itself sends it.
TEST_P(Device, ArgumentRefusalsSendNothing) {
  open();
  std::vector<int32_t> shortTable(175, 0), table(176, 0), none;
  std::string text = "unchanged";
  int32_t out = 0;
  struct Case {
    const char* name;
    std::function<int32_t()> call;
  } cases[] = {
      {"status 7", [&] { return control->GetDeviceStatus(1, 7, &out); }},
      {"status 0", [&] { return control->GetDeviceStatus(1, 0, &out); }},
      {"info 11", [&] { return control->GetDeviceInfo(1, 11, &out); }},
      {"info 0", [&] { return control->GetDeviceInfo(1, 0, &out); }},
      {"set info 6 1501", [&] { return control->SetDeviceInfo(1, 6, 1501); }},
      {"set info 9 2", [&] { return control->SetDeviceInfo(1, 9, 2); }},
      {"set info 1 0", [&] { return control->SetDeviceInfo(1, 1, 0); }},
      {"set info 10 -1", [&] { return control->SetDeviceInfo(1, 10, -1); }},
      {"set info 11", [&] { return control->SetDeviceInfo(1, 11, 0); }},
      {"set info 15", [&] { return control->SetDeviceInfo(1, 15, 1); }},
      {"bell value 16", [&] { return control->SetBellTime(1, 16, {table.data(), table.size()}); }},
      {"bell value -1", [&] { return control->SetBellTime(1, -1, {table.data(), table.size()}); }},
      {"bell table short", [&] { return control->SetBellTime(1, 1, {shortTable.data(), shortTable.size()}); }},
      {"bell table absent", [&] { return control->SetBellTime(1, 1, {}); }},
      {"bell read short", [&] { return control->GetBellTime(1, &out, {shortTable.data(), shortTable.size()}); }},
      {"news 257", [&] { return control->SetNewsMessage(1, 257, "x"); }},
      {"news 300", [&] { return control->SetNewsMessage(1, 300, "x"); }},
      {"news -1", [&] { return control->SetNewsMessage(1, -1, "x"); }},
      {"news text missing", [&] { return control->SetNewsMessage(1, 1, ""); }},
      {"news output missing", [&] { return control->GetNewsMessage(1, 1, nullptr); }},
      {"pass time empty", [&] { return control->SetPassTime(1, {none.data(), 0}); }},
      {"pass time absent", [&] { return control->SetPassTime(1, {}); }},
  };
  simulator.clearTranscript();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set to 0 so that the code below must come from this row's call.
    control->frame().setLastError(0);
    EXPECT_EQ(c.call(), kFalse);
    EXPECT_EQ(code(), ERR_INVALID_PARAM);
  }
  EXPECT_TRUE(simulator.requests().empty());
  EXPECT_EQ(shortTable, std::vector<int32_t>(175, 0));
  // Index 6 at 1500 is the top of its range and goes out.
  EXPECT_EQ(control->SetDeviceInfo(1, 6, 1500), kTrue);
  // A news number the terminal keeps no text for leaves the caller's text alone.
  EXPECT_EQ(control->GetNewsMessage(1, 300, &text), kTrue);
  // Reading number 300 succeeds although SetNewsMessage refuses to write it: the limit on the
  // write does not apply to the read.
  EXPECT_EQ(text, "unchanged");
}

// Puts each member through three situations: a refusal by the terminal, no acknowledgement at all,
// and an acknowledgement lost twice before it arrives. The last two pin the limit of three tries:
// three losses fail the call, while two are made good by the third try.
TEST_P(Device, FaultMatrix) {
  open();
  int32_t out = 0;
  struct Case {
    const char* name;
    std::function<int32_t()> call;
    uint8_t command;
    // Expected when the acknowledgement is lost on all three tries. Apart from GetCommCode, the
    // reads here give 3 and the writes 2.
    int32_t failedCode;
    // Expected when the terminal answers but refuses: 5 in each row except GetCommCode, which
    // gives 1 in both situations, so its code does not tell them apart.
    int32_t refusedCode;
  } cases[] = {
      {"GetDeviceInfo", [&] { return control->GetDeviceInfo(1, 2, &out); }, 0xB0, 3, 5},
      {"SetDeviceInfo", [&] { return control->SetDeviceInfo(1, 2, 9); }, 0xB1, 2, 5},
      {"GetDeviceTime", [&] { return control->GetDeviceTime(1, &out, 0, 0, 0, 0, 0, 0); }, 0xB2, 3, 5},
      {"SetDeviceTime", [&] { return control->SetDeviceTime(1); }, 0xB3, 2, 5},
      {"GetUserNews", [&] { return control->GetUserNews(1, 2, &out); }, 0xD2, 3, 5},
      {"GetCommCode", [&] { return control->GetCommCode(1, &out); }, 0x80, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    simulator.clearFaults();
    // A single refusal must fail the call, so a refused command is not repeated; with a repeat,
    // the second try would go through.
    simulator.addFault({sim::FaultKind::Refuse, 1, 0, c.command});
    EXPECT_EQ(c.call(), kFalse);
    EXPECT_EQ(code(), c.refusedCode);
    // Three losses use up all tries. Faults are not cleared between the steps, so each call has to
    // consume exactly what was added before it, or the leftovers would hit the next step.
    simulator.addFault({sim::FaultKind::LoseAck, 3, 0, c.command});
    EXPECT_EQ(c.call(), kFalse);
    EXPECT_EQ(code(), c.failedCode);
    simulator.addFault({sim::FaultKind::LoseAck, 2, 0, c.command});
    // Emptied here so that the count of 3 below covers this call alone: two lost tries and the one
    // that got through.
    simulator.clearTranscript();
    EXPECT_EQ(c.call(), kTrue);
    EXPECT_EQ(code(), 0);
    EXPECT_EQ(simulator.requests().size(), 3u);
  }
}

TEST_P(Device, RoundTrips) {
  open();
  // Bell table with device information 15.
  std::vector<int32_t> bells(176), back(176, -1);
  // Each element repeats its index in all four bytes, so a swapped or shifted element shows.
  // Element 1 is 0x01010101; from 128 on the top bit is set and the int32_t is negative. None
  // equals -1, the fill of back.
  for (size_t i = 0; i < bells.size(); ++i) bells[i] = int32_t(i * 0x01010101u);
  ASSERT_EQ(control->SetBellTime(1, 9, {bells.data(), bells.size()}), kTrue);
  int32_t value = 0;
  ASSERT_EQ(control->GetBellTime(1, &value, {back.data(), back.size()}), kTrue);
  EXPECT_EQ(value, 9);
  EXPECT_EQ(back, bells);

  // User name and news as text.
  ASSERT_EQ(control->SetUserName(1, 12, "张三"), kTrue) << code();
  std::string name;
  ASSERT_EQ(control->GetUserName(1, 12, &name), kTrue);
  EXPECT_EQ(name, "张三");
  for (int32_t id : {0, 17, 255, 256}) {
    SCOPED_TRACE(id);
    const std::string text = "今日通知 " + std::to_string(id);
    ASSERT_EQ(control->SetNewsMessage(1, id, text), kTrue);
    // Starts empty in each pass. For 256 the write is accepted but no text comes back, so the
    // expected result is the empty string.
    std::string read;
    ASSERT_EQ(control->GetNewsMessage(1, id, &read), kTrue);
    EXPECT_EQ(read, id == 256 ? "" : text);
  }
  ASSERT_EQ(control->SetUserNews(1, 12, 17), kTrue);
  int32_t news = 0;
  ASSERT_EQ(control->GetUserNews(1, 12, &news), kTrue);
  EXPECT_EQ(news, 17);

  // Clock: the PC's local time goes out and comes back.
  const std::time_t before = std::time(nullptr);
  ASSERT_EQ(control->SetDeviceTime(1), kTrue);
  int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, w = -1;
  ASSERT_EQ(control->GetDeviceTime(1, &y, &mo, &d, &h, &mi, &s, &w), kTrue);
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so June 2024 is stored as 124 and 5.
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  // Lets mktime work out whether daylight saving time applies; a fixed 0 would put the result an
  // hour off while it is in force.
  t.tm_isdst = -1;
  const std::time_t back_time = std::mktime(&t);
  EXPECT_LE(std::abs(double(back_time - before)), 5.0);
  std::tm local{};
  ::localtime_r(&back_time, &local);
  // Compared with the weekday of the time read back, not of the start time, so a run that crosses
  // midnight still agrees.
  EXPECT_EQ(w, local.tm_wday);

  // Pass time: only the first element moves each way.
  std::vector<int32_t> pass{0x01020304, 5, 6, 7, 8, 9, 10, 11};
  ASSERT_EQ(control->SetPassTime(1, {pass.data(), pass.size()}), kTrue);
  std::vector<int32_t> got(8, -1);
  ASSERT_EQ(control->GetPassTime(1, {got.data(), got.size()}), kTrue);
  EXPECT_EQ(got[0], 0x01020304);
  EXPECT_EQ(got[1], -1);

  // Product block texts and the backup number from the serial number's first bytes.
  model([](sim::tq710b::Model& m) {
    // The serial literal is split because a hex escape takes in all hex digits that follow:
    // without the break, A, B and C would become part of the \x03 escape.
    const std::string product = "TQ710B-F2", serialText = "\x01\x02\x03" "ABC";
    std::copy(product.begin(), product.end(), m.product.begin());
    // Offset 96 places the serial text inside the 160-byte product block, which GetProductInfo and
    // GetSerialNumber both request.
    std::copy(serialText.begin(), serialText.end(), m.product.begin() + 96);
  });
  std::string product, serialNumber;
  ASSERT_EQ(control->GetProductInfo(1, &product), kTrue);
  EXPECT_EQ(product, "TQ710B-F2");
  ASSERT_EQ(control->GetSerialNumber(1, &serialNumber), kTrue);
  EXPECT_EQ(serialNumber, "\x01\x02\x03" "ABC");
  // The first three bytes, 1, 2 and 3, are taken low byte first: 1 + 2 * 256 + 3 * 65536 =
  // 0x030201. The fourth byte, the letter A, takes no part.
  EXPECT_EQ(control->GetBackupNumber(1), 0x030201);

  // Device information and the keypad.
  ASSERT_EQ(control->SetDeviceInfo(1, 3, 4), kTrue);
  ASSERT_EQ(control->GetDeviceInfo(1, 3, &value), kTrue);
  EXPECT_EQ(value, 4);
  ASSERT_EQ(control->EnableDevice(1, 0), kTrue);
  model([](sim::tq710b::Model& m) { EXPECT_FALSE(m.enabled); });
  int32_t commCode = 0;
  ASSERT_EQ(control->GetCommCode(1, &commCode), kTrue);
  EXPECT_EQ(commCode, 0x0710B);
}

// Plays through two streams in their order of calls: start, reads, end. Punches are pushed from
// the terminal's side, while card numbers are asked for one at a time.
TEST_P(Device, OnlinePunchesAndCardNumbers) {
  open();
  ASSERT_EQ(control->GetGLogDataOnlineStart(1), kTrue);
  GLogRecord8 punch;
  punch.flag = 1;
  punch.enrollNumber = 4711;
  punch.verifyMode = 2;
  punch.inOutMode = 1;
  punch.date = {2024, 6, 30, 17, 45};
  // The pause gives the main thread time to begin its read before the punch arrives. The lambda
  // refers to punch and terminals, which must therefore outlive the thread.
  std::thread pusher([&] {
    usleep(30000);
    terminals.pushPunch(1, punch);
  });
  int32_t e = 0, v = 0, io = 0, y = 0, mo = 0, d = 0, h = 0, mi = 0;
  int32_t ok = kFalse;
  // A read that ends without a punch returns kFalse, so the loop tries again, up to 40 times, and
  // stops at the first success.
  for (int i = 0; i < 40 && !ok; ++i) ok = control->GetGLogDataOnline(1, &e, &v, &io, &y, &mo, &d, &h, &mi);
  // Joined before the assertion below: a failed ASSERT returns from the test, and destroying a
  // thread that is still joinable would call std::terminate.
  pusher.join();
  ASSERT_EQ(ok, kTrue);
  EXPECT_EQ(e, 4711);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(io, 1);
  EXPECT_EQ(y, 2024);
  EXPECT_EQ(mi, 45);
  // Nothing pushed: FALSE with code 3 after the wait.
  EXPECT_EQ(control->GetGLogDataOnline(1, &e, &v, &io, &y, &mo, &d, &h, &mi), kFalse);
  EXPECT_EQ(code(), ERR_READ_FAIL);
  ASSERT_EQ(control->GetGLogDataOnlineEnd(1), kTrue);

  // Cards come back in the order stored and each read uses one up, which is why the third read is
  // refused.
  model([](sim::tq710b::Model& m) { m.cards = {123456789, 42}; });
  ASSERT_EQ(control->GetCardNumStart(1), kTrue);
  int32_t card = 0;
  ASSERT_EQ(control->GetCardNumberRead(1, &card), kTrue);
  EXPECT_EQ(card, 123456789);
  ASSERT_EQ(control->GetCardNumberRead(1, &card), kTrue);
  EXPECT_EQ(card, 42);
  EXPECT_EQ(control->GetCardNumberRead(1, &card), kFalse);  // none waiting: refused
  EXPECT_EQ(code(), ERR_NON_CARRYOUT);
  ASSERT_EQ(control->GetCardNumEnd(1), kTrue);

  control->PowerOnAllDevice();
  // The broadcast may still be arriving when the call returns, so the test polls the count for
  // about 200 * 5 ms = 1 second at most.
  for (int i = 0; i < 200 && simulator.wakeUps() < (serial() ? 30 : 20); ++i) usleep(5000);
  EXPECT_EQ(simulator.wakeUps(), serial() ? 30 : 20);
}

TEST_P(Device, CloseCommPortClosesTheLinkThatWasOpened) {
  open();
  // The host switches CommPort after the open: the close still ends the opened link.
  if (serial())
    control->frame().setIPAddress("127.0.0.1", 1);
  else
    control->frame().properties().setCommPort(kPort);
  control->CloseCommPort();
  EXPECT_FALSE(links.serialOpen);
  EXPECT_FALSE(links.tcpOpen);
  // Asks the library object of the carrier that was opened, as cleared flags alone would not show
  // that the link itself has ended.
  EXPECT_FALSE(serial() ? links.serial.isOpen() : links.net.isOpen());
}

INSTANTIATE_TEST_SUITE_P(Carriers, Device, ::testing::Values(Carrier::Tcp, Carrier::Pty), carrierName);

// Shows which baud arguments change the port entry. 57600 turns "9600,e,8,1" into "57600,e,8,1",
// keeping the part after the rate; 0, -1 and 14400 leave the entry as it was, and the open still
// succeeds.
TEST(DeviceBaud, OnlyAUsableBaudReachesThePortSettings) {
  struct Case {
    int32_t baud;
    std::string entry;
  } cases[] = {{57600, "57600,e,8,1"}, {115200, "115200,e,8,1"}, {0, "9600,e,8,1"}, {14400, "9600,e,8,1"},
               {-1, "9600,e,8,1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.baud);
    TempFolder folder;
    ::setenv("XDG_CONFIG_HOME", folder.path.c_str(), 1);
    sim::Simulator simulator;
    sim::tq710b::Terminals terminals{simulator};
    terminals.add(1);
    auto ini = winapi::IniFile::load(winapi::portsProfilePath());
    // Maps COM4 to the simulator's pseudo-terminal, which is the port that setCommPort(4) selects
    // below.
    ini.set("Devices", "COM4", simulator.startPty());
    ini.set("Ports", "COM4:", "9600,e,8,1");
    fs::create_directories(winapi::portsProfilePath().parent_path());
    // Saved before the open, which needs the COM4 entries in place.
    ASSERT_TRUE(ini.saveAtomically(winapi::portsProfilePath()));
    // Declared before the control, which is given its address, so it is destroyed after it.
    legacylinks::LinkState links;
    CTQ710BCtrl control({folder.path / "locks", &links, nullptr});
    control.frame().properties().setCommPort(4);
    ASSERT_EQ(control.OpenCommPort(1, 0, c.baud), kTrue);
    EXPECT_EQ(winapi::readPortSetting(4), c.entry);
    EXPECT_EQ(links.serial.deviceKind(), 3);
    EXPECT_EQ(links.blockSize, 1000);
    control.CloseCommPort();
  }
}

// Goes the way a host does: register the component, find it by ProgID, create it, call members by
// name, then unregister. The creation relies on the registration having been made first.
TEST(DeviceFactory, CreatedByProgIdFromTheComponentFile) {
  TempFolder folder;
  ::setenv("XDG_CONFIG_HOME", folder.path.c_str(), 1);
  // The component file is built beside the test executable.
  const std::string library = (fs::read_symlink("/proc/self/exe").parent_path() / "libTQ710B.so").string();
  // RTLD_NOW resolves undefined functions at load, so a missing one fails here with a dlerror text
  // rather than at a later call; RTLD_LOCAL keeps the library's symbols from serving libraries
  // loaded afterwards.
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << ::dlerror();
  auto reg = reinterpret_cast<int32_t (*)()>(::dlsym(handle, "DllRegisterServer"));
  ASSERT_NE(reg, nullptr);
  ASSERT_EQ(reg(), 0);
  auto found = automation::lookupProgId(automation::RegistryFile::defaultPath(), "TQ710B.TQ710BCtrl.1");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->typeName, "TQ710B Control");
  auto control = automation::createObject("TQ710B.TQ710BCtrl.1");
  ASSERT_NE(control, nullptr);
  Variant v;
  ASSERT_EQ(control->getProperty("Baudrate", v), automation::DispResult::Ok);
  EXPECT_EQ(v.toI4(), 0);
  int32_t err = -1;
  // Status 7 is refused though no link was opened, so this argument check comes before the link
  // check. The dispatch itself reports Ok; the member's own FALSE arrives in v.
  EXPECT_EQ(control->call("GetDeviceStatus", {Variant::i4(1), Variant::i4(7), Variant::refI4(&err)}, &v),
            automation::DispResult::Ok);
  EXPECT_FALSE(v.asBool());
  EXPECT_EQ(control->call("GetLastError", {Variant::refI4(&err)}), automation::DispResult::Ok);
  EXPECT_EQ(err, ERR_INVALID_PARAM);
  // Released before the component is unregistered, while the library that holds its code is still
  // loaded.
  control.reset();
  auto unreg = reinterpret_cast<int32_t (*)()>(::dlsym(handle, "DllUnregisterServer"));
  ASSERT_EQ(unreg(), 0);
  EXPECT_FALSE(automation::lookupProgId(automation::RegistryFile::defaultPath(), "TQ710B.TQ710BCtrl.1"));
}

}  // namespace
