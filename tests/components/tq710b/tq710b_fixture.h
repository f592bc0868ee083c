/*
 * Gives each test a TQ710B control wired to simulated terminal 1, over the carrier named by the
 * test parameter. Set-up connects the control but leaves the port closed, so a test first fills
 * the terminal through model() and then calls open(). Afterwards it checks three places: the
 * control's last error, the simulator's transcript of requests and the terminal's stored data.
 * Pauses go to a manual clock, where they can be read back.
 */
#pragma once
// A TQ710B control against the simulated terminal, over TCP on 127.0.0.1 or over a pty.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include "components/tq710b/CTQ710BCtrl.h"
#include "links/wire/clock.h"
#include "tests/support/sim_legacy/control_fixture.h"
#include "tests/support/sim_tq710b/sim_tq710b.h"
#include "tests/support/simulator/simulator.h"

namespace tq710b_test {

using namespace tessaly;
using namespace tessaly::components;
namespace fs = std::filesystem;

using sim::legacy::Carrier;
using sim::legacy::TempFolder;
inline const char* carrierName(const ::testing::TestParamInfo<Carrier>& i) {
  return i.param == Carrier::Tcp ? "Tcp" : "Pty";
}

constexpr int kPort = 3;

class Tq710bTest : public ::testing::TestWithParam<Carrier> {
 protected:
  void SetUp() override { start(GetParam()); }

  void start(Carrier carrier) {
    carrier_ = carrier;
    sim::legacy::prepareLinks(folder, links);
    terminals.add(1);
    CTQ710BCtrl::Options o;
    o.lockDirectory = folder.path / "locks";
    o.links = &links;
    o.clock = &clock;
    control = std::make_unique<CTQ710BCtrl>(o);
    ASSERT_TRUE(sim::legacy::connectCarrier(control->frame(), simulator, carrier, kPort));
  }

  void open() { ASSERT_EQ(control->OpenCommPort(1, 0, 115200), kTrue) << control->frame().lastError(); }
  int32_t code() const { return control->frame().lastError(); }
  bool serial() const { return carrier_ == Carrier::Pty; }
  void model(const std::function<void(sim::tq710b::Model&)>& f) { terminals.with(1, f); }

  TempFolder folder{"tq710b"};
  sim::Simulator simulator;
  sim::tq710b::Terminals terminals{simulator};
  legacylinks::LinkState links;
  wire::ManualClock clock;
  // Declared after links and clock, whose addresses it holds, so that it is destroyed before them.
  std::unique_ptr<CTQ710BCtrl> control;
  Carrier carrier_ = Carrier::Tcp;
};

// Encodes one general log as the terminal stores it. The fixed span length of 8 has to match the
// size of b.
inline sim::Bytes glog(int flag, int enroll, int verify, int inOut, LogDate d) {
  GLogRecord8 g;
  g.flag = flag;
  g.enrollNumber = enroll;
  g.verifyMode = verify;
  g.inOutMode = inOut;
  g.date = d;
  sim::Bytes b(8);
  g.encode(std::span<uint8_t, 8>(b.data(), 8));
  return b;
}

}  // namespace tq710b_test
