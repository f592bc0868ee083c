// What each member puts on the wire for kinds 0, 1, 2 and TRW830C: command, parameter, value and
// block length; blocks of the kind's size; the closed-link codes; refusals that send nothing.
#include <array>
#include <functional>
#include <vector>

#include "tq706c_fixture.h"

using namespace tq706c_test;
using automation::I4ArrayRef;
using automation::Variant;

namespace {

using Wire = Tq706cTest;

// One row of the wire table. The loop runs call, then finds the first request with this command
// code and compares its other fields with the row.
struct Expect {
  const char* what;
  std::function<void(Wire&)> call;
  uint8_t command;
  uint32_t param;
  uint16_t value;
  uint16_t firstBlock;  // data length of the first block; 0 for a plain command
};

// Builds one table for the connected kind and runs it over a single open link. Where narrow()
// holds, enroll number and backup share the parameter; elsewhere the parameter is the enroll
// number alone and the backup travels in the value.
TEST_P(Wire, EachMemberSendsItsCommandParameterValueAndLength) {
  open();
  const bool nw = narrow();
  const uint16_t blk = uint16_t(blockSize());
  // 176 elements of 4 bytes make the 704 bytes of the bell table, the longest block of the rows
  // that take arr, so one array serves them all.
  std::array<int32_t, 176> big{};
  const I4ArrayRef arr{big.data(), big.size()};
  // Enroll 4464, backup 1: kinds 0-1 pack both into the parameter.
  const uint32_t packedKey = (1u << 24) + 0x10000u + 4464u;
  // The ModifyPrivilege row passes backup 1 and privilege 2, which combine to 2 * 16 + 1 = 33.
  // Wide kinds send 33 as the value; narrow ones put it in the top byte of the parameter: 33 *
  // 2^24 + 65536 + 4464 = 553718128. SetDeviceInfo packs index and value into the parameter on all
  // kinds: 6 * 65536 + 1500 = 394716.
  std::vector<Expect> cases = {
      {"DeleteEnrollData", [](Wire& t) { t.control->DeleteEnrollData(1, 4464, 1); }, 0x93,
       nw ? packedKey : 4464u, uint16_t(nw ? 0 : 1), 0},
      {"EnableUser on", [](Wire& t) { t.control->EnableUser(1, 4464, 1, 1); }, 0x94, nw ? packedKey : 4464u,
       uint16_t(nw ? 0 : 1), 0},
      {"EnableUser off", [](Wire& t) { t.control->EnableUser(1, 4464, 1, 0); }, 0x95, nw ? packedKey : 4464u,
       uint16_t(nw ? 0 : 1), 0},
      {"ModifyPrivilege", [](Wire& t) { t.control->ModifyPrivilege(1, 4464, 1, 2); }, 0x96,
       nw ? 553718128u : 4464u, uint16_t(nw ? 1 : 33), 0},
      {"GetEnrollData", [](Wire& t) { t.control->GetEnrollData(1, 4464, 1, nullptr, nullptr, nullptr); }, 0x91,
       nw ? packedKey : 4464u, uint16_t(nw ? 0 : 1), blk},
      {"GetEnrollData password",
       [](Wire& t) { t.control->GetEnrollData(1, 4464, 10, nullptr, nullptr, nullptr); }, 0x91,
       nw ? (10u << 24) + 0x10000u + 4464u : 4464u, uint16_t(nw ? 0 : 10), 16},
      {"EnableDevice", [](Wire& t) { t.control->EnableDevice(1, 0); }, 0x81, 0, 0, 0},
      {"PowerOffDevice", [](Wire& t) { t.control->PowerOffDevice(1); }, 0x82, 0, 0, 0},
      {"GetDeviceStatus", [](Wire& t) { t.control->GetDeviceStatus(1, 3, nullptr); }, 0xB4, 3, 0, 0},
      {"GetDeviceInfo", [](Wire& t) { t.control->GetDeviceInfo(1, 6, nullptr); }, 0xB0, 6, 0, 0},
      {"SetDeviceInfo", [](Wire& t) { t.control->SetDeviceInfo(1, 6, 1500); }, 0xB1, 6u * 65536u + 1500u, 0, 0},
      {"SetDeviceTime", [](Wire& t) { t.control->SetDeviceTime(1); }, 0xB3, 0, 0, 7},
      {"GetDeviceTime", [](Wire& t) { t.control->GetDeviceTime(1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
       0xB2, 0, 0, 7},
      {"GetEnrollSpace", [](Wire& t) { t.control->GetEnrollSpace(1, nullptr); }, 0xC1, 196, 0, 196},
      {"InitQuill", [](Wire& t) { t.control->InitQuill(1); }, 0xC0, 0, 0, 0},
      {"BenumbAllManager", [](Wire& t) { t.control->BenumbAllManager(1); }, 0xC3, 0, 0, 0},
      {"GetAdjustInfo",
       [](Wire& t) {
         t.control->GetAdjustInfo(1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr);
       },
       0xC6, 16, 0, 16},
      {"SetAdjustInfo", [](Wire& t) { t.control->SetAdjustInfo(1, 1, 3, 30, 2, 0, 1, 10, 26, 3, 0); }, 0xC7, 0, 0, 16},
  };
  if (trw()) {
    cases.push_back({"GetDoorStatus", [](Wire& t) { t.trwControl->GetDoorStatus(1, nullptr); }, 0xD0, 0, 0, 0});
    cases.push_back({"SetDoorStatus", [](Wire& t) { t.trwControl->SetDoorStatus(1, 3); }, 0xD1, 3, 0, 0});
    cases.push_back({"GetPassTime", [arr](Wire& t) { t.trwControl->GetPassTime(1, 7, arr); }, 0xD2, 7, 0, 28});
    cases.push_back({"SetPassTime", [arr](Wire& t) { t.trwControl->SetPassTime(1, 7, arr); }, 0xD3, 7, 0, 28});
    // Group numbers start at 1 for the caller and at 0 on the wire: group 1 goes out as parameter
    // 0, and group 5 in the next row as 4.
    cases.push_back({"GetGroupPassTime", [arr](Wire& t) { t.trwControl->GetGroupPassTime(1, 1, arr); }, 0xD4, 0, 0, 5});
    cases.push_back({"SetGroupPassTime", [arr](Wire& t) { t.trwControl->SetGroupPassTime(1, 5, arr); }, 0xD5, 4, 0, 5});
    cases.push_back({"GetGroupMatch", [arr](Wire& t) { t.trwControl->GetGroupMatch(1, arr); }, 0xD6, 0, 0, 10});
    cases.push_back({"SetGroupMatch", [arr](Wire& t) { t.trwControl->SetGroupMatch(1, arr); }, 0xD7, 0, 0, 10});
    cases.push_back(
        {"GetUserPassTime", [arr](Wire& t) { t.trwControl->GetUserPassTime(1, 77, nullptr, arr); }, 0xD8, 77, 0, 6});
    // The 2 passed after the user number appears in neither parameter nor value; the request
    // itself names only user 77.
    cases.push_back(
        {"SetUserPassTime", [arr](Wire& t) { t.trwControl->SetUserPassTime(1, 77, 2, arr); }, 0xD9, 77, 0, 6});
  } else {
    const uint16_t nameRead = kind() == 1 ? 220 : 170;
    cases.push_back({"GetBellTime", [arr](Wire& t) { t.tq706c->GetBellTime(1, arr); }, 0xC4, 0, 0, 704});
    cases.push_back({"SetBellTime", [arr](Wire& t) { t.tq706c->SetBellTime(1, arr); }, 0xC5, 0, 0, 704});
    cases.push_back({"GetLockCtrlTime", [arr](Wire& t) { t.tq706c->GetLockCtrlTime(1, arr); }, 0xC8, 76, 0, 76});
    cases.push_back({"SetLockCtrlTime", [arr](Wire& t) { t.tq706c->SetLockCtrlTime(1, arr); }, 0xC9, 0, 0, 76});
    // The block length follows the kind passed as first argument, not the connected kind: these
    // rows run unchanged on kinds 0, 1 and 2, with 220 bytes for kind 1 and 170 for kind 2.
    cases.push_back({"GetUserName kind 1", [arr](Wire& t) { t.tq706c->GetUserName(1, 1, 4464, 2, arr); }, 0xCA, 4464,
                     2, 220});
    cases.push_back({"GetUserName kind 2", [arr](Wire& t) { t.tq706c->GetUserName(2, 1, 4464, 2, arr); }, 0xCA, 4464,
                     2, 170});
    cases.push_back({"SetUserName kind 1", [arr](Wire& t) { t.tq706c->SetUserName(1, 1, 4464, 2, arr); }, 0xCB, 4464,
                     2, 220});
    cases.push_back({"SetUserName kind 0", [arr](Wire& t) { t.tq706c->SetUserName(0, 1, 4464, 2, arr); }, 0xCB, 4464,
                     2, 174});
    (void)nameRead;
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops what earlier rows sent; otherwise the search below could find an older request with
    // the same code, as with the two GetEnrollData rows.
    simulator.clearTranscript();
    // The result is not checked, so a terminal that refuses the command does not fail the row as
    // long as the request went out in the right form.
    c.call(*this);
    const auto reqs = simulator.requests();
    ASSERT_FALSE(reqs.empty());
    // Read-modify-write members start with their read; the command looked for is the first of its code.
    auto it = std::find_if(reqs.begin(), reqs.end(), [&](const sim::Request& r) { return r.command == c.command; });
    ASSERT_NE(it, reqs.end());
    EXPECT_EQ(it->param, c.param);
    EXPECT_EQ(it->valueLow, c.value);
    if (c.firstBlock) {
      EXPECT_EQ(it->blockIndex, 0);
      EXPECT_EQ(it->dataLength, c.firstBlock);
    } else {
      EXPECT_FALSE(it->isBlock());
    }
  }
}

// Checks how a log read is cut into blocks. 100 records give 1600 bytes where narrow() holds and
// 2000 elsewhere. With a block size of 1024, for example, 1600 bytes would take (1600 + 1023) /
// 1024 = 2 blocks, of 1024 and 576 bytes.
TEST_P(Wire, LogBlocksTravelInTheKindsBlockSize) {
  const size_t recordSize = narrow() ? 16 : 20;
  model([&](sim::tq706c::Model& m) { m.generalLogs.assign(100, sim::Bytes(recordSize, 1)); });
  open();
  ASSERT_EQ(control->ReadAllGLogData(1), kTrue);
  std::vector<uint16_t> blocks;
  for (const auto& r : simulator.requests())
    if (r.command == 0xA4) blocks.push_back(r.dataLength);
  const size_t total = 100 * recordSize;
  const size_t size = size_t(blockSize());
  // Rounds up, so that a partly filled last block counts as one. It has to be an ASSERT, because
  // front() and back() on an empty vector are undefined.
  ASSERT_EQ(blocks.size(), (total + size - 1) / size);
  EXPECT_EQ(blocks.front(), size);
  // When the total divides evenly the remainder is 0, yet the last block is a full one, hence the
  // second branch.
  EXPECT_EQ(blocks.back(), total % size ? total % size : size);
}

// Calls members before any open, then once more after a close. The members shared by the kinds
// answer ERR_PORT_CLOSED on serial and ERR_COMPORT_ERROR otherwise; the TRW830C rows expect
// ERR_COMPORT_ERROR whatever the carrier.
TEST_P(Wire, AClosedLinkGivesItsCodeAndSendsNothing) {
  // Never opened.
  const int32_t older = serial() ? ERR_PORT_CLOSED : ERR_COMPORT_ERROR;
  // Long enough for each member below that takes it, so that a row tests the closed link and not a
  // short array.
  std::array<int32_t, 176> big{};
  const I4ArrayRef arr{big.data(), big.size()};
  struct Case {
    const char* what;
    std::function<int32_t()> call;
    int32_t code;
  };
  // GetProductInfo gets empty arrays and must still answer with the link's code rather than
  // complain about its arguments.
  std::vector<Case> cases = {
      {"ReadGeneralLogData", [&] { return control->ReadGeneralLogData(1); }, older},
      {"ReadAllUserID", [&] { return control->ReadAllUserID(1); }, older},
      {"GetEnrollData", [&] { return control->GetEnrollData(1, 5, 0, nullptr, nullptr, nullptr); }, older},
      {"SetEnrollData", [&] { return control->SetEnrollData(1, 5, 10, 0, Variant(), 1234); }, older},
      {"DeleteEnrollData", [&] { return control->DeleteEnrollData(1, 5, 0); }, older},
      {"EnableDevice", [&] { return control->EnableDevice(1, 1); }, older},
      {"GetDeviceInfo", [&] { return control->GetDeviceInfo(1, 1, nullptr); }, older},
      {"SetDeviceTime", [&] { return control->SetDeviceTime(1); }, older},
      {"GetProductInfo", [&] { return control->GetProductInfo(1, {}, {}, {}, {}, {}); }, older},
      {"SetEnrollSpace", [&] { return control->SetEnrollSpace(1, 3); }, older},
      {"InitQuill", [&] { return control->InitQuill(1); }, older},
      {"SetAdjustInfo", [&] { return control->SetAdjustInfo(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }, older},
  };
  if (trw()) {
    cases.push_back({"GetDoorStatus", [&] { return trwControl->GetDoorStatus(1, nullptr); }, ERR_COMPORT_ERROR});
    cases.push_back({"SetPassTime", [&] { return trwControl->SetPassTime(1, 1, arr); }, ERR_COMPORT_ERROR});
    cases.push_back({"GetGroupMatch", [&] { return trwControl->GetGroupMatch(1, arr); }, ERR_COMPORT_ERROR});
  } else {
    cases.push_back({"GetBellTime", [&] { return tq706c->GetBellTime(1, arr); }, older});
    cases.push_back({"SetLockCtrlTime", [&] { return tq706c->SetLockCtrlTime(1, arr); }, older});
    cases.push_back({"GetUserName", [&] { return tq706c->GetUserName(1, 1, 5, 0, arr); }, older});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), kFalse);
    EXPECT_EQ(code(), c.code);
  }
  EXPECT_TRUE(simulator.requests().empty());
  // Closing selects nothing new and the link stays closed.
  ASSERT_EQ(openLink(), kTrue);
  control->CloseCommPort();
  EXPECT_EQ(control->EnableDevice(1, 1), kFalse);
  EXPECT_EQ(code(), older);
}

// Covers a carrier selection that changes between open and close. A close that went by the current
// selection would act on the wrong link and leave the opened one running.
TEST_P(Wire, CloseCommPortClosesTheLinkThatWasOpened) {
  open();
  sim::legacy::selectOtherCarrier(control->frame(), setup_.carrier, kPort);
  control->CloseCommPort();
  // The opened link is closed, in the control's flags and in the library alike.
  EXPECT_FALSE(links.serialOpen || links.tcpOpen);
  EXPECT_FALSE(serial() ? links.serial.isOpen() : links.net.isOpen());
}

// The link is open here, so only the argument check can stop a call. Several rows sit one step
// beyond an accepted edge, such as 1501 for index 6, where the wire test sends 1500.
TEST_P(Wire, RefusedArgumentsGiveCode4AndSendNothing) {
  open();
  std::array<int32_t, 176> big{};
  // A view of the first n elements of big. The memory behind it is valid, so the stated length
  // alone causes the refusal; n must not exceed 176.
  auto shortArray = [&](size_t n) { return I4ArrayRef{big.data(), n}; };
  struct Case {
    const char* what;
    std::function<int32_t()> call;
  };
  std::vector<Case> cases = {
      {"ModifyPrivilege 16", [&] { return control->ModifyPrivilege(1, 5, 0, 16); }},
      {"ModifyPrivilege -1", [&] { return control->ModifyPrivilege(1, 5, 0, -1); }},
      {"DeleteEnrollData backup 12", [&] { return control->DeleteEnrollData(1, 5, 12); }},
      {"GetEnrollData backup 12", [&] { return control->GetEnrollData(1, 5, 12, nullptr, nullptr, nullptr); }},
      {"SetEnrollData backup 40", [&] { return control->SetEnrollData(1, 5, 40, 0, Variant(), 0); }},
      {"GetDeviceStatus 7", [&] { return control->GetDeviceStatus(1, 7, nullptr); }},
      {"SetDeviceInfo 6 1501", [&] { return control->SetDeviceInfo(1, 6, 1501); }},
      {"SetDeviceInfo 9 6", [&] { return control->SetDeviceInfo(1, 9, 6); }},
      {"SetDeviceInfo 1 -1", [&] { return control->SetDeviceInfo(1, 1, -1); }},
      {"GetProductInfo short comment",
       [&] { return control->GetProductInfo(1, shortArray(8), shortArray(8), shortArray(8), shortArray(8), shortArray(15)); }},
      {"SetProductInfo short code",
       [&] { return control->SetProductInfo(1, shortArray(7), shortArray(8), shortArray(8), shortArray(8), shortArray(16)); }},
  };
  if (narrow()) {
    // 16-bit enroll numbers: 70000 would address user 4464.
    cases.push_back({"DeleteEnrollData 70000", [&] { return control->DeleteEnrollData(1, 70000, 1); }});
    cases.push_back({"EnableUser 70000", [&] { return control->EnableUser(1, 70000, 1, 1); }});
    cases.push_back({"ModifyPrivilege 70000", [&] { return control->ModifyPrivilege(1, 70000, 1, 2); }});
    cases.push_back({"GetEnrollData 70000", [&] { return control->GetEnrollData(1, 70000, 1, nullptr, nullptr, nullptr); }});
    // Cut to 16 bits, -1 would become 65535 and address another user, so negative numbers have to
    // be refused as well.
    cases.push_back({"SetEnrollData -1", [&] { return control->SetEnrollData(1, -1, 10, 0, Variant(), 0); }});
    cases.push_back({"GetEnrollData backup 11", [&] { return control->GetEnrollData(1, 5, 11, nullptr, nullptr, nullptr); }});
    cases.push_back({"SetEnrollData backup 11", [&] { return control->SetEnrollData(1, 5, 11, 0, Variant(), 0); }});
    cases.push_back({"SetEnrollData backup 20", [&] { return control->SetEnrollData(1, 5, 20, 0, Variant(), 0); }});
  }
  if (trw()) {
    cases.push_back({"GetDeviceInfo 23", [&] { return control->GetDeviceInfo(1, 23, nullptr); }});
    cases.push_back({"SetDeviceInfo 13", [&] { return control->SetDeviceInfo(1, 13, 0); }});
    cases.push_back({"SetDeviceInfo 21 3", [&] { return control->SetDeviceInfo(1, 21, 3); }});
    // Groups run from 1 to 5, so 6 and 0 lie just outside. Two elements hold 8 bytes, enough for
    // the 5-byte block, which leaves the group number as the cause.
    cases.push_back({"GetGroupPassTime 6", [&] { return trwControl->GetGroupPassTime(1, 6, shortArray(2)); }});
    cases.push_back({"SetGroupPassTime 0", [&] { return trwControl->SetGroupPassTime(1, 0, shortArray(2)); }});
    cases.push_back({"SetUserPassTime 6", [&] { return trwControl->SetUserPassTime(1, 5, 6, shortArray(2)); }});
    // Six elements hold 24 of the 28 bytes; the next rows fall short likewise, with 8 of 10 and 4
    // of 6.
    cases.push_back({"GetPassTime short", [&] { return trwControl->GetPassTime(1, 1, shortArray(6)); }});
    cases.push_back({"GetGroupMatch short", [&] { return trwControl->GetGroupMatch(1, shortArray(2)); }});
    cases.push_back({"GetUserPassTime short", [&] { return trwControl->GetUserPassTime(1, 5, nullptr, shortArray(1)); }});
  } else {
    cases.push_back({"GetDeviceInfo 13", [&] { return control->GetDeviceInfo(1, 13, nullptr); }});
    cases.push_back({"GetBellTime short", [&] { return tq706c->GetBellTime(1, shortArray(175)); }});
    cases.push_back({"SetBellTime short", [&] { return tq706c->SetBellTime(1, shortArray(175)); }});
    cases.push_back({"GetLockCtrlTime short", [&] { return tq706c->GetLockCtrlTime(1, shortArray(18)); }});
    // 53 elements hold 212 of the 220 bytes; the 42 in the next row hold 168 of 170.
    cases.push_back({"GetUserName kind 1 short", [&] { return tq706c->GetUserName(1, 1, 5, 0, shortArray(53)); }});
    cases.push_back({"SetUserName kind 2 short", [&] { return tq706c->SetUserName(2, 1, 5, 0, shortArray(42)); }});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared first, so the code checked below comes from this call and not from the previous row.
    control->frame().setLastError(0);
    EXPECT_EQ(c.call(), kFalse);
    EXPECT_EQ(code(), ERR_INVALID_PARAM);
  }
  EXPECT_TRUE(simulator.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Setups, Wire, ::testing::ValuesIn(allCases()), setupName);

}  // namespace
