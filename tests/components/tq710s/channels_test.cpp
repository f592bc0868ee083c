// The command table, the channels' parameters and outcome codes, against the simulator.
#include <set>

#include "fixture.h"

using namespace tessaly;
using namespace tessaly::tq710s;
using fixture::Carrier;

// Pins the whole table: equal sizes, and as many distinct operations as rows, mean that no
// operation is missing or listed twice. The codes are not those of the TQ710B: 0x98 starts an
// enrollment write there but reads the user list here.
TEST(CommandTable, EveryOperationHasOneRowWithItsCodeAndTimeOuts) {
  struct Row {
    Op op;
    uint8_t code;
    uint32_t serial, tcp;
  } expected[] = {
      {Op::EnableDevice, 0x82, 1000, 6000},     {Op::PowerOffDevice, 0x83, 6000, 6000},
      {Op::GetEnrollData, 0x92, 21000, 9000},   {Op::SetEnrollData, 0x99, 9000, 9000},
      {Op::CommitEnrollData, 0x93, 18000, 6000}, {Op::DeleteEnrollData, 0x94, 6000, 6000},
      {Op::EnableUserOn, 0x95, 6000, 6000},     {Op::EnableUserOff, 0x96, 6000, 6000},
      {Op::ModifyPrivilege, 0x97, 6000, 6000},  {Op::ReadAllUserID, 0x98, 9000, 9000},
      {Op::ReadSuperLogData, 0xA1, 9000, 9000}, {Op::ReadGeneralLogData, 0xA2, 9000, 9000},
      {Op::MarkRead, 0xA3, 6000, 6000},         {Op::ReadAllSLogData, 0xA4, 9000, 9000},
      {Op::ReadAllGLogData, 0xA5, 9000, 9000},  {Op::OnlineStart, 0xAA, 6000, 6000},
      {Op::OnlineEnd, 0xAB, 6000, 6000},        {Op::WriteLogRange, 0xAC, 9000, 9000},
      {Op::GetDeviceInfo, 0xB1, 6000, 6000},    {Op::SetDeviceInfo, 0xB2, 6000, 6000},
      {Op::GetDeviceTime, 0xB3, 9000, 9000},    {Op::SetDeviceTime, 0xB4, 9000, 9000},
      {Op::GetDeviceStatus, 0xB5, 6000, 6000},  {Op::GetProductInfo, 0xB8, 9000, 9000},
      {Op::SetProductInfo, 0xB9, 9000, 9000},   {Op::InitQuill, 0xC1, 30000, 30000},
      {Op::BenumbAllManager, 0xC4, 6000, 6000}, {Op::GetBellTime, 0xC5, 9000, 9000},
      {Op::SetBellTime, 0xC6, 9000, 9000},      {Op::GetAdjustInfo, 0xC7, 9000, 9000},
      {Op::SetAdjustInfo, 0xC8, 9000, 9000},    {Op::GetLockCtrlTime, 0xC9, 9000, 9000},
      {Op::SetLockCtrlTime, 0xCA, 9000, 9000},  {Op::GetUserName, 0xCB, 9000, 9000},
      {Op::SetUserName, 0xCC, 9000, 9000},      {Op::OnlineRecord, 0x00, 1000, 1000},
  };
  ASSERT_EQ(commandTable().size(), std::size(expected));
  std::set<int> ops;
  for (const auto& row : expected) {
    const CommandRow& s = commandRow(row.op);
    // Checks the lookup itself: a row returned for the wrong operation fails here, even where its
    // code or time-outs happen to agree.
    EXPECT_EQ(s.op, row.op);
    EXPECT_EQ(s.code, row.code) << s.usedBy;
    EXPECT_EQ(s.serialTimeoutMs, row.serial) << s.usedBy;
    EXPECT_EQ(s.tcpTimeoutMs, row.tcp) << s.usedBy;
    ops.insert(static_cast<int>(row.op));
  }
  EXPECT_EQ(ops.size(), std::size(expected));
  EXPECT_EQ(commandRow(Op::GetBellTime).blockSize, 704u);
  EXPECT_EQ(commandRow(Op::GetUserName).blockSize, 170u);
  EXPECT_EQ(commandRow(Op::SetUserName).blockSize, 174u);
}

// Neither channel is ever opened. The serial one answers 8 or 1 depending on the operation, the
// network one 1 for the calls tried here, so a caller cannot test for a single not-open code.
TEST(ClosedChannel, AnswersWithTheNotOpenCodeOfItsCarrier) {
  CRsChannel rs;
  CNetChannel net;
  std::array<uint8_t, kUserNameWriteBytes> name{};
  std::array<uint8_t, kLogRecordBytes> record{};
  EXPECT_EQ(rs.powerOffDevice(1), 8);
  EXPECT_EQ(rs.setUserName(1, 1, 0, name), 1);
  EXPECT_EQ(rs.readOnlineRecord(1, record), 1);
  EXPECT_EQ(rs.wakeUp(), 8);
  EXPECT_EQ(net.powerOffDevice(1), 1);
  EXPECT_EQ(net.setUserName(1, 1, 0, name), 1);
  EXPECT_EQ(net.wakeUp(), 1);
}

class ChannelParams : public fixture::Linked {
 protected:
  // Searches from the newest request back, so earlier requests with the same code do not matter.
  // If there is none, the test is marked as failed and goes on with an empty request.
  sim::Request lastRequest(uint8_t code) {
    const auto requests = simulator.requests();
    for (auto r = requests.rbegin(); r != requests.rend(); ++r)
      if (r->command == code) return *r;
    ADD_FAILURE() << "no command " << int(code);
    return {};
  }
  CTq710sChannel& channel() {
    if (GetParam() == Carrier::Tcp) return ctrl->tcpChannel();
    return ctrl->serialChannel();
  }
};

TEST_P(ChannelParams, SettingAndPrivilegeTravelPackedIntoParamAndValue) {
  ASSERT_TRUE(ctrl->SetDeviceInfo(1, 9, 4));
  // Setting number and value share the parameter: 9 in the upper 16 bits and 4 in the lower give
  // 0x90004.
  EXPECT_EQ(lastRequest(0xB2).param, 0x90004u);
  onTerminal([](sim::TerminalState& t) { sim::tq710s::putEnrollment(t, 77, 1, sim::Bytes(1836, 0)); });
  ASSERT_TRUE(ctrl->ModifyPrivilege(1, 77, 1, 3));
  const auto r = lastRequest(0x97);
  // Privilege 3 in the upper four bits and backup number 1 in the lower give 0x31.
  EXPECT_EQ(r.valueLow, 0x31);
  EXPECT_EQ(r.param, 77u);
  onTerminal([](sim::TerminalState& t) { EXPECT_EQ(t.blobs[sim::tq710s::enrollKey(77, 1)][1], 3); });
}

TEST_P(ChannelParams, ClockReadAsksForSevenBytesOverTcpAndKeepsTheEighth) {
  onTerminal([](sim::TerminalState& t) { t.blobs[sim::tq710s::kClock] = {0x07, 0xEA, 3, 15, 10, 20, 30, 6}; });
  std::array<uint8_t, kDeviceTimeBytes> block;
  // The filler 0xEE differs from the terminal's last byte, 6, so byte 7 shows whether the read
  // wrote it: over TCP 7 bytes are asked for and the filler stays.
  block.fill(0xEE);
  ASSERT_EQ(channel().getDeviceTime(1, block), 0);
  const bool tcp = GetParam() == Carrier::Tcp;
  EXPECT_EQ(lastRequest(0xB3).dataLength, tcp ? 7 : 8);
  EXPECT_EQ(block[6], 30);
  EXPECT_EQ(block[7], tcp ? 0xEE : 6);
}

TEST_P(ChannelParams, EnrollmentReadRetriesBusyRefusalsOnSerialLines) {
  // Over TCP a refused block read sends no data and runs into its time-out: only the serial
  // line is tried with refusals here.
  if (GetParam() == Carrier::Tcp) GTEST_SKIP() << "refused reads time out over TCP";
  std::vector<uint8_t> block(16);
  // A refusal with a nonzero value is final at once: enroll 6 does not exist.
  EXPECT_EQ(channel().getEnrollData(1, 6, 10, block), 5);
  EXPECT_EQ(simulator.requests().size(), 1u);
  // A refusal with the value 0 (the terminal is busy) is tried again, three reads in all.
  onTerminal([](sim::TerminalState& t) { sim::tq710s::putEnrollment(t, 7, 0, sim::Bytes(1836, 4)); });
  std::vector<uint8_t> tmpl(1836);
  struct Case {
    int refusals;
    int32_t code;
  } cases[] = {{0, 0}, {2, 0}, {3, 5}};
  // The third read is the last: two refusals still end in success, three use up the attempts and
  // give code 5.
  for (const auto& c : cases) {
    simulator.clearTranscript();
    // Cleared in each round, so the check of the last byte cannot pass on data left from an
    // earlier case.
    tmpl.assign(1836, 0);
    if (c.refusals) simulator.addFault({sim::FaultKind::Refuse, c.refusals, 0, 0x92});
    EXPECT_EQ(channel().getEnrollData(1, 7, 0, tmpl), c.code) << c.refusals;
    simulator.clearFaults();
    if (c.code == 0) {
      EXPECT_EQ(tmpl[1835], 4);
    }
  }
}

// A busy commit on the serial line repeats the block write as well as the commit, up to three
// rounds. So 0, 2 and 3 refusals give 1, 3 and 3 writes, and only the last case fails. Over TCP
// there is one write, and a refused commit gives code 5 at once.
TEST_P(ChannelParams, EnrollmentWriteCommitsAndRetriesBusyCommitsOnSerialLines) {
  const bool tcp = GetParam() == Carrier::Tcp;
  std::vector<uint8_t> block(16, 0);
  block[4] = 42;
  struct Case {
    int refusals;
    int32_t serialCode, tcpCode;
    size_t serialWrites;
  } cases[] = {{0, 0, 0, 1}, {2, 0, 5, 3}, {3, 5, 5, 3}};
  for (const auto& c : cases) {
    simulator.clearTranscript();
    if (c.refusals) simulator.addFault({sim::FaultKind::Refuse, c.refusals, 0, 0x93});
    EXPECT_EQ(channel().setEnrollData(1, 10, block), tcp ? c.tcpCode : c.serialCode) << c.refusals;
    // Over TCP one commit uses up just one of the queued refusals; the rest must be removed or
    // they would hit the next case.
    simulator.clearFaults();
    size_t writes = 0;
    for (const auto& r : simulator.requests()) writes += r.command == 0x99;
    EXPECT_EQ(writes, tcp ? 1u : c.serialWrites) << c.refusals;
  }
}

// Runs each test over TCP and over a pty; the enrollment read test skips itself on TCP.
INSTANTIATE_TEST_SUITE_P(Carriers, ChannelParams, ::testing::Values(Carrier::Tcp, Carrier::Pty), fixture::carrierName);
