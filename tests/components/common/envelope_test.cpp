#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "fake_link.h"
#include "tessaly/components/control_frame.h"
#include "test_dirs.h"

using namespace tessaly::components;
using namespace std::chrono_literals;

namespace {

class EnvelopeTest : public ::testing::Test {
 protected:
  TempDir dir;
  FakeLink serial;
  FakeTcpLink tcp;

  // A plain command through the link that CommPort selects, as a control method makes it.
  static int32_t plainCommand(ControlFrame& frame, LinkPair links, CallKind kind) {
    return frame.deviceCall([&] {
      TerminalLink* link = links.select(frame.properties());
      if (!link->isOpen()) return static_cast<int32_t>(ERR_COMPORT_ERROR);
      return outcomeCode(kind, link->command(1, 0xB4, 5, 0, 6000));
    });
  }
};

TEST_F(EnvelopeTest, MapsLinkOutcomesToResultAndCode) {
  struct Case {
    LinkReply reply;
    CallKind kind;
    int32_t result, code;
  };
  const Case cases[] = {
      {{true, true, 7}, CallKind::Command, kTrue, ERR_SUCCESS},
      {{true, false, 0}, CallKind::Command, kFalse, ERR_NON_CARRYOUT},
      {{false, false, 0}, CallKind::Command, kFalse, ERR_WRITE_FAIL},
      {{false, false, 0}, CallKind::Write, kFalse, ERR_WRITE_FAIL},
      {{false, false, 0}, CallKind::Read, kFalse, ERR_READ_FAIL},
      {{true, false, 0}, CallKind::Read, kFalse, ERR_NON_CARRYOUT},
  };
  for (ControlKind kind : {ControlKind::TQ710B, ControlKind::TQ706C}) {
    for (const auto& c : cases) {
      ControlFrame frame(kind, dir.path);
      serial.open_ = true;
      serial.reply = c.reply;
      EXPECT_EQ(plainCommand(frame, {&serial, &tcp}, c.kind), c.result);
      EXPECT_EQ(frame.lastError(), c.code);
    }
  }
}

TEST_F(EnvelopeTest, CommPortChoosesTheLinkAtEachCall) {
  ControlFrame frame(ControlKind::TQ710B, dir.path);
  serial.open_ = true;
  tcp.inner.open_ = true;
  plainCommand(frame, {&serial, &tcp}, CallKind::Command);
  frame.setIPAddress("127.0.0.1", 5005);
  plainCommand(frame, {&serial, &tcp}, CallKind::Command);
  plainCommand(frame, {&serial, &tcp}, CallKind::Command);
  frame.properties().setCommPort(3);
  plainCommand(frame, {&serial, &tcp}, CallKind::Command);
  EXPECT_EQ(serial.calls.size(), 2u);
  EXPECT_EQ(tcp.inner.calls.size(), 2u);
}

TEST_F(EnvelopeTest, ALockThatCannotBeHadFailsWithCodeOneAndMakesNoCall) {
  ControlFrame holder(ControlKind::TQ710B, dir.path);
  ControlFrame waiter(ControlKind::TQ710B, dir.path);
  ASSERT_TRUE(holder.lock()->acquire());
  waiter.lock()->setWaitLimit(30ms);
  serial.open_ = true;
  waiter.setLastError(ERR_SUCCESS);  // an old success must not be reported
  EXPECT_EQ(plainCommand(waiter, {&serial, &tcp}, CallKind::Command), kFalse);
  EXPECT_EQ(waiter.lastError(), ERR_COMPORT_ERROR);
  EXPECT_TRUE(serial.calls.empty());

  holder.lock()->release();
  EXPECT_EQ(plainCommand(waiter, {&serial, &tcp}, CallKind::Command), kTrue);
  EXPECT_EQ(serial.calls.size(), 1u);
}

TEST_F(EnvelopeTest, TheLockIsReleasedWhenTheCallThrows) {
  ControlFrame a(ControlKind::TQ710S, dir.path);
  ControlFrame b(ControlKind::TQ710S, dir.path);
  serial.open_ = true;
  serial.throwOnCall = true;
  EXPECT_THROW(plainCommand(a, {&serial, &tcp}, CallKind::Command), std::runtime_error);
  EXPECT_FALSE(a.lock()->held());
  EXPECT_TRUE(b.lock()->tryAcquire());
  b.lock()->release();
}

TEST_F(EnvelopeTest, ControlsWithoutALockRunTheSameSteps) {
  ControlFrame frame(ControlKind::TRW830C, dir.path);
  EXPECT_EQ(frame.lock(), nullptr);
  serial.open_ = false;
  EXPECT_EQ(plainCommand(frame, {&serial, &tcp}, CallKind::Command), kFalse);
  EXPECT_EQ(frame.lastError(), ERR_COMPORT_ERROR);
}

TEST_F(EnvelopeTest, InstancesInOneProcessAreCountedAndExcludeEachOther) {
  {
    ControlFrame first(ControlKind::TQ710B, dir.path);
    EXPECT_TRUE(first.lock()->first());
    ControlFrame second(ControlKind::TQ710B, dir.path);
    EXPECT_FALSE(second.lock()->first());
    ControlFrame other(ControlKind::TQ710S, dir.path);  // another component, another count
    EXPECT_TRUE(other.lock()->first());
    EXPECT_EQ(DeviceLock::instanceCount("TQ710B", dir.path), 2);
    EXPECT_EQ(DeviceLock::instanceCount("TQ710S", dir.path), 1);
    ASSERT_TRUE(first.lock()->tryAcquire());
    EXPECT_FALSE(second.lock()->tryAcquire());
    EXPECT_TRUE(other.lock()->tryAcquire());
  }
  EXPECT_EQ(DeviceLock::instanceCount("TQ710B", dir.path), 0);
  EXPECT_EQ(DeviceLock::instanceCount("TQ710S", dir.path), 0);
}

TEST_F(EnvelopeTest, LockFilesAreOpenToTheGroupButNotToEveryone) {
  const auto locks = dir.path / "locks";
  DeviceLock lock("TQ710B", "mutx_TQ710B", locks);
  ASSERT_TRUE(lock.valid());
  for (const auto& p : {locks, locks / "mutx_TQ710B.lock", locks / "TQ710B.instances"}) {
    const auto perms = std::filesystem::status(p).permissions();
    using std::filesystem::perms;
    EXPECT_EQ(perms & perms::others_all, perms::none) << p;
    EXPECT_NE(perms & perms::group_write, perms::none) << p;
  }
}

}  // namespace
