// The ANSI writer read back through a terminal emulator: after every update the emulator
// must show the model, in each colour mode, whatever changed.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "console/ansi/ansi_writer.h"
#include "harness/screen_compare.h"
#include "harness/virtual_terminal.h"

namespace {

using console::AnsiWriter;
using console::ColorMode;
using console::CursorState;
using console::TerminalFeatures;
using console::TextScreen;
using harness::ExpectedColors;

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

struct FeatureCase {
  TerminalFeatures features;
  const char* name;
};

// What terminfo entries offer: xterm everything; screen no bce; a terminal without
// SU/SD, one without DL/IL, and one with none of it.
const std::vector<FeatureCase> FeatureSets{
    {{true, true, true, true, true}, "xterm"},
    {{false, false, true, true, true}, "no bce"},
    {{true, true, true, false, true}, "DL/IL only"},
    {{true, false, true, true, false}, "SU/SD only, no ech"},
    {{false, false, false, false, false}, "plain"},
};

// Whether the bytes hold a scroll (SU, SD, DL or IL) and an erase (EL or ECH).
bool Scrolls(const std::string& bytes) {
  return std::regex_search(bytes, std::regex("\\x1b\\[[0-9]*[STML]"));
}
bool Erases(const std::string& bytes) {
  return std::regex_search(bytes, std::regex("\\x1b\\[[0-9]*[KX]"));
}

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
    for (const FeatureCase& features : FeatureSets) {
      SCOPED_TRACE(std::string(mode.name) + ", " + features.name);
      harness::VirtualTerminal terminal(80, 25);
      AnsiWriter writer(mode.mode, features.features);
      int step = 0;
      for (const TextScreen& screen : Steps()) {
        SCOPED_TRACE("step " + std::to_string(step++));
        const CursorState cursor{1 + step * 7, 1 + step * 3, console::CursorShapeShown};
        terminal.Feed(writer.Update(screen, cursor));
        EXPECT_EQ(harness::ScreenMismatch(terminal, screen, mode.expected), "");
        EXPECT_TRUE(terminal.CursorVisible());
        EXPECT_EQ(terminal.CursorColumn(), cursor.column);
        EXPECT_EQ(terminal.CursorRow(), cursor.row);
      }
    }
  }
}

// A document viewer as the program draws it: a header of art that stays, then lines
// first..first+19 of a document under it (text on blue, the rest of each line blank), and
// optionally a footer that stays too.
TextScreen Viewer(int first, int footerRows = 0) {
  TextScreen screen;
  for (int row = 1; row <= 5; ++row) {
    for (int column = 1; column <= console::ScreenColumns; ++column) {
      const int shade = (column * 3 + row) % 7;
      screen.SetCell(column, row,
                     {static_cast<std::uint8_t>(shade < 3 ? 0xB0 + shade : 0xDB),
                      static_cast<std::uint8_t>(0x09 | ((shade % 3) << 4))});
    }
  }
  const int lastTextRow = console::ScreenRows - footerRows;
  for (int row = 6; row <= lastTextRow; ++row) {
    const int line = first + row - 6;
    const std::string text =
        "Line " + std::to_string(line) + std::string(line * 7 % 40, '.') + (line % 3 ? " end" : "");
    for (int column = 1; column <= console::ScreenColumns; ++column) {
      const std::size_t at = static_cast<std::size_t>(column - 3);
      const bool inText = column >= 3 && at < text.size();
      screen.SetCell(column, row,
                     {static_cast<std::uint8_t>(inText ? text[at] : ' '),
                      static_cast<std::uint8_t>(inText && text[at] == '.' ? 0x1E : 0x1F)});
    }
  }
  for (int row = lastTextRow + 1; row <= console::ScreenRows; ++row) {
    for (int column = 1; column <= console::ScreenColumns; ++column) {
      screen.SetCell(column, row, {static_cast<std::uint8_t>(column % 2 ? '=' : ' '), 0x4F});
    }
  }
  return screen;
}

TextScreen WithRow(TextScreen screen, int row, std::string_view text, std::uint8_t textAttribute,
                   std::uint8_t blankAttribute) {
  for (int column = 1; column <= console::ScreenColumns; ++column) {
    const std::size_t at = static_cast<std::size_t>(column - 1);
    screen.SetCell(column, row,
                   at < text.size() && text[at] != ' '
                       ? console::TextCell{static_cast<std::uint8_t>(text[at]), textAttribute}
                       : console::TextCell{' ', blankAttribute});
  }
  return screen;
}

struct UpdateCase {
  const char* name;
  TextScreen before, after;
  CursorState cursor;
  bool scrolls;  // where the terminal can scroll a region
  bool erases;   // where erasing fills with the current background
};

std::vector<UpdateCase> UpdateCases() {
  const CursorState hidden{1, 1, console::CursorShapeHidden};
  const TextScreen blue = Uniform(' ', 0x17);
  TextScreen blanksRecoloured = blue;  // only the invisible foreground of blanks changes
  for (int column = 1; column <= 80; ++column) blanksRecoloured.SetCell(column, 12, {' ', 0x1C});
  return {
      {"one line down", Viewer(0), Viewer(1), hidden, true, false},
      {"one line up", Viewer(1), Viewer(0), hidden, true, false},
      {"a page down", Viewer(0), Viewer(9), hidden, true, false},
      {"a page up", Viewer(9), Viewer(0), hidden, true, false},
      {"most of a window down", Viewer(0), Viewer(14), hidden, true, false},
      {"down above a footer", Viewer(3, 4), Viewer(4, 4), hidden, true, false},
      {"up above a footer, cursor in it",
       Viewer(4, 4),
       Viewer(3, 4),
       {7, 24, console::CursorShapeShown},
       true,
       false},
      {"blank foregrounds only", blue, blanksRecoloured, hidden, false, false},
      {"a line of text ends on another background", blue,
       WithRow(blue, 7, "Some words then nothing", 0x1F, 0x47), hidden, false, true},
      {"a gap of blanks inside a row", WithRow(blue, 3, std::string(80, 'x'), 0x1A, 0x17),
       WithRow(blue, 3, "xx" + std::string(30, ' ') + "xx", 0x1A, 0x17), hidden, false, true},
      {"the cursor stands on a blank that changed colour",
       blue,
       blanksRecoloured,
       {40, 12, console::CursorShapeShown},
       false,
       false},
  };
}

TEST(AnsiWriter, UpdatesBetweenScreensShowTheNewScreen) {
  for (const UpdateCase& test : UpdateCases()) {
    for (const ModeCase& mode : Modes) {
      for (const FeatureCase& features : FeatureSets) {
        SCOPED_TRACE(std::string(test.name) + ", " + mode.name + " colours, " + features.name);
        harness::VirtualTerminal terminal(80, 25);
        AnsiWriter writer(mode.mode, features.features);
        terminal.Feed(writer.Update(test.before, test.cursor));
        const std::string bytes = writer.Update(test.after, test.cursor);
        terminal.Feed(bytes);
        EXPECT_EQ(harness::ScreenMismatch(terminal, test.after, mode.expected), "");
        EXPECT_EQ(terminal.CursorVisible(), test.cursor.Visible());
        if (test.cursor.Visible()) {
          EXPECT_EQ(terminal.CursorColumn(), test.cursor.column);
          EXPECT_EQ(terminal.CursorRow(), test.cursor.row);
        }
        const TerminalFeatures& can = features.features;
        EXPECT_EQ(Scrolls(bytes),
                  test.scrolls && can.scrollRegion && (can.scrollUpDown || can.deleteInsertLine));
        // Without bce an erase would leave the terminal's own background: never used.
        if (!can.backgroundColorErase) {
          EXPECT_FALSE(Erases(bytes));
        } else if (test.erases) {
          EXPECT_TRUE(Erases(bytes));
        }
        if (mode.mode == ColorMode::Direct && test.cursor.Visible()) {
          // The terminal draws its cursor from the colours of the cell beneath it.
          const console::TextCell under = test.after.Cell(test.cursor.column, test.cursor.row);
          EXPECT_EQ(
              terminal.Cell(test.cursor.column, test.cursor.row).foreground.rgb,
              console::CgaPalette[static_cast<std::size_t>(console::Foreground(under.attribute))]);
        }
        // The scroll region is given back: a line feed on the last row scrolls every row.
        const std::string secondRow = terminal.RowText(2);
        terminal.Feed("\x1b[25;1H\n");
        EXPECT_EQ(terminal.RowText(1), secondRow);
      }
    }
  }
}

TEST(AnsiWriter, BlanksWhoseForegroundAloneChangedCostNothing) {
  const TextScreen blue = Uniform(' ', 0x17);
  TextScreen recoloured = blue;
  for (int column = 1; column <= 80; ++column) recoloured.SetCell(column, 12, {' ', 0x1C});
  for (const ModeCase& mode : Modes) {
    SCOPED_TRACE(mode.name);
    AnsiWriter writer(mode.mode);
    const CursorState hidden{1, 1, console::CursorShapeHidden};
    writer.Update(blue, hidden);
    EXPECT_EQ(writer.Update(recoloured, hidden), "");
  }
}

// Screens changed as programs change them (regions scrolled, text written, lines cleared,
// the cursor moved and hidden), at random but the same every run: after each update the
// terminal shows the model, whichever way the writer found to say it.
// On a terminal larger than 80x25 the cells beyond the picture stay blank in the
// terminal's default colours after every update, however the writer scrolled and erased.
struct SizeCase {
  int columns, rows;
};
const std::vector<SizeCase> TerminalSizes{{80, 25}, {100, 30}, {132, 50},
                                          {81, 26}, {80, 30},  {100, 25}};

TEST(AnsiWriter, RandomUpdatesAlwaysShowTheModel) {
  for (const SizeCase& size : TerminalSizes) {
    for (const ModeCase& mode : Modes) {
      for (const FeatureCase& features : FeatureSets) {
        SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows) + ", " +
                     mode.name + " colours, " + features.name);
        std::mt19937 random(12345);
        auto uniform = [&](int low, int high) {
          return std::uniform_int_distribution<int>(low, high)(random);
        };
        harness::VirtualTerminal terminal(size.columns, size.rows);
        // Something left beyond the picture from before the program started.
        terminal.Feed("\x1b[44m\x1b[H\x1b[2Jleft over\x1b[0m");
        AnsiWriter writer(mode.mode, features.features);
        writer.SetTerminalSize(size.columns, size.rows);
        TextScreen screen = Viewer(0);
        CursorState cursor{1, 1, console::CursorShapeHidden};
        for (int step = 0; step < 120; ++step) {
          const int operation = uniform(0, 4);
          if (operation <= 1) {
            const int top = uniform(1, 24), bottom = uniform(top + 1, 25);
            const int lines = uniform(1, bottom - top) * (operation == 0 ? 1 : -1);
            const TextScreen before = screen;
            for (int row = top; row <= bottom; ++row) {
              const int from = row + lines;
              for (int column = 1; column <= 80; ++column) {
                screen.SetCell(column, row,
                               from >= top && from <= bottom
                                   ? before.Cell(column, from)
                                   : console::TextCell{static_cast<std::uint8_t>(
                                                           uniform(0, 3) ? ' ' : uniform(0, 255)),
                                                       static_cast<std::uint8_t>(uniform(0, 255))});
              }
            }
          } else if (operation == 2) {
            for (int count = uniform(1, 30); count > 0; --count) {
              screen.SetCell(uniform(1, 80), uniform(1, 25),
                             {static_cast<std::uint8_t>(uniform(0, 255)),
                              static_cast<std::uint8_t>(uniform(0, 255))});
            }
          } else if (operation == 3) {
            const int row = uniform(1, 25);
            const auto attribute = static_cast<std::uint8_t>(uniform(0, 255));
            for (int column = uniform(1, 80); column <= 80; ++column) {
              screen.SetCell(column, row, {' ', attribute});
            }
          } else {
            cursor = {uniform(1, 80), uniform(1, 25),
                      uniform(0, 1) ? console::CursorShapeShown : console::CursorShapeHidden};
          }
          SCOPED_TRACE("step " + std::to_string(step) + ", operation " + std::to_string(operation));
          // In pieces, as a terminal reads them from a pseudo-terminal.
          const std::string bytes = writer.Update(screen, cursor);
          for (std::size_t at = 0; at < bytes.size();) {
            const auto piece = static_cast<std::size_t>(uniform(1, 7));
            terminal.Feed(std::string_view(bytes).substr(at, piece));
            at += piece;
          }
          ASSERT_EQ(harness::ScreenMismatch(terminal, screen, mode.expected), "");
          ASSERT_EQ(harness::OutsideMismatch(terminal), "");
          ASSERT_EQ(terminal.CursorVisible(), cursor.Visible());
          if (cursor.Visible()) {
            ASSERT_EQ(terminal.CursorColumn(), cursor.column);
            ASSERT_EQ(terminal.CursorRow(), cursor.row);
          }
        }
      }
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
  harness::VirtualTerminal terminal(80, 25);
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
  harness::VirtualTerminal terminal(80, 25);
  AnsiWriter writer(ColorMode::Direct);
  const CursorState end{1, 15, console::CursorShapeHidden};
  terminal.Feed(writer.Update(Uniform(0xB1, 0x1E), end));
  terminal.Feed(writer.Restore(end));
  terminal.Feed("$");  // what the shell's prompt writes next
  EXPECT_TRUE(terminal.CursorVisible());
  const harness::TermCell prompt = terminal.Cell(1, 15);
  EXPECT_EQ(prompt.character, U'$');
  EXPECT_EQ(prompt.foreground.kind, harness::TermColor::Kind::Default);
  EXPECT_EQ(prompt.background.kind, harness::TermColor::Kind::Default);
  EXPECT_EQ(terminal.Cell(2, 15).character, U'\u2592');  // the picture stays
}

}  // namespace
