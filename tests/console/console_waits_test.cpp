// How the console waits on a real device: polls that cannot find anything new block,
// the model is shown only when it changed, and delays in a row keep to absolute deadlines.
// A scripted device and clock stand in for the terminal and the wall clock.
#include <gtest/gtest.h>

#include <vector>

#include "tests/console/fake_device.h"

namespace {

using testsupport::Device;

TEST(ConsoleIdle, RepeatedEmptyPollBlocksUntilAKeyAndShowsTheScreenOnce) {
  Device device;
  device.display.typing = {console::CharacterKey('x')};
  device.console.WriteText("menu");
  int emptyPolls = 0;
  while (!device.console.KeyPressed()) ++emptyPolls;
  // One quick look, then one wait without limit: no wake-ups in between.
  EXPECT_EQ(emptyPolls, 1);
  EXPECT_EQ(device.display.waits, (std::vector<int>{0, -1}));
  EXPECT_EQ(device.display.presents, 1);
  EXPECT_EQ(device.console.ReadKey(), 'x');
}

TEST(ConsoleIdle, PollsWithWorkBetweenThemNeverBlock) {
  Device device;
  // A program that animates between polls must keep running: each poll only looks.
  for (int frame = 0; frame < 5; ++frame) {
    EXPECT_FALSE(device.console.KeyPressed()) << frame;
    device.console.GotoXY(1 + frame, 1);
    device.console.WriteChar('*');
  }
  EXPECT_EQ(device.display.waits, (std::vector<int>(5, 0)));
  // Each poll showed the frame before it: five different pictures.
  EXPECT_EQ(device.display.presents, 5);
}

TEST(ConsoleIdle, UnchangedModelIsNotShownAgain) {
  Device device;
  device.console.WriteChar('a');
  device.console.DelayMs(80);
  device.console.DelayMs(80);  // nothing new to show
  device.console.GotoXY(5, 5);
  device.console.DelayMs(80);  // the cursor moved: shown again
  EXPECT_EQ(device.display.presents, 2);
}

struct ChainCase {
  const char* what;
  std::int64_t lateMs;         // each wait wakes this late
  std::int64_t presentCostMs;  // showing a step takes this long
  int steps;
};

TEST(ConsoleDelay, StepsInARowEndAtAbsoluteDeadlines) {
  const ChainCase cases[] = {
      {"exact device", 0, 0, 10},
      {"late wake-ups", 3, 0, 10},
      {"slow display", 0, 2, 11},
      {"both, twenty moves of ten steps", 1, 2, 200},
  };
  for (const ChainCase& c : cases) {
    Device device;
    device.clock.lateMs = c.lateMs;
    device.display.presentCostMs = c.presentCostMs;
    const std::int64_t start = device.clock.nowMs;
    for (int step = 1; step <= c.steps; ++step) {
      device.console.GotoXY(1 + step % 80, 1);  // a new picture for every step
      device.console.DelayMs(80);
      // Step n ends at start + n x 80, late only by the last wake-up; never by the sum.
      ASSERT_EQ(device.clock.nowMs, start + c.presentCostMs + step * 80 + c.lateMs)
          << c.what << ", step " << step;
    }
  }
}

TEST(ConsoleDelay, KeyWaitOrStallStartsANewChain) {
  Device device;
  device.display.typing = {console::CharacterKey('a')};
  device.console.DelayMs(80);
  EXPECT_EQ(device.clock.nowMs, 1080);
  // The user's pause: the next delay counts from when the key came, not from 1080.
  EXPECT_EQ(device.console.ReadKey(), 'a');
  EXPECT_EQ(device.clock.nowMs, 6080);
  device.console.DelayMs(80);
  EXPECT_EQ(device.clock.nowMs, 6160);
  // A stall of more than a step (the process was stopped): a full step from now, not a
  // zero-length one to catch up.
  device.clock.nowMs += 500;
  device.console.DelayMs(80);
  EXPECT_EQ(device.clock.nowMs, 6740);
  // A poll that only looks is no wait: the chain goes on across it.
  EXPECT_FALSE(device.console.KeyPressed());
  device.clock.nowMs += 7;  // the program's own work between two steps
  device.console.DelayMs(80);
  EXPECT_EQ(device.clock.nowMs, 6820);
}

TEST(ConsoleDelay, KeysTypedDuringADelayWaitInTheBuffer) {
  Device device;
  device.display.presentCostMs = 0;
  // The wait hands the typed key over before its deadline; the delay still lasts 80 ms.
  struct TypingClock final : public console::Clock {
    std::int64_t NowMs() const override { return nowMs; }
    std::time_t CalendarTime() const override { return 0; }
    std::vector<console::InputEvent> WaitUntil(std::int64_t deadlineMs,
                                               console::KeySource&) override {
      if (!typed) {
        typed = true;
        nowMs += 30;
        return {console::InputEvent::Key(console::ExtendedKey(console::ScanRight))};
      }
      nowMs = deadlineMs;
      return {};
    }
    std::int64_t nowMs = 0;
    bool typed = false;
  } clock;
  console::Console console(device.display, clock, device.keys);
  console.DelayMs(80);
  EXPECT_EQ(clock.nowMs, 80);
  EXPECT_EQ(console.WaitingKeys(), 1u);
  EXPECT_EQ(console.ReadKey(), 0);
  EXPECT_EQ(console.ReadKey(), console::ScanRight);
}

}  // namespace
