/*
 * Gives a test an open link between a control and a simulated terminal, with a settable clock and
 * throwaway folders for settings and locks. SetUp installs the simulated commands, adds terminal
 * 1, prepares the carrier chosen by the test parameter and opens the link last. Tests then act
 * through ctrl, look into the terminal with onTerminal and read the control's error code with
 * lastError. TearDown destroys the control before it stops the simulator.
 */
#pragma once
// A TQ710S control and a simulated TQ710S terminal, linked over TCP on 127.0.0.1 or over a
// pseudo-terminal mapped to a COM port in a private profile folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/winapi/profile.h"
#include "tessaly/tq710s/CTQ710SCtrl.h"
#include "tests/support/sim_tq710s/sim_tq710s.h"

namespace fixture {

namespace fs = std::filesystem;

// The process id keeps parallel test processes apart and the counter separates folders within one
// process. A folder left by an earlier process with the same id is removed before use.
struct TempDir {
  fs::path path;
  TempDir() {
    static std::atomic<int> serial{0};
    path = fs::temp_directory_path() / ("tessaly-tq710s-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() {
    // The overload with an error code does not throw on a file system error, which matters because
    // an exception leaving a destructor ends the program.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Records the requested pauses and returns at once, so tests can check their lengths without
// waiting. The log date filter tests depend on the default value of now.
class TestClock : public tessaly::tq710s::ControlClock {
 public:
  tessaly::automation::CivilTime now{2026, 3, 15, 10, 0, 0};
  std::vector<uint32_t> sleeps;
  tessaly::automation::CivilTime localNow() override { return now; }
  void sleepMs(uint32_t ms) override { sleeps.push_back(ms); }
};

enum class Carrier { Tcp, Pty };
inline std::string carrierName(const ::testing::TestParamInfo<Carrier>& info) {
  return info.param == Carrier::Tcp ? "Tcp" : "Pty";
}

constexpr int kComPort = 5;

// A log record of the terminal.
inline tessaly::sim::Bytes logRecord(uint8_t flag, uint32_t enroll, uint8_t mode, uint8_t inOut,
                                     tessaly::components::LogDate date, uint8_t second = 0,
                                     uint32_t userEnroll = 0, uint8_t backup = 0) {
  // Bytes 4 to 6 stay zero.
  tessaly::sim::Bytes r(20, 0);
  r[0] = flag;
  r[1] = mode;
  r[2] = inOut;
  r[3] = second;
  r[7] = backup;
  tessaly::components::writeU32(&r[8], enroll);
  tessaly::components::writeU32(&r[12], userEnroll);
  tessaly::components::writeU32(&r[16], tessaly::components::encodeLogDateWord(date));
  return r;
}

class Linked : public ::testing::TestWithParam<Carrier> {
 protected:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", config.path.c_str(), 1);
    tessaly::sim::tq710s::install(simulator);
    simulator.addTerminal(1, tessaly::sim::tq710s::kKind);
    ctrl = std::make_unique<tessaly::tq710s::CTQ710SCtrl>(locks.path);
    ctrl->setClock(&clock);
    if (GetParam() == Carrier::Tcp) {
      port = simulator.startTcp();
      ASSERT_NE(port, 0);
      ASSERT_TRUE(ctrl->frame().setIPAddress("127.0.0.1", port));
    } else {
      const std::string device = simulator.startPty();
      ASSERT_FALSE(device.empty());
      // The private profile maps COM5 to the pseudo-terminal. It must be saved before
      // OpenCommPort, and XDG_CONFIG_HOME must already point to the private folder, or the user's
      // own profile would be changed.
      auto ini = tessaly::winapi::IniFile::load(tessaly::winapi::portsProfilePath());
      ini.set("Devices", "COM" + std::to_string(kComPort), device);
      ini.set("Ports", "COM" + std::to_string(kComPort) + ":", "38400,n,8,1");
      ASSERT_TRUE(ini.saveAtomically(tessaly::winapi::portsProfilePath()));
      ctrl->frame().properties().setCommPort(kComPort);
    }
    ASSERT_TRUE(ctrl->OpenCommPort());
  }
  void TearDown() override {
    ctrl.reset();
    simulator.stop();
  }
  void onTerminal(const std::function<void(tessaly::sim::TerminalState&)>& f) { simulator.withTerminal(1, f); }
  int32_t lastError() {
    int32_t code = -1;
    ctrl->frame().getLastError(&code);
    return code;
  }

  // Members are destroyed in reverse order, so the control goes before the clock it was given by
  // pointer and before the folders.
  TempDir config, locks;
  TestClock clock;
  tessaly::sim::Simulator simulator;
  uint16_t port = 0;
  std::unique_ptr<tessaly::tq710s::CTQ710SCtrl> ctrl;
};

}  // namespace fixture
