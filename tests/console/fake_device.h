// A device and a clock under the test's control, for how the console waits: the clock
// moves only as the fakes say, and a "user" types only while the program waits for a key.
#pragma once

#include <algorithm>
#include <deque>
#include <vector>

#include "console/console.h"

namespace testsupport {

// Time that moves only as the fakes say: a wait wakes lateMs after its deadline, and the
// device takes presentCostMs to show a picture.
class FakeClock final : public console::Clock {
 public:
  std::int64_t NowMs() const override { return nowMs; }
  std::time_t CalendarTime() const override { return 0; }
  std::vector<console::InputEvent> WaitUntil(std::int64_t deadlineMs,
                                             console::KeySource& keys) override {
    std::vector<console::InputEvent> events =
        keys.TypedMeanwhile(static_cast<int>(deadlineMs - nowMs));
    nowMs = std::max(nowMs, deadlineMs + lateMs);
    return events;
  }
  std::int64_t nowMs = 1000;
  std::int64_t lateMs = 0;
};

// A device with a user who types the next queued key userPauseMs after the program starts
// to wait without limit, and never while it only looks.
class FakeDevice final : public console::Display {
 public:
  explicit FakeDevice(FakeClock& clock) : clock_(clock) {}
  void Present(const console::TextScreen&, const console::CursorState&) override {
    ++presents;
    clock_.nowMs += presentCostMs;
  }
  std::vector<console::InputEvent> WaitForInput(int timeoutMs) override {
    waits.push_back(timeoutMs);
    if (timeoutMs >= 0 || typing.empty()) return {};
    clock_.nowMs += userPauseMs;
    const console::PcKey key = typing.front();
    typing.pop_front();
    return {console::InputEvent::Key(key)};
  }
  void Bell() override {}
  void Restore() override {}

  std::deque<console::PcKey> typing;
  std::vector<int> waits;  // the timeout of each wait, in order
  int presents = 0;
  std::int64_t presentCostMs = 0;
  std::int64_t userPauseMs = 5000;

 private:
  FakeClock& clock_;
};

// A console on the fake device and clock.
struct Device {
  FakeClock clock;
  FakeDevice display{clock};
  console::KeyboardKeys keys{{}, display};
  console::Console console{display, clock, keys};
};

}  // namespace testsupport
