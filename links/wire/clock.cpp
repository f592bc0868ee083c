/*
 * Supplies time to the link engines, either from the system's steady clock or from a manual clock
 * whose sleeps return at once and move its time forward.
 */
#include "links/wire/clock.h"

#include <chrono>
#include <thread>

namespace tessaly::wire {

std::int64_t SystemClock::nowMs() {
  using namespace std::chrono;
  // The steady clock does not jump when the system time is set, so differences between two
  // readings hold.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::sleepMs(std::uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

SystemClock& SystemClock::instance() {
  static SystemClock clock;
  return clock;
}

std::int64_t ManualClock::nowMs() {
  std::lock_guard lock(mutex_);
  return now_;
}

void ManualClock::sleepMs(std::uint32_t ms) {
  std::lock_guard lock(mutex_);
  now_ += ms;
  sleeps_.push_back(ms);
}

void ManualClock::advance(std::int64_t ms) {
  std::lock_guard lock(mutex_);
  now_ += ms;
}

std::vector<std::uint32_t> ManualClock::sleeps() const {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

}  // namespace tessaly::wire
