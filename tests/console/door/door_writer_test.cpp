// The door's ANSI-BBS writer, read back the way a caller's terminal program reads it: code
// page 437 bytes into a terminal emulator (libvterm), with a cursor that wraps at column 80
// as BBS terminals do.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "applyform/shell.h"
#include "console/console.h"
#include "console/door/ansi_bbs_writer.h"
#include "console/headless/headless_display.h"
#include "console/key_source.h"
#include "console/trace.h"
#include "harness/screen_compare.h"
#include "harness/virtual_terminal.h"
#include "tests/applyform/form_test_support.h"
#include "tests/support/ansi_bbs_reader.h"

namespace {

using console::AnsiBbsWriter;
using console::CursorState;
using console::TextScreen;

// A caller's screen: the writer's bytes through the reader into the emulator. raw: a BBS
// terminal that shows the control codes' pictures; otherwise a VT-style client.
struct CallerScreen {
  explicit CallerScreen(bool raw = true) : writer(raw), reader(false, raw), raw(raw) {}
  AnsiBbsWriter writer;
  testsupport::AnsiBbsReader reader;
  bool raw;
  harness::VirtualTerminal terminal{80, 25};
  std::string bytes;

  void Show(const TextScreen& screen, const CursorState& cursor) {
    const std::string update = writer.Update(screen, cursor);
    bytes += update;
    terminal.Feed(reader.Feed(update));
  }
  // Empty when the caller sees the model, its cursor included.
  std::string Mismatch(const TextScreen& screen, const CursorState& cursor) const {
    std::string report = harness::ScreenMismatch(
        terminal,
        harness::AsSentToCaller(screen, raw ? console::AnsiBbsGlyphs : console::PrintableGlyphs),
        harness::ExpectedColors::AnsiBold);
    if (terminal.CursorVisible() != cursor.Visible()) report += " cursor visibility differs;";
    if (cursor.Visible() &&
        (terminal.CursorColumn() != cursor.column || terminal.CursorRow() != cursor.row)) {
      report += " cursor at " + std::to_string(terminal.CursorColumn()) + "," +
                std::to_string(terminal.CursorRow()) + " instead of " +
                std::to_string(cursor.column) + "," + std::to_string(cursor.row) + ";";
    }
    if (reader.Scrolls() != 0) report += " the caller's screen scrolled;";
    return report;
  }
};

// Wherever a display would show the picture (before a wait or a key), the writer's bytes
// bring the caller's screen to exactly the model.
class CheckingTrace final : public console::Trace {
 public:
  explicit CheckingTrace(bool raw) : caller(raw) {}
  void Event(std::int64_t, std::string_view event) override {
    if (console == nullptr || !(event.starts_with("delay") || event.starts_with("key"))) return;
    ++updates;
    caller.Show(console->Screen(), console->Cursor());
    const std::string mismatch = caller.Mismatch(console->Screen(), console->Cursor());
    if (!mismatch.empty() && failures.size() < 3) {
      failures +=
          "update " + std::to_string(updates) + " (" + std::string(event) + "): " + mismatch + "\n";
    }
  }
  const console::Console* console = nullptr;
  CallerScreen caller;
  int updates = 0;
  std::string failures;
};

class DoorWriterRun : public testsupport::InTempDirectory {};

// Menu moves, a document scrolled every way (its header's arrows among them), the whole form
// with control codes typed into a field, the exit screen: to a BBS terminal that shows the
// control codes' pictures and to a VT-style client, to which each is a control.
TEST_F(DoorWriterRun, EveryUpdateOfAWholeRunDrawsTheModel) {
  std::string keys = "Right Right Enter Down Down PgDn End PgUp Home Up Esc Left Left Enter";
  keys += " \"Zed\" code:26 code:27 Backspace code:1 code:130 code:11 code:12 code:24 Enter";
  for (int field = 2; field <= 30; ++field) keys += " \"f" + std::to_string(field) + "\" Enter";
  keys += " \"ZED\" Enter Left Enter";
  for (const bool raw : {true, false}) {
    SCOPED_TRACE(raw ? "BBS terminal" : "VT-style client");
    const std::filesystem::path run = raw ? "bbs" : "vt";
    std::filesystem::create_directory(run);
    std::filesystem::current_path(run);
    console::HeadlessDisplay display;
    console::VirtualClock clock;
    CheckingTrace trace(raw);
    console::ScriptOnlyKeys script(console::KeyScript::Parse(keys));
    console::Console console(display, clock, script, &trace);
    trace.console = &console;
    const int code = testsupport::HaltCodeOf([&] { applyform::RunProgram(console); });
    std::filesystem::current_path("..");
    ASSERT_EQ(code, 0) << "the script should reach Quit!";
    trace.caller.Show(console.Screen(), console.Cursor());
    EXPECT_EQ(trace.failures, "");
    EXPECT_EQ(trace.caller.Mismatch(console.Screen(), console.Cursor()), "") << "the exit screen";
    EXPECT_GT(trace.updates, 100);
    // No control code the client acts on goes out as a cell, and ESC only starts a CSI.
    const std::string& bytes = trace.caller.bytes;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      const auto byte = static_cast<std::uint8_t>(bytes[at]);
      if (raw) {
        EXPECT_TRUE(byte != 0 && byte != 8 && byte != 9 && byte != 10 && byte != 12 && byte != 13 &&
                    byte != 26)
            << "control code " << int(byte) << " at byte " << at;
      } else {
        EXPECT_TRUE((byte >= 0x20 && byte != 0x7F) || byte == 0x1B)
            << "control code " << int(byte) << " at byte " << at;
      }
      if (byte == 0x1B) {
        EXPECT_EQ(bytes.substr(at + 1, 1), "[") << "at byte " << at;
      }
    }
    EXPECT_TRUE(std::filesystem::exists(run / "ZED-vnt!.app"));
  }
}

// Each control code and DEL as a cell: to a VT-style client the one printable byte of its
// look-alike, to a BBS terminal that shows their pictures the code itself but for the few it
// acts on. Either way the cell after it stays in its column.
TEST(DoorWriter, ControlCodesAsCells) {
  std::vector<int> codes;
  for (int code = 0; code < 0x20; ++code) codes.push_back(code);
  codes.push_back(0x7F);
  const std::string acted = std::string("\x07\x08\x09\x0a\x0c\x0d\x1a\x1b", 8);
  for (const bool raw : {false, true}) {
    for (const int code : codes) {
      TextScreen screen{};
      for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) screen.SetCell(column, row, {' ', 0x07});
      }
      const CursorState hidden{1, 1, console::CursorShapeHidden};
      CallerScreen caller(raw);
      caller.Show(screen, hidden);
      screen.SetCell(10, 3, {static_cast<std::uint8_t>(code), 0x07});
      screen.SetCell(11, 3, {'x', 0x07});
      const std::string before = caller.bytes;
      caller.Show(screen, hidden);
      const std::string update = caller.bytes.substr(before.size());
      const std::uint8_t sent = (raw ? console::AnsiBbsGlyphs : console::PrintableGlyphs)[code];
      EXPECT_EQ(update, "\x1b[3;10H" + std::string(1, static_cast<char>(sent)) + "x")
          << (raw ? "raw " : "vt ") << code;
      if (raw) {
        EXPECT_EQ(sent == code,
                  code != 0 && acted.find(static_cast<char>(code)) == std::string::npos)
            << code;
      } else {
        EXPECT_TRUE(sent >= 0x20 && sent != 0x7F) << code;
      }
      EXPECT_EQ(caller.Mismatch(screen, hidden), "") << (raw ? "raw " : "vt ") << code;
    }
  }
  // The arrows of a document's header.
  EXPECT_EQ(console::PrintableGlyphs[0x18], '^');
  EXPECT_EQ(console::PrintableGlyphs[0x19], 'v');
  EXPECT_EQ(console::PrintableGlyphs[0x1A], '>');
  EXPECT_EQ(console::PrintableGlyphs[0x1B], '<');
}

// Column 80 of row 25 is drawn by inserting it from column 79: no scroll, on its own or as
// part of a whole screen, and nothing else on the row moves.
TEST(DoorWriter, BottomRightCellWithoutScrolling) {
  TextScreen screen{};
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      screen.SetCell(column, row, {static_cast<std::uint8_t>('A' + (row + column) % 26), 0x1E});
    }
  }
  const CursorState hidden{1, 1, console::CursorShapeHidden};
  CallerScreen caller;
  caller.Show(screen, hidden);
  EXPECT_EQ(caller.Mismatch(screen, hidden), "");
  screen.SetCell(80, 25, {0xDB, 0x0C});
  screen.SetCell(79, 25, {0xDC, 0x4A});
  caller.Show(screen, hidden);
  EXPECT_EQ(caller.Mismatch(screen, hidden), "");
  screen.SetCell(80, 25, {'z', 0x07});
  const std::string before = caller.bytes;
  caller.Show(screen, hidden);
  EXPECT_EQ(caller.Mismatch(screen, hidden), "");
  EXPECT_NE(caller.bytes.find("\x1b[@", before.size()), std::string::npos);
}

// SGR as ANSI.SYS knows it: bold for the bright foregrounds and 5 for blink, and since it
// has no codes to turn either off alone, a reset (0) before anything they leave.
TEST(DoorWriter, ColoursInTheAnsiSysSubset) {
  struct Case {
    std::uint8_t from, to;
    std::string_view sgr;
  };
  const Case cases[] = {
      {0x07, 0x0F, "\x1b[1m"},          // bright: bold added, colour kept
      {0x0F, 0x07, "\x1b[0;37;40m"},    // bold off: reset, then all again
      {0x07, 0x1F, "\x1b[1;44m"},       // CGA blue background is ANSI 4
      {0x07, 0x84, "\x1b[5;31m"},       // blink, CGA red is ANSI 1
      {0x8C, 0x0C, "\x1b[0;1;31;40m"},  // blink off
      {0x1E, 0x16, "\x1b[0;33;44m"},    // yellow to brown: bold off
      {0x70, 0x71, "\x1b[34m"},         // foreground only
  };
  for (const Case& test : cases) {
    TextScreen screen{};
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) screen.SetCell(column, row, {' ', test.from});
    }
    AnsiBbsWriter writer;
    const CursorState hidden{1, 1, console::CursorShapeHidden};
    writer.Update(screen, hidden);
    screen.SetCell(40, 12, {'x', test.to});
    const std::string update = writer.Update(screen, hidden);
    EXPECT_EQ(update, "\x1b[12;40H" + std::string(test.sgr) + "x")
        << std::hex << int(test.from) << " -> " << int(test.to);
  }
}

}  // namespace
