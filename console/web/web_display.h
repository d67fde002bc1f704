// The console in a browser page: the screen drawn into the page's canvas as the VGA shows it,
// keys from the page's keydown events. Built only for the browser.
#pragma once

#include <memory>

#include "console/clock.h"
#include "console/display.h"

namespace console {

std::unique_ptr<Display> OpenWebDisplay();

// The page's clock. Waiting hands the page back its event loop until the deadline or a key,
// rounded up to the whole millisecond that the page's timers count in: a page must not spin
// for the fraction.
class PageClock final : public Clock {
 public:
  std::int64_t NowMs() const override;
  std::time_t CalendarTime() const override { return std::time(nullptr); }
  std::vector<InputEvent> WaitUntil(std::int64_t deadlineMs, KeySource& keys) override;

 private:
  double startMs_ = NowPageMs();
  static double NowPageMs();
};

}  // namespace console
