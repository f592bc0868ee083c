// Two processes drive one simulated TQ710S terminal at once, and a third client takes the device
// lock whenever it is free: operations of several exchanges stay whole, each process gets what
// it asked for, and the simulator sees no exchange of another client inside one.
#include <algorithm>
#include <memory>

#include "fixture.h"
#include "tests/components/common/enroll_uploads.h"
#include "tests/components/common/lock_contender.h"
#include "tests/support/simulator/two_children.h"

using namespace tessaly;
using namespace tessaly::components;
using namespace tessaly::tq710s;
using automation::Variant;

namespace {

std::unique_ptr<CTQ710SCtrl> openControl(const fixture::fs::path& locks, uint16_t port, fixture::TestClock& clock) {
  auto control = std::make_unique<CTQ710SCtrl>(locks);
  control->setClock(&clock);
  control->frame().setIPAddress("127.0.0.1", port);
  if (!control->OpenCommPort()) return nullptr;
  return control;
}

class TwoProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::tq710s::install(simulator);
    simulator.addTerminal(1, sim::tq710s::kKind);
    // Every exchange stays open a little, so exchanges that are not kept apart do overlap.
    simulator.addFault({sim::FaultKind::LateResult, 1'000'000, 2});
    port = simulator.startTcp();
    ASSERT_NE(port, 0);
  }

  // Runs child(control, index) in two processes, each with a control of its own, while a third
  // client repeats third(control, round) under the lock; the children's exit codes come back
  // (10: no link), the third's rounds and failures are left in `thirdRounds` and `thirdFailed`.
  template <typename Child, typename Third>
  std::array<int, 2> runWithThird(Child child, Third third) {
    fixture::TestClock clock;
    std::unique_ptr<CTQ710SCtrl> control;
    std::unique_ptr<LockContender> contender;
    auto inChild = [&](int index) {
      fixture::TestClock own;
      auto mine = openControl(locks.path, port, own);
      return mine ? child(*mine, index) : 10;
    };
    const auto codes = sim::runInTwoChildren(inChild, [&] {
      control = openControl(locks.path, port, clock);
      if (control)
        contender = std::make_unique<LockContender>(*control->frame().lock(),
                                                    [&](int round) { return third(*control, round); });
    });
    if (contender) contender->stop();
    thirdRounds = contender ? contender->rounds() : -1;
    thirdFailed = contender ? contender->failed() : -1;
    return codes;
  }

  fixture::TempDir locks;
  sim::Simulator simulator;
  uint16_t port = 0;
  int thirdRounds = 0, thirdFailed = 0;
};

// ---- Enrollment upload: block write 0x99 and its commit 0x93 ----

constexpr int kUploads = 12;
constexpr int32_t kThirdEnroll = 9000;
int32_t uploadEnroll(int child, int i) { return 1000 * (child + 1) + i; }
int32_t uploadBackup(int i) { return i % 4 == 3 ? 10 : i % 3; }
int32_t uploadPassword(int32_t enroll) { return enroll * 7 + 3; }

int32_t uploadTemplate(CTQ710SCtrl& control, int32_t enroll, int32_t backup) {
  return control.SetEnrollData(1, enroll, backup, 0, Variant::i4Array(uploads::hostTemplate(enroll)),
                               uploadPassword(enroll));
}

// The enable byte, the privilege byte and the record as the terminal keeps them.
sim::Bytes storedUpload(int32_t enroll, int32_t backup) {
  std::vector<uint8_t> record;
  if (backup == 10) {
    const auto block = PasswordCardBlock::build(0, enroll, uploadPassword(enroll), EnrollForm::Wide);
    record.assign(block.begin(), block.end());
  } else {
    record = uploads::storedTemplate(enroll, backup);
  }
  sim::Bytes stored(2 + record.size());
  stored[0] = 1;
  stored[1] = record[1];
  std::copy(record.begin(), record.end(), stored.begin() + 2);
  return stored;
}

TEST_F(TwoProcesses, EachEnrollmentUploadStoresWhatItsProcessSent) {
  const auto codes = runWithThird(
      [](CTQ710SCtrl& control, int child) {
        for (int i = 0; i < kUploads; ++i)
          if (!uploadTemplate(control, uploadEnroll(child, i), uploadBackup(i))) return 100 + i;
        return 0;
      },
      [](CTQ710SCtrl& control, int round) { return uploadTemplate(control, kThirdEnroll + round, 0) == kTrue; });
  EXPECT_EQ(codes[0], 0);
  EXPECT_EQ(codes[1], 0);
  EXPECT_EQ(thirdFailed, 0);
  EXPECT_EQ(simulator.overlaps(), 0);
  EXPECT_EQ(simulator.brokenOperations(0x99, 0x93), 0);
  simulator.withTerminal(1, [&](sim::TerminalState& t) {
    for (int child = 0; child < 2; ++child) {
      for (int i = 0; i < kUploads; ++i) {
        const int32_t enroll = uploadEnroll(child, i), backup = uploadBackup(i);
        EXPECT_EQ(t.blobs[sim::tq710s::enrollKey(enroll, backup)], storedUpload(enroll, backup))
            << "enroll " << enroll << " backup " << backup;
      }
    }
    for (int round = 0; round < thirdRounds; ++round)
      EXPECT_EQ(t.blobs[sim::tq710s::enrollKey(kThirdEnroll + round, 0)], storedUpload(kThirdEnroll + round, 0))
          << "third's round " << round;
  });
}

// ---- Range read: the range write 0xAC and the read 0xA2 of what it chose ----

// Five punches on each of March 1st to 9th; a punch's enroll number names its day.
constexpr int kPunchesPerDay = 5;
constexpr int kRangeReads = 20;
int32_t punchEnroll(int day, int k) { return day * 100 + k; }

double oleDate(int day, int hour, int minute) { return *automation::toOleDate({2026, 3, day, hour, minute, 0}); }

// Reads the days first..last again and again; a walk must give exactly that range's punches.
int32_t readRange(CTQ710SCtrl& control, int first, int last) {
  if (!control.ReadGeneralLogArangeData(1, oleDate(first, 0, 0), oleDate(last, 23, 59))) return 1;
  int n = 0;
  int32_t enroll = 0, verify = 0, inOut = 0;
  double date = 0;
  while (control.GetGeneralLogData(1, &enroll, &verify, &inOut, &date)) {
    if (enroll / 100 < first || enroll / 100 > last) return 2;
    ++n;
  }
  return n == (last - first + 1) * kPunchesPerDay ? 0 : 3;
}

TEST_F(TwoProcesses, EachRangeReadGetsTheRangeItsProcessWrote) {
  simulator.withTerminal(1, [](sim::TerminalState& t) {
    for (int day = 1; day <= 9; ++day)
      for (int k = 0; k < kPunchesPerDay; ++k)
        sim::tq710s::addLog(t, false, fixture::logRecord(1, uint32_t(punchEnroll(day, k)), 1, 0, {2026, 3, day, 8, k}));
  });
  const auto codes = runWithThird(
      [](CTQ710SCtrl& control, int child) {
        for (int i = 0; i < kRangeReads; ++i)
          if (const int32_t failed = child == 0 ? readRange(control, 1, 3) : readRange(control, 4, 6))
            return 100 + 4 * i + failed;
        return 0;
      },
      [](CTQ710SCtrl& control, int) { return readRange(control, 7, 9) == 0; });
  EXPECT_EQ(codes[0], 0);
  EXPECT_EQ(codes[1], 0);
  EXPECT_EQ(thirdFailed, 0);
  EXPECT_EQ(simulator.overlaps(), 0);
  EXPECT_EQ(simulator.brokenOperations(0xAC, 0xA2), 0);
}

}  // namespace
