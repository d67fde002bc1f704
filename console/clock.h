// The console's clock: real time on a device, virtual time in a headless run. Waiting is
// the clock's business: a virtual clock just moves on, a real one waits on the keyboard
// until its deadline, so that keys typed meanwhile are taken as they come.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <vector>

#include "console/key_source.h"

namespace console {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the clock started.
  virtual std::int64_t NowMs() const = 0;
  // Seconds since 1970 by the calendar, for dating what the run writes.
  virtual std::time_t CalendarTime() const = 0;
  // Lets time pass until NowMs() reaches deadlineMs, or returns earlier with the input that
  // arrived on keys meanwhile.
  virtual std::vector<InputEvent> WaitUntil(std::int64_t deadlineMs, KeySource& keys) = 0;
};

// Time that passes only when the program waits: every run is the same to the millisecond.
// Its origin is the start of 1970, so what it dates never depends on the day of the run.
class VirtualClock final : public Clock {
 public:
  std::int64_t NowMs() const override { return nowMs_; }
  std::time_t CalendarTime() const override { return static_cast<std::time_t>(nowMs_ / 1000); }
  std::vector<InputEvent> WaitUntil(std::int64_t deadlineMs, KeySource&) override {
    if (deadlineMs > nowMs_) nowMs_ = deadlineMs;
    return {};
  }

 private:
  std::int64_t nowMs_ = 0;
};

class RealClock final : public Clock {
 public:
  std::int64_t NowMs() const override;
  std::time_t CalendarTime() const override { return std::time(nullptr); }
  std::vector<InputEvent> WaitUntil(std::int64_t deadlineMs, KeySource& keys) override;

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace console
