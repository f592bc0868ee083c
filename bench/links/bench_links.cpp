// Block-read throughput of the link libraries against the terminal simulator: over TCP on
// 127.0.0.1, and over a pty whose simulator side paces its bytes at 38,400 baud. The paced
// figure is a ratio of the line's byte rate measured in the same run.
//
// bench_links [bytes]   (default 1,000,000 bytes in 1,000-byte blocks)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "links/tqnet7s/CTQNET7S.h"
#include "links/tqrs7s/CTQRS7S.h"
#include "platform/winapi/profile.h"
#include "tests/support/simulator/simulator.h"

using namespace tessaly;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Fills a simulated terminal's memory and reads it back in blocks, first through CTQNET7S over TCP
// and then through CTQRS7S over a paced pty. Before the pty read, one long record is pushed over
// the same line to learn how fast it really delivers bytes. The final figure divides the read's
// rate by that measured rate, so it depends little on how exactly the pacing keeps time.
constexpr std::uint32_t kBaud = 38400;
constexpr int kBlock = 1000;

double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Gives terminal 1 a memory as large as the read. Each byte is the low eight bits of i * 7, so
// offset 37 holds 259 - 256 = 3.
void fill(sim::Simulator& simulator, std::uint32_t bytes) {
  simulator.addTerminal(1);
  simulator.withTerminal(1, [bytes](sim::TerminalState& t) {
    t.memory.resize(bytes);
    for (std::uint32_t i = 0; i < bytes; ++i) t.memory[i] = std::uint8_t(i * 7);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint32_t bytes = argc > 1 ? std::uint32_t(std::strtoul(argv[1], nullptr, 10)) : 1'000'000;
  std::vector<std::uint8_t> buffer(bytes);
  std::uint16_t result = 0;

  // TCP
  {
    sim::Simulator simulator;
    fill(simulator, bytes);
    const auto port = simulator.startTcp();
    CTQNET7S link;
    // The comma operator prints the message and then returns 1.
    if (!link.SocketOpen("127.0.0.1", port)) return std::puts("tcp: open failed"), 1;
    const auto start = Clock::now();
    const int ok = link.SocketReadData(buffer.data(), bytes, 1, sim::store::kRead, 0, &result,
                                       nullptr, 5000, kBlock);
    const double t = seconds(start);
    if (!ok || result != 1) return std::puts("tcp: read failed"), 1;
    std::printf("tcp: %u bytes in %.3f s = %.2f MB/s\n", bytes, t, bytes / t / 1e6);
    link.SocketClose();
  }

  // Paced pty
  const auto dir = fs::temp_directory_path() / ("tessaly-bench-" + std::to_string(::getpid()));
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  sim::Simulator simulator;
  fill(simulator, bytes);
  // The link opens its port by number, so the profile has to map COM9 to the path of the pty and
  // be saved before Z70OpenComm.
  auto ini = winapi::IniFile::load(winapi::portsProfilePath());
  ini.set("Devices", "COM9", simulator.startPty(kBaud));
  ini.set("Ports", "COM9:", "38400,n,8,1");
  ini.saveAtomically(winapi::portsProfilePath());
  CTQRS7S link;
  if (!link.Z70OpenComm(9, 0, nullptr, 0)) return std::puts("pty: open failed"), 1;

  // The line's own rate: one pushed record of 9,995 bytes (10,000 on the line).
  std::vector<std::uint8_t> record(9995);
  const auto lineStart = Clock::now();
  // Pushed from a second thread so that this one can read while the paced bytes arrive.
  std::thread push([&] { simulator.pushRecord(1, std::vector<std::uint8_t>(9995, 0x11)); });
  const int got = link.Z70ReadDataOnline(1, record.data(), 9995, 10000);
  const double lineTime = seconds(lineStart);
  // Joined before the check below, because returning with a joinable thread would terminate the
  // program.
  push.join();
  if (!got) return std::puts("pty: line measurement failed"), 1;
  // Counts the 10,000 bytes on the line, not the 9,995 of the record. At the nominal 3,840 bytes/s
  // they take about 2.6 s.
  const double lineRate = 10000 / lineTime;
  std::printf("pty line: %.0f bytes/s measured, %.0f bytes/s nominal (baud/10)\n", lineRate,
              kBaud / 10.0);

  const auto start = Clock::now();
  const int ok = link.Z70ReadData(buffer.data(), bytes, 1, sim::store::kRead, 0, &result, nullptr,
                                  5000, kBlock);
  const double t = seconds(start);
  link.Z70CloseComm();
  // Removed before the result is checked, so a failed read leaves no directory behind.
  fs::remove_all(dir);
  if (!ok || result != 1) return std::puts("pty: read failed"), 1;
  const double rate = bytes / t;
  std::printf("pty: %u bytes in %.1f s = %.0f bytes/s; %.3f of nominal, %.3f of measured\n", bytes,
              t, rate, rate / (kBaud / 10.0), rate / lineRate);
  // The read counts payload only and the line rate counts framing too, so protocol overhead lowers
  // this ratio.
  std::printf("links: %.3f x\n", rate / lineRate);
  return 0;
}
