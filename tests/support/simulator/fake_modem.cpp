/*
 * Plays a modem on the master side of a pseudo-terminal, on a thread of its own. start() opens the
 * pair and launches run(), which gathers characters up to a carriage return and answers each
 * command. A dial answered with CONNECT hands the line to the simulator, and command mode resumes
 * when serveSerial() returns. Tests change answers and read counters from other threads, so those
 * fields are guarded by mutex_.
 */
#include "tests/support/simulator/fake_modem.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace tessaly::sim {

FakeModem::FakeModem(Simulator& simulator) : simulator_(simulator) {}

FakeModem::~FakeModem() { stop(); }

std::string FakeModem::start() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return {};
  char name[128];
  if (::ptsname_r(master_, name, sizeof name) != 0) return {};
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave >= 0) {
    // Raw mode stops the terminal layer from echoing or translating characters; run() needs the
    // carriage return to arrive unchanged.
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    ::close(slave);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  thread_ = std::thread([this] { run(); });
  return name;
}

void FakeModem::stop() {
  // The thread must have ended before the descriptor it uses is closed. The checks let the
  // destructor follow an explicit stop().
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

// run() copies these values when a command arrives, so a change affects the next dial, not one in
// progress.
void FakeModem::setDialAnswer(const std::string& answer, std::uint32_t delayMs) {
  std::lock_guard lock(mutex_);
  dialAnswer_ = answer;
  dialDelayMs_ = delayMs;
}

void FakeModem::setMute(bool mute) {
  std::lock_guard lock(mutex_);
  mute_ = mute;
}

std::vector<std::string> FakeModem::commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

std::string FakeModem::dialledNumber() const {
  std::lock_guard lock(mutex_);
  return dialled_;
}

int FakeModem::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

int FakeModem::hangUps() const {
  std::lock_guard lock(mutex_);
  return hangUps_;
}

void FakeModem::setNoise(const std::string& noise) {
  std::lock_guard lock(mutex_);
  noise_ = noise;
}

void FakeModem::answer(const std::string& text) {
  std::string framed;
  {
    // The lock covers only the copy, so the write does not hold up callers of the other methods.
    std::lock_guard lock(mutex_);
    framed = noise_;
  }
  framed += "\r\n" + text + "\r\n";
  std::size_t done = 0;
  while (done < framed.size()) {
    const auto r = ::write(master_, framed.data() + done, framed.size() - done);
    if (r <= 0) return;
    done += std::size_t(r);
  }
}

void FakeModem::run() {
  std::string line;
  while (!stop_) {
    pollfd p{master_, POLLIN, 0};
    // The 20 ms limit lets the loop notice stop_ on a silent line.
    if (::poll(&p, 1, 20) <= 0) continue;
    char c;
    const auto r = (p.revents & POLLIN) ? ::read(master_, &c, 1) : -1;
    if (r != 1) {
      // Nobody holds the line open: forget a half command and wait.
      line.clear();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    // The echo comes before the command is interpreted, so ATE0 itself is still echoed.
    if (echo_) (void)!::write(master_, &c, 1);
    // Dropping line feeds makes CR LF end a command just once.
    if (c == '\n') continue;
    if (c != '\r') {
      if (line.size() < 512) line += c;
      continue;
    }
    std::string command = line;
    line.clear();
    if (command.empty()) continue;
    // The upper-case copy is for matching only; the recorded command and number keep their case.
    std::string upper = command;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char ch) { return char(std::toupper(ch)); });
    std::string dialAnswer;
    std::uint32_t dialDelay;
    bool mute;
    {
      std::lock_guard lock(mutex_);
      commands_.push_back(command);
      dialAnswer = dialAnswer_;
      dialDelay = dialDelayMs_;
      mute = mute_;
    }
    // A real modem takes a moment to answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Dialling is handled before the mute check, so a muted modem still answers a dial.
    if (upper.rfind("ATD", 0) == 0) {
      {
        std::lock_guard lock(mutex_);
        // Everything after "ATD" is kept, so "ATDT123" is recorded as "T123".
        dialled_ = command.substr(3);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(dialDelay));
      answer(dialAnswer);
      if (dialAnswer.rfind("CONNECT", 0) == 0) {
        {
          std::lock_guard lock(mutex_);
          ++connections_;
        }
        // Blocks for the whole call with mutex_ free, so tests can read connections() meanwhile;
        // the hang-up is counted on return.
        simulator_.serveSerial(master_, stop_, 0, true);
        std::lock_guard lock(mutex_);
        ++hangUps_;
      }
      continue;
    }
    if (mute) continue;
    if (upper == "ATE0") echo_ = false;
    if (upper == "ATE1") echo_ = true;
    answer("OK");
  }
}

}  // namespace tessaly::sim
