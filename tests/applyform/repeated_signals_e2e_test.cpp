// A request to end that comes again and again (a terminal closing sends SIGHUP to the job
// and then SIGTERM, a supervisor sends SIGTERM until the program is gone): in each display
// the run ends with the code of the first, and its trace and screenshot are written whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "harness/process.h"
#include "harness/pty_session.h"
#include "harness/screen_compare.h"
#include "harness/x_session.h"
#include "tests/applyform/form_test_support.h"
#include "tests/support/required.h"

namespace applyform {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadBytes;

constexpr int Repeats = 5;

// Gone, or a zombie waiting to be reaped. (Read with plain read: the file vanishes with the
// process, which a stream reports by throwing.)
bool Ended(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  char bytes[512];
  const ssize_t count = ::read(fd, bytes, sizeof bytes - 1);
  ::close(fd);
  if (count <= 0) return true;
  const std::string stat(bytes, static_cast<std::size_t>(count));
  const std::size_t name = stat.rfind(')');
  return name != std::string::npos && stat.compare(name + 2, 1, "Z") == 0;
}

// The signal five times at once, then again every 200 microseconds until the process has
// ended (at most 2 s): some of them come while the program is on its way out.
void SignalAgainAndAgain(pid_t pid, int signalNumber) {
  ASSERT_GT(pid, 0) << "no process to signal";  // kill(-1, ...) would signal every process
  for (int i = 0; i < Repeats; ++i) ::kill(pid, signalNumber);
  for (const std::int64_t deadline = harness::NowMs() + 2000;
       harness::NowMs() < deadline && !Ended(pid) && ::kill(pid, signalNumber) == 0;) {
    ::usleep(200);
  }
}

// The trace's events without their times.
std::vector<std::string> Events(const std::string& trace) {
  std::vector<std::string> events;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    events.push_back(line.substr(line.find(' ') + 1));
  }
  return events;
}

// The door on one end of a socket pair, the test reading the other end all along, as a
// caller that keeps up.
class DoorRun {
 public:
  explicit DoorRun(const std::vector<std::string>& arguments) {
    std::vector<std::string> strings{APPLYFORM_BINARY, "--door"};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    const harness::SocketChild child = harness::StartOnSocketPair(strings);
    pid_ = child.pid;
    caller_ = child.callerFd;
  }
  ~DoorRun() {
    if (pid_ > 0 && !exitCode_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(caller_);
  }
  // Reads what the door sends until it has been quiet for quietMs.
  void Drain(int quietMs) {
    pollfd in{caller_, POLLIN, 0};
    char bytes[4096];
    while (::poll(&in, 1, quietMs) > 0 && ::read(caller_, bytes, sizeof bytes) > 0) {
    }
  }
  pid_t Pid() const { return pid_; }
  std::optional<int> WaitForExit() {
    for (const std::int64_t deadline = harness::NowMs() + 10000; harness::NowMs() < deadline;) {
      Drain(10);
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) return exitCode_ = ExitCodeOf(status);
    }
    return std::nullopt;
  }

 private:
  static int ExitCodeOf(int status) { return harness::ExitCodeOf(status); }
  pid_t pid_ = -1;
  int caller_ = -1;
  std::optional<int> exitCode_;
};

class RepeatedSignals : public testsupport::InTempDirectory {
 protected:
  // The screen and the trace events a headless run of these keys ends on.
  std::pair<std::string, std::vector<std::string>> Headless(const std::string& keys) {
    const std::string command = std::string(APPLYFORM_BINARY) + " --headless --keys '" + keys +
                                "' --screenshot headless.bin --trace headless.txt >/dev/null 2>&1";
    EXPECT_NE(std::system(command.c_str()), -1);
    return {ReadBytes("headless.bin"), Events(ReadBytes("headless.txt"))};
  }

  // What the run left: the screenshot is the last screen; the trace holds every event of the
  // headless run (whose own end is its script running out) and ends with the exit.
  void ExpectOutputsWhole(const std::string& keys, int exitCode) {
    const auto [screen, events] = Headless(keys);
    EXPECT_EQ(ReadBytes("end.bin").size(), 4000u);
    EXPECT_EQ(ReadBytes("end.bin"), screen);
    const std::vector<std::string> got = Events(ReadBytes("trace.txt"));
    ASSERT_FALSE(got.empty());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(got.back(), "exit " + std::to_string(exitCode));
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end() - 1),
              std::vector<std::string>(events.begin(), events.end() - 1));
  }
};

struct SignalCase {
  int number;
  int terminalCode, doorCode, windowCode;
  const char* keysAfter;  // what the model took from the first signal, as a script
};

// SIGINT is Ctrl-Break in the terminal and the window (255, "^C" written), and a request
// to end in the door, which has no keyboard of its own.
const SignalCase SignalCases[] = {
    {SIGTERM, 143, 143, 143, ""},
    {SIGHUP, 129, 129, 129, ""},
    {SIGINT, 255, 130, 255, "Ctrl-Break"},
};

TEST_F(RepeatedSignals, InTheTerminalTheFirstCauseEndsTheRunAndTheOutputsAreWhole) {
  const std::string menu = Headless("").first;
  console::TextScreen screen;
  std::copy(menu.begin(), menu.end(), screen.bytes.begin());
  for (const SignalCase& test : SignalCases) {
    SCOPED_TRACE(strsignal(test.number));
    harness::PtyOptions options;
    options.arguments = {"--trace", "trace.txt", "--screenshot", "end.bin"};
    options.workingDirectory = Dir().string();
    harness::PtySession session(APPLYFORM_BINARY, options);
    ASSERT_TRUE(session.WaitUntil([&] {
      return harness::ScreenMismatch(session.Screen(), screen, harness::ExpectedColors::Cube256)
          .empty();
    }));
    SignalAgainAndAgain(session.ProgramPid(), test.number);
    ASSERT_TRUE(session.WaitForExit());
    EXPECT_EQ(session.ExitCode(), test.terminalCode);
    ExpectOutputsWhole(test.keysAfter, test.terminalCode);
  }
}

TEST_F(RepeatedSignals, InTheDoorTheFirstCauseEndsTheRunAndTheOutputsAreWhole) {
  for (const SignalCase& test : SignalCases) {
    SCOPED_TRACE(strsignal(test.number));
    DoorRun door({"--trace", "trace.txt", "--screenshot", "end.bin"});
    door.Drain(500);  // the menu has been sent and the door waits for a key
    SignalAgainAndAgain(door.Pid(), test.number);
    EXPECT_EQ(door.WaitForExit(), test.doorCode);
    ExpectOutputsWhole("", test.doorCode);
  }
}

TEST_F(RepeatedSignals, InTheWindowTheFirstCauseEndsTheRunAndTheOutputsAreWhole) {
  TESTSUPPORT_REQUIRE_PROGRAMS("Xvfb");
  harness::XServer server(1024, 768);
  ASSERT_TRUE(server.Running()) << server.Error();
  for (const SignalCase& test : SignalCases) {
    SCOPED_TRACE(strsignal(test.number));
    harness::XProgram program(
        {APPLYFORM_BINARY, "--window", "--trace", "trace.txt", "--screenshot", "end.bin"},
        server.Name(), Dir().string());
    ASSERT_TRUE(server.WaitForWindow("Vantornet application form"));
    // The menu is drawn at once, and then the program waits for a key.
    ::usleep(300000);
    SignalAgainAndAgain(program.Pid(), test.number);
    ASSERT_TRUE(program.WaitForExit());
    EXPECT_EQ(program.ExitCode(), test.windowCode);
    ExpectOutputsWhole(test.keysAfter, test.windowCode);
  }
}

}  // namespace
}  // namespace applyform
