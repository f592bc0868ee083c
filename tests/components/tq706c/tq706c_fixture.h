/*
 * Runs each test once for every pairing of carrier and target. SetUp registers terminal 1 with the
 * record family the target needs, builds the matching control on the fixture's own link state and
 * manual clock, and connects it to the simulator. A test then calls open() before it talks to the
 * terminal, and uses model() to prepare or inspect what the terminal holds. Control and terminal
 * must agree on the family, because the record widths depend on it.
 */
#pragma once
// A TQ706C (device kind 0, 1 or 2) or TRW830C control against the simulated terminal, over TCP
// on 127.0.0.1 or over a pty.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "components/tq706c/CTQ706CCtrl.h"
#include "components/tq706c/CTRW830CCtrl.h"
#include "links/wire/clock.h"
#include "tests/support/sim_legacy/control_fixture.h"
#include "tests/support/sim_tq706c/sim_tq706c.h"
#include "tests/support/simulator/simulator.h"

namespace tq706c_test {

using namespace tessaly;
using namespace tessaly::components;
namespace fs = std::filesystem;
using sim::tq706c::Family;

using sim::legacy::Carrier;
using sim::legacy::TempFolder;
// Kind0..Kind2: TQ706C opened with that device kind; Trw: TRW830C (always kind 3).
enum class Target { Kind0, Kind1, Kind2, Trw };

struct Case706 {
  Carrier carrier;
  Target target;
};

inline std::string setupName(const ::testing::TestParamInfo<Case706>& i) {
  // Indexed by the enum's value, so the order has to follow Target.
  static const char* targets[] = {"Kind0", "Kind1", "Kind2", "Trw830c"};
  return std::string(i.param.carrier == Carrier::Tcp ? "Tcp" : "Pty") + targets[int(i.param.target)];
}

inline std::vector<Case706> allCases() {
  std::vector<Case706> s;
  for (Carrier c : {Carrier::Tcp, Carrier::Pty})
    for (Target t : {Target::Kind0, Target::Kind1, Target::Kind2, Target::Trw}) s.push_back({c, t});
  return s;
}

constexpr int kPort = 4;

class Tq706cTest : public ::testing::TestWithParam<Case706> {
 public:
  void SetUp() override {
    setup_ = GetParam();
    sim::legacy::prepareLinks(folder, links);
    terminals.add(1, family());
    Tq706cFamily::Options o;
    o.links = &links;
    o.clock = &clock;
    if (trw()) {
      auto c = std::make_unique<CTRW830CCtrl>(o);
      // The plain pointer is taken before ownership moves to control. It gives access to methods
      // the shared base lacks; the pointer for the other type stays null, so a test must check
      // trw() before using either.
      trwControl = c.get();
      control = std::move(c);
    } else {
      auto c = std::make_unique<CTQ706CCtrl>(o);
      tq706c = c.get();
      control = std::move(c);
    }
    ASSERT_TRUE(sim::legacy::connectCarrier(control->frame(), simulator, setup_.carrier, kPort));
  }

  bool trw() const { return setup_.target == Target::Trw; }
  bool narrow() const { return setup_.target == Target::Kind0 || setup_.target == Target::Kind1; }
  bool serial() const { return setup_.carrier == Carrier::Pty; }
  // The first three enum values double as the device kinds 0 to 2.
  int kind() const { return trw() ? 3 : int(setup_.target); }
  Family family() const {
    return trw() ? Family::Trw830c : narrow() ? Family::Narrow : Family::Wide;
  }
  int blockSize() const { return narrow() ? 256 : 1000; }

  int32_t openLink() { return trw() ? trwControl->OpenCommPort() : tq706c->OpenCommPort(kind()); }
  void open() {
    ASSERT_EQ(openLink(), kTrue) << control->frame().lastError();
    // Forgets the requests made while opening, so a test sees its own from index 0.
    simulator.clearTranscript();
  }
  int32_t code() const { return control->frame().lastError(); }
  void model(const std::function<void(sim::tq706c::Model&)>& f) { terminals.with(1, f); }

  Case706 setup_{};
  TempFolder folder{"tq706c"};
  // Declared before the terminals, which are constructed from it.
  sim::Simulator simulator;
  sim::tq706c::Terminals terminals{simulator};
  legacylinks::LinkState links;
  wire::ManualClock clock;
  // Declared after the links and the clock it was given pointers to, so it is destroyed before
  // them.
  std::unique_ptr<Tq706cFamily> control;
  CTQ706CCtrl* tq706c = nullptr;
  CTRW830CCtrl* trwControl = nullptr;
};

}  // namespace tq706c_test
