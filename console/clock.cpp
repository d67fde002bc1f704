#include "console/clock.h"

#include <thread>

namespace console {

std::int64_t RealClock::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start_)
      .count();
}

std::vector<InputEvent> RealClock::WaitUntil(std::int64_t deadlineMs, KeySource& keys) {
  const auto deadline = start_ + std::chrono::milliseconds(deadlineMs);
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return {};
  // The keyboard's wait counts in whole milliseconds and never ends early; handed the whole
  // rest it would end up to a millisecond late. It gets the whole milliseconds only, and the
  // last fraction is slept to the deadline itself.
  if (left >= std::chrono::milliseconds(1)) {
    return keys.TypedMeanwhile(static_cast<int>(left.count() / 1000));
  }
  std::this_thread::sleep_until(deadline);
  return keys.TypedMeanwhile(0);
}

}  // namespace console
