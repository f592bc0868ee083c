// Enrollments, users, names, settings, clock and tables against the simulator.
#include <cstring>
#include <set>

#include "fixture.h"

using namespace tessaly;
using namespace tessaly::tq710s;
using automation::I4ArrayRef;
using automation::Variant;
using fixture::Carrier;

namespace {
// The sum adds a bool per request, so the result is the number of requests in the transcript with
// this code. The transcript keeps growing until clearTranscript, so a test that wants the count
// for one call must clear it before that call.
size_t countCommands(const sim::Simulator& s, uint8_t code) {
  size_t n = 0;
  for (const auto& r : s.requests()) n += r.command == code;
  return n;
}
// Flattens each 32-bit element into four bytes, lowest byte first, so the element 0x31375154
// becomes 54 51 37 31. The cast to uint32_t comes before the shift so that a negative element is
// shifted as plain bits.
std::vector<uint8_t> arrayBytes(const Variant& v) {
  std::vector<uint8_t> out;
  for (int32_t e : v.asArray().elements)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(e) >> (8 * i)));
  return out;
}
}  // namespace

// Takes everything from the fixture, so each test starts with an open link to a fresh simulated
// terminal 1.
class Device : public fixture::Linked {};

// Plants a fingerprint in the terminal, reads it through the control and compares the result with
// the planted bytes after scrambling. Then it writes the scrambled host copy back under another
// user and checks that the terminal holds plain bytes again. The pattern i * 7 differs between
// neighbouring bytes, so a shifted copy would show.
TEST_P(Device, FingerprintsTravelScrambledToTheHostAndPlainOnTheWire) {
  sim::Bytes plain(1836);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7);
  plain[1] = 0xFF;  // privilege -1
  onTerminal([&](sim::TerminalState& t) { sim::tq710s::putEnrollment(t, 12, 2, plain); });
  int32_t privilege = 0, password = 1234;
  Variant data;
  ASSERT_TRUE(ctrl->GetEnrollData(1, 12, 2, &privilege, &data, &password));
  EXPECT_EQ(privilege, -1);
  EXPECT_EQ(password, 1234);  // not written for a fingerprint
  // The template is packed four bytes to an element: 1836 / 4 = 459.
  ASSERT_EQ(data.asArray().elements.size(), 459u);
  std::vector<uint8_t> host = arrayBytes(data);
  std::vector<uint8_t> expected(plain.begin(), plain.end());
  components::scrambleTemplate(expected);
  EXPECT_EQ(host, expected);

  // Written back as backup 21: fingerprint 1 sent with parameter 20, enroll number and backup set.
  ASSERT_TRUE(ctrl->SetEnrollData(1, 13, 21, 1, data, 0));
  EXPECT_EQ(simulator.requests().back().command, 0x93);
  EXPECT_EQ(simulator.requests().back().param, 20u);
  // The stored blob has two bytes ahead of the template, so template byte n sits at index 2 + n
  // and the size is 2 + 1836. The control overwrites the privilege, backup and enroll number
  // bytes, while byte 100 must come through unchanged, as 100 * 7 mod 256 = 188. The key uses
  // backup 1, the fingerprint that backup 21 stands for.
  onTerminal([&](sim::TerminalState& t) {
    const auto& stored = t.blobs[sim::tq710s::enrollKey(13, 1)];
    ASSERT_EQ(stored.size(), 2u + 1836u);
    EXPECT_EQ(stored[2 + 1], 1);   // privilege byte set
    EXPECT_EQ(stored[2 + 3], 1);   // backup
    EXPECT_EQ(stored[2 + 4], 13);  // enroll number
    EXPECT_EQ(stored[2 + 100], plain[100]);
  });
}

// Covers the string variants of the enrollment calls: a template as hex pairs, which may mix upper
// and lower case, and a card number as decimal digits.
TEST_P(Device, TextFormsOfTemplatesAndNumbers) {
  const std::string pairs = "0a 1B";
  // Privilege 5 keeps the template's own byte 1.
  ASSERT_TRUE(ctrl->SetEnrollDataWithString(1, 20, 0, 5, &pairs));
  std::string text;
  int32_t privilege = 9;
  ASSERT_TRUE(ctrl->GetEnrollDataWithString(1, 20, 0, &privilege, &text));
  // Two pairs were given, yet a full template comes back: 1836 bytes at two digits and a space
  // each, less the last space, give 5507 characters. The digits are returned in lower case.
  ASSERT_EQ(text.size(), 1836u * 3 - 1);
  EXPECT_EQ(text.substr(0, 6), "0a 1b ");
  // The privilege is taken from the plain byte 1, so the expected value is the host byte 0x1B with
  // the scrambling undone, not the 5 passed to the write.
  EXPECT_EQ(privilege, 0x1B ^ 0x01 ^ components::kTemplateScrambleByte);

  const std::string card = "4000000000xyz";
  ASSERT_TRUE(ctrl->SetEnrollDataWithString(1, 21, 31, 1, &card));
  // Backup 31 goes out as parameter 11, and the read below finds the same card under backup 11.
  EXPECT_EQ(simulator.requests().back().param, 11u);
  ASSERT_TRUE(ctrl->GetEnrollDataWithString(1, 21, 11, &privilege, &text));
  // Parsing stops at the first character that is not a digit, leaving 4000000000. That exceeds the
  // signed range, so it wraps to 4000000000 - 4294967296 = -294967296.
  EXPECT_EQ(text, "-294967296");  // the number is signed 32-bit
  EXPECT_EQ(privilege, 1);
  EXPECT_FALSE(ctrl->GetEnrollDataWithString(1, 21, 11, &privilege, nullptr));
  EXPECT_EQ(lastError(), 4);
}

// Each case must fail with code 4 before a request leaves the control. A new argument rule can be
// covered by adding a row; its text labels the failure output.
TEST_P(Device, ArgumentChecksSendNothing) {
  int32_t v = 0;
  std::string name;
  struct Case {
    const char* what;
    std::function<int32_t()> call;
  } cases[] = {
      {"backup 3", [&] { return ctrl->DeleteEnrollData(1, 1, 3); }},
      {"backup 12", [&] { return ctrl->EnableUser(1, 1, 12, 1); }},
      {"set backup 23", [&] { return ctrl->SetEnrollData(1, 1, 23, 0, Variant(), 0); }},
      {"status 7", [&] { return ctrl->GetDeviceStatus(1, 7, &v); }},
      {"info 13", [&] { return ctrl->GetDeviceInfo(1, 13, &v); }},
      {"setting 6 = 1501", [&] { return ctrl->SetDeviceInfo(1, 6, 1501); }},
      {"setting 9 = 2", [&] { return ctrl->SetDeviceInfo(1, 9, 2); }},
      {"no name text", [&] { return ctrl->GetUserName(1, 1, 0, nullptr); }},
  };
  for (const auto& c : cases) {
    // Requests left over from earlier calls would make the emptiness check below fail, so the
    // transcript is cleared per case.
    simulator.clearTranscript();
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(lastError(), 4) << c.what;
    EXPECT_TRUE(simulator.requests().empty()) << c.what;
  }
}

// 1500 is the highest value accepted for setting 6; ArgumentChecksSendNothing refuses 1501.
TEST_P(Device, SettingsOutsideTheirRangeAreRefused) {
  ASSERT_TRUE(ctrl->SetDeviceInfo(1, 6, 1500));
  int32_t v = 0;
  ASSERT_TRUE(ctrl->GetDeviceInfo(1, 6, &v));
  EXPECT_EQ(v, 1500);
  // Settings lie four bytes apart, so setting 9 starts at byte 36. Writing the 2 straight into the
  // terminal gets past the control's argument check and exercises the check on values read. That
  // one reports 5, where a bad argument reports 4.
  onTerminal([](sim::TerminalState& t) { t.blobs[sim::tq710s::kSettings][9 * 4] = 2; });
  EXPECT_FALSE(ctrl->GetDeviceInfo(1, 9, &v));
  EXPECT_EQ(lastError(), 5);
}

TEST_P(Device, UserListCountsFingerprintsPasswordsAndCards) {
  onTerminal([](sim::TerminalState& t) {
    sim::tq710s::putEnrollment(t, 1, 0, sim::Bytes(1836), 1, 0);
    // The fifth argument comes back as the enable value and the sixth as the privilege, both as
    // signed bytes: 0x80 reads as -128 and 0xFF as -1.
    sim::tq710s::putEnrollment(t, 2, 10, sim::Bytes(16), 0x80, 0xFF);
    sim::tq710s::putEnrollment(t, 3, 11, sim::Bytes(16), 1, 1);
  });
  ASSERT_TRUE(ctrl->ReadAllUserID(1));
  // A set keeps the comparison independent of the order in which the terminal lists its users.
  std::set<std::tuple<int32_t, int32_t, int32_t, int32_t>> users;
  int32_t e, b, p, en;
  while (ctrl->GetAllUserID(1, &e, &b, &p, &en)) users.emplace(e, b, p, en);
  // Code 6 marks the normal end of a walk, so a loop that stopped on some other error fails here.
  EXPECT_EQ(lastError(), 6);
  EXPECT_EQ(users, (std::set<std::tuple<int32_t, int32_t, int32_t, int32_t>>{{1, 0, 0, 1}, {2, 10, -1, -128}, {3, 11, 1, 1}}));
}

// Writes each kind of data through the control and reads it back, mixing the plain and the
// WithCommon forms so that both must agree on the layout.
TEST_P(Device, NamesClockAndTablesRoundTrip) {
  const std::string name = "张三 Li";
  ASSERT_TRUE(ctrl->SetUserName(1, 88, 0, &name));
  std::string back;
  ASSERT_TRUE(ctrl->GetUserName(1, 88, 0, &back));
  EXPECT_EQ(back, name);
  // An empty name is a valid value that replaces the stored one; it is not refused.
  const std::string empty;
  ASSERT_TRUE(ctrl->SetUserName(1, 88, 0, &empty));
  ASSERT_TRUE(ctrl->GetUserName(1, 88, 0, &back));
  EXPECT_EQ(back, "");

  clock.now = {2026, 7, 4, 13, 14, 15};
  ASSERT_TRUE(ctrl->SetDeviceTime(1));
  onTerminal([](sim::TerminalState& t) {
    // The year goes high byte first: 0x07EA = 7 * 256 + 234 = 2026. Saturday is 6 here, while the
    // range read in logs_test.cpp sends a Monday as 2, so the two weekday encodings differ by one.
    EXPECT_EQ(t.blobs[sim::tq710s::kClock], (sim::Bytes{0x07, 0xEA, 7, 4, 13, 14, 15, 6}));  // a Saturday
  });
  double date = 0;
  ASSERT_TRUE(ctrl->GetDeviceTime(1, &date));
  EXPECT_DOUBLE_EQ(date, *automation::toOleDate({2026, 7, 4, 13, 14, 15}));

  std::vector<int32_t> bells(kBellElements);
  // The large factor spreads the values over several bytes, so a swapped or truncated element
  // would not compare equal.
  for (size_t i = 0; i < bells.size(); ++i) bells[i] = static_cast<int32_t>(i * 1000003);
  ASSERT_TRUE(ctrl->SetBellTime(1, I4ArrayRef{bells.data(), bells.size()}));
  Variant common;
  ASSERT_TRUE(ctrl->GetBellTimeWithCommon(1, &common));
  EXPECT_EQ(common.asArray().elements, bells);
  // One element too few is refused in both directions, and the 7 in the last place shows that the
  // refused read left it untouched.
  std::vector<int32_t> shortArray(kBellElements - 1, 7);
  EXPECT_FALSE(ctrl->GetBellTime(1, I4ArrayRef{shortArray.data(), shortArray.size()}));
  EXPECT_EQ(lastError(), 4);
  EXPECT_EQ(shortArray.back(), 7);
  EXPECT_FALSE(ctrl->SetBellTime(1, I4ArrayRef{shortArray.data(), shortArray.size()}));
  EXPECT_EQ(lastError(), 4);

  std::vector<int32_t> lock(kLockElements, 0x01020304), lockBack(kLockElements, 0);
  ASSERT_TRUE(ctrl->SetLockCtrlTimeWithCommon(1, Variant::i4Array(lock)));
  ASSERT_TRUE(ctrl->GetLockCtrlTime(1, I4ArrayRef{lockBack.data(), lockBack.size()}));
  EXPECT_EQ(lockBack, lock);
  // A scalar Variant holds no array and is refused like one of the wrong length.
  EXPECT_FALSE(ctrl->SetLockCtrlTimeWithCommon(1, Variant::i4(3)));
  EXPECT_EQ(lastError(), 4);

  const int32_t adjust[10] = {1, 3, 29, 2, 0, 1, 10, 25, 3, 0};
  ASSERT_TRUE(ctrl->SetAdjustInfo(1, adjust));
  int32_t got[10] = {};
  // The write takes ten values in a row, while the read takes ten separate pointers, so each one
  // is aimed at its own slot.
  int32_t* out[10];
  for (int i = 0; i < 10; ++i) out[i] = &got[i];
  ASSERT_TRUE(ctrl->GetAdjustInfo(1, out));
  EXPECT_TRUE(std::equal(got, got + 10, adjust));
}

TEST_P(Device, ProductBlockAndEnrollSpace) {
  onTerminal([](sim::TerminalState& t) {
    sim::Bytes p(196, 0);
    std::memcpy(p.data(), "TQ710S-F", 8);
    // The bytes after SN are outside ASCII and must come back exactly as stored, without a
    // character set conversion.
    std::memcpy(p.data() + 32, "SN\xB1\xE0\xBA\xC5", 6);
    std::memset(p.data() + 128, 'c', 64);  // no zero: the whole field
    p[192] = 3;
    t.blobs[sim::tq710s::kProduct] = p;
  });
  std::string code, serial, dt, sendTo, comment;
  ASSERT_TRUE(ctrl->GetProductInfoWithString(1, &code, &serial, &dt, &sendTo, &comment));
  EXPECT_EQ(code, "TQ710S-F");
  EXPECT_EQ(serial, "SN\xB1\xE0\xBA\xC5");
  EXPECT_EQ(comment, std::string(64, 'c'));
  // The 64-byte comment needs 64 / 4 = 16 elements, so 15 are refused. An empty array reference
  // means the field is not wanted, as the accepted call below shows.
  std::vector<int32_t> codeArray(8), tooShort(15);
  EXPECT_FALSE(ctrl->GetProductInfo(1, {codeArray.data(), 8}, {}, {}, {}, {tooShort.data(), 15}));
  EXPECT_EQ(lastError(), 4);
  ASSERT_TRUE(ctrl->GetProductInfo(1, {codeArray.data(), 8}, {}, {}, {}, {}));
  EXPECT_EQ(codeArray[0], 0x31375154);  // "TQ71"
  // Just the low byte survives: 0x105 reads back as 5. The check of the first product byte then
  // shows that the write left the product code in place.
  ASSERT_TRUE(ctrl->SetEnrollSpace(1, 0x105));
  int32_t space = 0;
  ASSERT_TRUE(ctrl->GetEnrollSpace(1, &space));
  EXPECT_EQ(space, 5);
  onTerminal([](sim::TerminalState& t) { EXPECT_EQ(t.blobs[sim::tq710s::kProduct][0], 'T'); });

  // SetProductInfo sends nothing and leaves the code of the walk that ended.
  EXPECT_FALSE(ctrl->GetAllUserID(1, nullptr, nullptr, nullptr, nullptr));
  simulator.clearTranscript();
  EXPECT_FALSE(ctrl->SetProductInfo());
  EXPECT_EQ(lastError(), 6);
  EXPECT_TRUE(simulator.requests().empty());
}

TEST_P(Device, SwitchesAndClearingCommands) {
  ASSERT_TRUE(ctrl->EnableDevice(1, 0));
  onTerminal([](sim::TerminalState& t) { EXPECT_EQ(t.blobs[sim::tq710s::kEnabled], sim::Bytes{0}); });
  ASSERT_TRUE(ctrl->InitQuill(1));
  // The terminal records the steps it receives, so this checks their order as well as their
  // number.
  onTerminal([](sim::TerminalState& t) { EXPECT_EQ(t.blobs[sim::tq710s::kInitSteps], (sim::Bytes{1, 2, 3})); });
  // User 404 was never enrolled, so the arguments pass and the refusal is reported as 5, not 4.
  EXPECT_FALSE(ctrl->DeleteEnrollData(1, 404, 0));
  EXPECT_EQ(lastError(), 5);
  ASSERT_TRUE(ctrl->BenumbAllManager(1));
  ASSERT_TRUE(ctrl->PowerOffDevice(1));
  EXPECT_EQ(countCommands(simulator, 0x83), 1u);
  ctrl->PowerOnAllDevice();
  ctrl->frame().setLastError(0);
  EXPECT_TRUE(ctrl->GetDeviceStatus(1, 1, nullptr));  // the wake-up burst left the line usable
}

INSTANTIATE_TEST_SUITE_P(Carriers, Device, ::testing::Values(Carrier::Tcp, Carrier::Pty), fixture::carrierName);
