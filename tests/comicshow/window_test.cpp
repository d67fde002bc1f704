// The real window under Xvfb, with SDL's disk audio driver capturing the sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "machine.h"
#include "test_support.h"

namespace comicshow {
namespace {

bool HaveXvfb() {
  return testsupport::RunCommand("command -v xvfb-run && command -v xdotool && command -v flock")
             .exitCode == 0;
}

// Runs the smoke script under a fresh Xvfb; returns the show's exit code.
int RunInXvfb(const std::filesystem::path& directory, const std::string& mode) {
  const testsupport::ProcessResult run = testsupport::RunCommand(
      // xvfb-run -a can hand one display number to two servers started at the same
      // moment, so the window tests take turns.
      "flock /tmp/comicshow-window-tests.lock xvfb-run -a -s '-screen 0 1280x1024x24' sh " +
      testsupport::Quote(std::string(COMICSHOW_TEST_DIR) + "/window_smoke.sh") + " " +
      testsupport::Quote(COMICSHOW_BINARY) + " " + testsupport::Quote(directory.string()) + " " +
      mode);
  EXPECT_EQ(run.exitCode, 0) << run.standardError;
  const std::vector<std::string> exitCode = testsupport::ReadLines(directory / "exit_code.txt");
  return exitCode.size() == 1 ? std::stoi(exitCode[0]) : -1;
}

std::vector<std::string> TraceEvents(const std::filesystem::path& directory) {
  std::vector<std::string> events;
  for (const std::string& line : testsupport::ReadLines(directory / "trace.txt")) {
    events.push_back(line.substr(line.find(' ') + 1));
  }
  return events;
}

TEST(Window, PlaysToThePromptOnAKeyAndEndsWithEnterSoundingTheFirstTone) {
  if (!HaveXvfb()) {
    GTEST_SKIP() << "xvfb-run or xdotool is not installed (scripts/setup.sh installs them)";
  }
  const auto directory = testsupport::ScratchDirectory("window");
  ASSERT_EQ(RunInXvfb(directory, "play"), 0);
  const std::vector<std::string> events = TraceEvents(directory);
  auto position = [&](const std::string& event) {
    return std::find(events.begin(), events.end(), event) - events.begin();
  };
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "screen title");
  EXPECT_EQ(events[1], "tone 41 4");
  // The arrow key left the loop; the prompt took Enter; the show ended normally.
  EXPECT_LT(position("key 0 77"), position("screen starfield"));
  EXPECT_LT(position("screen comic"), position("key 13"));
  EXPECT_EQ(events.back(), "exit 0");

  // The captured stream: signed 16-bit mono at 44100 Hz. The first sound is
  // the first tone of the loop, 41 Hz, for 4 ticks (9688 samples).
  std::ifstream raw(directory / "audio.raw", std::ios::binary);
  std::vector<std::int16_t> samples;
  for (std::int16_t sample; raw.read(reinterpret_cast<char*>(&sample), sizeof sample);) {
    samples.push_back(sample);
  }
  std::size_t first = 0;
  while (first < samples.size() && samples[first] == 0) ++first;
  ASSERT_LT(first + 9000, samples.size()) << "no sound was captured";
  std::vector<std::size_t> signChanges;
  for (std::size_t n = first + 1; n < first + 9000; ++n) {
    if ((samples[n - 1] < 0) != (samples[n] < 0)) signChanges.push_back(n);
  }
  ASSERT_GE(signChanges.size(), 10U);
  const double halfPeriod = static_cast<double>(signChanges.back() - signChanges.front()) /
                            static_cast<double>(signChanges.size() - 1);
  EXPECT_NEAR(44100.0 / (2 * halfPeriod), 41.0, 0.2);
}

}  // namespace
}  // namespace comicshow

namespace comicshow {
namespace {

struct EndingCase {
  std::string mode;
  int exitCode;
};

TEST(Window, ClosingTheWindowOrASignalEndsTheShowWithinTheSoundingTone) {
  if (!HaveXvfb()) {
    GTEST_SKIP() << "xvfb-run or xdotool is not installed (scripts/setup.sh installs them)";
  }
  const EndingCase cases[] = {
      {"close " + testsupport::Quote(CLOSE_WINDOW_BINARY), WindowClosedExitCode},
      {"signal TERM", 128 + SIGTERM},
      {"signal USR1", 128 + SIGUSR1},
  };
  for (const EndingCase& c : cases) {
    const auto directory = testsupport::ScratchDirectory("window_end");
    EXPECT_EQ(RunInXvfb(directory, c.mode), c.exitCode) << c.mode;
    const std::vector<std::string> lines = testsupport::ReadLines(directory / "trace.txt");
    ASSERT_GE(lines.size(), 3U) << c.mode;
    EXPECT_EQ(lines.back().substr(lines.back().find(' ') + 1), "exit " + std::to_string(c.exitCode))
        << c.mode;
    // It ends within the tone that was sounding, not after the loop's next tone.
    const std::string& lastTone = lines[lines.size() - 2];
    ASSERT_NE(lastTone.find(" tone "), std::string::npos) << c.mode << ": " << lastTone;
    EXPECT_LT(std::stod(lines.back()) - std::stod(lastTone), 220.0) << c.mode;
  }
}

}  // namespace
}  // namespace comicshow
