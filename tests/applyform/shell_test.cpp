/*
 * Runs the program's main loop on a headless console with scripted keys and judges it by the exit
 * code, the final screen and the trace. A script passes through the menu bar into the chosen
 * action and back to the menu, until the program exits, a break ends it or the keys run out. One
 * test calls the menu and the dispatch itself, because it needs to see the state they share.
 */
#include "applyform/shell.h"

#include <gtest/gtest.h>

#include "applyform/menu_bar.h"

#include "screens/catalogue.h"
#include "tests/console/headless_fixture.h"

namespace {

using testsupport::HeadlessConsole;

// Counts lines that contain the needle, not occurrences: a line holding it twice adds one.
int Count(const std::vector<std::string>& lines, const std::string& needle) {
  int n = 0;
  for (const auto& line : lines) n += line.find(needle) != std::string::npos;
  return n;
}

TEST(ProgramShell, QuitAsFirstChoiceShowsTheExitScreen) {
  HeadlessConsole run("Left Enter");
  const int code = run.RunToExit([](console::Console& con) { applyform::RunProgram(con); });
  EXPECT_EQ(code, 0);
  const auto& screen = run.console.Screen();
  // 2080 bytes are the first 13 rows of 80 cells at 2 bytes each; the loop below covers the other
  // 12.
  EXPECT_TRUE(std::equal(screen.bytes.begin(), screen.bytes.begin() + 2080,
                         screens::ExitScreen.bytes.begin()));
  for (int row = 14; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(screen.Cell(column, row), (console::TextCell{' ', 0x07})) << column << "," << row;
    }
  }
  EXPECT_EQ(run.console.Cursor().column, 1);
  EXPECT_EQ(run.console.Cursor().row, 15);
  EXPECT_FALSE(run.console.Cursor().Visible());
  EXPECT_EQ(run.trace.lines.back(), "1120 exit 0");
}

TEST(ProgramShell, KeysWaitingAfterAnActionAreDiscarded) {
  // Esc closes the viewer; the Right typed with it must not move the menu bar.
  HeadlessConsole run("Right Enter [Esc Right Right] Enter");
  const int code = run.RunToExit([](console::Console& con) { applyform::RunProgram(con); });
  EXPECT_EQ(code, console::ExitScriptUsedUp);
  EXPECT_EQ(Count(run.trace.lines, "copy AreasDocument"), 3);  // two views: 1 + 2 draws
  EXPECT_EQ(Count(run.trace.lines, "copy RulesDocument"), 0);
  EXPECT_EQ(Count(run.trace.lines, " flush 2"), 1);
  // The menu reopened on the item last chosen and made no second move.
  EXPECT_EQ(Count(run.trace.lines, "copy MainMenuScreen"), 2);
  // One move from the first item to the second makes ten waits of 80 ms, so any further move would
  // raise this count.
  EXPECT_EQ(Count(run.trace.lines, " delay 80"), 10);
}

TEST(ProgramShell, DocumentsOpenWithTheirLineCounts) {
  // Right from "Apply" walks the five documents in order.
  const char* paths[] = {"Right", "Right Right", "Right Right Right", "Right Right Right Right",
                         "Left Left"};
  // Entry k belongs to paths[k] and items[k]. The last path goes left, wrapping from item 1 to 7
  // and then to 6.
  const int lineCounts[] = {33, 27, 41, 24, 48};
  const int items[] = {2, 3, 4, 5, 6};
  for (int k = 0; k < 5; ++k) {
    HeadlessConsole run(std::string(paths[k]) + " Enter");
    applyform::ProgramState state;
    run.RunToExit([&](console::Console& con) {
      applyform::RunMenuBar(con, state);
      applyform::DispatchMenuItem(con, state);
    });
    // The script runs out inside the document, so state is read after the run has been cut off
    // there; it is declared outside the lambda to outlive that.
    EXPECT_EQ(state.MenuState, items[k]) << paths[k];
    EXPECT_EQ(state.DocumentLineCount, lineCounts[k]) << paths[k];
  }
}

struct BreakCase {
  const char* keys;
  const char* where;
};

// The brackets type Right and Ctrl-Break together, so the break is already waiting while the bar
// moves.
TEST(ProgramShell, CtrlBreakEndsWithCaretCAnd255) {
  const BreakCase cases[] = {
      {"Ctrl-Break", "at the menu"},
      {"[Right Ctrl-Break]", "in a move"},
      {"Right Enter Ctrl-Break", "in the viewer"},
      {"Enter \"abc\" Ctrl-Break", "in the form"},
  };
  for (const BreakCase& c : cases) {
    HeadlessConsole run(c.keys);
    const int code = run.RunToExit([](console::Console& con) { applyform::RunProgram(con); });
    EXPECT_EQ(code, 255) << c.where;
    // "^C" stands just before the cursor's new line.
    const int row = run.console.Cursor().row - 1;
    bool found = false;
    // Stops at column 79 because each step also reads the cell to its right.
    for (int column = 1; column < 80; ++column) {
      const auto& screen = run.console.Screen();
      found |= screen.Cell(column, row).character == '^' &&
               screen.Cell(column + 1, row).character == 'C';
    }
    EXPECT_TRUE(found) << c.where;
    EXPECT_EQ(run.console.Cursor().column, 1) << c.where;
  }
}

}  // namespace
