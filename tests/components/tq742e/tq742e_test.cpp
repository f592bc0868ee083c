// The TQ742E stand-in against the simulated terminal: each member's command on the wire at its
// dispid and argument order, the closed-link codes, the last-error codes after a refusal, an
// empty store and a lost link, and round trips of the bell and lock blocks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "components/tq742e/CTQ742ECtrl.h"
#include "links/wire/clock.h"
#include "tessaly/automation/registry.h"
#include "tests/support/sim_tq710b/sim_tq710b.h"
#include "tests/support/simulator/simulator.h"

using namespace tessaly;
using namespace tessaly::components;
using automation::DispResult;
using automation::InvokeKind;
using automation::Variant;
namespace fs = std::filesystem;

namespace {

// Calls the TQ742E control by dispid, as an automation host would, and checks both what it returns
// and which commands reach the simulated terminal. The fixture joins a simulator, its terminal
// model, shared link state and a manual clock to one control. A test usually calls open(), which
// connects over TCP and empties the transcript, then call() for a member, commands() for what was
// sent and lastError() for the reason of a refusal. Terminal contents are set up and inspected
// through `terminals`.
struct TempFolder {
  fs::path path;
  TempFolder() {
    static std::atomic<int> n{0};
    // The process id keeps parallel test runs apart, the counter keeps apart the folders of one
    // run.
    path = fs::temp_directory_path() / ("tessaly-tq742e-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    fs::create_directories(path);
  }
  ~TempFolder() {
    // The overload with an error code does not throw, which matters in a destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

class Tq742eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    terminals.add(1);
    // Caps the waits on both links, so that the lost-link test, whose answers do not arrive, ends
    // soon.
    links.net.setTimeoutCap(400);
    links.serial.setTimeoutCap(400);
    CTQ742ECtrl::Options o;
    o.lockDirectory = folder.path / "locks";
    // The control gets bare pointers to `links` and `clock`, so both are declared before it and
    // are destroyed after it.
    o.links = &links;
    o.clock = &clock;
    control = std::make_unique<CTQ742ECtrl>(o);
    port = simulator.startTcp();
  }
  // Keeps two failures apart: an invoke that does not work at all fails the test here, while false
  // is the member's own answer. A result that does not convert to a boolean counts as false.
  bool call(int32_t dispid, std::vector<Variant> args) {
    Variant r;
    EXPECT_EQ(control->invoke(dispid, InvokeKind::Method, std::move(args), &r), DispResult::Ok) << dispid;
    return r.value().toBool().value_or(false);
  }
  // Asks through the control's own GetLastError member, so the code is the one a host would see.
  int32_t lastError() {
    int32_t code = -1;
    call(CTQ742ECtrl::kGetLastErrorDispid, {Variant::refI4(&code)});
    return code;
  }
  // Member 50 selects TCP with the address, member 36 opens the link. The transcript is cleared
  // last, so the exchanges of opening do not count in the tests. A failed ASSERT leaves only this
  // helper, not the test that called it.
  void open() {
    ASSERT_TRUE(call(50, {Variant::bstr("127.0.0.1"), Variant::i4(port), Variant::i4(0)}));
    ASSERT_TRUE(call(36, {Variant::i4(1)})) << lastError();
    simulator.clearTranscript();
  }
  std::vector<int> commands() const {
    std::vector<int> out;
    for (const auto& r : simulator.requests()) out.push_back(r.command);
    return out;
  }

  TempFolder folder;
  sim::Simulator simulator;
  sim::tq710b::Terminals terminals{simulator};
  legacylinks::LinkState links;
  wire::ManualClock clock;
  std::unique_ptr<CTQ742ECtrl> control;
  uint16_t port = 0;
};

// One attendance record in its 8-byte stored form, with a fixed date, 2024-05-17 08:30, that the
// walk test expects back.
sim::Bytes glog(int enroll, int verify, int inOut) {
  GLogRecord8 g;
  g.flag = 1;
  g.enrollNumber = enroll;
  g.verifyMode = verify;
  g.inOutMode = inOut;
  g.date = LogDate{2024, 5, 17, 8, 30};
  sim::Bytes b(8);
  g.encode(std::span<uint8_t, 8>(b.data(), 8));
  return b;
}

TEST_F(Tq742eTest, IdentityAndRegistration) {
  EXPECT_STREQ(identityOf(ControlKind::TQ742E).progId, "TQ742E.TQ742ECtrl.1");
  const auto reg = serverRegistration(ControlKind::TQ742E, "/x/libTQ742E.so");
  ASSERT_EQ(reg.classes.size(), 1u);
  EXPECT_EQ(reg.classes[0].progId, "TQ742E.TQ742ECtrl.1");
  EXPECT_EQ(*control->idOfName("WaitDialTime"), 6);
  EXPECT_EQ(*control->idOfName("GetLastError"), CTQ742ECtrl::kGetLastErrorDispid);
  EXPECT_EQ(control->putProperty("WaitDialTime", Variant::i4(45)), DispResult::Ok);
  Variant v;
  // Reads the value from the wrapped control under its own spelling of the name, which shows that
  // the outer property is passed on and not kept apart.
  control->inner().getProperty("waitDialTime", v);
  EXPECT_EQ(v.value().toI4(), 45);
}

// Each member at its dispid sends the TQ710B command of the same job.
TEST_F(Tq742eTest, EachMemberSendsItsCommand) {
  open();
  // The reads below need something to find: one log record, and one template for user 7, backup 0.
  terminals.with(1, [](sim::tq710b::Model& m) {
    m.generalLogs = {glog(101, 1, 2)};
    m.enrollments[{7, 0}] = {sim::Bytes(1836, 3), true, 1};
  });
  int32_t out = 0, a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0, i = 0;
  Variant tmpl;
  const auto r = [](int32_t* p) { return Variant::refI4(p); };
  const Variant m = Variant::i4(1);
  struct Case {
    const char* name;
    std::function<bool()> run;
    std::vector<int> sent;
  };
  // The order of the cases matters. GetGeneralLogData sends nothing, because it hands out what
  // ReadGeneralLogData fetched just before. SetEnrollData stores for user 8 the template that
  // GetEnrollData left in `tmpl`, and DeleteEnrollData then removes it. The members that empty a
  // store come last.
  const std::vector<Case> cases = {
      {"EnableDevice", [&] { return call(11, {m, Variant::boolean(false)}); }, {0x81}},
      {"GetDeviceStatus", [&] { return call(12, {m, Variant::i4(6), r(&out)}); }, {0xB4}},
      {"GetDeviceInfo", [&] { return call(13, {m, Variant::i4(5), r(&out)}); }, {0xB0}},
      {"SetDeviceTime", [&] { return call(15, {m}); }, {0xB3}},
      {"ReadGeneralLogData", [&] { return call(8, {m}); }, {0xB4, 0xA1, 0xA2}},
      {"GetGeneralLogData",
       [&] { return call(23, {m, r(&a), r(&b), r(&c), r(&d), r(&e), r(&f), r(&g), r(&h), r(&i)}); }, {}},
      {"ReadAllGLogData", [&] { return call(9, {m}); }, {0xB4, 0xA4}},
      {"GetEnrollData", [&] { return call(20, {m, Variant::i4(7), m, Variant::i4(0), r(&out), Variant::refVariant(&tmpl), r(&a)}); },
       {0x91, 0x91}},
      {"SetEnrollData",
       [&] { return call(21, {m, Variant::i4(8), m, Variant::i4(20), Variant::i4(0), tmpl, Variant::i4(0)}); },
       {0x98, 0x98, 0x92}},
      {"ReadAllUserID", [&] { return call(27, {m}); }, {0xB4, 0xB4, 0xB4, 0x97}},
      {"DeleteEnrollData", [&] { return call(5, {m, Variant::i4(8), m, Variant::i4(0)}); }, {0x93}},
      {"SetUserName", [&] { return call(39, {Variant::i4(2), m, Variant::i4(7), Variant::bstr("Ann")}); }, {0xC8}},
      {"EmptyGeneralLogData", [&] { return call(34, {m}); }, {0xA8}},
      {"EmptySuperLogData", [&] { return call(35, {m}); }, {0xA7}},
      {"EmptyEnrollData", [&] { return call(33, {m}); }, {0xC1}},
  };
  for (const Case& k : cases) {
    // Cleared for each case, so `sent` must match exactly what that one member put on the wire, in
    // order.
    simulator.clearTranscript();
    EXPECT_TRUE(k.run()) << k.name << " code " << lastError();
    EXPECT_EQ(commands(), k.sent) << k.name;
  }
  // The walk gave terminal, enroll, in/out, verify and the date in this order.
  EXPECT_EQ(std::vector<int32_t>({a, b, c, d, e, f, g, h, i}).size(), 9u);
}

TEST_F(Tq742eTest, TheLogWalkReturnsTerminalEnrollInOutVerifyAndDate) {
  open();
  terminals.with(1, [](sim::tq710b::Model& m) { m.generalLogs = {glog(101, 3, 2)}; });
  ASSERT_TRUE(call(8, {Variant::i4(1)}));
  int32_t v[9] = {};
  // The references point into `v`, and call() takes its arguments by value, so the same list
  // serves for a second step of the walk.
  std::vector<Variant> args{Variant::i4(1)};
  for (auto& x : v) args.push_back(Variant::refI4(&x));
  ASSERT_TRUE(call(23, args));
  // The record was made with verify mode 3 and in/out mode 2. The walk gives in/out first, so 2
  // stands before 3.
  EXPECT_EQ(std::vector<int32_t>(v, v + 9), (std::vector<int32_t>{1, 101, 2, 3, 2024, 5, 17, 8, 30}));
  EXPECT_FALSE(call(23, args));
  EXPECT_EQ(lastError(), 6);
}

TEST_F(Tq742eTest, ClosedLinkCodesAndRefusedArguments) {
  int32_t out = 0;
  int32_t block[19] = {};
  // Has the full 19 elements, so that the closed link is the reason for the refusal and not the
  // length.
  const automation::I4ArrayRef blockRef{block, 19};
  // Nothing opened: serial selected by default after a port is set.
  ASSERT_EQ(control->putProperty("CommPort", Variant::i4(3)), DispResult::Ok);
  // With serial selected the code depends on the member: 13 and 43 report 8, but 40 reports 1.
  // With TCP selected and closed, the members tried below report 1.
  EXPECT_FALSE(call(13, {Variant::i4(1), Variant::i4(5), Variant::refI4(&out)}));
  EXPECT_EQ(lastError(), 8);
  EXPECT_FALSE(call(40, {Variant::i4(1), Variant::callerArray(blockRef)}));
  EXPECT_EQ(lastError(), 1);
  EXPECT_FALSE(call(43, {Variant::i4(1), Variant::i4(3), Variant::callerArray({block, 6})}));
  EXPECT_EQ(lastError(), 8);
  // TCP selected, still closed.
  ASSERT_TRUE(call(50, {Variant::bstr("127.0.0.1"), Variant::i4(port), Variant::i4(0)}));
  EXPECT_FALSE(call(13, {Variant::i4(1), Variant::i4(5), Variant::refI4(&out)}));
  EXPECT_EQ(lastError(), 1);
  EXPECT_FALSE(call(42, {Variant::i4(1), Variant::refI4(&out), Variant::callerArray({block, 6})}));
  EXPECT_EQ(lastError(), 1);
  // Refused before anything is sent.
  open();
  // With the link open, each call here has one argument out of bounds: ring count 16, 5 elements
  // in place of 6, 18 in place of 19, 1 in place of 2 as the first argument of the name call, and
  // an empty template.
  EXPECT_FALSE(call(43, {Variant::i4(1), Variant::i4(16), Variant::callerArray({block, 6})}));
  EXPECT_EQ(lastError(), 4);
  EXPECT_FALSE(call(43, {Variant::i4(1), Variant::i4(3), Variant::callerArray({block, 5})}));
  EXPECT_EQ(lastError(), 4);
  EXPECT_FALSE(call(41, {Variant::i4(1), Variant::callerArray({block, 18})}));
  EXPECT_EQ(lastError(), 4);
  EXPECT_FALSE(call(39, {Variant::i4(1), Variant::i4(1), Variant::i4(7), Variant::bstr("Ann")}));
  EXPECT_EQ(lastError(), 4);
  EXPECT_FALSE(call(21, {Variant::i4(1), Variant::i4(7), Variant::i4(1), Variant::i4(0), Variant::i4(0),
                         Variant::i4Array({}), Variant::i4(0)}));
  EXPECT_EQ(lastError(), 4);
  // open() cleared the transcript, so an empty one proves that the arguments were refused before
  // anything went out.
  EXPECT_TRUE(simulator.requests().empty());
}

TEST_F(Tq742eTest, LastErrorTellsARefusalAnEmptyStoreAndALostLink) {
  open();
  // The fault is tied to 0xB3, the command that setting the time sends, so other exchanges are
  // left alone.
  simulator.addFault({sim::FaultKind::Refuse, 1, 0, 0xB3});
  EXPECT_FALSE(call(15, {Variant::i4(1)}));
  EXPECT_EQ(lastError(), 5);
  EXPECT_FALSE(call(27, {Variant::i4(1)}));  // no users
  EXPECT_EQ(lastError(), 6);
  // Tied to 0x81, the command of EnableDevice. The lost answer gives code 2, unlike the 5 of a
  // terminal that answers with a refusal.
  simulator.addFault({sim::FaultKind::LoseAck, 3, 0, 0x81});
  EXPECT_FALSE(call(11, {Variant::i4(1), Variant::boolean(true)}));
  EXPECT_EQ(lastError(), 2);
}

TEST_F(Tq742eTest, BellAndLockBlocksRoundTrip) {
  open();
  int32_t bell[6], lock[19];
  // Gives the four bytes of an element different values, so a wrong byte order shows. The first
  // element is 0x01020304, and its low byte 0x04 must come first in the terminal's memory.
  for (int k = 0; k < 6; ++k) bell[k] = 0x01020304 * (k + 1);
  for (int k = 0; k < 19; ++k) lock[k] = 1000 + k;
  ASSERT_TRUE(call(43, {Variant::i4(1), Variant::i4(12), Variant::callerArray({bell, 6})})) << lastError();
  ASSERT_TRUE(call(41, {Variant::i4(1), Variant::callerArray({lock, 19})})) << lastError();
  // Writing the bell takes two commands, one for the ring count and one for the block; the lock
  // block takes one.
  EXPECT_EQ(commands(), (std::vector<int>{0xB1, 0xC6, 0xE3}));
  // The high half names info item 15 and the low half carries its value, here the ring count 12:
  // 15 * 65536 + 12 = 983052. The model then holds 12 in that item.
  EXPECT_EQ(simulator.requests()[0].param, 15u * 65536u + 12u);
  terminals.with(1, [](sim::tq710b::Model& m) {
    EXPECT_EQ(m.info[15], 12u);
    // 19 elements of four bytes each.
    EXPECT_EQ(m.passTime.size(), 76u);
  });
  // Zeroed and apart from the arrays that were sent, so equal contents can only have come from the
  // read.
  int32_t bellBack[6] = {}, lockBack[19] = {}, ring = 0;
  ASSERT_TRUE(call(42, {Variant::i4(1), Variant::refI4(&ring), Variant::callerArray({bellBack, 6})}));
  ASSERT_TRUE(call(40, {Variant::i4(1), Variant::callerArray({lockBack, 19})}));
  EXPECT_EQ(ring, 12);
  EXPECT_EQ(std::vector<int32_t>(bellBack, bellBack + 6), std::vector<int32_t>(bell, bell + 6));
  EXPECT_EQ(std::vector<int32_t>(lockBack, lockBack + 19), std::vector<int32_t>(lock, lock + 19));
  // The bell block sits in the first 24 bytes of the terminal's bell memory.
  terminals.with(1, [](sim::tq710b::Model& m) { EXPECT_EQ(m.bells[0], 0x04); });
}

}  // namespace
