#pragma once
// A third client beside two processes: on a thread of the test's own process it takes the
// device lock the very moment the lock is free and does one short job on the
// terminal under it. The processes wait for the lock by polling, so a gap of microseconds
// between two exchanges of theirs is seldom hit by the other process; this contender hits it.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "tessaly/components/device_lock.h"

namespace tessaly::components {

class LockContender {
 public:
  // `lock` belongs to the control `work` drives; work(round) returns false when it failed.
  // Rounds go on until stop().
  LockContender(DeviceLock& lock, std::function<bool(int)> work)
      : thread_([this, &lock, work = std::move(work)] {
          while (!stop_) {
            if (!lock.tryAcquire()) {
              std::this_thread::yield();
              continue;
            }
            if (!work(done_)) ++failed_;
            ++done_;
            lock.release();
            // A pause, so the processes get their turns too.
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
          }
        }) {}
  ~LockContender() { stop(); }
  LockContender(const LockContender&) = delete;
  LockContender& operator=(const LockContender&) = delete;

  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int rounds() const { return done_; }
  int failed() const { return failed_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> done_{0}, failed_{0};
  std::thread thread_;
};

}  // namespace tessaly::components
