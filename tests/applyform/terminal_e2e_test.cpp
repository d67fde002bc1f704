// applyform itself in a pseudo-terminal, read by a terminal emulator: keys sent as the
// byte sequences terminals send, the screen compared cell by cell with the model that a
// headless run of the same keys ends on.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "console/text_screen.h"
#include "harness/pty_session.h"
#include "harness/screen_compare.h"
#include "harness/virtual_terminal.h"

namespace {

using harness::ExpectedColors;
using harness::PtyOptions;
using harness::PtySession;

struct Step {
  std::string bytes;   // what the terminal sends
  std::string script;  // the same key in a --keys script
};

std::string Cp437Row(const console::TextScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= console::ScreenColumns; ++column) {
    text += static_cast<char>(screen.Cell(column, row).character);
  }
  return text;
}

std::string Printable(std::string_view bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c == 0x1B) {
      text += "ESC";
    } else if (c < 0x20 || c == 0x7F) {
      text += "^" + std::string(1, static_cast<char>(c ^ 0x40));
    } else {
      text += static_cast<char>(c);
    }
  }
  return text;
}

class TerminalRun : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = std::filesystem::temp_directory_path() /
                 ("terminal_e2e_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  static std::optional<console::TextScreen> ReadScreen(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.size() != console::ScreenBytes) return std::nullopt;
    console::TextScreen screen;
    std::copy(bytes.begin(), bytes.end(), screen.bytes.begin());
    return screen;
  }

  // The model a headless run of these keys ends on, and its exit code.
  std::pair<console::TextScreen, int> Headless(const std::string& script) {
    const std::filesystem::path shot = directory_ / ("headless" + std::to_string(runs_++) + ".bin");
    const std::string command = std::string(APPLYFORM_BINARY) + " --headless --keys '" + script +
                                "' --screenshot " + shot.string() + " </dev/null >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    std::optional<console::TextScreen> screen = ReadScreen(shot);
    EXPECT_TRUE(screen) << command;
    return {screen.value_or(console::TextScreen{}), WEXITSTATUS(status)};
  }

  PtyOptions Options(std::vector<std::string> arguments = {}) const {
    PtyOptions options;
    options.arguments = std::move(arguments);
    options.workingDirectory = directory_.string();
    return options;
  }

  static ::testing::AssertionResult Shows(PtySession& session, const console::TextScreen& screen,
                                          ExpectedColors colors = ExpectedColors::Cube256) {
    std::string mismatch;
    if (session.WaitUntil([&] {
          mismatch = harness::ScreenMismatch(session.Screen(), screen, colors);
          return mismatch.empty();
        })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << mismatch << session.Screen().Text();
  }

  // Sends each step once the terminal shows what the one before led to, and checks the
  // terminal then shows what the same keys give headless. Returns the last headless run.
  std::pair<console::TextScreen, int> Play(PtySession& session, const std::vector<Step>& steps,
                                           ExpectedColors colors = ExpectedColors::Cube256) {
    std::string script;
    std::pair<console::TextScreen, int> expected = Headless(script);
    EXPECT_TRUE(Shows(session, expected.first, colors)) << "at start";
    for (const Step& step : steps) {
      SCOPED_TRACE("after " + script + " then " + Printable(step.bytes) + " (" + step.script + ")");
      script += (script.empty() ? "" : " ") + step.script;
      const console::TextScreen before = expected.first;
      expected = Headless(script);
      // A key that changed nothing could not be told from one still unread.
      EXPECT_NE(expected.first, before) << "step changes nothing: choose another";
      session.Send(step.bytes);
      EXPECT_TRUE(Shows(session, expected.first, colors));
    }
    return expected;
  }

  std::filesystem::path directory_;
  int runs_ = 0;
};

TEST_F(TerminalRun, MenuMovesWithArrowsInEachFormThenCtrlCBreaks) {
  const std::filesystem::path shot = directory_ / "run.bin";
  PtySession session(APPLYFORM_BINARY, Options({"--screenshot", shot.string()}));
  Play(session, {
                    {"\x1b[C", "Right"},
                    {"\x1bOC", "Right"},
                    {"\x1b[1;5D", "Left"},
                });
  session.Send("\x03");
  ASSERT_TRUE(session.WaitForExit());
  EXPECT_EQ(session.ExitCode(), 255);
  const auto [screen, code] = Headless("Right Right Left Ctrl-Break");
  EXPECT_EQ(code, 255);
  // The run's own screenshot is the model the terminal showed, "^C" at the cursor included.
  const std::optional<console::TextScreen> own = ReadScreen(shot);
  ASSERT_TRUE(own);
  EXPECT_EQ(*own, screen);
  EXPECT_NE(Cp437Row(screen, 1).find("^C"), std::string::npos);
  EXPECT_NE(session.Output().find("^C"), std::string::npos);
  // The menu uses all 25 rows: the shell's prompt comes on a line below them, so the
  // terminal has scrolled one row.
  EXPECT_EQ(harness::ScreenMismatch(session.Screen(), screen, ExpectedColors::Cube256, 1), "");
  EXPECT_TRUE(session.Screen().CursorVisible());
  EXPECT_EQ(session.Screen().CursorColumn(), 1);
  EXPECT_EQ(session.Screen().CursorRow(), 25);
  EXPECT_EQ(session.Screen().RowText(25), "");
}

TEST_F(TerminalRun, ViewerScrollsWithEveryFormOfThePageKeys) {
  // xterm fills erased cells with the current background; screen does not, so there the
  // blanks have to be written out.
  struct Case {
    const char* term;
    ExpectedColors colors;
    bool erases;
  };
  for (const Case& test : {Case{"xterm-256color", ExpectedColors::Cube256, true},
                           Case{"screen", ExpectedColors::AnsiBold, false}}) {
    SCOPED_TRACE(std::string("TERM=") + test.term);
    PtyOptions options = Options();
    options.term = test.term;
    PtySession session(APPLYFORM_BINARY, options);
    Play(session,
         {
             {"\x1b[C", "Right"},  // to Areas: 33 lines, so the window's top runs 0-9
             {"\r", "Enter"},
             {"\x1b[6~", "PgDn"},
             {"\x1bOA", "Up"},
             {"\x1b[H", "Home"},
             {"\x1b[B", "Down"},
             {"\x1b[4~", "End"},
             {"\x1b[5~", "PgUp"},
             {"\x1bOB", "Down"},
             {"\x1b[7~", "Home"},  // rxvt
             {"\x1b[8~", "End"},
             {"\x1b[1~", "Home"},  // tmux, screen, the Linux console
             {"\x1bOF", "End"},    // xterm
             {"\x1bOH", "Home"},
             {"\x1b[F", "End"},
             {"\x1b", "Esc"},  // alone: Escape once the escape delay has passed
         },
         test.colors);
    // The window's rows were moved in the terminal, lines deleted and inserted under the
    // header, not sent again; blank runs erased only where that draws them right.
    const std::string& bytes = session.Output();
    EXPECT_TRUE(std::regex_search(bytes, std::regex("\\x1b\\[[0-9]*M")));
    EXPECT_TRUE(std::regex_search(bytes, std::regex("\\x1b\\[[0-9]*L")));
    EXPECT_EQ(std::regex_search(bytes, std::regex("\\x1b\\[[0-9]*[KX]")), test.erases);
    session.Send("\x03");
    ASSERT_TRUE(session.WaitForExit());
    EXPECT_EQ(session.ExitCode(), 255);
  }
}

// Whatever the terminal was left showing by the screens before, each new one comes out right.
TEST_F(TerminalRun, FromTheMenuIntoADocumentAndBackThenIntoTheForm) {
  PtySession session(APPLYFORM_BINARY, Options());
  Play(session, {
                    {"\x1b[C", "Right"},
                    {"\r", "Enter"},
                    {"\x1b[B", "Down"},
                    {"\x1b", "Esc"},
                    {"\x1b[D", "Left"},
                    {"\r", "Enter"},
                    {"Z", "\"Z\""},
                    {"\r", "Enter"},
                });
  session.Send("\x03");
  ASSERT_TRUE(session.WaitForExit());
}

TEST_F(TerminalRun, TypedTextReachesTheFormAsCodePage437) {
  for (const char* locale : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(std::string("LC_ALL=") + locale);
    PtyOptions options = Options();
    options.locale = locale;
    PtySession session(APPLYFORM_BINARY, options);
    Play(session, {
                      {"\r", "Enter"},  // Apply: the form's first field
                      {"Zo\xc3\xab", "\"Zo\xc3\xab\""},
                      {"\xe2\x96\x91\xc2\xbd", "\"\xe2\x96\x91\xc2\xbd\""},  // shade, one half
                      {"\x7f", "Backspace"},  // DEL, as most terminals send it
                      {"\b", "Backspace"},
                  });
    session.Send("\x03");
    ASSERT_TRUE(session.WaitForExit());
    EXPECT_EQ(session.ExitCode(), 255);
  }
}

TEST_F(TerminalRun, QuitLeavesTheExitScreenWithTheCursorAtRow15AndTheTerminalSane) {
  struct Case {
    const char* term;
    const char* colorTerm;
    ExpectedColors colors;
    const char* enter;
  };
  const std::vector<Case> cases{
      {"xterm-256color", "", ExpectedColors::Cube256, "\r"},
      {"xterm-256color", "truecolor", ExpectedColors::Exact, "\n"},
      {"screen", "", ExpectedColors::AnsiBold, "\r"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string("TERM=") + test.term + " COLORTERM=" + test.colorTerm);
    PtyOptions options = Options();
    options.term = test.term;
    options.colorTerm = test.colorTerm;
    PtySession session(APPLYFORM_BINARY, options);
    // Left from Apply wraps round to Quit!
    const auto [screen, code] =
        Play(session, {{"\x1b[D", "Left"}, {test.enter, "Enter"}}, test.colors);
    ASSERT_TRUE(session.WaitForExit());
    EXPECT_EQ(session.ExitCode(), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(harness::ScreenMismatch(session.Screen(), screen, test.colors), "");
    // The shell's prompt comes at column 1 of row 15, with a cursor to see.
    EXPECT_TRUE(session.Screen().CursorVisible());
    EXPECT_EQ(session.Screen().CursorColumn(), 1);
    EXPECT_EQ(session.Screen().CursorRow(), 15);
    const termios modes = session.TerminalModes();
    EXPECT_EQ(modes.c_lflag & (ECHO | ICANON | ISIG), static_cast<tcflag_t>(ECHO | ICANON | ISIG));
    EXPECT_TRUE(modes.c_iflag & ICRNL);
  }
}

// Every signal that would end the program, in each state the program waits in: a request
// to end gives 128 + N through the program's own way out, Ctrl-Break (SIGINT) gives 255, and
// the write faults' signals are ignored. Each way out leaves the terminal's settings as they
// were, the cursor shown, and the cursor on an empty line below the picture.
TEST_F(TerminalRun, SignalsInEachStateEndTheRunWithTheTerminalSane) {
  struct State {
    const char* name;
    const char* keys;    // sent first, as bytes
    const char* script;  // the same keys headless: what the terminal then shows
    int rows;
  };
  const std::vector<State> states{
      {"menu", "", "", 25},
      {"menu sliding", "\x1b[C", nullptr, 25},  // signalled during the move's delays
      {"document", "\x1b[C\r", "Right Enter", 25},
      {"form field", "\rZed", "Enter \"Zed\"", 25},
      {"terminal too small", "", nullptr, 24},
  };
  struct Signal {
    int number;
    int exitCode;  // 0: ignored, the run goes on
  };
  const std::vector<Signal> signals{
      {SIGINT, 255},  {SIGTERM, 143}, {SIGHUP, 129}, {SIGUSR1, 128 + SIGUSR1},
      {SIGALRM, 142}, {SIGPIPE, 0},   {SIGXFSZ, 0},
  };
  for (const State& state : states) {
    std::optional<console::TextScreen> shown;
    if (state.script != nullptr) shown = Headless(state.script).first;
    for (const Signal& signal : signals) {
      SCOPED_TRACE(std::string(state.name) + ", " + strsignal(signal.number));
      PtyOptions options = Options();
      options.rows = state.rows;
      PtySession session(APPLYFORM_BINARY, options);
      if (state.rows < console::ScreenRows) {
        ASSERT_TRUE(session.WaitForText("80x25"));
      } else {
        ASSERT_TRUE(Shows(session, Headless("").first));
      }
      session.Send(state.keys);
      if (shown) {
        ASSERT_TRUE(Shows(session, *shown));
      }
      session.Signal(signal.number);
      if (signal.exitCode == 0) {
        session.Send("\x03");  // still running: Ctrl-C ends it
      }
      ASSERT_TRUE(session.WaitForExit());
      const bool breaks = signal.exitCode == 0 || signal.exitCode == 255;
      EXPECT_EQ(session.ExitCode(), breaks ? 255 : signal.exitCode);
      const termios modes = session.TerminalModes();
      EXPECT_EQ(modes.c_lflag & (ECHO | ICANON | ISIG),
                static_cast<tcflag_t>(ECHO | ICANON | ISIG));
      EXPECT_TRUE(modes.c_iflag & ICRNL);
      const auto& screen = session.Screen();
      EXPECT_TRUE(screen.CursorVisible());
      EXPECT_EQ(screen.CursorColumn(), 1);
      EXPECT_GT(screen.CursorRow(), 1);
      for (int row = screen.CursorRow(); row <= screen.Rows(); ++row) {
        EXPECT_EQ(screen.RowText(row), "") << "row " << row << " under the cursor";
      }
      if (!shown) continue;
      // The last picture, with "^C" after a break; the cursor on the row below its last
      // used row, the terminal scrolled one row when that is row 25.
      const console::TextScreen last =
          breaks ? Headless(std::string(state.script) + " Ctrl-Break").first : *shown;
      const int lastRow = console::LastUsedRow(last);
      const int scrolled = lastRow == console::ScreenRows ? 1 : 0;
      EXPECT_EQ(screen.CursorRow(), lastRow + 1 - scrolled);
      EXPECT_EQ(harness::ScreenMismatch(screen, last, ExpectedColors::Cube256, scrolled), "");
    }
  }
}

// On a terminal larger than 80x25 the picture keeps to its top left 80x25 cells. Whole
// sessions (every document scrolled every way, the menu moves between them, a form page,
// Quit!) leave every other cell blank in the default colours: what the program wrote is
// played again into a terminal of the same size that held text all over before, and
// checked after each sequence from the program's first clear on.
TEST_F(TerminalRun, LargerTerminalsShowThePictureInTheTopLeft80x25Only) {
  std::vector<Step> documents;
  for (int item = 2; item <= 6; ++item) {  // Areas to Interneto
    documents.insert(documents.end(), {{"\x1b[C", "Right"}, {"\r", "Enter"}});
    // Contact fits in its window: nothing to scroll.
    if (item == 5) {
      documents.push_back({"\x1b", "Esc"});
      continue;
    }
    documents.insert(documents.end(), {{"\x1b[4~", "End"},
                                       {"\x1b[A", "Up"},
                                       {"\x1b[A", "Up"},
                                       {"\x1b[5~", "PgUp"},
                                       {"\x1b[B", "Down"},
                                       {"\x1b[6~", "PgDn"},
                                       {"\x1bOA", "Up"},
                                       {"\x1b[H", "Home"},
                                       {"\x1b", "Esc"}});
  }
  documents.insert(documents.end(), {{"\x1b[C", "Right"}, {"\r", "Enter"}});  // Quit!
  const std::vector<Step> form{{"\r", "Enter"}, {"Zed", "\"Zed\""}, {"\r", "Enter"}};
  struct Size {
    int columns, rows;
  };
  for (const Size size : {Size{100, 30}, Size{132, 50}, Size{81, 26}}) {
    for (const bool quits : {true, false}) {
      SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows) +
                   (quits ? ", documents and Quit!" : ", a form page"));
      PtyOptions options = Options();
      options.columns = size.columns;
      options.rows = size.rows;
      PtySession session(APPLYFORM_BINARY, options);
      const auto [screen, code] = Play(session, quits ? documents : form);
      if (!quits) session.Send("\x03");
      ASSERT_TRUE(session.WaitForExit());
      EXPECT_EQ(session.ExitCode(), quits ? 0 : 255);
      if (quits) {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(harness::ScreenMismatch(session.Screen(), screen, ExpectedColors::Cube256), "");
      }
      EXPECT_EQ(harness::OutsideMismatch(session.Screen()), "");

      harness::VirtualTerminal replay(size.columns, size.rows);
      replay.Feed("\x1b[45m\x1b[2J\x1b[1;1H" + std::string(size.columns * size.rows, 'x'));
      const std::string_view output = session.Output();
      const std::size_t start = output.find("\x1b[2J");
      ASSERT_NE(start, std::string_view::npos);
      replay.Feed(output.substr(0, start + 4));
      for (std::size_t at = start + 4; at < output.size();) {
        const std::size_t next = std::min(output.find('\x1b', at + 1), output.size());
        replay.Feed(output.substr(at, next - at));
        at = next;
        if (output.compare(at, 3, "\x1b[r") == 0) continue;  // a region's scroll half done
        const std::string outside = harness::OutsideMismatch(replay);
        ASSERT_EQ(outside, "") << "after byte " << at << " of " << output.size();
      }
    }
  }
}

TEST_F(TerminalRun, TooSmallTerminalShowsTheSizeNeededAndGoesOnWhenResized) {
  PtyOptions options = Options();
  options.rows = 24;
  PtySession session(APPLYFORM_BINARY, options);
  ASSERT_TRUE(session.WaitForText("80x25")) << session.Screen().Text();
  session.Send("\x1b[C");  // typed while too small: kept for when the menu can be seen
  session.Resize(80, 25);
  EXPECT_TRUE(Shows(session, Headless("Right").first));
  session.Send("\x03");
  ASSERT_TRUE(session.WaitForExit());
  EXPECT_EQ(session.ExitCode(), 255);
}

TEST_F(TerminalRun, WithoutATerminalPointsToHeadless) {
  const std::filesystem::path output = directory_ / "out.txt";
  const int status = std::system(
      (std::string(APPLYFORM_BINARY) + " </dev/null >" + output.string() + " 2>&1").c_str());
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream in(output);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(text.find("--headless"), std::string::npos) << text;
}

}  // namespace
