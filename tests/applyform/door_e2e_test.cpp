// applyform as a BBS door, met as a caller meets it: the real binary on a socket (a socket
// pair, a DOOR32.SYS handle, TCP loopback through socat, Debian's telnet client in tmux),
// its bytes read the way a BBS terminal program reads them, the file read from the disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "console/cga_palette.h"
#include "console/cp437.h"
#include "console/text_screen.h"
#include "harness/process.h"
#include "harness/pty_session.h"
#include "harness/screen_compare.h"
#include "harness/virtual_terminal.h"
#include "tests/applyform/door_test_support.h"
#include "tests/applyform/form_test_support.h"
#include "tests/support/ansi_bbs_reader.h"
#include "tests/support/ansilove.h"
#include "tests/support/png_reader.h"
#include "tests/support/required.h"

namespace applyform {
namespace {

using namespace testsupport::door;
using testsupport::ReadPng;
namespace fs = std::filesystem;

class DoorEndToEnd : public testsupport::InTempDirectory {
 protected:
  fs::path Run() const { return Dir() / "run"; }
  void SetUp() override {
    InTempDirectory::SetUp();
    fs::create_directories(Run());
  }
};

// The first menu screen over a socket pair: an independent ANSI-BBS renderer (ansilove)
// draws the bytes in the colours of the headless picture, and every block glyph went out
// as its one code page 437 byte.
TEST_F(DoorEndToEnd, FirstMenuScreenAsAnsiloveDrawsIt) {
  TESTSUPPORT_REQUIRE_PROGRAMS("ansilove");
  const console::TextScreen menu = HeadlessScreen(Dir() / "bin", "");
  ASSERT_EQ(HeadlessRun(Dir() / "png", "", "menu.png"), 124);

  DoorProcess door({"--door"}, Run());
  ASSERT_TRUE(door.Connection().WaitForScreen(menu)) << door.Connection().Mismatch(menu);
  const std::string bytes = door.Connection().Received();
  WriteBytes(Dir() / "menu.ans", bytes);
  ASSERT_EQ(testsupport::RenderWithAnsilove(Dir() / "menu.ans", Dir() / "door.png", false), "");

  const console::RgbImage ours = ReadPng(Dir() / "png" / "menu.png");
  const console::RgbImage theirs = ReadPng(Dir() / "door.png");
  ASSERT_GT(ours.widthPx, 0);
  ASSERT_GT(theirs.widthPx, 0);
  // Cells of 8 or 9 pixels by 16: the width tells.
  const int ourCellPx = ours.widthPx / 80, theirCellPx = theirs.widthPx / 80;
  ASSERT_TRUE(ourCellPx == 8 || ourCellPx == 9) << ours.widthPx;
  ASSERT_TRUE(theirCellPx == 8 || theirCellPx == 9) << theirs.widthPx;
  ASSERT_GE(theirs.heightPx, 25 * 16);
  int differences = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // ansilove draws a file, not a screen: it has no insert (ICH), with which the door
      // draws the last cell without scrolling; libvterm checks that cell below.
      if (row == 25 && column == 80) continue;
      const int y = (row - 1) * 16 + 8;
      const console::Rgb want = ours.At((column - 1) * ourCellPx + 4, y);
      const console::Rgb got = theirs.At((column - 1) * theirCellPx + 4, y);
      if (want != got && ++differences <= 5) {
        ADD_FAILURE() << "cell " << column << "," << row << ": ansilove #" << std::hex
                      << int(got.red) << "," << int(got.green) << "," << int(got.blue)
                      << " headless #" << int(want.red) << "," << int(want.green) << ","
                      << int(want.blue);
      }
    }
  }
  EXPECT_EQ(differences, 0);

  // Code page 437 on the wire: each glyph of the high half as its byte, never as UTF-8.
  for (std::size_t at = 0; at < menu.bytes.size(); at += 2) {
    const std::uint8_t code = menu.bytes[at];
    if (code < 0x80) continue;
    std::string utf8;
    console::AppendUtf8(utf8, console::Cp437Unicode[code]);
    ASSERT_NE(bytes.find(static_cast<char>(code)), std::string::npos) << int(code);
    ASSERT_EQ(bytes.find(utf8), std::string::npos) << "UTF-8 of code " << int(code);
  }
  EXPECT_NE(bytes.find("\xdb"), std::string::npos);
  EXPECT_NE(bytes.find("\xdc"), std::string::npos);
  EXPECT_EQ(door.Connection().Reader().Scrolls(), 0);
}

// A board that writes DOOR32.SYS: the door talks on the socket handle the file names
// (telnet, comm type 2), and its standard input and output are left alone.
TEST_F(DoorEndToEnd, Door32SocketHandle) {
  const console::TextScreen menu = HeadlessScreen(Dir() / "menu", "");
  const console::TextScreen exit = HeadlessScreen(Dir() / "exit", "Left Enter");
  WriteBytes(Run() / "DOOR32.SYS",
             "2\r\n5\r\n38400\r\nBoard 1.0\r\n7\r\nPat Sample\r\nZed\r\n100\r\n60\r\n1\r\n3\r\n");
  DoorProcess door({"--door", "DOOR32.SYS"}, Run(), true, 5);
  Caller& caller = door.Connection();
  ASSERT_TRUE(caller.WaitForScreen(menu)) << caller.Mismatch(menu);
  EXPECT_NE(caller.Reader().TelnetCommands().find("\xff\xfb\x01"), std::string::npos);
  caller.Send(std::string(Left) + std::string("\r\0", 2));
  EXPECT_EQ(door.WaitForExit(), 0);
  ASSERT_TRUE(caller.WaitForClose());
  EXPECT_EQ(caller.Mismatch(exit), "");
  EXPECT_EQ(caller.Reader().Scrolls(), 0);
}

// A caller who hangs up ends the door at once with 129, wherever the program stands, and
// leaves no file and no process behind.
TEST_F(DoorEndToEnd, HangUpEndsTheDoor) {
  struct Step {
    std::string script;  // the headless keys to the same place
    std::string bytes;   // the caller's keys
  };
  struct Case {
    std::string name;
    std::vector<Step> steps;  // each sent once the one before it shows
  };
  const Case cases[] = {
      {"menu", {{"", ""}}},
      {"viewer", {{"Right Enter", std::string(Right) + "\r"}, {"PgDn", "\x1b[6~"}}},
      {"form", {{"Enter", "\r"}, {"code:65 code:66", "AB"}}},
  };
  for (const Case& test : cases) {
    const fs::path run = Run() / test.name;
    fs::create_directories(run);
    DoorProcess door({"--door"}, run);
    std::string script;
    for (std::size_t step = 0; step < test.steps.size(); ++step) {
      script += " " + test.steps[step].script;
      const console::TextScreen there =
          HeadlessScreen(Dir() / (test.name + std::to_string(step)), script);
      door.Connection().Send(test.steps[step].bytes);
      ASSERT_TRUE(door.Connection().WaitForScreen(there))
          << test.name << " " << step << ": " << door.Connection().Mismatch(there);
    }
    door.Connection().Close();
    EXPECT_EQ(door.WaitForExit(), 129) << test.name;
    EXPECT_TRUE(door.Gone()) << test.name;
    EXPECT_TRUE(fs::is_empty(run)) << test.name;
  }
}

// Every signal whose default action would end the process unseen ends the session through
// its way out instead: the caller's cursor is shown again before the line closes, and the
// code is 128 + N.
TEST_F(DoorEndToEnd, RequestsToEndCloseTheSessionThroughItsWayOut) {
  for (const int signalNumber : {SIGTERM, SIGUSR1, SIGALRM, SIGRTMIN + 2}) {
    const fs::path run = Run() / ("signal" + std::to_string(signalNumber));
    fs::create_directories(run);
    DoorProcess door({"--door"}, run);
    const console::TextScreen menu = HeadlessScreen(Dir() / "signal-menu", "");
    ASSERT_TRUE(door.Connection().WaitForScreen(menu)) << "signal " << signalNumber;
    const std::size_t before = door.Connection().Received().size();
    ::kill(door.Pid(), signalNumber);
    EXPECT_TRUE(door.Connection().WaitForClose()) << "signal " << signalNumber;
    EXPECT_NE(door.Connection().Received().find("\x1b[?25h", before), std::string::npos)
        << "signal " << signalNumber << ": the cursor was not given back";
    EXPECT_EQ(door.WaitForExit(), 128 + signalNumber) << "signal " << signalNumber;
  }
}

// A caller who types the last answer and hangs up at once: the file is written whole, as
// the headless run writes it, and then the door ends with 129.
TEST_F(DoorEndToEnd, HangUpWithTheLastAnswerStillWritesTheFile) {
  ASSERT_EQ(HeadlessRun(Dir() / "headless", "Enter" + FormScript(testsupport::ExampleTyped),
                        "screen.bin"),
            124);
  const console::TextScreen menu = HeadlessScreen(Dir() / "menu", "");
  DoorProcess door({"--door"}, Run());
  ASSERT_TRUE(door.Connection().WaitForScreen(menu)) << door.Connection().Mismatch(menu);
  // Every key in one piece, then the line drops: the keys are all read before the end of
  // the connection is, and the file is written before the door looks at the line again.
  door.Connection().Send("\r" + FormBytes(testsupport::ExampleTyped, false));
  door.Connection().Close();
  EXPECT_EQ(door.WaitForExit(), 129);
  EXPECT_TRUE(door.Gone());
  const std::string file = ReadBytes(Run() / "ZED-vnt!.app");
  EXPECT_EQ(file.size(), 1067u);
  EXPECT_EQ(file, ReadBytes(Dir() / "headless" / "ZED-vnt!.app"));
}

// The line drops while the door is inside the file write: the application file is a FIFO
// here, so the door's create waits for a reader, and the caller hangs up just then. The
// write goes on to the end regardless, and only then does the door end with 129.
TEST_F(DoorEndToEnd, HangUpDuringTheFileWrite) {
  ASSERT_EQ(HeadlessRun(Dir() / "headless", "Enter" + FormScript(testsupport::ExampleTyped),
                        "screen.bin"),
            124);
  const console::TextScreen menu = HeadlessScreen(Dir() / "menu", "");
  const fs::path file = Run() / "ZED-vnt!.app";
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  // A reader that reads nothing yet, behind a pipe filled up: the door's first write waits.
  const int fifo = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  const int filler = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(filler, 0);
  std::size_t filled = 0;
  for (ssize_t count; (count = ::write(filler, "x", 1)) > 0;) filled += 1;
  ::close(filler);
  DoorProcess door({"--door"}, Run());
  ASSERT_TRUE(door.Connection().WaitForScreen(menu)) << door.Connection().Mismatch(menu);
  door.Connection().Send("\r" + FormBytes(testsupport::ExampleTyped, false));
  // The kernel names where a process sleeps: a write into a full pipe waits for room.
  const fs::path wchan = "/proc/" + std::to_string(door.Pid()) + "/wchan";
  ASSERT_TRUE(door.Connection().WaitUntil([&] { return ReadBytes(wchan).ends_with("pipe_write"); }))
      << ReadBytes(wchan);
  door.Connection().Close();
  ::fcntl(fifo, F_SETFL, 0);
  std::string written;
  char bytes[4096];
  for (ssize_t count; (count = ::read(fifo, bytes, sizeof bytes)) > 0;) {
    written.append(bytes, static_cast<std::size_t>(count));
  }
  ::close(fifo);
  EXPECT_EQ(door.WaitForExit(), 129);
  EXPECT_TRUE(door.Gone());
  EXPECT_EQ(written, std::string(filled, 'x') + ReadBytes(Dir() / "headless" / "ZED-vnt!.app"));
}

// A lone ESC is the Escape key once the escape delay has passed with nothing after it: it
// closes the document, and the menu comes back.
TEST_F(DoorEndToEnd, LoneEscapeClosesTheDocument) {
  const console::TextScreen viewer = HeadlessScreen(Dir() / "viewer", "Right Enter");
  const console::TextScreen menu = HeadlessScreen(Dir() / "menu", "Right Enter Esc");
  DoorProcess door({"--door"}, Run());
  door.Connection().Send(std::string(Right) + "\r");
  ASSERT_TRUE(door.Connection().WaitForScreen(viewer)) << door.Connection().Mismatch(viewer);
  door.Connection().Send("\x1b");
  ASSERT_TRUE(door.Connection().WaitForScreen(menu)) << door.Connection().Mismatch(menu);
}

// The idle time runs out: one line tells the caller, and the door ends with 125.
TEST_F(DoorEndToEnd, IdleCallerIsToldAndTimedOut) {
  DoorProcess door({"--door", "--idle-minutes", "0.005"}, Run());
  Caller& caller = door.Connection();
  ASSERT_TRUE(caller.WaitUntil([&] { return caller.Screen().RowText(25).starts_with("No key"); }))
      << caller.Screen().Text();
  EXPECT_EQ(caller.Screen().RowText(25), "No key for 0.005 minutes: applyform has ended. Goodbye!");
  EXPECT_EQ(door.WaitForExit(), 125);
  EXPECT_TRUE(caller.WaitForClose());
  EXPECT_EQ(caller.Reader().Scrolls(), 0);
}

// A whole application typed over TCP with telnet, the client's own options thrown in: the
// file is byte for byte the headless run's, 255 and the high half of code page 437
// included.
TEST_F(DoorEndToEnd, WholeApplicationOverTelnetWritesTheHeadlessFile) {
  TESTSUPPORT_REQUIRE_PROGRAMS("socat");
  std::array<std::string, 31> answers = testsupport::ExampleTyped;
  answers[1] = "Pat S\x82mple";  // e acute
  answers[4] =
      "East\xff"
      "brook";
  answers[30] = "Z\x9b";
  const std::string script = "Enter" + FormScript(answers) + " Left Enter";
  ASSERT_EQ(HeadlessRun(Dir() / "headless", script, "screen.bin"), 0);
  const console::TextScreen menu = HeadlessScreen(Dir() / "menu", "");

  SocatDoor socat(Run(), "--door --telnet");
  ASSERT_NE(socat.Port(), 0) << "socat did not listen";
  const int fd = socat.Connect();
  ASSERT_GE(fd, 0);
  Caller caller(fd, true);
  constexpr int Iac = 255, Will = 251, Wont = 252, Do = 253, Dont = 254, Sb = 250, Se = 240;
  caller.Send(Bytes({Iac, Do, 1, Iac, Do,  3,  Iac, Will, 31, Iac, Sb, 31,
                     0,   80, 0, 25,  Iac, Se, Iac, Will, 24, Iac, Do, 34}));
  ASSERT_TRUE(caller.WaitForScreen(menu)) << caller.Mismatch(menu);
  ASSERT_TRUE(caller.WaitUntil([&] {
    return caller.Reader().TelnetCommands().find(Bytes({Iac, Wont, 34})) != std::string::npos;
  }));
  EXPECT_EQ(caller.Reader().TelnetCommands(),
            Bytes({Iac, Will, 1, Iac, Will, 3, Iac, Do, 31, Iac, Dont, 24, Iac, Wont, 34}));

  // A NOP among the keys is no key.
  caller.Send(Bytes({'\r', 0, Iac, 241}) + FormBytes(answers, true));
  ASSERT_TRUE(caller.WaitUntil([&] {
    return fs::exists(Run() / "Z\u00a2-vnt!.app") && caller.Mismatch(menu).empty();
  })) << caller.Mismatch(menu);
  caller.Send(std::string(Left) + "\r\n");
  EXPECT_EQ(socat.ExitCode(), "0\n");
  EXPECT_TRUE(caller.WaitForClose());
  EXPECT_EQ(ReadBytes(Run() / "Z\u00a2-vnt!.app"),
            ReadBytes(Dir() / "headless" / "Z\u00a2-vnt!.app"));
  EXPECT_EQ(caller.Reader().Scrolls(), 0);
}

// Debian's own telnet client, in tmux: it reaches the menu, the highlight moves, and Quit!
// ends the door with 0 and the client with it.
TEST_F(DoorEndToEnd, TelnetClientInTmux) {
  TESTSUPPORT_REQUIRE_PROGRAMS("socat", "telnet", "tmux");
  SocatDoor socat(Run(), "--door --telnet");
  ASSERT_NE(socat.Port(), 0) << "socat did not listen";
  const std::string tmux = "tmux -f /dev/null -L door-test-" + std::to_string(::getpid()) + " ";
  const std::string start = tmux + "new-session -d -s door -x 80 -y 25 'telnet 127.0.0.1 " +
                            std::to_string(socat.Port()) + "'";
  ASSERT_EQ(std::system(start.c_str()), 0) << start;
  const fs::path capture = Dir() / "capture";
  auto firstRow = [&] {
    const std::string command =
        tmux + "capture-pane -p -e -t door > " + Quoted(capture) + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) return std::string();
    const std::string text = ReadBytes(capture);
    return text.substr(0, text.find('\n'));
  };
  // The highlight (light grey ground, SGR 47) stands on the item named.
  auto highlighted = [&](const std::string& item) {
    return std::regex_search(firstRow(), std::regex("47m[^\x1b]*" + item));
  };
  auto waitFor = [&](const std::function<bool()>& condition) {
    const std::int64_t deadline = NowMs() + TimeoutMs;
    while (!condition()) {
      if (NowMs() > deadline) return false;
      ::poll(nullptr, 0, 50);
    }
    return true;
  };
  EXPECT_TRUE(waitFor([&] { return highlighted("Apply"); })) << firstRow();
  ASSERT_EQ(std::system((tmux + "send-keys -t door Right").c_str()), 0);
  EXPECT_TRUE(waitFor([&] { return highlighted("Areas") && !highlighted("Apply"); })) << firstRow();
  ASSERT_EQ(std::system((tmux + "send-keys -t door Left").c_str()), 0);
  EXPECT_TRUE(waitFor([&] { return highlighted("Apply"); })) << firstRow();
  ASSERT_EQ(std::system((tmux + "send-keys -t door Left").c_str()), 0);
  EXPECT_TRUE(waitFor([&] { return highlighted("Quit!"); })) << firstRow();
  ASSERT_EQ(std::system((tmux + "send-keys -t door Enter").c_str()), 0);
  EXPECT_EQ(socat.ExitCode(), "0\n");
  // The client sees the connection close and ends, and its session with it.
  EXPECT_TRUE(waitFor(
      [&] { return std::system((tmux + "has-session -t door 2>/dev/null").c_str()) != 0; }));
  std::system((tmux + "kill-server 2>/dev/null").c_str());
}

}  // namespace
}  // namespace applyform

namespace applyform {
namespace {

// The door's options on the real command line: both forms of the drop file, the lone
// operand only right after --door, and each bad form a usage error (2). A drop file that
// cannot be used is 1; standard input at its end is a caller already gone (129).
TEST_F(DoorEndToEnd, CommandLine) {
  WriteBytes(Dir() / "local.sys", "0\r\n0\r\n");
  WriteBytes(Dir() / "closed.sys", "2\r\n77\r\n");
  struct Case {
    std::string arguments;
    int exitCode;
    std::string says;
  };
  const std::string local = Quoted(Dir() / "local.sys");
  const Case cases[] = {
      {"--door", 129, ""},
      {"--door " + local + " --telnet --idle-minutes 0.5", 129, ""},
      {"--door=" + local, 129, ""},
      {"--door --telnet --idle-minutes=2.5", 129, ""},
      {"--door " + local + " extra", 2, "unexpected argument 'extra'"},
      {"--door --telnet " + local, 2, "unexpected argument"},
      {"--door=", 2, "--door= needs a drop file name"},
      {"--telnet", 2, "--telnet works only with --door"},
      {"--idle-minutes 3", 2, "--idle-minutes works only with --door"},
      {"--door --idle-minutes 0", 2, "--idle-minutes needs a number"},
      {"--door --idle-minutes -1", 2, "--idle-minutes needs a number"},
      {"--door --idle-minutes 5m", 2, "--idle-minutes needs a number"},
      {"--door --idle-minutes 1441", 2, "--idle-minutes needs a number"},
      {"--door --headless", 2, "--door cannot be combined with --headless"},
      {"--door /nonexistent/DOOR32.SYS", 1, "cannot read the drop file"},
      {"--door " + Quoted(Dir() / "closed.sys"), 1, "handle 77 is not an open descriptor"},
  };
  for (const Case& test : cases) {
    const std::string command = std::string(APPLYFORM_BINARY) + " " + test.arguments +
                                " </dev/null >/dev/null 2>" + Quoted(Dir() / "stderr");
    const int status = std::system(command.c_str());
    const std::string stderrText = ReadBytes(Dir() / "stderr");
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, test.exitCode) << test.arguments << "\n"
                                                                           << stderrText;
    EXPECT_NE(stderrText.find(test.says), std::string::npos) << test.arguments << "\n"
                                                             << stderrText;
  }
}

// On a terminal line (an SSH forced command with a pseudo-terminal) the door sets the line
// raw while it runs and gives it back; SIGHUP from the line's hang-up ends it with 129.
TEST_F(DoorEndToEnd, TerminalLineSetRawAndBack) {
  harness::PtyOptions options;
  options.arguments = {"--door"};
  options.workingDirectory = Run().string();
  {
    harness::PtySession session(APPLYFORM_BINARY, options);
    ASSERT_TRUE(session.WaitForText("Apply")) << session.Screen().Text();
    EXPECT_EQ(session.TerminalModes().c_lflag & (ICANON | ECHO), 0u);
    session.Send(std::string(Left) + "\r");
    ASSERT_TRUE(session.WaitForExit());
    EXPECT_EQ(session.ExitCode(), 0);
    EXPECT_EQ(session.TerminalModes().c_lflag & (ICANON | ECHO), tcflag_t(ICANON | ECHO));
  }
  harness::PtySession session(APPLYFORM_BINARY, options);
  ASSERT_TRUE(session.WaitForText("Apply")) << session.Screen().Text();
  session.Signal(SIGHUP);
  ASSERT_TRUE(session.WaitForExit());
  EXPECT_EQ(session.ExitCode(), 129);
}

}  // namespace
}  // namespace applyform
