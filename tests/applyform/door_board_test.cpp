// The door on real boards: the client told apart by its answer to ESC [ c, the drop file's
// time left and emulation, a caller's window smaller than the screen, callers who do not
// read or only send NUL, and the drop files a board should never hand over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness/process.h"
#include "tests/applyform/door_test_support.h"
#include "tests/applyform/form_test_support.h"

namespace applyform {
namespace {

using namespace testsupport::door;
namespace fs = std::filesystem;

class DoorOnBoard : public testsupport::InTempDirectory {
 protected:
  fs::path Run() const { return Dir() / "run"; }
  void SetUp() override {
    InTempDirectory::SetUp();
    fs::create_directories(Run());
  }
};

// The codes that reach the form as typed (not Enter, Backspace, Escape, Ctrl-C or NUL).
std::vector<int> TypableControlCodes() {
  std::vector<int> codes;
  for (int code = 1; code < 0x20; ++code) {
    if (code != 3 && code != 8 && code != 10 && code != 13 && code != 27) codes.push_back(code);
  }
  return codes;
}

// Control codes typed into a field reach a VT-style client only as their look-alikes (no
// byte below 0x20 but ESC and BEL on the line), and a CTerm terminal as the codes themselves
// but for the few it acts on; either way the screen is the headless one, cell for cell.
TEST_F(DoorOnBoard, ControlCodesAsCellsReachEachClientAsItShowsThem) {
  std::string script = "Enter";
  std::string bytes = "\r";
  for (int code : TypableControlCodes()) {
    script += " code:" + std::to_string(code);
    bytes += static_cast<char>(code);
  }
  const console::TextScreen typed = HeadlessScreen(Dir() / "typed", script);
  for (const Client client : {Client::VtStyle, Client::Cterm}) {
    const bool cterm = client == Client::Cterm;
    const fs::path run = Run() / (cterm ? "cterm" : "vt");
    fs::create_directories(run);
    DoorProcess door({"--door"}, run, false, 0, client);
    Caller& caller = door.Connection();
    caller.Send(bytes);
    ASSERT_TRUE(caller.WaitForScreen(typed))
        << (cterm ? "cterm " : "vt ") << caller.Mismatch(typed);
    const std::string& received = caller.Received();
    for (std::size_t at = 0; at < received.size(); ++at) {
      const auto byte = static_cast<std::uint8_t>(received[at]);
      if (byte == 0x1B || byte == 0x07) continue;
      if (cterm) {
        EXPECT_TRUE(byte != 8 && byte != 9 && byte != 10 && byte != 12 && byte != 13 && byte != 26)
            << "cterm: code " << int(byte) << " at " << at;
      } else {
        EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << "vt: code " << int(byte) << " at " << at;
      }
    }
    // The CTerm terminal gets the pictures themselves: Ctrl-K's male sign, the arrows.
    for (const char code : {'\x0b', '\x18', '\x19'}) {
      EXPECT_EQ(received.find(code) != std::string::npos, cterm) << int(code);
    }
  }
}

// The header of every document, read by a VT-style client: the arrows' look-alikes where
// the arrows are, row 5 cell for cell as headless shows it (nothing shifted left).
TEST_F(DoorOnBoard, DocumentHeadersAlignedForVtStyleClients) {
  for (int document = 1; document <= 5; ++document) {
    std::string script, bytes;
    for (int move = 0; move < document; ++move) {
      script += "Right ";
      bytes += "\x1b[C";
    }
    script += "Enter";
    bytes += "\r";
    const console::TextScreen viewer =
        HeadlessScreen(Dir() / ("document" + std::to_string(document)), script);
    const fs::path run = Run() / std::to_string(document);
    fs::create_directories(run);
    DoorProcess door({"--door"}, run);
    door.Connection().Send(bytes);
    ASSERT_TRUE(door.Connection().WaitForScreen(viewer))
        << "document " << document << ": " << door.Connection().Mismatch(viewer);
    const std::string row5 = door.Connection().Screen().RowText(5);
    EXPECT_NE(row5.find("^, v"), std::string::npos) << "document " << document << ": " << row5;
  }
}

// A DOOR32.SYS on the socket it names (comm type 2), with the lines given from line 9 on.
std::string Door32(const std::string& minutesLeft, const std::string& emulation) {
  return "2\r\n5\r\n38400\r\nBoard 1.0\r\n7\r\nPat Sample\r\nZed\r\n100\r\n" + minutesLeft +
         "\r\n" + emulation + "\r\n3\r\n";
}

// One minute left: the warning at once on row 25, the picture back with the next key, the
// goodbye at 60 s and 125.
TEST_F(DoorOnBoard, Door32TimeLeftWarnsThenEnds) {
  const console::TextScreen areas = HeadlessScreen(Dir() / "areas", "Right");
  WriteBytes(Run() / "DOOR32.SYS", Door32("1", "1"));
  DoorProcess door({"--door", "DOOR32.SYS"}, Run(), true, 5);
  Caller& caller = door.Connection();
  const std::int64_t startMs = NowMs();
  ASSERT_TRUE(caller.WaitUntil([&] { return caller.Screen().RowText(25).starts_with("Less"); }))
      << caller.Screen().Text();
  EXPECT_EQ(caller.Screen().RowText(25),
            "Less than a minute left on the board: applyform ends when your time is up.");
  caller.Send("\x1b[C");
  ASSERT_TRUE(caller.WaitForScreen(areas)) << caller.Mismatch(areas);
  ASSERT_TRUE(
      caller.WaitUntil([&] { return caller.Screen().RowText(25).starts_with("Your"); }, 70000));
  const std::int64_t elapsedMs = NowMs() - startMs;
  EXPECT_EQ(caller.Screen().RowText(25),
            "Your time on the board is up: applyform has ended. Goodbye!");
  EXPECT_GE(elapsedMs, 59000);
  EXPECT_LE(elapsedMs, 62000);
  EXPECT_EQ(door.WaitForExit(), 125);
}

// A DOOR.SYS (52 lines CR LF, 31 lines LF) starts the door on standard input and output,
// with its seconds left: the warning, then the goodbye and 125.
TEST_F(DoorOnBoard, DoorSysOnStandardInputAndOutput) {
  struct Case {
    std::size_t lines;
    std::string end;
    std::string port;
  };
  const Case cases[] = {{52, "\r\n", "COM0:"}, {31, "\n", "COM1:"}};
  for (const Case& test : cases) {
    const fs::path run = Run() / std::to_string(test.lines);
    fs::create_directories(run);
    std::string text;
    for (std::size_t line = 1; line <= test.lines; ++line) {
      text += line == 1 ? test.port : line == 18 ? "2" : line == 19 ? "1" : line == 20 ? "GR" : "x";
      text += test.end;
    }
    WriteBytes(run / "DOOR.SYS", text);
    DoorProcess door({"--door", "DOOR.SYS"}, run);
    Caller& caller = door.Connection();
    const std::int64_t startMs = NowMs();
    EXPECT_TRUE(caller.WaitUntil([&] { return caller.Screen().RowText(25).starts_with("Less"); }))
        << test.lines << ": " << caller.Screen().Text();
    EXPECT_TRUE(caller.WaitUntil([&] { return caller.Screen().RowText(25).starts_with("Your"); }))
        << test.lines;
    EXPECT_EQ(door.WaitForExit(), 125) << test.lines;
    EXPECT_GE(NowMs() - startMs, 1900) << test.lines;
  }
}

// Emulation 0 (DOOR32.SYS) or NG (DOOR.SYS): the caller reads plain words and not one ESC,
// the sysop a line on standard error, and the door ends with 1.
TEST_F(DoorOnBoard, AsciiOnlyCallerIsToldInPlainText) {
  WriteBytes(Run() / "DOOR32.SYS", Door32("60", "0"));
  DoorProcess door({"--door", "DOOR32.SYS"}, Run(), true, 5);
  EXPECT_EQ(door.WaitForExit(), 1);
  ASSERT_TRUE(door.Connection().WaitForClose());
  const std::string& received = door.Connection().Received();
  EXPECT_NE(received.find("applyform needs a terminal with ANSI"), std::string::npos) << received;
  EXPECT_EQ(received.find('\x1b'), std::string::npos);
  EXPECT_EQ(received.find('\xff'), std::string::npos) << "no telnet negotiation either";
}

// A caller whose window is 80x24 (NAWS) is told so before anything is drawn; the picture
// follows a key, which is not taken as a key of the program.
TEST_F(DoorOnBoard, SmallWindowIsToldAndThePictureFollowsAKey) {
  const console::TextScreen menu = HeadlessScreen(Dir() / "menu", "");
  DoorProcess door({"--door", "--telnet"}, Run(), true);
  Caller& caller = door.Connection();
  caller.Send(Bytes({255, 251, 31, 255, 250, 31, 0, 80, 0, 24, 255, 240}));
  ASSERT_TRUE(caller.WaitUntil([&] { return caller.Screen().RowText(1).starts_with("Your"); }))
      << caller.Screen().Text();
  EXPECT_EQ(caller.Screen().RowText(1),
            "Your window is 80x24: applyform needs 80 columns by 25 rows.");
  ::poll(nullptr, 0, 300);
  EXPECT_FALSE(caller.WaitUntil([&] { return caller.Mismatch(menu).empty(); }, 200));
  caller.Send("\x1b[C");  // would move the highlight, were it a key of the program
  ASSERT_TRUE(caller.WaitForScreen(menu)) << caller.Mismatch(menu);
}

// A caller who stops reading while the door has much to send: each request to end still
// ends the door within a second, with its own code.
TEST_F(DoorOnBoard, SignalEndsTheDoorWhileTheCallerDoesNotRead) {
  for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    const fs::path run = Run() / std::to_string(signalNumber);
    fs::create_directories(run);
    DoorProcess door({"--door"}, run, false, 0, Client::VtStyle, 4096);
    const int fd = door.Connection().Fd();
    // A document paged down and up, each key a screenful, and nothing read: once what has
    // come stops growing, the door waits for room to write.
    std::string keys = "\x1b[C\r";
    for (int page = 0; page < 10; ++page) keys += "\x1b[6~\x1b[5~";
    door.Connection().Send(keys);
    int queued = -1;
    std::int64_t changedMs = NowMs();
    const std::int64_t startMs = NowMs();
    while (queued <= 3 || NowMs() - changedMs < 300) {  // past the ESC [ c, then still
      int now = 0;
      ::ioctl(fd, FIONREAD, &now);
      if (now != queued) {
        queued = now;
        changedMs = NowMs();
      }
      ::poll(nullptr, 0, 10);
      ASSERT_LT(NowMs() - startMs, 10000);
    }
    const std::int64_t signalledMs = NowMs();
    ::kill(door.Pid(), signalNumber);
    EXPECT_EQ(door.WaitForExit(1000), signalNumber == SIGINT ? 130 : 128 + signalNumber)
        << "signal " << signalNumber;
    EXPECT_LT(NowMs() - signalledMs, 1000) << "signal " << signalNumber;
  }
}

// NUL (some clients' anti-idle string) and telnet NOPs are no keys: the idle time runs out.
TEST_F(DoorOnBoard, NulAndNopDoNotKeepAnIdleCallerOn) {
  DoorProcess door({"--door", "--telnet", "--idle-minutes", "0.01"}, Run(), true);
  Caller& caller = door.Connection();
  const std::int64_t startMs = NowMs();
  std::optional<int> exitCode;
  while (!exitCode && NowMs() - startMs < 5000) {
    ::send(caller.Fd(), std::string("\0\xff\xf1", 3).data(), 3, MSG_DONTWAIT | MSG_NOSIGNAL);
    exitCode = door.WaitForExit(100);
  }
  EXPECT_EQ(exitCode, 125);
  EXPECT_LT(NowMs() - startMs, 2000);
}

// Ctrl-C inside an escape sequence the caller's terminal started: Ctrl-Break at once.
TEST_F(DoorOnBoard, CtrlCInsideAnEscapeSequence) {
  for (const std::string prefix : {"\x1b[", "\x1bO", "\x1b[1;"}) {
    const fs::path run = Run() / std::to_string(prefix.size());
    fs::create_directories(run);
    DoorProcess door({"--door"}, run);
    door.Connection().Send(prefix);
    ::poll(nullptr, 0, 20);
    door.Connection().Send("\x03");
    EXPECT_EQ(door.WaitForExit(2000), 255) << testing::PrintToString(prefix);
  }
}

// Drop files a board should never hand over, and handles that are no socket: each the
// one-line message (controls escaped), exit 1, nothing sent and nothing written.
TEST_F(DoorOnBoard, DropFileFaults) {
  WriteBytes(Dir() / "big.sys", "2\r\n5\r\n" + std::string(1024 * 1024, 'x'));
  WriteBytes(Dir() / "escape.sys", "\x1b]0;owned\x07\x1b[2J\r\n5\r\n");
  WriteBytes(Dir() / "log.sys", "2\r\n6\r\n");
  ASSERT_EQ(::mkfifo((Dir() / "fifo.sys").c_str(), 0600), 0);
  fs::create_directories(Dir() / "folder.sys");
  struct Case {
    std::string file;
    std::string says;
  };
  const Case cases[] = {
      {(Dir() / "folder.sys").string(), "a directory, not a regular file"},
      {"/dev/zero", "not a regular file"},
      {(Dir() / "fifo.sys").string(), "not a regular file"},
      {(Dir() / "big.sys").string(), "larger than 64 kB"},
      {(Dir() / "escape.sys").string(), "'\\x1b]0;owned\\x07\\x1b[2J'"},
      {(Dir() / "log.sys").string(), "handle 6 is not a socket"},
  };
  for (const Case& test : cases) {
    WriteBytes(Dir() / "log", "");
    const std::string command = "timeout 5 " + std::string(APPLYFORM_BINARY) + " --door " +
                                Quoted(test.file) + " <&- >" + Quoted(Dir() / "stdout") + " 2>" +
                                Quoted(Dir() / "stderr") + " 6>>" + Quoted(Dir() / "log");
    const int status = std::system(command.c_str());
    const std::string stderrText = ReadBytes(Dir() / "stderr");
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << test.file << "\n" << stderrText;
    EXPECT_NE(stderrText.find(test.says), std::string::npos) << test.file << "\n" << stderrText;
    EXPECT_EQ(std::count(stderrText.begin(), stderrText.end(), '\n'), 1) << stderrText;
    EXPECT_EQ(stderrText.find('\x1b'), std::string::npos) << test.file;
    EXPECT_EQ(ReadBytes(Dir() / "stdout"), "") << test.file;
    EXPECT_EQ(ReadBytes(Dir() / "log"), "") << test.file;
  }
}

}  // namespace
}  // namespace applyform
