#pragma once
// What the TQ710B and TQ706C control fixtures set up alike: a scratch folder for the profile
// and locks, the carrier (TCP on 127.0.0.1 or a pty mapped to COMn) and short link time-outs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "platform/winapi/profile.h"
#include "tessaly/components/control_frame.h"
#include "tessaly/components/legacy_links.h"
#include "tests/support/simulator/simulator.h"

namespace tessaly::sim::legacy {

enum class Carrier { Tcp, Pty };

struct TempFolder {
  std::filesystem::path path;
  explicit TempFolder(const std::string& name = "control") {
    static std::atomic<int> n{0};
    path = std::filesystem::temp_directory_path() /
           ("tessaly-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// The ports profile and registry of the test live in `folder`; failure paths need not wait out
// the full time-outs.
inline void prepareLinks(const TempFolder& folder, legacylinks::LinkState& links) {
  ::setenv("XDG_CONFIG_HOME", folder.path.c_str(), 1);
  links.net.setTimeoutCap(400);
  links.serial.setTimeoutCap(400);
}

// Points the control at the simulator: its TCP address, or COM`port` mapped to a new pty.
inline ::testing::AssertionResult connectCarrier(components::ControlFrame& frame, Simulator& simulator,
                                                 Carrier carrier, int port) {
  if (carrier == Carrier::Tcp) {
    const auto tcpPort = simulator.startTcp();
    if (frame.setIPAddress("127.0.0.1", tcpPort) != components::kTrue)
      return ::testing::AssertionFailure() << "SetIPAddress refused";
    return ::testing::AssertionSuccess();
  }
  auto ini = winapi::IniFile::load(winapi::portsProfilePath());
  ini.set("Devices", "COM" + std::to_string(port), simulator.startPty());
  std::filesystem::create_directories(winapi::portsProfilePath().parent_path());
  if (!ini.saveAtomically(winapi::portsProfilePath())) return ::testing::AssertionFailure() << "ports profile not saved";
  frame.properties().setCommPort(port);
  return ::testing::AssertionSuccess();
}

// What a host may do after an open: point CommPort at the other carrier.
inline void selectOtherCarrier(components::ControlFrame& frame, Carrier opened, int port) {
  if (opened == Carrier::Pty)
    frame.setIPAddress("127.0.0.1", 1);
  else
    frame.properties().setCommPort(port);
}

}  // namespace tessaly::sim::legacy
