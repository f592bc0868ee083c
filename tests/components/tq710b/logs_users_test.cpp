// Logs, users and enrollments of TQ710B against the simulated terminal, over TCP and a pty.
#include <cstring>
#include <numeric>

#include "tq710b_fixture.h"

using namespace tq710b_test;
using automation::Variant;

namespace {

using LogsUsers = Tq710bTest;

// ReadGeneralLogData first asks for the number of new logs, 0xB4 with parameter 6. A count of 0
// ends the call there with ERR_LOG_END, before a buffer exists. The transcript is not cleared
// after open(), so the single request also shows that opening sent nothing.
TEST_P(LogsUsers, NoNewLogsGiveCode6AndNoBuffer) {
  open();
  EXPECT_EQ(control->ReadGeneralLogData(1), kFalse);
  EXPECT_EQ(code(), ERR_LOG_END);
  EXPECT_FALSE(control->frame().records().hasBuffer());
  // Only the count was asked for.
  ASSERT_EQ(simulator.requests().size(), 1u);
  EXPECT_EQ(simulator.requests()[0].command, 0xB4);
  EXPECT_EQ(simulator.requests()[0].param, 6u);
}

// A successful read sends three requests in a fixed order: the count, the block read and the mark.
// The Get calls then walk the buffered records one by one until ERR_LOG_END.
TEST_P(LogsUsers, NewLogsAreReadWalkedAndMarked) {
  model([](sim::tq710b::Model& m) {
    m.generalLogs = {glog(1, 101, 1, 0, {2024, 1, 2, 8, 0}), glog(1, 102, 2, 1, {2024, 1, 2, 8, 1}),
                     glog(2, 103, 3, 2, {2024, 1, 2, 8, 2})};
  });
  open();
  simulator.clearTranscript();
  ASSERT_EQ(control->ReadGeneralLogData(1), kTrue);
  const auto reqs = simulator.requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[1].command, 0xA1);
  // Three records of 8 bytes make 24, sent both as the parameter and as the data length.
  EXPECT_EQ(reqs[1].param, 24u);  // the byte length
  EXPECT_EQ(reqs[1].dataLength, 24);
  EXPECT_EQ(reqs[2].command, 0xA2);
  EXPECT_EQ(reqs[2].param, 2u);
  EXPECT_EQ(clock.sleeps().back(), 1000u);  // the pause after marking
  for (int i = 0; i < 3; ++i) {
    // mi starts at -1 because the first record's minute is 0: an output left unwritten would fail
    // the check.
    int32_t e = 0, v = 0, io = 0, y = 0, mo = 0, d = 0, h = 0, mi = -1;
    ASSERT_EQ(control->GetGeneralLogData(1, &e, &v, &io, &y, &mo, &d, &h, &mi), kTrue);
    EXPECT_EQ(e, 101 + i);
    EXPECT_EQ(v, 1 + i);
    EXPECT_EQ(io, i);
    EXPECT_EQ(y, 2024);
    EXPECT_EQ(mi, i);
  }
  // The fourth call is past the three records. Null outputs are accepted, and the end shows as
  // kFalse with ERR_LOG_END.
  EXPECT_EQ(control->GetGeneralLogData(1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            kFalse);
  EXPECT_EQ(code(), ERR_LOG_END);
  // The mark moved the terminal's generalRead to 3, the number of logs stored, which is why the
  // repeated read below finds none.
  model([](sim::tq710b::Model& m) { EXPECT_EQ(m.generalRead, 3u); });
  // Marked read: nothing new the next time.
  EXPECT_EQ(control->ReadGeneralLogData(1), kFalse);
  EXPECT_EQ(code(), ERR_LOG_END);
}

TEST_P(LogsUsers, WithoutReadMarkNothingIsMarked) {
  model([](sim::tq710b::Model& m) { m.superLogs.assign(2, sim::Bytes(16, 1)); });
  open();
  // With this property at 0 the read still succeeds but leaves out the 0xA2 request, so the
  // terminal's superRead stays 0.
  control->frame().properties().setReadMark(0);
  ASSERT_EQ(control->ReadSuperLogData(1), kTrue);
  for (const auto& r : simulator.requests()) EXPECT_NE(r.command, 0xA2);
  model([](sim::tq710b::Model& m) { EXPECT_EQ(m.superRead, 0u); });
}

// Records with flag 1 or 2 are handed out; those with 0 or 3 are stepped over and do not end the
// walk. The enroll numbers carry the flag, so general flags 1, 0, 2, 3 come out as 11, 12 and
// super flags 3, 2, 0, 1 as 22, 21, in stored order.
TEST_P(LogsUsers, AllLogWalksHandOutValidFlagsOnly) {
  model([](sim::tq710b::Model& m) {
    for (int flag : {1, 0, 2, 3}) m.generalLogs.push_back(glog(flag, 10 + flag, 1, 0, {2023, 12, 31, 23, 59}));
    for (int flag : {3, 2, 0, 1}) {
      SLogRecord16 s;
      s.flag = flag;
      s.manipulation = 4;
      s.backupNumber = 1;
      s.sEnrollNumber = 1;
      s.gEnrollNumber = 20 + flag;
      s.date = {2024, 2, 29, 12, 30};
      sim::Bytes b(16);
      s.encode(std::span<uint8_t, 16>(b.data(), 16));
      m.superLogs.push_back(b);
    }
  });
  open();
  ASSERT_EQ(control->ReadAllGLogData(1), kTrue);
  for (int expected : {11, 12}) {
    int32_t e = 0;
    ASSERT_EQ(control->GetAllGLogData(1, &e, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), kTrue);
    EXPECT_EQ(e, expected);
  }
  EXPECT_EQ(control->GetAllGLogData(1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), kFalse);
  EXPECT_EQ(code(), ERR_LOG_END);

  ASSERT_EQ(control->ReadAllSLogData(1), kTrue);
  for (int expected : {22, 21}) {
    int32_t se = 0, ge = 0, m = 0, b = 0, y = 0, mo = 0, d = 0;
    ASSERT_EQ(control->GetAllSLogData(1, &se, &ge, &m, &b, &y, &mo, &d, nullptr, nullptr), kTrue);
    EXPECT_EQ(ge, expected);
    EXPECT_EQ(m, 4);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(mo, 2);
    EXPECT_EQ(d, 29);
  }
  EXPECT_EQ(control->GetAllSLogData(1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            kFalse);
  // The all-log reads neither mark nor pause, and ask with parameter 0.
  for (const auto& r : simulator.requests()) {
    EXPECT_NE(r.command, 0xA2);
    if (r.command == 0xA3 || r.command == 0xA4) {
      EXPECT_EQ(r.param, 0u);
    }
  }
  // The clock may hold pauses from other steps, so the check is that the last one is not the 1000
  // used after marking.
  EXPECT_TRUE(clock.sleeps().empty() || clock.sleeps().back() != 1000u);
}

// The count comes from the terminal and sizes the buffer, so it is checked before it is multiplied
// by the record size. In 32 bits 0x80000000 * 8 would wrap to 0, and 4,000,001 records would need
// 32,000,008 bytes without wrapping; both end in ERR_NO_MEMORY.
TEST_P(LogsUsers, ACountTooLargeSizesNothingAndReadsNothing) {
  open();
  for (uint32_t count : {0xFFFFFFFFu, 0x80000000u, 4'000'001u}) {
    // Index 6 is the parameter of the new-log count request, so the terminal reports this count
    // although it stores no logs.
    model([&](sim::tq710b::Model& m) { m.statusOverride[6] = count; });
    simulator.clearTranscript();
    EXPECT_EQ(control->ReadGeneralLogData(1), kFalse);
    EXPECT_EQ(code(), ERR_NO_MEMORY);
    EXPECT_FALSE(control->frame().records().hasBuffer());
    EXPECT_EQ(simulator.requests().size(), 1u);  // the count only
  }
}

TEST_P(LogsUsers, ARefusedLogReadLeavesNothingToWalk) {
  model([](sim::tq710b::Model& m) { m.generalLogs.assign(3, glog(1, 5, 1, 0, {2024, 1, 1, 0, 0})); });
  open();
  // One refusal is queued for 0xA1, so the count of 3 still arrives and the block read it sized is
  // what fails.
  simulator.addFault({sim::FaultKind::Refuse, 1, 0, 0xA1});
  EXPECT_EQ(control->ReadGeneralLogData(1), kFalse);
  EXPECT_EQ(code(), ERR_NON_CARRYOUT);
  // The buffer sized for three records has to go with the failed read; otherwise the Get call
  // below would walk records that never arrived.
  EXPECT_FALSE(control->frame().records().hasBuffer());
  EXPECT_EQ(control->GetGeneralLogData(1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            kFalse);
  EXPECT_EQ(code(), ERR_LOG_END);
}

TEST_P(LogsUsers, UserListCountsAreSummedAndWalked) {
  model([](sim::tq710b::Model& m) {
    // The key is the enroll and backup number. The value holds the data, the enabled flag and then
    // the privilege, while the expected rows below list privilege before enable.
    m.enrollments[{7, 0}] = {sim::Bytes(1836, 0), true, 1};
    m.enrollments[{7, 10}] = {sim::Bytes(16, 0), false, 0};
    m.enrollments[{8, 11}] = {sim::Bytes(16, 0), true, 0};
  });
  open();
  simulator.clearTranscript();
  ASSERT_EQ(control->ReadAllUserID(1), kTrue);
  const auto reqs = simulator.requests();
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[0].param, 3u);
  EXPECT_EQ(reqs[1].param, 4u);
  EXPECT_EQ(reqs[2].param, 9u);
  EXPECT_EQ(reqs[3].command, 0x97);
  // The counts asked with parameters 3, 4 and 9 add up to 3 entries, and 24 bytes is 8 for each of
  // them.
  EXPECT_EQ(reqs[3].param, 24u);
  struct Row {
    int32_t enroll, backup, privilege, enable;
  } expected[] = {{7, 0, 1, 1}, {7, 10, 0, 0}, {8, 11, 0, 1}};
  for (const auto& row : expected) {
    int32_t e = 0, b = 0, p = 0, en = 0;
    ASSERT_EQ(control->GetAllUserID(1, &e, &b, &p, &en), kTrue);
    EXPECT_EQ(e, row.enroll);
    EXPECT_EQ(b, row.backup);
    EXPECT_EQ(p, row.privilege);
    EXPECT_EQ(en, row.enable);
  }
  EXPECT_EQ(control->GetAllUserID(1, nullptr, nullptr, nullptr, nullptr), kFalse);
  EXPECT_EQ(code(), ERR_LOG_END);
  // A failed list read gives code 7.
  simulator.addFault({sim::FaultKind::Refuse, 1, 0, 0x97});
  EXPECT_EQ(control->ReadAllUserID(1), kFalse);
  EXPECT_EQ(code(), ERR_NO_MEMORY);
}

// Builds a template as a host program holds it: 1836 bytes counting up from the seed and wrapping
// at 256, scrambled, then copied into 459 four-byte elements. Before scrambling, byte i is seed +
// i, which lets a test predict single bytes.
std::vector<int32_t> hostTemplate(uint8_t seed) {
  std::vector<uint8_t> plain(1836);
  std::iota(plain.begin(), plain.end(), seed);
  scrambleTemplate(plain);
  std::vector<int32_t> elements(459);
  std::memcpy(elements.data(), plain.data(), plain.size());
  return elements;
}

TEST_P(LogsUsers, EnrollmentsRoundTripInScrambledHostForm) {
  open();
  const auto host = hostTemplate(9);
  // Fingerprint, backup 21: byte 3 of the record is 1 and the parameter 20.
  simulator.clearTranscript();
  ASSERT_EQ(control->SetEnrollData(1, 4242, 21, 1, Variant::i4Array(host), 0), kTrue) << code();
  auto reqs = simulator.requests();
  ASSERT_GE(reqs.size(), 3u);
  // The write opens with 0x98 and ends with the commit 0x92, both carrying the same parameter.
  // Only the first and last requests are pinned; those between are left open.
  EXPECT_EQ(reqs[0].command, 0x98);
  EXPECT_EQ(reqs[0].param, 20u);
  EXPECT_EQ(reqs.back().command, 0x92);
  EXPECT_EQ(reqs.back().param, 20u);
  model([](sim::tq710b::Model& m) {
    // Backup 21 is stored under fingerprint 1, that is 21 - 20, so the read below asks for backup
    // 1.
    ASSERT_EQ(m.enrollments.count({4242, 1}), 1u);
    const auto& t = m.enrollments.at({4242, 1}).data;
    EXPECT_EQ(t[3], 1);
    EXPECT_EQ(t[1], 1);
    EXPECT_EQ(readU32(&t[4]), 4242u);
    // hostTemplate(9) puts 9 + 100 = 109 here before scrambling, so the control must have undone
    // the scrambling before sending.
    EXPECT_EQ(t[100], uint8_t(109));  // the plain template on the terminal
  });
  int32_t privilege = -1, password = -1;
  Variant back;
  ASSERT_EQ(control->GetEnrollData(1, 4242, 1, &privilege, &back, &password), kTrue) << code();
  EXPECT_EQ(privilege, 1);
  EXPECT_EQ(password, 0);
  const auto* array = back.i4VectorOrNull();
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->elements.size(), 459u);
  // The data read back differs from what was passed in, because the write put privilege,
  // fingerprint number and enroll number into bytes 1, 3 and 4 to 7. The expected value is made
  // the same way: scrambling a second time restores the plain bytes, the header is patched in, and
  // the result is scrambled again.
  auto expected = host;
  std::vector<uint8_t> bytes(1836);
  std::memcpy(bytes.data(), expected.data(), bytes.size());
  scrambleTemplate(bytes);
  bytes[1] = 1;
  bytes[3] = 1;
  writeU32(&bytes[4], 4242);
  scrambleTemplate(bytes);
  std::memcpy(expected.data(), bytes.data(), bytes.size());
  EXPECT_EQ(array->elements, expected);

  // Password (backup 30 -> parameter 10) and card (11).
  simulator.clearTranscript();
  ASSERT_EQ(control->SetEnrollData(1, 77, 30, 1, Variant(), 123456), kTrue);
  EXPECT_EQ(simulator.requests()[0].param, 10u);
  EXPECT_EQ(simulator.requests()[0].dataLength, 16);
  // Privilege 5 is passed on purpose: the write stores 0 for it, as the last check of this test
  // shows.
  ASSERT_EQ(control->SetEnrollData(1, 77, 11, 5, Variant(), 99887766), kTrue);
  Variant pattern;
  // The password written as backup 30 is read as backup 10. Reading it after the card was written
  // also shows that the two entries of user 77 do not overwrite each other.
  ASSERT_EQ(control->GetEnrollData(1, 77, 10, &privilege, &pattern, &password), kTrue);
  EXPECT_EQ(password, 123456);
  EXPECT_EQ(privilege, 1);
  ASSERT_NE(pattern.i4VectorOrNull(), nullptr);
  EXPECT_EQ(pattern.i4VectorOrNull()->elements.size(), 459u);  // the scrambler's pattern
  ASSERT_EQ(control->GetEnrollData(1, 77, 11, &privilege, nullptr, &password), kTrue);
  EXPECT_EQ(password, 99887766);
  EXPECT_EQ(privilege, 0);  // only 0 or 1 is written
}

TEST_P(LogsUsers, SerialRefusalsWithValue0AreTriedAgain) {
  model([](sim::tq710b::Model& m) { m.enrollments[{5, 10}] = {sim::Bytes(16, 0), true, 0}; });
  open();
  // Set after open(), so that the two busy answers are left for the enrollment read under test.
  model([](sim::tq710b::Model& m) { m.busyReads = 2; });
  simulator.clearTranscript();
  const int32_t ok = control->GetEnrollData(1, 5, 10, nullptr, nullptr, nullptr);
  // On the serial link two refusals and one success make three requests, each repeating backup
  // number 10. Over TCP the first refusal is final.
  if (serial()) {
    EXPECT_EQ(ok, kTrue);
    EXPECT_EQ(simulator.requests().size(), 3u);
    for (const auto& r : simulator.requests()) EXPECT_EQ(r.valueLow, 10);
  } else {
    EXPECT_EQ(ok, kFalse);
    EXPECT_EQ(code(), ERR_NON_CARRYOUT);
    EXPECT_EQ(simulator.requests().size(), 1u);
  }
  // A refused commit with value 0 repeats the write and the commit on the serial link only.
  model([](sim::tq710b::Model& m) { m.busyReads = 0; });
  simulator.addFault({sim::FaultKind::Refuse, 1, 0, 0x92});
  simulator.clearTranscript();
  const int32_t set = control->SetEnrollData(1, 5, 10, 0, Variant(), 1);
  int commits = 0;
  // Each commit adds 1 to the sum: the refused one and its repeat give 2 on the serial link, and
  // TCP stops at 1.
  for (const auto& r : simulator.requests()) commits += r.command == 0x92;
  EXPECT_EQ(set, serial() ? kTrue : kFalse);
  EXPECT_EQ(commits, serial() ? 2 : 1);
}

TEST_P(LogsUsers, DeleteEnableAndPrivilegeOnTheWire) {
  model([](sim::tq710b::Model& m) { m.enrollments[{300, 2}] = {sim::Bytes(1836, 0), true, 0}; });
  open();
  struct Case {
    const char* name;
    std::function<int32_t()> call;
    uint8_t command;
    // ModifyPrivilege packs privilege and backup number into the value, 3 * 16 + 2 = 50. The other
    // commands send the backup number 2 alone; the enroll number travels as the parameter.
    uint16_t value;
  } cases[] = {
      {"ModifyPrivilege", [&] { return control->ModifyPrivilege(1, 300, 2, 3); }, 0x96, 50},
      {"EnableUser off", [&] { return control->EnableUser(1, 300, 2, 0); }, 0x95, 2},
      {"EnableUser on", [&] { return control->EnableUser(1, 300, 2, 1); }, 0x94, 2},
      {"DeleteEnrollData", [&] { return control->DeleteEnrollData(1, 300, 2); }, 0x93, 2},
  };
  // The order of the cases matters: the delete comes last because the others need the enrollment
  // to exist.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    simulator.clearTranscript();
    EXPECT_EQ(c.call(), kTrue) << code();
    ASSERT_EQ(simulator.requests().size(), 1u);
    EXPECT_EQ(simulator.requests()[0].command, c.command);
    EXPECT_EQ(simulator.requests()[0].param, 300u);
    EXPECT_EQ(simulator.requests()[0].valueLow, c.value);
  }
  model([](sim::tq710b::Model& m) { EXPECT_TRUE(m.enrollments.empty()); });
  // Deleting what is not there is the terminal's refusal.
  EXPECT_EQ(control->DeleteEnrollData(1, 300, 2), kFalse);
  EXPECT_EQ(code(), ERR_NON_CARRYOUT);
}

// Backup numbers are checked before anything is sent, so the transcript stays empty for the whole
// test. SetEnrollData has its own list below because it accepts numbers such as 30 that the other
// calls refuse.
TEST_P(LogsUsers, BadBackupNumbersSendNothing) {
  open();
  simulator.clearTranscript();
  for (int32_t backup : {-1, 3, 9, 12, 20, 30, 100}) {
    SCOPED_TRACE(backup);
    EXPECT_EQ(control->GetEnrollData(1, 1, backup, nullptr, nullptr, nullptr), kFalse);
    EXPECT_EQ(code(), ERR_INVALID_PARAM);
    EXPECT_EQ(control->DeleteEnrollData(1, 1, backup), kFalse);
    EXPECT_EQ(control->EnableUser(1, 1, backup, 1), kFalse);
    EXPECT_EQ(control->ModifyPrivilege(1, 1, backup, 1), kFalse);
    EXPECT_EQ(code(), ERR_INVALID_PARAM);
  }
  for (int32_t backup : {-1, 3, 12, 23, 29, 32}) {
    EXPECT_EQ(control->SetEnrollData(1, 1, backup, 0, Variant(), 0), kFalse);
    EXPECT_EQ(code(), ERR_INVALID_PARAM);
  }
  EXPECT_TRUE(simulator.requests().empty());
}

// The privilege keeps four bits on the wire: a larger one would grant another privilege.
TEST_P(LogsUsers, APrivilegeOutsideFourBitsIsRefused) {
  model([](sim::tq710b::Model& m) { m.enrollments[{300, 1}] = {sim::Bytes(1836, 0), true, 0}; });
  open();
  simulator.clearTranscript();
  // Cut to four bits, 16 would turn into privilege 0, and -1 and 255 into 15.
  for (int32_t privilege : {16, -1, 255}) {
    SCOPED_TRACE(privilege);
    // Cleared in each round, so the code found below must come from this call and not from the one
    // before.
    control->frame().setLastError(0);
    EXPECT_EQ(control->ModifyPrivilege(1, 300, 1, privilege), kFalse);
    EXPECT_EQ(code(), ERR_INVALID_PARAM);
  }
  EXPECT_TRUE(simulator.requests().empty());
  // 15 is the largest privilege that fits and must still pass: 15 * 16 + 1 = 241.
  ASSERT_EQ(control->ModifyPrivilege(1, 300, 1, 15), kTrue);
  ASSERT_EQ(simulator.requests().size(), 1u);
  EXPECT_EQ(simulator.requests()[0].valueLow, 15u * 16 + 1);
}

TEST_P(LogsUsers, ErasingCommands) {
  model([](sim::tq710b::Model& m) {
    m.generalLogs.assign(2, sim::Bytes(8, 1));
    m.superLogs.assign(2, sim::Bytes(16, 1));
    m.enrollments[{1, 0}] = {sim::Bytes(1836, 0), true, 0};
  });
  open();
  struct Case {
    std::function<int32_t()> call;
    uint8_t command;
    // EmptyEnrollData and ClearQuillData both send 0xC1, so the parameter, 1 or 0, is what tells
    // them apart.
    uint32_t param;
  } cases[] = {{[&] { return control->EmptyGeneralLogData(1); }, 0xA8, 0},
               {[&] { return control->EmptySuperLogData(1); }, 0xA7, 0},
               {[&] { return control->EmptyEnrollData(1); }, 0xC1, 1},
               {[&] { return control->ClearQuillData(1); }, 0xC1, 0}};
  for (const auto& c : cases) {
    simulator.clearTranscript();
    EXPECT_EQ(c.call(), kTrue);
    ASSERT_EQ(simulator.requests().size(), 1u);
    EXPECT_EQ(simulator.requests()[0].command, c.command);
    EXPECT_EQ(simulator.requests()[0].param, c.param);
  }
  // The terminal is looked at after the four calls together, so this does not tell which of the
  // two 0xC1 requests removed the enrollment.
  model([](sim::tq710b::Model& m) {
    EXPECT_TRUE(m.generalLogs.empty());
    EXPECT_TRUE(m.superLogs.empty());
    EXPECT_TRUE(m.enrollments.empty());
  });
}

// Late-bound calls as the program makes them: a BOOL of -1 arrives as TRUE, outputs by reference.
TEST_P(LogsUsers, DispatchByName) {
  model([](sim::tq710b::Model& m) { m.enrollments[{300, 10}] = {sim::Bytes(16, 0), false, 0}; });
  open();
  Variant result;
  simulator.clearTranscript();
  ASSERT_EQ(control->call("EnableUser", {Variant::i4(1), Variant::i4(300), Variant::i4(10), Variant::i4(-1)}, &result),
            automation::DispResult::Ok);
  EXPECT_TRUE(result.asBool());
  // 0x94 is the enabling command and 0x95 the disabling one, so this shows that -1 was taken as
  // true.
  EXPECT_EQ(simulator.requests().at(0).command, 0x94);
  ASSERT_EQ(control->call("SetEnrollData", {Variant::i4(1), Variant::i4(300), Variant::i4(10), Variant::i4(0),
                                            Variant(), Variant::i4(8642)}, &result),
            automation::DispResult::Ok);
  EXPECT_TRUE(result.asBool());
  int32_t privilege = -1, password = 0;
  Variant templ;
  // Id 21 reaches the enrollment read. The outputs are passed as references in their argument
  // positions, and the password written by name just before must come back through them.
  ASSERT_EQ(control->invoke(21, automation::InvokeKind::Method,
                            {Variant::i4(1), Variant::i4(300), Variant::i4(10), Variant::refI4(&privilege),
                             Variant::refVariant(&templ), Variant::refI4(&password)},
                            &result),
            automation::DispResult::Ok);
  EXPECT_TRUE(result.asBool());
  EXPECT_EQ(password, 8642);
  EXPECT_EQ(privilege, 0);
  ASSERT_NE(templ.i4VectorOrNull(), nullptr);
  EXPECT_EQ(templ.i4VectorOrNull()->elements.size(), 459u);
}

// Each TEST_P above runs twice, once per carrier, and serial() picks the expectation where the two
// differ.
INSTANTIATE_TEST_SUITE_P(Carriers, LogsUsers, ::testing::Values(Carrier::Tcp, Carrier::Pty), carrierName);

// Dispatch by id, as the program calls the control late-bound.
TEST(LogsUsersDispatch, TheReadMarkPauseGrowsWithTheCount) {
  // The three-record read in the suite above also paused 1000, so 9999 records still get that
  // pause, while 25000 get three times as much.
  struct Case {
    size_t count;
    uint32_t pause;
  } cases[] = {{9999, 1000}, {25000, 3000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    // Each case builds its own terminal, clock and control, so no read mark or pause carries over
    // from the case before.
    TempFolder folder;
    sim::Simulator simulator;
    sim::tq710b::Terminals terminals{simulator};
    terminals.add(1);
    terminals.with(1, [&](sim::tq710b::Model& m) { m.generalLogs.assign(c.count, glog(1, 1, 1, 0, {2024, 1, 1, 0, 0})); });
    legacylinks::LinkState links;
    wire::ManualClock clock;
    // The control keeps pointers to links and clock, so it is declared after them and destroyed
    // first.
    CTQ710BCtrl control({folder.path, &links, &clock});
    control.frame().setIPAddress("127.0.0.1", simulator.startTcp());
    Variant result;
    // Id 40 opens the connection and has to come before id 9, the log read. Both share one result
    // variable, so asBool() below speaks for the log read.
    ASSERT_EQ(control.invoke(40, automation::InvokeKind::Method, {Variant::i4(1), Variant::i4(0), Variant::i4(0)}, &result),
              automation::DispResult::Ok);
    ASSERT_EQ(control.invoke(9, automation::InvokeKind::Method, {Variant::i4(1)}, &result), automation::DispResult::Ok);
    EXPECT_TRUE(result.asBool());
    EXPECT_EQ(clock.sleeps().back(), c.pause);
  }
}

}  // namespace
