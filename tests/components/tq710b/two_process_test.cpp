// Two processes drive one simulated terminal through two TQ710B controls: the device lock keeps
// their exchanges and their operations of several exchanges apart, and the simulator flags any
// overlap.
#include "tests/components/common/enroll_uploads.h"
#include "tests/components/common/lock_contender.h"
#include "tests/support/simulator/two_children.h"
#include "tq710b_fixture.h"

using namespace tq710b_test;
using automation::Variant;

namespace {

// A control of a child's own, opened over TCP; null when it did not open.
std::unique_ptr<CTQ710BCtrl> openControl(const fs::path& lockDirectory, std::uint16_t port,
                                         legacylinks::LinkState& links, wire::ManualClock& clock) {
  CTQ710BCtrl::Options o;
  o.lockDirectory = lockDirectory;
  o.links = &links;
  o.clock = &clock;
  auto control = std::make_unique<CTQ710BCtrl>(o);
  control->frame().setIPAddress("127.0.0.1", port);
  if (!control->OpenCommPort(1, 0, 0)) return nullptr;
  return control;
}

// One child's run: log reads, settings and enrollment transfers, each several blocks.
int drive(const fs::path& lockDirectory, std::uint16_t port, int32_t enroll) {
  legacylinks::LinkState links;
  wire::ManualClock clock;
  auto control = openControl(lockDirectory, port, links, clock);
  if (!control) return 10;
  std::vector<int32_t> templ(459, enroll);
  for (int i = 0; i < 12; ++i) {
    if (!control->ReadAllGLogData(1)) return 11;
    int32_t value = 0;
    if (!control->GetDeviceInfo(1, 2, &value)) return 12;
    if (!control->SetEnrollData(1, enroll, 0, 0, Variant::i4Array(templ), 0)) return 13;
    Variant back;
    if (!control->GetEnrollData(1, enroll, 0, nullptr, &back, nullptr)) return 14;
    if (!back.i4VectorOrNull() || back.i4VectorOrNull()->elements[100] != enroll) return 15;
  }
  control->CloseCommPort();
  return 0;
}

// Runs two children at once; returns their exit codes.
std::pair<int, int> runTwo(const fs::path& lockA, const fs::path& lockB, std::uint16_t port) {
  const auto codes = sim::runInTwoChildren(
      [&](int i) { return i == 0 ? drive(lockA, port, 1001) : drive(lockB, port, 2002); });
  return {codes[0], codes[1]};
}

// Each child's uploads: its own enroll numbers, fingerprints 0-2 and now and then a password.
constexpr int kUploads = 12;
int32_t uploadEnroll(int child, int i) { return 1000 * (child + 1) + i; }
int32_t uploadBackup(int i) { return i % 4 == 3 ? 10 : i % 3; }
int32_t uploadPassword(int32_t enroll) { return enroll * 7 + 3; }
constexpr int32_t kThirdEnroll = 9000;

int upload(const fs::path& lockDirectory, std::uint16_t port, int child) {
  legacylinks::LinkState links;
  wire::ManualClock clock;
  auto control = openControl(lockDirectory, port, links, clock);
  if (!control) return 10;
  for (int i = 0; i < kUploads; ++i) {
    const int32_t enroll = uploadEnroll(child, i);
    if (!control->SetEnrollData(1, enroll, uploadBackup(i), 0, Variant::i4Array(uploads::hostTemplate(enroll)),
                                uploadPassword(enroll)))
      return 100 + i;
  }
  control->CloseCommPort();
  return 0;
}

class TwoProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    terminals.add(1);
    terminals.with(1, [](sim::tq710b::Model& m) { m.generalLogs.assign(300, glog(1, 5, 1, 0, {2024, 3, 1, 9, 0})); });
    // Every exchange stays open a little, so exchanges that are not kept apart do overlap.
    simulator.addFault({sim::FaultKind::LateResult, 1'000'000, 2});
    port = simulator.startTcp();
  }
  TempFolder folder;
  sim::Simulator simulator;
  sim::tq710b::Terminals terminals{simulator};
  std::uint16_t port = 0;
};

TEST_F(TwoProcesses, TheDeviceLockKeepsTheirExchangesApart) {
  const auto lock = folder.path / "locks";
  const auto [a, b] = runTwo(lock, lock, port);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(simulator.requests().size(), 2u * 12u * 10u);  // every exchange of both runs, none retried
  EXPECT_EQ(simulator.overlaps(), 0);
  EXPECT_EQ(simulator.brokenOperations(0x98, 0x92), 0);  // enrollment write to its commit
  EXPECT_EQ(simulator.brokenOperations(0xB4, 0xA4), 0);  // log count to the read it sized
  // Each process's enrollment arrived whole.
  terminals.with(1, [](sim::tq710b::Model& m) { EXPECT_EQ(m.enrollments.size(), 2u); });
}

// An exchange that follows another's reply at once is no overlap, however fast it comes.
TEST_F(TwoProcesses, TakingTurnsAtFullSpeedIsNoOverlap) {
  simulator.clearFaults();
  const auto lock = folder.path / "locks";
  legacylinks::LinkState linksA, linksB;
  wire::ManualClock clock;
  auto a = openControl(lock, port, linksA, clock), b = openControl(lock, port, linksB, clock);
  ASSERT_TRUE(a && b);
  for (int i = 0; i < 300; ++i) {
    int32_t value = 0;
    ASSERT_TRUE(a->GetDeviceInfo(1, 2, &value));
    ASSERT_TRUE(b->GetDeviceInfo(1, 2, &value));
  }
  EXPECT_EQ(simulator.overlaps(), 0);
}

TEST_F(TwoProcesses, WithoutACommonLockTheSimulatorSeesThemOverlap) {
  runTwo(folder.path / "locks-a", folder.path / "locks-b", port);
  EXPECT_GT(simulator.overlaps(), 0);
}

// Both upload at once, and a third client takes the lock whenever it is free to upload its own;
// every commit stores the record its own write sent, and nothing of another client comes
// between a write and its commit.
TEST_F(TwoProcesses, EachEnrollmentUploadStoresWhatItsProcessSent) {
  const auto lock = folder.path / "locks";
  legacylinks::LinkState links;
  wire::ManualClock clock;
  std::unique_ptr<CTQ710BCtrl> third;
  std::unique_ptr<LockContender> contender;
  const auto codes = sim::runInTwoChildren([&](int child) { return upload(lock, port, child); }, [&] {
    third = openControl(lock, port, links, clock);
    ASSERT_TRUE(third);
    contender = std::make_unique<LockContender>(*third->frame().lock(), [&](int round) {
      const int32_t enroll = kThirdEnroll + round;
      return third->SetEnrollData(1, enroll, 0, 0, Variant::i4Array(uploads::hostTemplate(enroll)), 0) == kTrue;
    });
  });
  ASSERT_TRUE(contender);
  contender->stop();
  EXPECT_EQ(codes[0], 0);
  EXPECT_EQ(codes[1], 0);
  EXPECT_EQ(contender->failed(), 0);
  EXPECT_EQ(simulator.overlaps(), 0);
  EXPECT_EQ(simulator.brokenOperations(0x98, 0x92), 0);
  terminals.with(1, [&](sim::tq710b::Model& m) {
    EXPECT_EQ(m.enrollments.size(), 2u * kUploads + size_t(contender->rounds()));
    for (int child = 0; child < 2; ++child) {
      for (int i = 0; i < kUploads; ++i) {
        const int32_t enroll = uploadEnroll(child, i), backup = uploadBackup(i);
        SCOPED_TRACE(testing::Message() << "enroll " << enroll << " backup " << backup);
        const auto e = m.enrollments.find({enroll, backup});
        ASSERT_TRUE(e != m.enrollments.end());
        if (backup == 10) {
          const auto block = PasswordCardBlock::build(0, enroll, uploadPassword(enroll), EnrollForm::Wide);
          EXPECT_EQ(e->second.data, sim::Bytes(block.begin(), block.end()));
        } else {
          EXPECT_EQ(e->second.data, uploads::storedTemplate(enroll, backup));
        }
      }
    }
    for (int round = 0; round < contender->rounds(); ++round) {
      const auto e = m.enrollments.find({kThirdEnroll + round, 0});
      ASSERT_TRUE(e != m.enrollments.end()) << round;
      EXPECT_EQ(e->second.data, uploads::storedTemplate(kThirdEnroll + round, 0)) << round;
    }
  });
}

}  // namespace
