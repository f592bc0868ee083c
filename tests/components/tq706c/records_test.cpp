// Round trips through the simulated terminal: logs, users, enrollments, names, product block,
// adjust, lock, bells and access-control records; and the device-setting edge cases.
#include <array>
#include <numeric>
#include <vector>

#include "tq706c_fixture.h"

using namespace tq706c_test;
using automation::I4ArrayRef;
using automation::Variant;

namespace {

using Records = Tq706cTest;

// Encodes one log entry in the layout of the terminal's family, 16 or 20 bytes. The wide record
// has one more field after the in/out mode, set to 0 here. The span's fixed extent must match the
// buffer allocated just before it.
sim::Bytes logRecord(bool narrow, int flag, int mode, int inOut, int backup, int enroll, int user, LogDate d) {
  if (narrow) {
    LogRecord16 r{flag, mode, inOut, backup, enroll, user, d};
    sim::Bytes b(16);
    r.encode(std::span<uint8_t, 16>(b.data(), 16));
    return b;
  }
  LogRecord20 r{flag, mode, inOut, 0, backup, enroll, user, d};
  sim::Bytes b(20);
  r.encode(std::span<uint8_t, 20>(b.data(), 20));
  return b;
}

TEST_P(Records, NewLogsAreWalkedMarkedAndPausedTwoMsEach) {
  const bool nw = narrow();
  model([&](sim::tq706c::Model& m) {
    // The three flags 1, 0 and 2 separate the two walks below: the new-log walk hands out all
    // three entries, the all-log walk leaves out the one with flag 0.
    m.generalLogs = {logRecord(nw, 1, 0xFE, 0xFF, 0, 101, 0, {2024, 1, 2, 8, 0}),
                     logRecord(nw, 0, 2, 1, 0, 102, 0, {2024, 1, 2, 8, 1}),
                     logRecord(nw, 2, 3, 2, 0, 103, 0, {2024, 1, 2, 8, 2})};
    m.superLogs = {logRecord(nw, 1, 0x85, 0, 2, 7, 1001, {2023, 12, 31, 23, 59})};
  });
  open();
  ASSERT_EQ(control->ReadGeneralLogData(1), kTrue);
  const auto reqs = simulator.requests();
  EXPECT_EQ(reqs[1].param, uint32_t(3 * (nw ? 16 : 20)));  // the byte length
  EXPECT_EQ(reqs.back().command, 0xA2);
  EXPECT_EQ(reqs.back().param, 2u);
  // Three records make one pause of 6 ms, read from the manual clock.
  EXPECT_EQ(clock.sleeps().back(), 6u);  // 2 ms a record
  // Kinds 0-1 sign-extend verify and in/out modes; the wider records do not.
  int32_t e = 0, v = 0, io = 0, y = 0, mo = 0, d = 0, h = 0, mi = 0;
  ASSERT_EQ(control->GetGeneralLogData(1, &e, &v, &io, &y, &mo, &d, &h, &mi), kTrue);
  EXPECT_EQ(e, 101);
  // 0xFE as a signed byte is -2 and 0xFF is -1; the wide layout gives 254 and 255.
  EXPECT_EQ(v, nw ? -2 : 0xFE);
  EXPECT_EQ(io, nw ? -1 : 0xFF);
  EXPECT_EQ(y, 2024);
  ASSERT_EQ(control->GetGeneralLogData(1, &e, &v, &io, &y, &mo, &d, &h, &mi), kTrue);
  EXPECT_EQ(e, 102);  // every record, whatever its flag
  ASSERT_EQ(control->GetGeneralLogData(1, &e, &v, &io, &y, &mo, &d, &h, &mi), kTrue);
  EXPECT_EQ(mi, 2);
  // The walk ends with a false return and ERR_LOG_END, which tells the end of the list from a
  // failed read.
  EXPECT_EQ(control->GetGeneralLogData(1, &e, &v, &io, &y, &mo, &d, &h, &mi), kFalse);
  EXPECT_EQ(code(), ERR_LOG_END);
  // The all-log walk skips flags other than 1 and 2.
  ASSERT_EQ(control->ReadAllGLogData(1), kTrue);
  // Only the enroll number is wanted; the other outputs may be null in this call.
  std::vector<int32_t> seen;
  while (control->GetAllGLogData(1, &e, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) seen.push_back(e);
  EXPECT_EQ(seen, (std::vector<int32_t>{101, 103}));

  ASSERT_EQ(control->ReadSuperLogData(1), kTrue);
  int32_t se = 0, ge = 0, man = 0, b = 0;
  ASSERT_EQ(control->GetSuperLogData(1, &se, &ge, &man, &b, &y, &mo, &d, &h, &mi), kTrue);
  EXPECT_EQ(se, 7);
  EXPECT_EQ(ge, 1001);
  // 0x85 is 133, or 133 - 256 = -123 as a signed byte.
  EXPECT_EQ(man, nw ? -123 : 0x85);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(y, 2023);
  EXPECT_EQ(mi, 59);
  model([](sim::tq706c::Model& m) { EXPECT_EQ(m.superRead, 1u); });
}

TEST_P(Records, ALargeCountSizesNothing) {
  open();
  // The first value is -1 and the second the lowest negative number when taken as signed; the
  // third is a plausible positive count that is still too large. Each must be refused before a
  // buffer is sized from it or a record is asked for.
  for (uint32_t count : {0xFFFFFFFFu, 0x80000000u, 3'000'001u}) {
    model([&](sim::tq706c::Model& m) { m.statusOverride[8] = count; });
    simulator.clearTranscript();
    EXPECT_EQ(control->ReadAllGLogData(1), kFalse);
    EXPECT_EQ(code(), ERR_NO_MEMORY);
    EXPECT_EQ(simulator.requests().size(), 1u);  // the count only
  }
  // The user list takes its count from another status index and must refuse it in the same way.
  model([&](sim::tq706c::Model& m) { m.statusOverride[3] = 0xFFFFFFFFu; });
  EXPECT_EQ(control->ReadAllUserID(1), kFalse);
  EXPECT_EQ(code(), ERR_NO_MEMORY);
}

TEST_P(Records, EnrollmentsRoundTripAndTheUserListShowsThem) {
  open();
  // A scrambled template as the host keeps it: 1836 elements, the first 459 carrying it.
  std::vector<uint8_t> plain(enroll_template::kSize);
  // Counts up from 7 and wraps, so neighbouring bytes differ and a shifted copy would be noticed.
  std::iota(plain.begin(), plain.end(), uint8_t(7));
  std::vector<uint8_t> scrambled = plain;
  scrambleTemplate(scrambled);
  Variant host;
  // Four bytes go into each element, so 1836 bytes need 1836 / 4 = 459 elements.
  recordToArray(scrambled, ArrayPacking::FourBytesPerElement, host);

  ASSERT_EQ(control->SetEnrollData(1, 4464, 1, 1, host, 0), kTrue) << code();
  // Backup 10 is the password: the template argument stays empty and the number travels in the
  // last argument.
  ASSERT_EQ(control->SetEnrollData(1, 4464, 10, 0, Variant(), 987654), kTrue) << code();
  model([&](sim::tq706c::Model& m) {
    // The terminal holds the template unscrambled, with some header bytes rewritten on the way.
    // Byte 2 becomes 1 in the narrow layout and keeps its plain value, 7 + 2 = 9, in the wide one;
    // bytes 4 and 5 take the enroll number.
    const auto& t = m.enrollments.at({4464, 1}).data;
    EXPECT_EQ(t[1], 1);              // privilege 0 or 1 is written
    EXPECT_EQ(t[3], 1);              // the backup
    EXPECT_EQ(t[2], narrow() ? 1 : plain[2]);
    EXPECT_EQ(readU16(&t[4]), 4464);
    const auto& p = m.enrollments.at({4464, 10}).data;
    EXPECT_EQ(readU32(&p[8]), 987654u);
  });

  // The odd starting values show that the call writes both outputs, including a password of 0 for
  // a fingerprint.
  int32_t privilege = -9, password = -9;
  Variant out;
  ASSERT_EQ(control->GetEnrollData(1, 4464, 1, &privilege, &out, &password), kTrue) << code();
  EXPECT_EQ(privilege, 1);
  EXPECT_EQ(password, 0);
  const auto* a = out.i4VectorOrNull();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->elements.size(), enroll_template::kSize);  // one element per byte, a quarter used
  EXPECT_EQ(a->elements[459], 0);
  std::vector<uint8_t> back(enroll_template::kSize);
  arrayToRecord(out, back);
  // Scrambling a second time restores the plain bytes.
  scrambleTemplate(back);
  // The first eight bytes are left out because the header fields checked above no longer match
  // what was sent.
  EXPECT_TRUE(std::equal(back.begin() + 8, back.end(), plain.begin() + 8));

  ASSERT_EQ(control->GetEnrollData(1, 4464, 10, &privilege, &out, &password), kTrue);
  EXPECT_EQ(password, 987654);

  // Changes one entry's privilege and disables the other, so each of the two list rows below
  // proves a different call. A row is enroll number, backup, privilege and enabled flag.
  ASSERT_EQ(control->ModifyPrivilege(1, 4464, 1, 3), kTrue);
  ASSERT_EQ(control->EnableUser(1, 4464, 10, 0), kTrue);
  ASSERT_EQ(control->ReadAllUserID(1), kTrue);
  std::vector<std::array<int32_t, 4>> users;
  int32_t e = 0, b = 0, p = 0, en = 0;
  while (control->GetAllUserID(1, &e, &b, &p, &en)) users.push_back({e, b, p, en});
  EXPECT_EQ(code(), ERR_LOG_END);
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0], (std::array<int32_t, 4>{4464, 1, 3, 1}));
  EXPECT_EQ(users[1], (std::array<int32_t, 4>{4464, 10, 0, 0}));
  ASSERT_EQ(control->DeleteEnrollData(1, 4464, 1), kTrue);
  model([](sim::tq706c::Model& m) { EXPECT_EQ(m.enrollments.count({4464, 1}), 0u); });
}

// Four fields of 8 elements and one of 16 cover 4 * 32 + 64 = 192 bytes. The block is 196 bytes
// long, and byte 192 holds the enroll space, so writing one part must carry the other over
// unchanged.
TEST_P(Records, ProductBlockKeepsTheEnrollSpaceAndTheBytesAfterIt) {
  model([](sim::tq706c::Model& m) {
    for (size_t i = 0; i < 196; ++i) m.product[i] = uint8_t(i);
  });
  open();
  std::array<std::array<int32_t, 16>, 5> a{};
  auto ref = [&](size_t i) { return I4ArrayRef{a[i].data(), i == 4 ? 16u : 8u}; };
  ASSERT_EQ(control->GetProductInfo(1, ref(0), ref(1), ref(2), ref(3), ref(4)), kTrue);
  EXPECT_EQ(a[1][0], int32_t(0x23222120));  // bytes 32..35
  // The last element starts at 128 + 15 * 4 = 188, so it holds the bytes BC to BF, lowest first.
  EXPECT_EQ(a[4][15], int32_t(0xBFBEBDBC));
  for (auto& field : a) field.fill(0x41414141);
  ASSERT_EQ(control->SetProductInfo(1, ref(0), ref(1), ref(2), ref(3), ref(4)), kTrue);
  model([](sim::tq706c::Model& m) {
    for (size_t i = 0; i < 192; ++i) ASSERT_EQ(m.product[i], 0x41) << i;
    for (size_t i = 192; i < 196; ++i) EXPECT_EQ(m.product[i], i);
  });
  int32_t space = 0;
  ASSERT_EQ(control->GetEnrollSpace(1, &space), kTrue);
  // The model filled each byte with its own index, so byte 192 reads as 192.
  EXPECT_EQ(space, 192);
  simulator.clearTranscript();
  // Only the low byte is stored: 0x107 becomes 7, and byte 193 keeps its value. The block is read
  // with 0xC1 before it goes back with 0xC2, since the terminal takes it as a whole.
  ASSERT_EQ(control->SetEnrollSpace(1, 0x107), kTrue);
  const auto reqs = simulator.requests();
  EXPECT_EQ(reqs.front().command, 0xC1);
  EXPECT_EQ(reqs.back().command, 0xC2);
  model([](sim::tq706c::Model& m) {
    EXPECT_EQ(m.product[192], 7);
    EXPECT_EQ(m.product[193], 193);
  });
  // A failed read writes nothing.
  simulator.addFault({sim::FaultKind::Refuse, 1, 0, uint8_t(0xC1)});
  simulator.clearTranscript();
  EXPECT_EQ(control->SetProductInfo(1, ref(0), ref(1), ref(2), ref(3), ref(4)), kFalse);
  EXPECT_EQ(code(), ERR_NON_CARRYOUT);
  for (const auto& r : simulator.requests()) EXPECT_NE(r.command, 0xC2);
}

TEST_P(Records, ClockAdjustAndDeviceInformation) {
  open();
  int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, dow = 0;
  ASSERT_EQ(control->GetDeviceTime(1, &y, &mo, &d, &h, &mi, &dow), kTrue);
  EXPECT_EQ(y, 2024);
  EXPECT_EQ(mi, 30);
  EXPECT_EQ(dow, 5);
  ASSERT_EQ(control->SetDeviceTime(1), kTrue);
  // SetDeviceTime takes no time from its caller, so only a lower bound on the year can be checked.
  model([](sim::tq706c::Model& m) { EXPECT_GE(m.clock.year, 2024); });

  ASSERT_EQ(control->SetAdjustInfo(1, 1, 3, 30, 2, 0, 1, 10, 26, 3, 300), kTrue);
  int32_t f[10] = {};
  ASSERT_EQ(control->GetAdjustInfo(1, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], &f[8], &f[9]), kTrue);
  // The fields travel as single bytes, so 300 comes back as 300 - 256 = 44.
  EXPECT_EQ(std::vector<int32_t>(f, f + 10), (std::vector<int32_t>{1, 3, 30, 2, 0, 1, 10, 26, 3, 300 % 256}));

  // A value the terminal returns out of its index's range is refused, the output untouched.
  model([](sim::tq706c::Model& m) {
    m.info[9] = 7;
    m.info[6] = 1500;
    m.info[15] = 99;
  });
  // The value -5 would change if the refused call wrote its output.
  int32_t value = -5;
  EXPECT_EQ(control->GetDeviceInfo(1, 9, &value), kFalse);
  EXPECT_EQ(code(), ERR_NON_CARRYOUT);
  EXPECT_EQ(value, -5);
  ASSERT_EQ(control->GetDeviceInfo(1, 6, &value), kTrue);
  EXPECT_EQ(value, 1500);
  if (trw()) {
    ASSERT_EQ(control->GetDeviceInfo(1, 15, &value), kTrue);
    EXPECT_EQ(value, 0);  // indexes 13-18 read as 0
  }
}

// Every bit of the second number has to be set in the first. 6 contains 2, but 4 does not contain
// 6 even though they share a bit; asking for 0 is granted to anyone. The link is never opened
// here, and no request may be sent.
TEST_P(Records, IsAllowComparesBitsWithoutTheTerminal) {
  struct Case {
    int32_t privilege, which, allowed;
  } cases[] = {{6, 2, kTrue}, {4, 6, kFalse}, {0, 0, kTrue}, {-1, 0, kTrue}, {15, 16, kFalse}, {-1, -1, kTrue}};
  for (const auto& c : cases) EXPECT_EQ(control->IsAllow(c.privilege, c.which), c.allowed) << c.privilege << " " << c.which;
  EXPECT_TRUE(simulator.requests().empty());
}

TEST_P(Records, BellsLocksAndNamesRoundTrip) {
  if (trw()) GTEST_SKIP() << "TRW830C has no bells, locks or names";
  open();
  std::array<int32_t, 176> bells{};
  std::iota(bells.begin(), bells.end(), 1000);
  ASSERT_EQ(tq706c->SetBellTime(1, {bells.data(), bells.size()}), kTrue);
  std::array<int32_t, 176> bellsBack{};
  ASSERT_EQ(tq706c->GetBellTime(1, {bellsBack.data(), bellsBack.size()}), kTrue);
  EXPECT_EQ(bellsBack, bells);

  std::array<int32_t, 19> lock{};
  std::iota(lock.begin(), lock.end(), 0x01020304);
  ASSERT_EQ(tq706c->SetLockCtrlTime(1, {lock.data(), lock.size()}), kTrue);
  std::array<int32_t, 20> lockBack{};
  // The lock record is 19 elements long; the marker in a twentieth shows that a larger array is
  // not written past it.
  lockBack[19] = 77;
  ASSERT_EQ(tq706c->GetLockCtrlTime(1, {lockBack.data(), lockBack.size()}), kTrue);
  EXPECT_TRUE(std::equal(lock.begin(), lock.end(), lockBack.begin()));
  EXPECT_EQ(lockBack[19], 77);

  // Both name forms: the control moves the record bytes only.
  for (int nameKind : {1, 2}) {
    SCOPED_TRACE(nameKind);
    // The kind 2 record of 170 bytes fills 42 elements and half of another, so the count is
    // rounded up to 43; 216 bytes are exactly 54.
    const size_t recordSize = nameKind == 1 ? 216 : 170;
    std::array<int32_t, 54> name{};
    // The four bytes of an element are equal and the value repeats only after 15 elements, so a
    // misplaced element is visible in the comparison.
    for (size_t i = 0; i < name.size(); ++i) name[i] = int32_t(0x11111111u * uint32_t(i % 15 + 1));
    ASSERT_EQ(tq706c->SetUserName(nameKind, 1, 321, nameKind, {name.data(), recordSize / 4 + (recordSize % 4 ? 1 : 0)}),
              kTrue);
    model([&](sim::tq706c::Model& m) {
      const auto& block = m.names.at({321, nameKind});
      // The terminal receives four bytes ahead of the record: 216 + 4 and 170 + 4. The first byte
      // of the name is therefore at offset 4.
      ASSERT_EQ(block.size(), nameKind == 1 ? 220u : 174u);
      EXPECT_EQ(block[0], nameKind == 1 ? 1 : 0);
      EXPECT_EQ(block[4], 0x11);
    });
    std::array<int32_t, 54> back{};
    back.fill(-1);
    ASSERT_EQ(tq706c->GetUserName(nameKind, 1, 321, nameKind, {back.data(), back.size()}), kTrue);
    // Compares bytes, not elements, because the last element of kind 2 belongs to the record only
    // by half.
    std::vector<uint8_t> sent(recordSize), got(recordSize);
    callerArrayToBytes({name.data(), name.size()}, sent);
    callerArrayToBytes({back.data(), back.size()}, got);
    EXPECT_EQ(got, sent);
    // Kind 1 reaches element 53, its last; kind 2 stops at element 42 and leaves the -1 in place.
    EXPECT_EQ(back[53], nameKind == 1 ? name[53] : -1);  // nothing past the record
  }
}

TEST_P(Records, AccessControlRecordsRoundTrip) {
  if (!trw()) GTEST_SKIP() << "access control is TRW830C's";
  open();
  std::array<int32_t, 7> pass{1, 2, 3, 4, 5, 6, 7};
  ASSERT_EQ(trwControl->SetPassTime(1, 9, {pass.data(), pass.size()}), kTrue);
  std::array<int32_t, 7> passBack{};
  ASSERT_EQ(trwControl->GetPassTime(1, 9, {passBack.data(), passBack.size()}), kTrue);
  EXPECT_EQ(passBack, pass);

  std::array<int32_t, 2> group{0x0A0B0C0D, 0x1FF};
  ASSERT_EQ(trwControl->SetGroupPassTime(1, 1, {group.data(), 2}), kTrue);
  // The record is five bytes: the first element, lowest byte first, and the low byte of the
  // second, so 0x1FF is cut to 0xFF. Group 1 is stored at index 0.
  model([](sim::tq706c::Model& m) { EXPECT_EQ(m.groupPassTimes.at(0), (sim::Bytes{0x0D, 0x0C, 0x0B, 0x0A, 0xFF})); });
  std::array<int32_t, 2> groupBack{};
  ASSERT_EQ(trwControl->GetGroupPassTime(1, 1, {groupBack.data(), 2}), kTrue);
  EXPECT_EQ(groupBack, (std::array<int32_t, 2>{0x0A0B0C0D, 0xFF}));

  std::array<int32_t, 3> match{-1, 0x12345678, 0x7FFFABCD};
  ASSERT_EQ(trwControl->SetGroupMatch(1, {match.data(), 3}), kTrue);
  std::array<int32_t, 3> matchBack{};
  ASSERT_EQ(trwControl->GetGroupMatch(1, {matchBack.data(), 3}), kTrue);
  // Only the low 16 bits of the third element survive, so 0x7FFFABCD returns as 0xABCD.
  EXPECT_EQ(matchBack, (std::array<int32_t, 3>{-1, 0x12345678, 0xABCD}));

  std::array<int32_t, 2> user{0x55667788, 0x99};
  ASSERT_EQ(trwControl->SetUserPassTime(1, 4242, 5, {user.data(), 2}), kTrue);
  int32_t groupId = 0;
  std::array<int32_t, 2> userBack{};
  ASSERT_EQ(trwControl->GetUserPassTime(1, 4242, &groupId, {userBack.data(), 2}), kTrue);
  EXPECT_EQ(groupId, 5);
  EXPECT_EQ(userBack, user);

  // A failed read hands out the zeroed record.
  userBack = {9, 9};
  groupId = 9;
  EXPECT_EQ(trwControl->GetUserPassTime(1, 1, &groupId, {userBack.data(), 2}), kFalse);
  EXPECT_EQ(code(), ERR_NON_CARRYOUT);
  EXPECT_EQ(groupId, 0);
  EXPECT_EQ(userBack, (std::array<int32_t, 2>{0, 0}));

  ASSERT_EQ(trwControl->SetDoorStatus(1, 2), kTrue);
  int32_t door = 0;
  ASSERT_EQ(trwControl->GetDoorStatus(1, &door), kTrue);
  EXPECT_EQ(door, 2);

  // Backups 20-29 write a fingerprint with backup byte n - 20 under parameter 20.
  simulator.clearTranscript();
  ASSERT_EQ(control->SetEnrollData(1, 88, 25, 0, Variant(), 0), kTrue) << code();
  EXPECT_EQ(simulator.requests().front().param, 20u);
  // Backup 25 is stored as 25 - 20 = 5, both in the key and in byte 3 of the record.
  model([](sim::tq706c::Model& m) { EXPECT_EQ(m.enrollments.at({88, 5}).data[3], 5); });
}

INSTANTIATE_TEST_SUITE_P(Setups, Records, ::testing::ValuesIn(allCases()), setupName);

}  // namespace
