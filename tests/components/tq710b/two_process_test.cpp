// Two processes drive one simulated terminal through two TQ710B controls: the device lock keeps
// their exchanges apart, and the simulator flags any overlap.
#include <sys/wait.h>
#include <unistd.h>

#include "tq710b_fixture.h"

using namespace tq710b_test;
using automation::Variant;

namespace {

// One child's run: open, then log reads, settings and enrollment transfers, each several blocks.
int drive(const fs::path& lockDirectory, std::uint16_t port, int32_t enroll) {
  legacylinks::LinkState links;
  CTQ710BCtrl::Options o;
  o.lockDirectory = lockDirectory;
  o.links = &links;
  wire::ManualClock clock;
  o.clock = &clock;
  CTQ710BCtrl control(o);
  control.frame().setIPAddress("127.0.0.1", port);
  if (!control.OpenCommPort(1, 0, 0)) return 10;
  std::vector<int32_t> templ(459, enroll);
  for (int i = 0; i < 12; ++i) {
    if (!control.ReadAllGLogData(1)) return 11;
    int32_t value = 0;
    if (!control.GetDeviceInfo(1, 2, &value)) return 12;
    if (!control.SetEnrollData(1, enroll, 0, 0, Variant::i4Array(templ), 0)) return 13;
    Variant back;
    if (!control.GetEnrollData(1, enroll, 0, nullptr, &back, nullptr)) return 14;
    if (!back.i4VectorOrNull() || back.i4VectorOrNull()->elements[100] != enroll) return 15;
  }
  control.CloseCommPort();
  return 0;
}

// Runs two children at once; returns their exit codes.
std::pair<int, int> runTwo(const fs::path& lockA, const fs::path& lockB, std::uint16_t port) {
  auto spawn = [&](const fs::path& lock, int32_t enroll) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(drive(lock, port, enroll));
    return pid;
  };
  const pid_t a = spawn(lockA, 1001), b = spawn(lockB, 2002);
  int sa = -1, sb = -1;
  ::waitpid(a, &sa, 0);
  ::waitpid(b, &sb, 0);
  return {WIFEXITED(sa) ? WEXITSTATUS(sa) : -1, WIFEXITED(sb) ? WEXITSTATUS(sb) : -1};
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
  // Each process's enrollment arrived whole.
  terminals.with(1, [](sim::tq710b::Model& m) { EXPECT_EQ(m.enrollments.size(), 2u); });
}

TEST_F(TwoProcesses, WithoutACommonLockTheSimulatorSeesThemOverlap) {
  runTwo(folder.path / "locks-a", folder.path / "locks-b", port);
  EXPECT_GT(simulator.overlaps(), 0);
}

}  // namespace
