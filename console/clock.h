// The console's clock: real time on a device, virtual time in a headless run.
#pragma once

#include <chrono>
#include <cstdint>

namespace console {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the clock started.
  virtual std::int64_t NowMs() const = 0;
  // Moves virtual time on; a real clock ignores it (the caller waits on the device instead).
  virtual void Advance(std::int64_t ms) = 0;
};

class VirtualClock final : public Clock {
 public:
  std::int64_t NowMs() const override { return nowMs_; }
  void Advance(std::int64_t ms) override { nowMs_ += ms; }

 private:
  std::int64_t nowMs_ = 0;
};

class RealClock final : public Clock {
 public:
  std::int64_t NowMs() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start_)
        .count();
  }
  void Advance(std::int64_t) override {}

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace console
