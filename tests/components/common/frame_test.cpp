/*
 * Checks the link settings, error code and COM-style members that the device controls share, for
 * each control kind. Most tests build a FrameControl, write through putProperty or call, and then
 * read the ControlFrame behind it to see what the dispatch call changed. Persistence is tested by
 * passing LinkProperties through a PropertyBag, once saving and once loading. The last test writes
 * several controls into one registry file, so the order of its loop matters to what it expects.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "tessaly/automation/dispatch.h"
#include "tessaly/automation/property_bag.h"
#include "tessaly/automation/registry.h"
#include "tessaly/components/control_frame.h"
#include "test_dirs.h"

using namespace tessaly::components;
using namespace tessaly::automation;

namespace {

// A control made of the frame alone, driven through dispatch as a host would.
class FrameControl : public Dispatch {
 public:
  // The frame is constructed before the body runs, so its property and method tables exist when
  // they are copied into the dispatch side.
  FrameControl(ControlKind kind, const std::filesystem::path& lockDir) : frame(kind, lockDir) {
    for (auto& p : frame.dispatchProperties()) addProperty(p);
    for (auto& m : frame.commonMethods()) addMethod(m);
  }
  ControlFrame frame;
};

// GoogleTest builds a new fixture for each test, so lock files never carry over between tests,
// while controls within one test share the directory.
class FrameTest : public ::testing::Test {
 protected:
  TempDir dir;
};

// What one kind must show straight after construction: names with their exact type and value, and
// names it must not expose at all.
struct FreshCase {
  ControlKind kind;
  std::vector<std::pair<const char*, Variant>> values;
  std::vector<const char*> absent;
};

TEST_F(FrameTest, FreshControlsHoldTheDefaults) {
  const FreshCase cases[] = {
      {ControlKind::TQ710B,
       {{"CommPort", Variant::i4(1)}, {"ReadMark", Variant::boolean(true)}, {"UsingModem", Variant::boolean(false)},
        {"TelNumber", Variant::bstr("")}, {"waitDialTime", Variant::i4(0)}, {"Baudrate", Variant::i4(0)}},
       {}},
      {ControlKind::TQ710S,
       {{"CommPort", Variant::i4(1)}, {"ReadMark", Variant::boolean(true)}, {"UsingModem", Variant::boolean(false)},
        {"TelNumber", Variant::bstr("")}, {"WaitDialTime", Variant::i4(20)}},
       {"Baudrate"}},
      {ControlKind::TQ706C,
       {{"CommPort", Variant::i4(1)}, {"ReadMark", Variant::boolean(true)}, {"WaitDialTime", Variant::i4(0)}},
       {"Baudrate"}},
      {ControlKind::TRW830C, {{"CommPort", Variant::i4(1)}, {"ReadMark", Variant::boolean(true)}},
       {"UsingModem", "TelNumber", "WaitDialTime", "Baudrate"}},
  };
  for (const auto& c : cases) {
    FrameControl ctl(c.kind, dir.path);
    SCOPED_TRACE(identityOf(c.kind).progId);
    for (const auto& [name, expected] : c.values) {
      Variant v;
      ASSERT_EQ(ctl.getProperty(name, v), DispResult::Ok) << name;
      // Type and text are compared separately, because an I4 and a string could give the same
      // text.
      EXPECT_EQ(v.type(), expected.type()) << name;
      EXPECT_EQ(v.toBStr(), expected.toBStr()) << name;
    }
    for (const char* name : c.absent) EXPECT_FALSE(ctl.idOfName(name)) << name;
    EXPECT_EQ(ctl.idOfName("CommPort"), dispid::CommPort);
    EXPECT_EQ(ctl.frame.records().count(RecordKind::General), 0);
    // Record positions count from 1, so an empty list has count 0 and position 1.
    EXPECT_EQ(ctl.frame.records().position(RecordKind::General), 1);
  }
  FrameControl b(ControlKind::TQ710B, dir.path);
  EXPECT_EQ(b.idOfName("Baudrate"), dispid::Baudrate);
  // This kind spells the name with a small w, yet it must map to the same dispatch id that the
  // other kinds use for WaitDialTime.
  EXPECT_EQ(b.idOfName("waitDialTime"), dispid::WaitDialTime);
}

// TQ710B and TQ710S keep the old port when given zero or a negative number, so -3 leaves the
// default 1. TQ706C and TRW830C store what they get, so -3 reads back as -3. The put reports Ok in
// both cases.
TEST_F(FrameTest, CommPortSettersFollowEachControlsRule) {
  struct Case {
    ControlKind kind;
    int32_t given;
    int32_t after;
  };
  const Case cases[] = {{ControlKind::TQ710B, 0, 1},  {ControlKind::TQ710B, -3, 1}, {ControlKind::TQ710B, 4, 4},
                        {ControlKind::TQ710S, 0, 1},  {ControlKind::TQ710S, -3, 1}, {ControlKind::TQ706C, 0, 0},
                        {ControlKind::TRW830C, -3, -3}};
  for (const auto& c : cases) {
    FrameControl ctl(c.kind, dir.path);
    ASSERT_EQ(ctl.putProperty("CommPort", Variant::i4(c.given)), DispResult::Ok);
    EXPECT_EQ(ctl.frame.properties().commPort(), c.after) << identityOf(c.kind).progId << " " << c.given;
    EXPECT_TRUE(ctl.frame.properties().modified());  // even an ignored value marks the control
  }
  FrameControl b(ControlKind::TQ710B, dir.path);
  b.putProperty("Baudrate", Variant::i4(-9600));
  EXPECT_EQ(b.frame.properties().baudrate(), 0);
  b.putProperty("Baudrate", Variant::i4(9600));
  EXPECT_EQ(b.frame.properties().baudrate(), 9600);
}

TEST_F(FrameTest, SetIPAddressSelectsTcpAndAPortNumberSelectsSerialAgain) {
  FrameControl ctl(ControlKind::TQ710B, dir.path);
  // A leftover error is planted so that the successful call can be seen to reset it to
  // ERR_SUCCESS.
  ctl.frame.setLastError(ERR_READ_FAIL);
  Variant r;
  ASSERT_EQ(ctl.call("SetIPAddress", {Variant::bstr("192.168.1.201"), Variant::i4(5005), Variant::i4(0)}, &r),
            DispResult::Ok);
  EXPECT_EQ(r.toBool(), true);
  EXPECT_EQ(ctl.frame.lastError(), ERR_SUCCESS);
  EXPECT_EQ(ctl.frame.properties().selected(), LinkChoice::Tcp);
  EXPECT_EQ(ctl.frame.properties().tcpTarget().address, "192.168.1.201");
  EXPECT_EQ(ctl.frame.properties().tcpTarget().port, 5005);
  // Writing a port number is enough to leave TCP; no separate call chooses the link.
  ctl.putProperty("CommPort", Variant::i4(2));
  EXPECT_EQ(ctl.frame.properties().selected(), LinkChoice::Serial);
  EXPECT_EQ(ctl.frame.properties().serialTarget().port, 2);

  // An empty address is refused through the return value and the last-error code, while the
  // dispatch call itself still succeeds. The port set above must survive.
  ASSERT_EQ(ctl.call("SetIPAddress", {Variant::bstr(""), Variant::i4(1), Variant::i4(0)}, &r), DispResult::Ok);
  EXPECT_EQ(r.toBool(), false);
  EXPECT_EQ(ctl.frame.lastError(), ERR_INVALID_PARAM);
  EXPECT_EQ(ctl.frame.properties().commPort(), 2);

  // The address field holds 255 characters.
  ctl.frame.setIPAddress(std::string(300, '1'), 1);
  EXPECT_EQ(ctl.frame.properties().ipAddress().size(), kMaxAddressChars);

  // TQ706C takes the address by reference and leaves the last-error code alone.
  FrameControl c(ControlKind::TQ706C, dir.path);
  c.frame.setLastError(ERR_LOG_END);
  std::string address = "10.0.0.9";
  ASSERT_EQ(c.call("SetIPAddress", {Variant::refBStr(&address), Variant::i4(4370)}, &r), DispResult::Ok);
  EXPECT_EQ(r.toBool(), true);
  EXPECT_EQ(c.frame.lastError(), ERR_LOG_END);
  EXPECT_EQ(c.frame.properties().selected(), LinkChoice::Tcp);
}

TEST_F(FrameTest, TelNumberIsKeptCharacterForCharacter) {
  FrameControl ctl(ControlKind::TQ710B, dir.path);
  // The percent sequences would be altered if the number were ever used as a format string, and
  // the comma must not be taken as a separator.
  const std::string number = "9,%s%d%%,0571-8888";
  ctl.putProperty("TelNumber", Variant::bstr(number));
  // An I4 of -1 is the automation form of true, so the boolean property has to accept it.
  ctl.putProperty("UsingModem", Variant::i4(-1));
  Variant v;
  ctl.getProperty("TelNumber", v);
  EXPECT_EQ(v.toBStr(), number);
  const SerialTarget t = ctl.frame.properties().serialTarget();
  EXPECT_EQ(t.telNumber, number);
  EXPECT_TRUE(t.useModem);
  // Eighty digits exceed the field, so the number is cut to the limit instead of being refused.
  ctl.putProperty("TelNumber", Variant::bstr(std::string(80, '7')));
  EXPECT_EQ(ctl.frame.properties().serialTarget().telNumber.size(), kMaxTelNumberChars);
}

TEST_F(FrameTest, PersistedPropertiesRoundTripThroughTheBag) {
  FrameControl a(ControlKind::TQ710B, dir.path);
  a.putProperty("CommPort", Variant::i4(3));
  a.putProperty("ReadMark", Variant::boolean(false));
  a.putProperty("TelNumber", Variant::bstr("12%3"));
  a.putProperty("waitDialTime", Variant::i4(45));
  a.putProperty("Baudrate", Variant::i4(19200));
  PropertyBag bag;
  // The flag gives the direction: false writes the properties into the bag, true reads them back.
  PropExchange save(bag, false);
  a.frame.properties().exchange(save);
  EXPECT_TRUE(bag.read("waitDialTime").has_value());
  EXPECT_TRUE(bag.read("_Version").has_value());

  LinkProperties b(ControlKind::TQ710B);
  PropExchange load(bag, true);
  b.exchange(load);
  EXPECT_EQ(b.commPort(), 3);
  EXPECT_EQ(b.readMark(), 0);
  EXPECT_EQ(b.telNumber(), "12%3");
  EXPECT_EQ(b.waitDialTime(), 45);
  EXPECT_EQ(b.baudrate(), 19200);

  // TQ706C keeps only the version and starts from the defaults.
  LinkProperties c(ControlKind::TQ706C);
  // A port other than the default, so that a wrongly saved value would show up in the bag.
  c.setCommPort(7);
  PropertyBag cbag;
  PropExchange csave(cbag, false);
  c.exchange(csave);
  EXPECT_FALSE(cbag.read("CommPort").has_value());
  LinkProperties d(ControlKind::TQ706C);
  // Set to 9 first, so that reading 1 afterwards proves the load resets the property and does not
  // merely leave it untouched.
  d.setCommPort(9);
  PropExchange cload(cbag, true);
  d.exchange(cload);
  EXPECT_EQ(d.commPort(), 1);
}

// The result is the source plus the length shifted into the top four bits: 5 with length 3 gives
// 0x30000005, which is 805306373. The length must be 0 to 15; outside that the destination becomes
// 0 and the error code is set.
TEST_F(FrameTest, ConvertPasswordAndGetLastError) {
  struct Case {
    int32_t src, length, dest, code;
  };
  const Case cases[] = {
      {5, 3, 805306373, ERR_READ_FAIL},  // the code is left as it was
      {5, 0, 5, ERR_READ_FAIL},
      {0x7FFFFFFF, 15, 0x6FFFFFFF, ERR_READ_FAIL},  // 32-bit wrap-around
      {-1, 1, 0x0FFFFFFF, ERR_READ_FAIL},
      {5, 16, 0, ERR_INVALID_PARAM},
      {5, 100, 0, ERR_INVALID_PARAM},
      {5, -1, 0, ERR_INVALID_PARAM},
      {5, INT32_MIN, 0, ERR_INVALID_PARAM},
  };
  for (const auto& c : cases) {
    FrameControl ctl(ControlKind::TQ710S, dir.path);
    ctl.frame.setLastError(ERR_READ_FAIL);
    // Starts at a value no case expects, so a rejected length is seen to write 0.
    int32_t dest = 12345;
    Variant r;
    ASSERT_EQ(ctl.call("ConvertPassword", {Variant::i4(c.src), Variant::refI4(&dest), Variant::i4(c.length)}, &r),
              DispResult::Ok);
    EXPECT_EQ(dest, c.dest) << c.src << "," << c.length;
    int32_t code = -1;
    ASSERT_EQ(ctl.invoke(20, InvokeKind::Method, {Variant::refI4(&code)}, &r), DispResult::Ok);
    EXPECT_EQ(code, c.code) << c.src << "," << c.length;
  }
}

TEST_F(FrameTest, EveryControlRegistersItsIdentity) {
  // One file for all rounds: each registration must add to the earlier ones without replacing
  // them.
  const auto reg = dir.path / "controls.reg";
  for (ControlKind k : {ControlKind::TQ710B, ControlKind::TQ706C, ControlKind::TRW830C, ControlKind::TQ710S}) {
    const ControlIdentity& id = identityOf(k);
    const auto server = serverRegistration(k, "/opt/tessaly/lib" + std::string(id.typeLibrary) + ".so");
    ASSERT_EQ(registerServer(server, reg), S_OK_CODE) << id.progId;
    auto found = lookupProgId(reg, id.progId);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->clsid, id.clsid);
    EXPECT_EQ(found->typeName, id.typeName);
    EXPECT_EQ((found->miscStatus & OLEMISC_INVISIBLEATRUNTIME) != 0, k == ControlKind::TQ710B);
    // The page belongs to TQ706C, which is registered second, so it is missing only in the first
    // round. Reordering the loop would break this line.
    EXPECT_EQ(lookupProgId(reg, "TQ706C.TQ706CPropPage.1").has_value(), k != ControlKind::TQ710B);
  }
  // Wrapped in std::string to compare characters, not pointers.
  EXPECT_EQ(identityOf(ControlKind::TQ710S).lockMutex, std::string("mutx_TQ710S"));
  EXPECT_EQ(identityOf(ControlKind::TQ706C).lockMutex, nullptr);
  // The library path differs from the one registered, yet the control and its property page must
  // both go, and TQ710B must stay.
  const auto s = serverRegistration(ControlKind::TRW830C, "x");
  ASSERT_EQ(unregisterServer(s, reg), S_OK_CODE);
  EXPECT_FALSE(lookupProgId(reg, "TRW830C.TRW830CCtrl.1"));
  EXPECT_FALSE(lookupProgId(reg, "TRW830C.TRW830CPropPage.1"));
  EXPECT_TRUE(lookupProgId(reg, "TQ710B.TQ710BCtrl.1"));
}

}  // namespace
