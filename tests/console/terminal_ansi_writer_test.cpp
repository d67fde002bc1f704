// The ANSI writer read back through a terminal emulator: after every update the emulator
// must show the model, in each colour mode, whatever changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/ansi_writer.h"
#include "tests/support/screen_compare.h"
#include "tests/support/virtual_terminal.h"

namespace {

using console::AnsiWriter;
using console::ColorMode;
using console::CursorState;
using console::TextScreen;
using testsupport::ExpectedColors;

struct ModeCase {
  ColorMode mode;
  ExpectedColors expected;
  const char* name;
};

const std::vector<ModeCase> Modes{
    {ColorMode::Direct, ExpectedColors::Exact, "direct"},
    {ColorMode::Indexed256, ExpectedColors::Cube256, "256"},
    {ColorMode::Ansi16, ExpectedColors::Ansi16, "16"},
    {ColorMode::Ansi8, ExpectedColors::AnsiBold, "8"},
};

TextScreen Pattern(int seed) {
  TextScreen screen;
  for (int i = 0; i < console::ScreenColumns * console::ScreenRows; ++i) {
    screen.bytes[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>((i + seed) % 256);
    screen.bytes[static_cast<std::size_t>(2 * i + 1)] =
        static_cast<std::uint8_t>((i * 7 + seed) % 256);
  }
  return screen;
}

TextScreen Uniform(std::uint8_t character, std::uint8_t attribute) {
  TextScreen screen;
  for (int row = 1; row <= console::ScreenRows; ++row) {
    for (int column = 1; column <= console::ScreenColumns; ++column) {
      screen.SetCell(column, row, {character, attribute});
    }
  }
  return screen;
}

// A run of updates meant to trip up a writer that skips unchanged cells: neighbours and
// near neighbours, the last column (where the terminal waits to wrap), the bottom-right
// cell (which must not scroll), attributes differing only in blink or only in brightness.
std::vector<TextScreen> Steps() {
  std::vector<TextScreen> steps{Uniform(' ', 0x07), Pattern(0)};
  TextScreen screen = steps.back();
  auto change = [&](int column, int row, std::uint8_t character, std::uint8_t attribute) {
    screen.SetCell(column, row, {character, attribute});
  };
  change(1, 1, 'A', 0x1F);
  change(3, 1, 'B', 0x1F);  // gap of one unchanged cell
  change(7, 1, 'C', 0x1F);  // gap of three
  change(80, 3, 0xDB, 0x4E);
  change(1, 4, 0xB0, 0x4E);    // right after a last-column cell
  change(80, 25, 0xFF, 0x70);  // bottom-right
  steps.push_back(screen);
  for (int column = 1; column <= 80; ++column) change(column, 10, 'x', 0x07);
  for (int column = 2; column <= 80; column += 2) change(column, 10, 'y', 0x87);  // blink only
  for (int column = 1; column <= 80; column += 3) change(column, 11, 'z', 0x0F);
  steps.push_back(screen);
  // The same text one row up, as a scroll leaves it.
  TextScreen scrolled = screen;
  for (int row = 1; row < console::ScreenRows; ++row) {
    for (int column = 1; column <= 80; ++column)
      scrolled.SetCell(column, row, screen.Cell(column, row + 1));
  }
  steps.push_back(scrolled);
  steps.push_back(Uniform(0, 0x00));
  steps.push_back(Pattern(77));
  return steps;
}

TEST(AnsiWriter, TerminalShowsTheModelAfterEveryUpdate) {
  for (const ModeCase& mode : Modes) {
    SCOPED_TRACE(mode.name);
    testsupport::VirtualTerminal terminal(80, 25);
    AnsiWriter writer(mode.mode);
    int step = 0;
    for (const TextScreen& screen : Steps()) {
      SCOPED_TRACE("step " + std::to_string(step++));
      const CursorState cursor{1 + step * 7, 1 + step * 3, console::CursorShapeShown};
      terminal.Feed(writer.Update(screen, cursor));
      EXPECT_EQ(testsupport::ScreenMismatch(terminal, screen, mode.expected), "");
      EXPECT_TRUE(terminal.CursorVisible());
      EXPECT_EQ(terminal.CursorColumn(), cursor.column);
      EXPECT_EQ(terminal.CursorRow(), cursor.row);
    }
  }
}

TEST(AnsiWriter, SendsOnlyWhatChanged) {
  AnsiWriter writer(ColorMode::Direct);
  TextScreen screen = Pattern(0);
  const CursorState hidden{1, 15, console::CursorShapeHidden};
  EXPECT_GT(writer.Update(screen, hidden).size(), 2000u);
  EXPECT_EQ(writer.Update(screen, hidden), "");  // nothing changed: nothing sent

  screen.SetCell(40, 12, {'!', 0x1E});
  const std::string one = writer.Update(screen, hidden);
  EXPECT_LT(one.size(), 48u) << "one cell cost " << one.size() << " bytes";

  writer.Invalidate();  // as after a resize: everything again
  AnsiWriter fresh(ColorMode::Direct);
  EXPECT_EQ(writer.Update(screen, hidden), fresh.Update(screen, hidden));
}

TEST(AnsiWriter, CursorFollowsTheShape) {
  testsupport::VirtualTerminal terminal(80, 25);
  AnsiWriter writer(ColorMode::Indexed256);
  const TextScreen screen = Uniform(' ', 0x07);
  terminal.Feed(writer.Update(screen, {5, 6, console::CursorShapeHidden}));
  EXPECT_FALSE(terminal.CursorVisible());
  terminal.Feed(writer.Update(screen, {5, 6, console::CursorShapeShown}));
  EXPECT_TRUE(terminal.CursorVisible());
  EXPECT_EQ(terminal.CursorColumn(), 5);
  EXPECT_EQ(terminal.CursorRow(), 6);
  terminal.Feed(writer.Update(screen, {9, 2, 0x0607}));  // the BIOS underline: shown
  EXPECT_TRUE(terminal.CursorVisible());
  EXPECT_EQ(terminal.CursorColumn(), 9);
}

TEST(AnsiWriter, RestoreShowsTheCursorAtTheModelsCursorInDefaultColours) {
  testsupport::VirtualTerminal terminal(80, 25);
  AnsiWriter writer(ColorMode::Direct);
  const CursorState end{1, 15, console::CursorShapeHidden};
  terminal.Feed(writer.Update(Uniform(0xB1, 0x1E), end));
  terminal.Feed(writer.Restore(end));
  terminal.Feed("$");  // what the shell's prompt writes next
  EXPECT_TRUE(terminal.CursorVisible());
  const testsupport::TermCell prompt = terminal.Cell(1, 15);
  EXPECT_EQ(prompt.character, U'$');
  EXPECT_EQ(prompt.foreground.kind, testsupport::TermColor::Kind::Default);
  EXPECT_EQ(prompt.background.kind, testsupport::TermColor::Kind::Default);
  EXPECT_EQ(terminal.Cell(2, 15).character, U'\u2592');  // the picture stays
}

}  // namespace
