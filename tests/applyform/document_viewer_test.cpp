/*
 * Drives the document viewer through the menu dispatcher on a headless console, with scripted
 * keys, and checks what is left on screen. A helper runs one script and keeps the console and
 * program state, so a test can then find which stretch of the stored document is showing. Other
 * checks cover the blank screen on closing, the order of flushes and key reads, and the scroll
 * arithmetic called directly without a console.
 */
#include "applyform/document_viewer.h"

#include <gtest/gtest.h>

#include "applyform/shell.h"
#include "screens/catalogue.h"
#include "tests/console/headless_fixture.h"

namespace {

using testsupport::HeadlessConsole;

// Menu items 2 to 6 map to indexes 0 to 4. There is no range check, so another item would read
// outside the array.
const screens::StoredImage& DocumentFor(int item) {
  const screens::StoredImage* documents[] = {&screens::AreasDocument, &screens::RulesDocument,
                                             &screens::NewsDocument, &screens::ContactDocument,
                                             &screens::InternetoDocument};
  return *documents[item - 2];
}

// Opens item's document through the dispatcher, types keys, and leaves the run where the
// script ran out (or the viewer closed).
struct ViewerRun {
  ViewerRun(int item, const char* keys) : run(keys) {
    state.MenuState = static_cast<std::uint16_t>(item);
    exitCode =
        run.RunToExit([&](console::Console& con) { applyform::DispatchMenuItem(con, state); });
  }
  // The document line (from 0) shown on row 6, checked against rows 6-25 as a whole; -1 if
  // the window shows no consistent stretch of the document.
  int TopLine(int item) const {
    // A row takes 160 bytes (80 cells of character and attribute), so row 6 starts at byte 800 and
    // 20 rows follow. The loop bound keeps the comparison inside the document, and the lowest
    // matching line wins.
    const auto& document = DocumentFor(item);
    const auto& screen = run.console.Screen();
    for (int top = 0; top + 20 <= document.rows; ++top) {
      if (std::equal(screen.bytes.begin() + 800, screen.bytes.end(),
                     document.bytes.begin() + top * 160)) {
        return top;
      }
    }
    return -1;
  }
  HeadlessConsole run;
  applyform::ProgramState state;
  int exitCode;
};

struct ScrollCase {
  int item;
  const char* keys;
  int topLine;
};

TEST(DocumentViewer, ScrollKeysMoveTheWindowWithinItsLimits) {
  // The end position is the line count less 24: item 5 has 24 lines and cannot move, while item 6
  // has 48 and stops at 24. Typed capitals scroll too, because "P" is 0x50, the second byte of
  // Down; lower-case letters have other codes and do nothing.
  const ScrollCase cases[] = {
      {5, "", 0},
      {5, "Down", 0},
      {5, "PgDn", 0},
      {5, "End", 0},
      {3, "Down Down Down", 3},
      {3, "Down Down Down Down", 3},
      {3, "End", 3},
      {3, "End PgUp", 0},
      {6, "PgDn", 24},
      {6, "PgDn PgDn", 24},
      {6, "PgDn Up", 23},
      {6, "PgDn PgUp", 0},
      {6, "PgDn Up PgUp", 0},
      {4, "End", 17},
      {4, "End Down", 17},
      {2, "End", 9},
      {2, "End Home", 0},
      {2, "Up", 0},
      {2, "Down Down Up", 1},
      {3, "\"P\"", 1},
      {3, "\"O\"", 3},
      {3, "\"p\" \"o\"", 0},
      {6, "\"Q\" \"H\"", 23},
      {6, "\"Q\" \"I\"", 0},
      {6, "\"Q\" \"G\"", 0},
      {2, "[Down Down Down]", 1},  // typed ahead: the rest are thrown away before the next read
  };
  for (const ScrollCase& c : cases) {
    ViewerRun viewer(c.item, c.keys);
    EXPECT_EQ(viewer.exitCode, console::ExitScriptUsedUp) << c.item << ": " << c.keys;
    EXPECT_EQ(viewer.state.DocumentLineCount, DocumentFor(c.item).rows) << c.item;
    EXPECT_EQ(viewer.TopLine(c.item), c.topLine) << c.item << ": " << c.keys;
    // Rows 1-5 are the header with its key legend throughout.
    const auto& screen = viewer.run.console.Screen();
    EXPECT_TRUE(std::equal(screen.bytes.begin(), screen.bytes.begin() + 800,
                           screens::ViewerHeader.bytes.begin()))
        << c.item << ": " << c.keys;
    // Guards the comparison above, which would also hold if screen and header were both all zeros.
    EXPECT_FALSE(screen.Cell(1, 1) == (console::TextCell{0, 0}));
    EXPECT_FALSE(viewer.run.console.Cursor().Visible());
  }
}

TEST(DocumentViewer, EscapeOrEnterCloseWithBlankScreenAndCursorShown) {
  for (const char* keys : {"Esc", "Enter", "End Esc", "PgDn Down Enter"}) {
    ViewerRun viewer(6, keys);
    EXPECT_EQ(viewer.exitCode, -1) << keys;  // the viewer returned
    const auto& screen = viewer.run.console.Screen();
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        ASSERT_EQ(screen.Cell(column, row).character, ' ') << keys;
      }
    }
    EXPECT_TRUE(viewer.run.console.Cursor().Visible()) << keys;
  }
}

TEST(DocumentViewer, EachKeyIsReadAfterAFlush) {
  ViewerRun viewer(2, "Down Esc");
  std::vector<std::string> events;
  for (const auto& line : viewer.run.trace.lines) {
    // Drops the first word of the trace line; without a space, npos + 1 wraps to 0 and the whole
    // line is kept.
    const std::string event = line.substr(line.find(' ') + 1);
    if (event.starts_with("flush") || event.starts_with("key")) events.push_back(event);
  }
  // Down arrives as two bytes, 0 then 80, with no flush between them; Esc is the single byte 27.
  const std::vector<std::string> expected = {"flush 0", "key 0", "key 80", "flush 0", "key 27"};
  EXPECT_EQ(events, expected);
}

struct LimitCase {
  std::int16_t lineCount;
  std::int16_t last;  // the end position: N - 24
};

TEST(DocumentViewer, ScrollRulesForEveryDocumentLength) {
  const LimitCase cases[] = {{33, 9}, {27, 3}, {41, 17}, {24, 0}, {48, 24}};
  for (const LimitCase& c : cases) {
    // With no length above 48, PgDn reaches the end from every start: for 41 lines at top 0, 0 +
    // 48 >= 41 gives 17.
    for (std::int16_t top = 0; top <= c.last; ++top) {
      const auto n = c.lineCount;
      EXPECT_EQ(applyform::ApplyScrollKey(0x51, top, n), top + 48 >= n ? c.last : top + 24) << n;
      EXPECT_EQ(applyform::ApplyScrollKey(0x49, top, n), top - 24 < 1 ? 0 : top - 24) << n;
      EXPECT_EQ(applyform::ApplyScrollKey(0x4F, top, n), c.last) << n;
      EXPECT_EQ(applyform::ApplyScrollKey(0x47, top, n), 0) << n;
      EXPECT_EQ(applyform::ApplyScrollKey(0x50, top, n), std::min<int>(top + 1, c.last)) << n;
      EXPECT_EQ(applyform::ApplyScrollKey(0x48, top, n), std::max(top - 1, 0)) << n;
      for (int other : {13, 27, int{'p'}, int{'h'}, 0x4B, 0x4D}) {
        EXPECT_EQ(applyform::ApplyScrollKey(static_cast<std::uint8_t>(other), top, n), top)
            << n << " key " << other;
      }
    }
  }
}

}  // namespace
