// The terminal display in a real pseudo-terminal, read by a terminal emulator: a probe
// program shows a pattern of every character and attribute through it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "console/display.h"
#include "console/keys.h"
#include "harness/pty_session.h"
#include "harness/screen_compare.h"

namespace {

using harness::ExpectedColors;
using harness::PtyOptions;
using harness::PtySession;

struct ProbeState {
  console::TextScreen screen;
  int cursorColumn = 0, cursorRow = 0;
  bool cursorVisible = false;
};

class TerminalDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ =
        std::filesystem::temp_directory_path() / ("terminal_display_" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::string Log() const { return (directory_ / "keys.log").string(); }
  std::string StatePath() const { return (directory_ / "state.bin").string(); }

  PtyOptions Options() const {
    PtyOptions options;
    options.arguments = {Log(), StatePath()};
    return options;
  }

  std::optional<ProbeState> State() const {
    std::ifstream in(StatePath(), std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.size() != console::ScreenBytes + 3) return std::nullopt;
    ProbeState state;
    std::copy(bytes.begin(), bytes.begin() + console::ScreenBytes, state.screen.bytes.begin());
    state.cursorColumn = static_cast<unsigned char>(bytes[console::ScreenBytes]);
    state.cursorRow = static_cast<unsigned char>(bytes[console::ScreenBytes + 1]);
    state.cursorVisible = bytes[console::ScreenBytes + 2] != 0;
    return state;
  }

  std::vector<int> Logged() const {
    std::ifstream in(Log());
    std::vector<int> codes;
    for (int code; in >> code;) codes.push_back(code);
    return codes;
  }

  // Waits until the emulator shows the probe's model, cursor included; on timeout the
  // mismatch is the failure message.
  ::testing::AssertionResult ShowsModel(PtySession& session,
                                        ExpectedColors colors = ExpectedColors::Cube256) {
    std::string mismatch = "no model written";
    const bool shown = session.WaitUntil([&] {
      const std::optional<ProbeState> state = State();
      if (!state) return false;
      mismatch = harness::ScreenMismatch(session.Screen(), state->screen, colors);
      const auto& terminal = session.Screen();
      if (mismatch.empty() && terminal.CursorVisible() != state->cursorVisible) {
        mismatch = "cursor visibility differs";
      } else if (mismatch.empty() && state->cursorVisible &&
                 (terminal.CursorColumn() != state->cursorColumn ||
                  terminal.CursorRow() != state->cursorRow)) {
        mismatch = "cursor at " + std::to_string(terminal.CursorColumn()) + "," +
                   std::to_string(terminal.CursorRow()) + ", model at " +
                   std::to_string(state->cursorColumn) + "," + std::to_string(state->cursorRow);
      }
      return mismatch.empty();
    });
    if (shown) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << mismatch;
  }

  void KeyAndWait(PtySession& session, std::string_view bytes) {
    const std::size_t before = Logged().size();
    session.Send(bytes);
    ASSERT_TRUE(session.WaitUntil([&] { return Logged().size() > before; }));
  }

  std::filesystem::path directory_;
};

TEST_F(TerminalDisplay, EveryCharacterAndColourInEachKindOfTerminal) {
  struct Case {
    const char* term;
    const char* colorTerm;
    const char* locale;
    ExpectedColors colors;
  };
  const std::vector<Case> cases{
      {"xterm-256color", "", "C.UTF-8", ExpectedColors::Cube256},
      {"xterm-256color", "truecolor", "C", ExpectedColors::Exact},
      {"tmux-256color", "24bit", "", ExpectedColors::Exact},
      {"screen-256color", "", "POSIX", ExpectedColors::Cube256},
      {"rxvt-unicode-256color", "", "", ExpectedColors::Cube256},
      {"xterm", "", "C", ExpectedColors::AnsiBold},
      {"linux", "", "", ExpectedColors::AnsiBold},
      {"no-such-terminal", "", "", ExpectedColors::Ansi16},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string("TERM=") + test.term + " COLORTERM=" + test.colorTerm +
                 " LC_ALL=" + test.locale);
    PtyOptions options = Options();
    options.term = test.term;
    options.colorTerm = test.colorTerm;
    options.locale = test.locale;
    PtySession session(TERMINAL_PROBE_BINARY, options);
    EXPECT_TRUE(ShowsModel(session, test.colors));
    KeyAndWait(session, "q");
    ASSERT_TRUE(session.WaitForExit());
    EXPECT_EQ(session.ExitCode(), 0);
    std::filesystem::remove(StatePath());
  }
}

TEST_F(TerminalDisplay, UpdatesSendOnlyWhatChanged) {
  PtySession session(TERMINAL_PROBE_BINARY, Options());
  ASSERT_TRUE(ShowsModel(session));
  const std::size_t firstScreen = session.Output().size();
  EXPECT_GT(firstScreen, 2000u);

  // A key that only moves the cursor: a cursor move is all that may be sent.
  std::size_t before = session.Output().size();
  KeyAndWait(session, "x");
  ASSERT_TRUE(ShowsModel(session));
  ASSERT_TRUE(session.WaitForQuiet(100));
  EXPECT_LT(session.Output().size() - before, 24u);

  // Scrolling changes every row; the emulator must still match cell for cell.
  KeyAndWait(session, "z");
  EXPECT_TRUE(ShowsModel(session));
  KeyAndWait(session, "z");
  EXPECT_TRUE(ShowsModel(session));

  KeyAndWait(session, "h");
  EXPECT_TRUE(ShowsModel(session));  // cursor hidden
  EXPECT_FALSE(session.Screen().CursorVisible());
  KeyAndWait(session, "s");
  EXPECT_TRUE(ShowsModel(session));
  EXPECT_TRUE(session.Screen().CursorVisible());

  const int bells = session.Screen().Bells();
  KeyAndWait(session, "b");
  EXPECT_TRUE(session.WaitUntil([&] { return session.Screen().Bells() == bells + 1; }));
}

TEST_F(TerminalDisplay, TooSmallTerminalWaitsWithANoteThenGoesOn) {
  PtyOptions options = Options();
  options.columns = 70;
  options.rows = 20;
  PtySession session(TERMINAL_PROBE_BINARY, options);
  ASSERT_TRUE(session.WaitForText("80x25")) << session.Screen().Text();
  EXPECT_NE(session.Screen().Text().find("70x20"), std::string::npos);

  // Keys typed meanwhile are kept, not read, until the picture can be seen.
  session.Send("k");
  ASSERT_TRUE(session.WaitForQuiet(300));
  EXPECT_TRUE(Logged().empty());

  session.Resize(80, 25);
  EXPECT_TRUE(ShowsModel(session));
  EXPECT_TRUE(session.WaitUntil([&] { return Logged() == std::vector<int>{'k'}; }));

  session.Resize(79, 30);
  ASSERT_TRUE(session.WaitForText("79x30"));
  session.Resize(100, 30);  // bigger than needed: the picture at the top left, nothing else
  EXPECT_TRUE(ShowsModel(session));
  EXPECT_EQ(session.Screen().RowText(26), "");
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(session.Screen().Cell(81, row).character, U' ') << "row " << row;
  }
}

// Whatever ends the program gives the terminal back: line settings restored, the cursor
// shown, the picture left standing. The program's own end leaves the cursor where the
// program put it; every other end puts it on a line below the picture (the pattern fills
// all 25 rows, so an 80x25 terminal scrolls one row; a taller one need not).
TEST_F(TerminalDisplay, EveryWayOutLeavesTheTerminalSane) {
  struct Case {
    const char* how;
    int signalNumber;  // 0: the key in `keys`
    const char* keys;
    int exitCode;
    int rows = 25;
  };
  const std::vector<Case> cases{
      {"quit", 0, "q", 0},
      {"quit, taller terminal", 0, "q", 0, 30},
      {"Ctrl-C", 0, "\x03", 255},
      {"Ctrl-C, taller terminal", 0, "\x03", 255, 26},
      {"SIGINT", SIGINT, "", 255},
      {"SIGTERM", SIGTERM, "", 128 + SIGTERM},
      {"SIGTERM, taller terminal", SIGTERM, "", 128 + SIGTERM, 30},
      {"SIGHUP", SIGHUP, "", 128 + SIGHUP},
      {"SIGUSR1", SIGUSR1, "", 128 + SIGUSR1},
      {"SIGUSR2", SIGUSR2, "", 128 + SIGUSR2},
      {"SIGALRM", SIGALRM, "", 128 + SIGALRM},
      {"SIGXCPU", SIGXCPU, "", 128 + SIGXCPU},
      {"SIGRTMIN", SIGRTMIN, "", 128 + SIGRTMIN},
      {"SIGSEGV", SIGSEGV, "", 128 + SIGSEGV},
      {"SIGABRT (std::terminate)", SIGABRT, "", 128 + SIGABRT},
      {"SIGQUIT", SIGQUIT, "", 128 + SIGQUIT},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.how);
    PtyOptions options = Options();
    options.rows = test.rows;
    PtySession session(TERMINAL_PROBE_BINARY, options);
    ASSERT_TRUE(ShowsModel(session));
    KeyAndWait(session, "h");  // the program's cursor hidden, as applyform ends
    ASSERT_TRUE(ShowsModel(session));
    if (test.signalNumber == 0) {
      session.Send(test.keys);
    } else {
      session.Signal(test.signalNumber);
    }
    ASSERT_TRUE(session.WaitForExit());
    EXPECT_EQ(session.ExitCode(), test.exitCode);
    const termios modes = session.TerminalModes();
    EXPECT_EQ(modes.c_lflag & (ECHO | ICANON | ISIG | IEXTEN),
              static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN));
    EXPECT_TRUE(modes.c_iflag & ICRNL);
    EXPECT_TRUE(session.Screen().CursorVisible());
    // The picture stays on the screen (no alternate screen).
    const std::optional<ProbeState> state = State();
    ASSERT_TRUE(state);
    const bool ownEnd = test.exitCode == 0;
    const int scrolled = ownEnd || test.rows > console::ScreenRows ? 0 : 1;
    EXPECT_EQ(
        harness::ScreenMismatch(session.Screen(), state->screen, ExpectedColors::Cube256, scrolled),
        "");
    if (ownEnd) {
      EXPECT_EQ(session.Screen().CursorColumn(), state->cursorColumn);
      EXPECT_EQ(session.Screen().CursorRow(), state->cursorRow);
    } else {
      EXPECT_EQ(session.Screen().CursorColumn(), 1);
      EXPECT_EQ(session.Screen().CursorRow(), std::min(test.rows, console::ScreenRows + 1));
      EXPECT_EQ(session.Screen().RowText(session.Screen().CursorRow()), "");
    }
    std::filesystem::remove(StatePath());
  }
}

// A stop from outside (SIGTSTP) and a typed Ctrl-Z alike: the terminal goes back to the
// shell, the cursor below the picture; on continuing the program takes it again and shows
// the whole picture anew.
TEST_F(TerminalDisplay, StopGivesTheTerminalBackAndContinueTakesItAgain) {
  for (const bool typed : {false, true}) {
    SCOPED_TRACE(typed ? "Ctrl-Z typed" : "SIGTSTP");
    PtySession session(TERMINAL_PROBE_BINARY, Options());
    ASSERT_TRUE(ShowsModel(session));
    auto echoes = [&] { return (session.TerminalModes().c_lflag & ECHO) != 0; };
    ASSERT_FALSE(echoes());
    auto stopped = [&] {
      std::ifstream in("/proc/" + std::to_string(session.ProgramPid()) + "/stat");
      const std::string stat{std::istreambuf_iterator<char>(in), {}};
      const std::size_t name = stat.rfind(')');
      return name != std::string::npos && stat.size() > name + 2 && stat[name + 2] == 'T';
    };
    if (typed) {
      session.Send("\x1a");
    } else {
      session.Signal(SIGTSTP);
    }
    EXPECT_TRUE(session.WaitUntil(stopped));
    EXPECT_TRUE(echoes());
    EXPECT_TRUE(session.WaitUntil([&] {
      return session.Screen().CursorVisible() && session.Screen().CursorRow() == 25 &&
             session.Screen().CursorColumn() == 1 && session.Screen().RowText(25).empty();
    }));
    session.Signal(SIGCONT);
    EXPECT_TRUE(session.WaitUntil([&] { return !echoes(); }));
    EXPECT_TRUE(ShowsModel(session));
    session.Send("\x1b[A");  // an extended key: logged as 0, then its scan code
    EXPECT_TRUE(session.WaitUntil([&] { return Logged().size() >= 2; }));
    EXPECT_EQ(Logged(), (std::vector<int>{0, console::ScanUp}));  // Ctrl-Z is no key
    std::filesystem::remove(Log());
    std::filesystem::remove(StatePath());
  }
}

// A character no PC key types is dropped with the bell, not silently.
TEST_F(TerminalDisplay, CharacterWithoutACodePage437CodeRingsTheBell) {
  PtySession session(TERMINAL_PROBE_BINARY, Options());
  ASSERT_TRUE(ShowsModel(session));
  const int bells = session.Screen().Bells();
  session.Send("\xe2\x82\xac");  // the euro sign
  EXPECT_TRUE(session.WaitUntil([&] { return session.Screen().Bells() == bells + 1; }));
  KeyAndWait(session, "x");
  EXPECT_EQ(Logged(), std::vector<int>{'x'});
}

TEST_F(TerminalDisplay, RefusesToRunWithoutATerminal) {
  const std::string output = (directory_ / "out.txt").string();
  struct Case {
    const char* how;
    std::string command;
  };
  const std::string probe = std::string(TERMINAL_PROBE_BINARY) + " " + Log() + " " + StatePath();
  const std::vector<Case> cases{
      {"no terminal at all", probe + " </dev/null >" + output + " 2>&1"},
      {"dumb terminal",
       "script -qec 'TERM=dumb " + probe + "' /dev/null </dev/null >" + output + " 2>&1"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.how);
    const int status = std::system(test.command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream in(output);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("--headless"), std::string::npos) << text;
  }
}

}  // namespace
