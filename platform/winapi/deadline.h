#pragma once
// The end of a wait, kept at the steady clock's own resolution. The milliseconds handed to
// poll() are rounded up: a deadline on a clock cut to whole milliseconds let each wait end up
// to a millisecond before its time-out.

#include <chrono>
#include <climits>
#include <cstdint>

namespace tessaly::winapi {

class Deadline {
 public:
  explicit Deadline(std::uint32_t timeoutMs)
      : at_(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs)) {}

  // Whole milliseconds left, rounded up (at most INT_MAX, poll's limit); 0 once it has passed.
  int leftMs() const {
    const auto left = at_ - std::chrono::steady_clock::now();
    if (left <= left.zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
  }

 private:
  std::chrono::steady_clock::time_point at_;
};

}  // namespace tessaly::winapi
