#pragma once
// A fake Hayes modem on a pseudo-terminal: echoes, answers "OK" to set-up commands, answers the
// dial command with CONNECT (or a failure text), then bridges the line to a Simulator until
// the far side hangs up.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/simulator/simulator.h"

namespace tessaly::sim {

class FakeModem {
 public:
  explicit FakeModem(Simulator& simulator);
  ~FakeModem();
  FakeModem(const FakeModem&) = delete;
  FakeModem& operator=(const FakeModem&) = delete;

  // Opens the pty and returns the device path the link dials through.
  std::string start();
  void stop();

  // The answer to ATD ("CONNECT 9600", "NO CARRIER", "BUSY") and how long dialling takes.
  void setDialAnswer(const std::string& answer, std::uint32_t delayMs = 0);
  // Set-up commands that are never answered (to test a modem that does not reply).
  void setMute(bool mute);
  // Line noise sent ahead of every answer.
  void setNoise(const std::string& noise);

  std::vector<std::string> commands() const;  // every command line received, in order
  std::string dialledNumber() const;
  int connections() const;
  int hangUps() const;

 private:
  void run();
  void answer(const std::string& text);

  Simulator& simulator_;
  int master_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> commands_;
  std::string dialled_;
  std::string dialAnswer_ = "CONNECT 9600";
  std::uint32_t dialDelayMs_ = 0;
  bool mute_ = false;
  std::string noise_;
  bool echo_ = true;
  int connections_ = 0;
  int hangUps_ = 0;
};

}  // namespace tessaly::sim
