#pragma once
// Time for the link engines: injectable so that failure paths can be tested without waiting.

#include <cstdint>
#include <mutex>
#include <vector>

namespace tessaly::wire {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds on a monotonic scale.
  virtual std::int64_t nowMs() = 0;
  virtual void sleepMs(std::uint32_t ms) = 0;
};

class SystemClock final : public Clock {
 public:
  std::int64_t nowMs() override;
  void sleepMs(std::uint32_t ms) override;
  static SystemClock& instance();
};

// A clock that moves only when told to or when something sleeps on it; records every sleep.
class ManualClock final : public Clock {
 public:
  std::int64_t nowMs() override;
  void sleepMs(std::uint32_t ms) override;
  void advance(std::int64_t ms);
  std::vector<std::uint32_t> sleeps() const;

 private:
  mutable std::mutex mutex_;
  std::int64_t now_ = 1'000'000;
  std::vector<std::uint32_t> sleeps_;
};

}  // namespace tessaly::wire
