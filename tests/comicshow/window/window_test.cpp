// The real window under Xvfb: SDL's disk audio driver capturing the sound, and the
// window's pixels read back from the X server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "comicshow/machine/machine.h"
#include "harness/process.h"
#include "harness/x_session.h"
#include "tests/support/files.h"
#include "tests/support/required.h"
#include "tests/support/show_run.h"

namespace comicshow {
namespace {

// Runs the smoke script under a fresh Xvfb of its own; returns the show's exit code.
int RunInXvfb(const std::filesystem::path& directory, const std::string& mode) {
  harness::XServer server(1280, 1024);
  EXPECT_TRUE(server.Running()) << server.Error();
  if (!server.Running()) return -1;
  const harness::ProcessResult run = harness::RunCommand(
      "DISPLAY=" + server.Name() + " sh " + harness::Quote(WINDOW_SMOKE_SCRIPT) + " " +
      harness::Quote(COMICSHOW_BINARY) + " " + harness::Quote(directory.string()) + " " + mode);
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
  TESTSUPPORT_REQUIRE_PROGRAMS("Xvfb", "xdotool");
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
  TESTSUPPORT_REQUIRE_PROGRAMS("Xvfb", "xdotool");
  const EndingCase cases[] = {
      {"close " + harness::Quote(CLOSE_WINDOW_BINARY), ExitWindowClosed},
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

namespace comicshow {
namespace {

using Clock = std::chrono::steady_clock;

using harness::XServer;

// The real comicshow in a window on `server`, its standard error in a file.
class ShowProcess {
 public:
  ShowProcess(const XServer& server, const std::string& environment,
              const std::filesystem::path& directory)
      : directory_(directory) {
    // A sanitized build may ask for other sanitizer settings for the windowed program.
    const char* windowAsan = std::getenv("WINDOW_ASAN_OPTIONS");
    const std::string asan =
        windowAsan != nullptr ? "ASAN_OPTIONS=" + harness::Quote(windowAsan) + " " : "";
    const std::string command = "exec env DISPLAY=" + server.Name() + " " + asan + environment +
                                " " + harness::Quote(COMICSHOW_BINARY) + " --trace " +
                                harness::Quote((directory / "trace.txt").string()) + " 2>" +
                                harness::Quote((directory / "stderr.txt").string());
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const harness::ProcessResult found = harness::RunCommand(
        "DISPLAY=" + server.Name() + " " +
        "timeout 20 xdotool search --sync --onlyvisible --name " + "'^Vantornet comic show$'");
    window_ = found.standardOutput.substr(0, found.standardOutput.find('\n'));
  }
  ~ShowProcess() {
    if (pid_ > 0 && exitCode_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ShowProcess(const ShowProcess&) = delete;
  ShowProcess& operator=(const ShowProcess&) = delete;

  const std::string& Window() const { return window_; }
  pid_t Pid() const { return pid_; }
  void Signal(int signalNumber) const { ::kill(pid_, signalNumber); }
  // Waits for the show to end; its exit code, or -1 if it has not within `seconds`.
  int Wait(int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (exitCode_ < 0 && Clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    return exitCode_;
  }
  // Waits until the trace holds `event`.
  bool WaitForEvent(const std::string& event, int seconds) const {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
      for (const std::string& line : testsupport::ReadLines(directory_ / "trace.txt")) {
        if (line.find(' ' + event) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  std::filesystem::path directory_;
  pid_t pid_ = -1;
  int exitCode_ = -1;
  std::string window_;
};

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bytes;
  Rgb At(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    return Rgb{bytes[at], bytes[at + 1], bytes[at + 2]};
  }
};

RgbImage ReadPpm(const std::filesystem::path& path) {
  RgbImage image;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maximum = 0;
  in >> magic >> image.width >> image.height >> maximum;
  in.get();
  if (magic != "P6" || maximum != 255 || image.width <= 0 || image.height <= 0) return {};
  image.bytes.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  in.read(reinterpret_cast<char*>(image.bytes.data()),
          static_cast<std::streamsize>(image.bytes.size()));
  if (!in) return {};
  return image;
}

int ColorDistance(Rgb a, Rgb b) {
  return std::max(
      {std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
}

// What is wrong with `window` as a picture of `model` filling a window of
// `width` x `height`; empty when nothing is.
std::vector<std::string> PictureFaults(const RgbImage& window, const Screen& model, int width,
                                       int height) {
  std::vector<std::string> faults;
  if (window.width != width || window.height != height) {
    faults.push_back("window is " + std::to_string(window.width) + "x" +
                     std::to_string(window.height));
    return faults;
  }
  // The 640x350 picture fills the largest 4:3 rectangle, centred, black around it.
  const int pictureWidth = std::min(width, height * 4 / 3);
  const int pictureHeight = pictureWidth * 3 / 4;
  const int left = (width - pictureWidth) / 2;
  const int top = (height - pictureHeight) / 2;
  auto windowAt = [&](int x, int y) {
    // The window pixel that holds the centre of picture pixel (x, y).
    return window.At(left + (2 * x + 1) * pictureWidth / (2 * ScreenWidth),
                     top + (2 * y + 1) * pictureHeight / (2 * ScreenHeight));
  };
  auto where = [](int x, int y) {
    return " at (" + std::to_string(x) + "," + std::to_string(y) + ")";
  };
  const Rgb black{0, 0, 0};
  if (left > 0 && window.At(left / 2, height / 2) != black) faults.push_back("left bar not black");
  if (left > 0 && window.At(width - 1 - left / 2, height / 2) != black) {
    faults.push_back("right bar not black");
  }
  if (top > 0 && window.At(width / 2, top / 2) != black) faults.push_back("top bar not black");
  if (top > 0 && window.At(width / 2, height - 1 - top / 2) != black) {
    faults.push_back("bottom bar not black");
  }
  // Where the picture is even, the window shows its colour: the whole picture
  // is there and in its place, corners and edges included.
  for (int y = 1; y < ScreenHeight - 1; y += 7) {
    for (int x = 1; x < ScreenWidth - 1; x += 9) {
      bool even = true;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx)
          even = even && model.Pixel(x + dx, y + dy) == model.Pixel(x, y);
      }
      if (even && ColorDistance(windowAt(x, y), model.PixelRgb(x, y)) > 8) {
        faults.push_back("picture differs" + where(x, y));
      }
    }
  }
  for (int corner : {0, 1, 2, 3}) {
    const int x = corner % 2 ? ScreenWidth - 1 : 0;
    const int y = corner / 2 ? ScreenHeight - 1 : 0;
    if (ColorDistance(windowAt(x, y), model.PixelRgb(x, y)) > 8)
      faults.push_back("corner" + where(x, y));
  }
  // Every pixel of a one-pixel line running straight across or down: at its
  // centre the window shows at least half the line's colour.
  for (int y = 1; y < ScreenHeight - 1; ++y) {
    for (int x = 1; x < ScreenWidth - 1; ++x) {
      const int line = model.Pixel(x, y);
      const int ground = model.Pixel(x - 1, y);
      if (line == ground) continue;
      const bool down = model.Pixel(x + 1, y) == ground && model.Pixel(x, y - 1) == line &&
                        model.Pixel(x, y + 1) == line;
      const bool across = model.Pixel(x, y - 1) == model.Pixel(x, y + 1) &&
                          model.Pixel(x, y - 1) != line && ground == line &&
                          model.Pixel(x + 1, y) == line;
      if (!down && !across) continue;
      const Rgb lineColor = model.PixelRgb(x, y);
      const Rgb groundColor = down ? model.PixelRgb(x - 1, y) : model.PixelRgb(x, y - 1);
      const Rgb shown = windowAt(x, y);
      // Closer to the line's colour than to the ground's, channel by channel summed.
      const int toLine = std::abs(shown.red - lineColor.red) +
                         std::abs(shown.green - lineColor.green) +
                         std::abs(shown.blue - lineColor.blue);
      const int toGround = std::abs(shown.red - groundColor.red) +
                           std::abs(shown.green - groundColor.green) +
                           std::abs(shown.blue - groundColor.blue);
      if (toLine > toGround + 6) faults.push_back("thin line fades" + where(x, y));
    }
  }
  return faults;
}

struct WindowStep {
  std::string action;  // an xdotool command on the window
  int width;
  int height;
};

TEST(Window, EveryOnePixelLineAndTheWholePictureShowAtEachSizeAndAfterFullScreenAndBack) {
  TESTSUPPORT_REQUIRE_PROGRAMS("Xvfb", "xdotool");
  // The model the window shows at the prompt, from a headless run.
  const testsupport::ShowRun headless = testsupport::RunShowHeadless(HeadlessSettings{});
  ASSERT_EQ(headless.screens.size(), 3U);
  const Screen& comic = headless.screens[2];

  XServer server(1920, 1080);
  ASSERT_TRUE(server.Running()) << server.Error();
  const auto directory = testsupport::ScratchDirectory("window_pictures");
  ShowProcess show(server, "SDL_AUDIODRIVER=dummy", directory);
  ASSERT_FALSE(show.Window().empty()) << "no comicshow window appeared";
  const std::string window = show.Window();
  auto xdotool = [&](const std::string& arguments) {
    const harness::ProcessResult result =
        harness::RunCommand("DISPLAY=" + server.Name() + " " + "xdotool " + arguments);
    EXPECT_EQ(result.exitCode, 0) << arguments << ": " << result.standardError;
  };
  xdotool("windowfocus --sync " + window);
  // SDL's software renderer draws the window: no GL library is loaded.
  for (const std::string& mapping :
       testsupport::ReadLines("/proc/" + std::to_string(show.Pid()) + "/maps")) {
    EXPECT_EQ(mapping.find("libGL"), std::string::npos) << mapping;
  }
  xdotool("key space");
  ASSERT_TRUE(show.WaitForEvent("screen comic", 30));

  const WindowStep steps[] = {
      // As the show drew it, frame on frame, in the window's first size.
      {"", 960, 720},
      {"windowsize --sync " + window + " 640 480", 640, 480},
      {"windowsize --sync " + window + " 1000 750", 1000, 750},
      // The X server reads back only a window that lies wholly on the screen.
      {"windowmove --sync " + window + " 0 0 windowsize --sync " + window + " 1920 1080", 1920,
       1080},
      {"windowsize --sync " + window + " 640 480", 640, 480},
      // Full screen with no window manager: the window covers the screen...
      {"key alt+Return", 1920, 1080},
      // ...and goes back to where it was, the picture whole again.
      {"key alt+Return", 640, 480},
  };
  const std::string grab = "DISPLAY=" + server.Name() + " " + harness::Quote(GRAB_WINDOW_BINARY) +
                           " " + window + " " + harness::Quote((directory / "window.ppm").string());
  auto check = [&](const WindowStep& step, const std::string& context) {
    if (!step.action.empty()) xdotool(step.action);
    // The window redraws in its own time: look until it shows the picture.
    std::vector<std::string> faults{"never grabbed"};
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!faults.empty() && Clock::now() < deadline) {
      if (harness::RunCommand(grab).exitCode != 0) continue;
      faults = PictureFaults(ReadPpm(directory / "window.ppm"), comic, step.width, step.height);
    }
    std::string first;
    for (std::size_t i = 0; i < std::min<std::size_t>(faults.size(), 8); ++i) {
      first += faults[i] + "; ";
    }
    EXPECT_TRUE(faults.empty()) << context << step.action << " (" << step.width << "x"
                                << step.height << "): " << faults.size() << " faults: " << first;
  };
  for (const WindowStep& step : steps) check(step, "");

  // With a window manager, full screen is the manager's to grant.
  if (harness::RunCommand("command -v openbox").exitCode == 0) {
    const pid_t manager = ::fork();
    if (manager == 0) {
      ::setenv("DISPLAY", server.Name().c_str(), 1);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      ::execlp("openbox", "openbox", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // The manager has taken the window over once it has put the window on a
    // desktop, and the window takes the focus once it is mapped again in its frame.
    auto managed = [&] {
      return harness::RunCommand("DISPLAY=" + server.Name() + " " +
                                 "xdotool get_desktop_for_window " + window)
                     .exitCode == 0 &&
             harness::RunCommand("DISPLAY=" + server.Name() + " " + "xdotool windowfocus --sync " +
                                 window)
                     .exitCode == 0;
    };
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!managed() && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    check({"key alt+Return", 1920, 1080}, "with a window manager: ");
    check({"key alt+Return", 640, 480}, "with a window manager: ");
    xdotool("key Return");
    EXPECT_EQ(show.Wait(20), 0);
    ::kill(manager, SIGTERM);
    ::waitpid(manager, nullptr, 0);
  } else {
    xdotool("key Return");
    EXPECT_EQ(show.Wait(20), 0);
  }
}

TEST(Window, WithoutASoundCardOneLineOfOurOwnSaysSo) {
  TESTSUPPORT_REQUIRE_PROGRAMS("Xvfb", "xdotool");
  XServer server(1024, 768);
  ASSERT_TRUE(server.Running()) << server.Error();
  const auto directory = testsupport::ScratchDirectory("window_no_sound");
  // ALSA asked for a device that does not exist, as on a machine without a card.
  ShowProcess show(server, "SDL_AUDIODRIVER=alsa AUDIODEV=comicshow_no_such_device", directory);
  ASSERT_FALSE(show.Window().empty()) << "no comicshow window appeared";
  ASSERT_TRUE(show.WaitForEvent("tone", 20));
  show.Signal(SIGTERM);
  EXPECT_EQ(show.Wait(20), 128 + SIGTERM);
  const std::vector<std::string> lines = testsupport::ReadLines(directory / "stderr.txt");
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  ASSERT_EQ(lines.size(), 1U) << all;
  EXPECT_EQ(lines[0].rfind("comicshow: warning: no sound device (", 0), 0U) << lines[0];
  EXPECT_NE(lines[0].find("the show plays silently"), std::string::npos) << lines[0];
}

// Whether one of the process's threads is SDL's audio thread.
bool HasAudioThread(pid_t pid) {
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    const std::vector<std::string> name = testsupport::ReadLines(task.path() / "comm");
    if (!name.empty() && name[0].rfind("SDLAudio", 0) == 0) return true;
  }
  return false;
}

TEST(Window, ASignalEndsTheShowWhileThePromptWaitsWithNoTimer) {
  TESTSUPPORT_REQUIRE_PROGRAMS("Xvfb", "xdotool");
  // With a GL renderer the process has threads of the GL stack's own, which
  // the signal may be delivered to instead of the waiting one.
  for (const std::string renderer : {"", "SDL_RENDER_DRIVER=opengl"}) {
    XServer server(1024, 768);
    ASSERT_TRUE(server.Running()) << server.Error();
    const auto directory = testsupport::ScratchDirectory("window_prompt_signal");
    ShowProcess show(server, "SDL_AUDIODRIVER=dummy " + renderer, directory);
    ASSERT_FALSE(show.Window().empty()) << "no comicshow window appeared";
    ASSERT_EQ(harness::RunCommand("DISPLAY=" + server.Name() + " " + "xdotool key --window " +
                                  show.Window() + " space")
                  .exitCode,
              0);
    ASSERT_TRUE(show.WaitForEvent("screen comic", 30)) << renderer;
    // The sound device's thread ends once the last tone has played: from then
    // on the prompt waits for an event with nothing to wake it.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (HasAudioThread(show.Pid()) && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(HasAudioThread(show.Pid())) << renderer << ": the sound device was never closed";
    show.Signal(SIGTERM);
    EXPECT_EQ(show.Wait(20), 128 + SIGTERM) << renderer;
    const std::vector<std::string> lines = testsupport::ReadLines(directory / "trace.txt");
    ASSERT_FALSE(lines.empty()) << renderer;
    EXPECT_EQ(lines.back().substr(lines.back().find(' ') + 1), "exit 143") << renderer;
  }
}

}  // namespace
}  // namespace comicshow
