/*
 * Tests the wrapper that device methods run in: it takes the component's lock, runs the body,
 * stores the code the body returns and gives back true or false. Fake links stand in for the
 * terminal and count the calls that reach it. Several frames built on the same folder compete for
 * one lock file, which is how the tests play two controls at once. The remaining tests cover
 * counting of instances, file permissions and the kinds of lock folder that are refused.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <stdexcept>

#include "fake_link.h"
#include "tessaly/components/control_frame.h"
#include "test_dirs.h"

using namespace tessaly::components;
using namespace std::chrono_literals;

namespace {

// A new fixture is built for each test, so links and call lists start fresh. Frames within one
// test share the links, and the call counts are therefore totals over those frames.
class EnvelopeTest : public ::testing::Test {
 protected:
  TempDir dir;
  FakeLink serial;
  FakeTcpLink tcp;

  // A plain command through the link that CommPort selects, as a control method makes it.
  static int32_t plainCommand(ControlFrame& frame, LinkPair links, CallKind kind) {
    // The link is selected inside the body, so a property changed between two calls takes effect
    // at the next one. The body returns a code, not a result; deviceCall turns it into kTrue or
    // kFalse and keeps it for lastError. The cast gives both returns the same type, which a lambda
    // without a declared return type requires.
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
  // A false first flag is reported by kind, as a read failure for Read and a write failure for
  // Command and Write. With the first flag true and the second false, the kind makes no difference
  // and the code is ERR_NON_CARRYOUT.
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
      // A new frame per case keeps the code of one case from passing for that of the next.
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
  // Setting an address is enough to move the next calls to the TCP link, and CommPort 3 moves them
  // back. That makes two calls on each link.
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
  // A short wait limit keeps the test quick, since the holder does not let go until later.
  waiter.lock()->setWaitLimit(30ms);
  serial.open_ = true;
  waiter.setLastError(ERR_SUCCESS);  // an old success must not be reported
  EXPECT_EQ(plainCommand(waiter, {&serial, &tcp}, CallKind::Command), kFalse);
  EXPECT_EQ(waiter.lastError(), ERR_COMPORT_ERROR);
  EXPECT_TRUE(serial.calls.empty());
  // A whole operation fails the same way, before any of its steps.
  waiter.setLastError(ERR_SUCCESS);
  bool ran = false;
  EXPECT_EQ(waiter.deviceOperation([&] {
    ran = true;
    return plainCommand(waiter, {&serial, &tcp}, CallKind::Command);
  }),
            kFalse);
  EXPECT_FALSE(ran);
  EXPECT_EQ(waiter.lastError(), ERR_COMPORT_ERROR);

  holder.lock()->release();
  EXPECT_EQ(plainCommand(waiter, {&serial, &tcp}, CallKind::Command), kTrue);
  // One call in total, so the two refused attempts above never reached the link.
  EXPECT_EQ(serial.calls.size(), 1u);
}

// Between the calls of one operation the lock stays with it: no other control gets in, and each
// call's own hold joins the operation's instead of letting go.
TEST_F(EnvelopeTest, AnOperationHoldsTheLockFromItsFirstCallToItsLast) {
  ControlFrame frame(ControlKind::TQ710S, dir.path);
  ControlFrame other(ControlKind::TQ710S, dir.path);
  serial.open_ = true;
  const int32_t result = frame.deviceOperation([&] {
    for (int i = 0; i < 3; ++i) {
      if (!plainCommand(frame, {&serial, &tcp}, CallKind::Command)) return kFalse;
      EXPECT_TRUE(frame.lock()->held());
      // Tried between two calls of the operation, where a lock taken per call would be free.
      EXPECT_FALSE(other.lock()->tryAcquire());
    }
    // An operation may run another: it nests in the same hold.
    return frame.deviceOperation([&] { return plainCommand(frame, {&serial, &tcp}, CallKind::Command); });
  });
  EXPECT_EQ(result, kTrue);
  EXPECT_EQ(frame.lastError(), ERR_SUCCESS);
  // Three calls from the loop and one from the nested operation.
  EXPECT_EQ(serial.calls.size(), 4u);
  EXPECT_FALSE(frame.lock()->held());
  EXPECT_TRUE(other.lock()->tryAcquire());
  other.lock()->release();

  // A failing step ends the operation with that step's code, and the lock goes with it.
  serial.reply = {true, false, 0};
  // The body returns plainCommand's result, not a code, so the code that lastError gives must be
  // the one left by the inner call.
  EXPECT_EQ(frame.deviceOperation([&] { return plainCommand(frame, {&serial, &tcp}, CallKind::Command); }), kFalse);
  EXPECT_EQ(frame.lastError(), ERR_NON_CARRYOUT);
  EXPECT_TRUE(other.lock()->tryAcquire());
}

TEST_F(EnvelopeTest, TheLockIsReleasedWhenTheCallThrows) {
  ControlFrame a(ControlKind::TQ710S, dir.path);
  ControlFrame b(ControlKind::TQ710S, dir.path);
  serial.open_ = true;
  // The fake throws from within the body, while the lock is held, so the release has to happen
  // during unwinding.
  serial.throwOnCall = true;
  EXPECT_THROW(plainCommand(a, {&serial, &tcp}, CallKind::Command), std::runtime_error);
  EXPECT_FALSE(a.lock()->held());
  EXPECT_TRUE(b.lock()->tryAcquire());
  b.lock()->release();
  // Thrown from a call inside an operation: every hold unwinds.
  EXPECT_THROW(a.deviceOperation([&] { return plainCommand(a, {&serial, &tcp}, CallKind::Command); }),
               std::runtime_error);
  EXPECT_FALSE(a.lock()->held());
  EXPECT_TRUE(b.lock()->tryAcquire());
  b.lock()->release();
}

TEST_F(EnvelopeTest, ControlsWithoutALockRunTheSameSteps) {
  ControlFrame frame(ControlKind::TRW830C, dir.path);
  // This kind has no lock object, so code that uses lock() has to allow for null.
  EXPECT_EQ(frame.lock(), nullptr);
  serial.open_ = false;
  EXPECT_EQ(plainCommand(frame, {&serial, &tcp}, CallKind::Command), kFalse);
  EXPECT_EQ(frame.lastError(), ERR_COMPORT_ERROR);
}

TEST_F(EnvelopeTest, InstancesInOneProcessAreCountedAndExcludeEachOther) {
  {
    // The inner scope destroys the frames before the final counts, which must have dropped to 0.
    ControlFrame first(ControlKind::TQ710B, dir.path);
    EXPECT_TRUE(first.lock()->first());
    ControlFrame second(ControlKind::TQ710B, dir.path);
    EXPECT_FALSE(second.lock()->first());
    ControlFrame other(ControlKind::TQ710S, dir.path);  // another component, another count
    EXPECT_TRUE(other.lock()->first());
    EXPECT_EQ(DeviceLock::instanceCount("TQ710B", dir.path), 2);
    EXPECT_EQ(DeviceLock::instanceCount("TQ710S", dir.path), 1);
    ASSERT_TRUE(first.lock()->tryAcquire());
    // Exclusion must also work between two objects of one process, while a different component's
    // lock stays free.
    EXPECT_FALSE(second.lock()->tryAcquire());
    EXPECT_TRUE(other.lock()->tryAcquire());
  }
  EXPECT_EQ(DeviceLock::instanceCount("TQ710B", dir.path), 0);
  EXPECT_EQ(DeviceLock::instanceCount("TQ710S", dir.path), 0);
}

TEST_F(EnvelopeTest, LockFilesAreOpenToTheGroupButNotToEveryone) {
  const auto locks = dir.path / "locks";
  // The constructor creates the folder and both files. The lock file is named after the second
  // argument and the instance file after the first.
  DeviceLock lock("TQ710B", "mutx_TQ710B", locks);
  ASSERT_TRUE(lock.valid());
  for (const auto& p : {locks, locks / "mutx_TQ710B.lock", locks / "TQ710B.instances"}) {
    const auto perms = std::filesystem::status(p).permissions();
    using std::filesystem::perms;
    // perms names the local variable by itself and the enum in front of ::, because lookup before
    // :: ignores variables.
    EXPECT_EQ(perms & perms::others_all, perms::none) << p;
    EXPECT_NE(perms & perms::group_write, perms::none) << p;
  }
}

TEST_F(EnvelopeTest, ALockFolderOthersCouldHoldIsRefusedAndTheDeviceCallFails) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> plant;
    const char* says;
  };
  // Each entry prepares a folder in a state that must be refused, together with a phrase that has
  // to appear in problem().
  const std::vector<Case> cases = {
      {"writable by everyone",
       [](const std::filesystem::path& p) {
         std::filesystem::create_directory(p);
         // Set explicitly because create_directory applies the process umask, which could remove
         // the write bits this case depends on.
         std::filesystem::permissions(p, std::filesystem::perms::all);
       },
       "writable by every user"},
      {"a link to a folder",
       [this](const std::filesystem::path& p) {
         std::filesystem::create_directory(dir.path / "elsewhere");
         std::filesystem::create_directory_symlink(dir.path / "elsewhere", p);
       },
       "not a folder"},
      {"another user's",
       [](const std::filesystem::path& p) {
         std::filesystem::create_directory(p);
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
         }
       },
       "another user"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Changing the owner needs root, so for other users this case is skipped instead of failing.
    if (std::string(c.name) == "another user's" && ::geteuid() != 0) continue;  // needs chown
    const auto locks = dir.path / c.name;
    c.plant(locks);
    ControlFrame frame(ControlKind::TQ710S, locks);
    EXPECT_FALSE(frame.lock()->valid());
    EXPECT_NE(frame.lock()->problem().find(c.says), std::string::npos) << frame.lock()->problem();
    bool called = false;
    // The call fails before its body runs, with the same code as a lock that is held elsewhere.
    EXPECT_EQ(frame.deviceCall([&] {
      called = true;
      return ERR_SUCCESS;
    }),
              kFalse);
    EXPECT_FALSE(called);
    EXPECT_EQ(frame.lastError(), ERR_COMPORT_ERROR);
  }
  // The user's own group-shared folder, made before, is taken.
  const auto own = dir.path / "own";
  std::filesystem::create_directory(own);
  // This replaces the whole mode, so the folder ends up open to owner and group and closed to
  // others, whatever the umask was.
  std::filesystem::permissions(own, std::filesystem::perms::owner_all | std::filesystem::perms::group_all);
  DeviceLock lock("TQ710S", "mutx_TQ710S", own);
  EXPECT_TRUE(lock.valid());
  EXPECT_TRUE(lock.problem().empty());
}

}  // namespace
