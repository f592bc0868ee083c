// The Z70 functions over a pty to the simulator; COM6 is mapped in a temporary profile.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <numeric>

#include "links/z70rs232/Z70RS232.h"
#include "platform/winapi/profile.h"
#include "tests/support/simulator/simulator.h"

using namespace tessaly;
using sim::FaultKind;
namespace fs = std::filesystem;

namespace {

constexpr std::uint8_t kNumbered = 0x30;  // block read whose value is 100 + block number

// Runs each test against a simulator with terminals 1 and 2 behind a pseudo-terminal. The Z70
// functions take no handle, so the open port and the progress callback would outlast a test if
// TearDown did not clear them.
class Z70 : public ::testing::Test {
 protected:
  // The order counts: the environment variable must name the temporary directory before the
  // profile path is asked for, the pty must exist before its name goes into the profile, and the
  // profile must be written before port 6 is opened.
  void SetUp() override {
    dir = fs::temp_directory_path() / ("tessaly-z70-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    simulator.addTerminal(1);
    simulator.addTerminal(2);
    simulator.addCommand("store", kNumbered,
                         {sim::Direction::Read, [](sim::TerminalState&, const sim::Request& r) {
                            return sim::Reply{1, 100u + r.blockIndex,
                                              std::vector<std::uint8_t>(r.dataLength, 0x61)};
                          }});
    device = simulator.startPty();
    setEntry("115200,n,8,1");
    ASSERT_EQ(Z70OpenComm(6), 1);
  }
  void TearDown() override {
    Z70CloseComm();
    Z70SetProgressCallback(nullptr, nullptr);
    fs::remove_all(dir);
  }
  // The Ports key ends in a colon, the Devices key does not. The entry takes effect on opening, so
  // a test must open the port again after changing it.
  void setEntry(const std::string& entry) {
    auto ini = winapi::IniFile::load(winapi::portsProfilePath());
    ini.set("Devices", "COM6", device);
    ini.set("Ports", "COM6:", entry);
    ASSERT_TRUE(ini.saveAtomically(winapi::portsProfilePath()));
  }
  fs::path dir;
  sim::Simulator simulator;
  std::string device;
};

}  // namespace

// dlsym looks for the plain names, so a function exported with C++ name mangling would not be
// found.
TEST_F(Z70, ExportedUnderTheirOwnNames) {
  for (const char* name : {"Z70OpenComm", "Z70CloseComm", "Z70SendCommand", "Z70WriteData",
                           "Z70ReadData", "Z70Handshake", "Z70SetProgressCallback"})
    EXPECT_NE(::dlsym(RTLD_DEFAULT, name), nullptr) << name;
}

TEST_F(Z70, RatesOfItsOwn) {
  const std::pair<const char*, int> cases[] = {
      {"57600,n,8,1", 1}, {"1200,e,8,2", 1}, {"230400,n,8,1", 0}, {"9600,m,8,1", 0}};
  for (auto [entry, ok] : cases) {
    setEntry(entry);
    EXPECT_EQ(Z70OpenComm(6), ok) << entry;
  }
  // Closing reports success even when the port is already closed; a command sent after that fails.
  EXPECT_EQ(Z70CloseComm(), 1);
  EXPECT_EQ(Z70CloseComm(), 1);
  EXPECT_EQ(Z70SendCommand(1, sim::store::kEcho, 0, nullptr, nullptr, 100), 0);
}

// Each fault's number says how many tries it spoils: two lost acknowledgements leave the third try
// to succeed, three use up all the tries. Faults and transcript are cleared per case because the
// cases share one simulator.
TEST_F(Z70, FaultMatrixWithMachineChecks) {
  struct Case {
    const char* name;
    std::optional<sim::Fault> fault;
    int ok;
    std::size_t tries;
  } cases[] = {
      {"clean", {}, 1, 1},
      {"success on the third try", sim::Fault{FaultKind::LoseAck, 2}, 1, 3},
      {"bad sums", sim::Fault{FaultKind::BadSum, 3}, 0, 3},
      // Another terminal's answer on a shared line is never taken.
      {"foreign machine", sim::Fault{FaultKind::WrongMachine, 3}, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    simulator.clearFaults();
    simulator.clearTranscript();
    if (c.fault) simulator.addFault(*c.fault);
    std::uint16_t result = 0;
    std::uint32_t value = 0x1234;
    EXPECT_EQ(Z70SendCommand(2, sim::store::kEcho, 1, &result, &value, 200), c.ok);
    const auto requests = simulator.requests();
    EXPECT_EQ(requests.size(), c.tries);
    for (const auto& r : requests) EXPECT_EQ(r.valueLow, 0);  // never carries a value
  }
}

TEST_F(Z70, FixedBlocksNoRunningValueAndProgress) {
  std::vector<std::string> texts;
  Z70SetProgressCallback(
      [](const char* text, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(text ? text : "(closed)");
      },
      &texts);
  std::vector<std::uint8_t> buffer(2500);
  std::uint16_t result = 0;
  std::uint32_t value = 0x777;
  ASSERT_EQ(Z70ReadData(buffer.data(), 2500, 1, kNumbered, 0, &result, &value, 1000, 1), 1);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(value, 102u);  // the last block's value
  // The texts give the bytes done in five hex digits: 1000 is 003E8 and 2000 is 007D0. The last
  // block reports no 2500; a null text closes the progress instead.
  EXPECT_EQ(texts, (std::vector<std::string>{"003E8", "007D0", "(closed)"}));
  const auto requests = simulator.requests();
  ASSERT_EQ(requests.size(), 3u);
  const std::uint16_t lengths[] = {1000, 1000, 500};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(requests[i].dataLength, lengths[i]);
    EXPECT_EQ(requests[i].valueLow, 0);
  }
  // Without progress nothing is reported; a failed transfer still ends its progress.
  texts.clear();
  ASSERT_EQ(Z70WriteData(buffer.data(), 2000, 1, sim::store::kWrite, 0, &result, nullptr, 1000, 0), 1);
  EXPECT_TRUE(texts.empty());
  // Machine 9 was never added to the simulator, so no block arrives and the closing call is the
  // only report.
  EXPECT_EQ(Z70ReadData(buffer.data(), 1000, 9, kNumbered, 0, &result, nullptr, 100, 1), 0);
  EXPECT_EQ(texts, (std::vector<std::string>{"(closed)"}));
}

// The echoed value is the parameter, 9. Terminal 5 does not exist, so its handshake fails. The
// command after the second open shows that the port works anew.
TEST_F(Z70, HandshakeAndExclusivePort) {
  std::uint16_t result = 0;
  std::uint32_t value = 0;
  EXPECT_EQ(Z70Handshake(1, sim::store::kEcho, 9, &result, &value), 1);
  EXPECT_EQ(value, 9u);
  EXPECT_EQ(Z70Handshake(5, sim::store::kEcho, 9, &result, &value), 0);
  // Opening the open port again closes it first and opens it anew.
  EXPECT_EQ(Z70OpenComm(6), 1);
  EXPECT_EQ(Z70SendCommand(1, sim::store::kEcho, 2, &result, &value, 500), 1);
}
