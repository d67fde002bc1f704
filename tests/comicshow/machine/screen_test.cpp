// The EGA screen model: lines, boxes, circles, colours, text and scrolling,
// and line input with its comma rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

#include "comicshow/headless/headless_backend.h"
#include "comicshow/machine/machine.h"
#include "comicshow/machine/screen.h"
#include "comicshow/show.h"
#include "tests/support/show_run.h"

namespace comicshow {
namespace {

using testsupport::CellShows;
using testsupport::FirstMismatch;
using Points = std::set<std::pair<int, int>>;

// Scans the whole screen and collects each position whose attribute is not 0. A test that compares
// the result with an exact set therefore catches stray pixels as well as missing ones. Drawing in
// colour 0 would leave no trace here, so the shapes under test use other colours. The set is
// ordered by position, which makes the order of drawing irrelevant.
Points LitPixels(const Screen& screen) {
  Points lit;
  for (int y = 0; y < ScreenHeight; ++y) {
    for (int x = 0; x < ScreenWidth; ++x) {
      if (screen.Pixel(x, y) != 0) lit.insert({x, y});
    }
  }
  return lit;
}

// Gives each case a fresh screen with all pixels at attribute 0, so nothing drawn by an earlier
// case can be counted. Tests that set no colours expect text in 15, the foreground this start
// leaves in place.
Screen GraphicsScreen() {
  Screen screen;
  screen.SetGraphicsMode();
  return screen;
}

struct LineCase {
  int x1, y1, x2, y2;
  Points expected;
};

TEST(DrawLine, LightsBothEndsInEitherDirectionAndClipsToTheScreen) {
  // The slope cases pin down the tie: halfway along (0,0)-(2,1) the exact height is 0.5, and (1,0)
  // must be lit from either end. The clipped cases keep only the on-screen part, so x from -3 to 1
  // leaves 0 and 1, and a line wholly outside lights nothing.
  const LineCase cases[] = {
      {5, 5, 5, 5, {{5, 5}}},
      {0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {7, 9, 7, 6, {{7, 6}, {7, 7}, {7, 8}, {7, 9}}},
      {0, 0, 2, 1, {{0, 0}, {1, 0}, {2, 1}}},
      {2, 1, 0, 0, {{0, 0}, {1, 0}, {2, 1}}},
      {10, 10, 7, 13, {{10, 10}, {9, 11}, {8, 12}, {7, 13}}},
      {-3, 2, 1, 2, {{0, 2}, {1, 2}}},
      {637, 349, 645, 349, {{637, 349}, {638, 349}, {639, 349}}},
      {-10, -10, -1, -1, {}},
  };
  for (const LineCase& c : cases) {
    Screen screen = GraphicsScreen();
    screen.DrawLine(c.x1, c.y1, c.x2, c.y2, 9);
    EXPECT_EQ(LitPixels(screen), c.expected)
        << "line (" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")";
  }
}

TEST(DrawLine, AReversedLineLightsTheSamePixels) {
  // These ends cover shallow and steep slopes, rising and falling, since rounding that depends on
  // the direction of travel shows up only on some of them.
  const int ends[][4] = {{0, 0, 17, 5}, {3, 40, 11, 2}, {100, 100, 37, 140}, {5, 9, 60, 10}};
  for (const auto& e : ends) {
    Screen forward = GraphicsScreen();
    Screen backward = GraphicsScreen();
    forward.DrawLine(e[0], e[1], e[2], e[3], 4);
    backward.DrawLine(e[2], e[3], e[0], e[1], 4);
    const Points lit = LitPixels(forward);
    EXPECT_EQ(lit, LitPixels(backward))
        << "line (" << e[0] << "," << e[1] << ")-(" << e[2] << "," << e[3] << ")";
    EXPECT_TRUE(lit.count({e[0], e[1]}) && lit.count({e[2], e[3]}));
    // A line has one pixel for each step along its longer axis, with no gaps or doubled corners:
    // (0,0)-(17,5) gives max(17, 5) + 1 = 18 pixels, and (3,40)-(11,2) gives max(8, 38) + 1 = 39.
    EXPECT_EQ(lit.size(),
              static_cast<std::size_t>(std::max(std::abs(e[2] - e[0]), std::abs(e[3] - e[1])) + 1));
  }
}

struct BoxCase {
  int x1, y1, x2, y2;
  int left, top, right, bottom;  // what must be filled; left > right means nothing
};

TEST(FillBox, FillsEdgesIncludedWhicheverCornersComeFirstClippedToTheScreen) {
  const BoxCase cases[] = {
      {5, 8, 10, 20, 5, 8, 10, 20},   {10, 20, 5, 8, 5, 8, 10, 20},
      {10, 8, 5, 20, 5, 8, 10, 20},   {0, 300, 640, 350, 0, 300, 639, 349},
      {-20, -5, 3, 2, 0, 0, 3, 2},    {-9, -9, -1, -1, 1, 0, 0, 0},
      {700, 10, 650, 20, 1, 0, 0, 0},
  };
  for (const BoxCase& c : cases) {
    Screen screen = GraphicsScreen();
    screen.FillBox(c.x1, c.y1, c.x2, c.y2, 12);
    Points expected;
    // The left and right test sits in the outer condition so that an empty case, written as 1, 0,
    // 0, 0, adds no points even though its top and bottom would allow one row.
    for (int y = c.top; c.left <= c.right && y <= c.bottom; ++y) {
      for (int x = c.left; x <= c.right; ++x) expected.insert({x, y});
    }
    EXPECT_EQ(LitPixels(screen), expected)
        << "box (" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")";
  }
}

struct CircleCase {
  double radius;
  int left, right, top, bottom;
};

TEST(DrawCircle, ReachesTheRoundedRadiusAcrossAndTheAspectScaledRadiusDown) {
  // Centred on (110, 78); vertical radius = horizontal x 187/256, to the nearest pixel.
  const CircleCase cases[] = {
      {30.14, 80, 140, 56, 100}, {26.14, 84, 136, 59, 97}, {20.14, 90, 130, 63, 93},
      {5.0, 105, 115, 74, 82},   {0.4, 110, 110, 78, 78},  {1.5, 108, 112, 77, 79},
  };
  for (const CircleCase& c : cases) {
    Screen screen = GraphicsScreen();
    screen.DrawCircle(110, 78, c.radius, 2);
    const Points lit = LitPixels(screen);
    ASSERT_FALSE(lit.empty()) << "radius " << c.radius;
    // The extremes start at the opposite borders so that the first lit pixel replaces all four.
    // This needs at least one pixel, hence the assertion that stops the test on an empty set.
    int left = 639, right = 0, top = 349, bottom = 0;
    for (const auto& [x, y] : lit) {
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      EXPECT_EQ(screen.Pixel(x, y), 2);
    }
    EXPECT_EQ((std::array{left, right, top, bottom}),
              (std::array{c.left, c.right, c.top, c.bottom}))
        << "radius " << c.radius;
    // An outline and not a disc: the centre stays dark once the ring has a hole.
    if (c.radius >= 5) {
      EXPECT_EQ(screen.Pixel(110, 78), 0) << "radius " << c.radius;
    }
  }
}

TEST(DrawCircle, IsAClosedOutlineEvenWhereItIsClipped) {
  for (double radius : {3.0, 12.0, 30.14, 90.0}) {
    Screen screen = GraphicsScreen();
    screen.DrawCircle(320, 175, radius, 5);
    // A pixel inside an unbroken curve touches at least two others, diagonals included, whereas
    // the loose end of a gap touches just one. The largest ring spans 230 to 410 across and about
    // 109 to 241 down, so the neighbour lookups stay on the screen.
    for (const auto& [x, y] : LitPixels(screen)) {
      int neighbours = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if ((dx || dy) && screen.Pixel(x + dx, y + dy)) ++neighbours;
        }
      }
      EXPECT_GE(neighbours, 2) << "radius " << radius << " open at (" << x << "," << y << ")";
    }
  }
  // Clipping must drop single pixels and not the whole shape. The visible quarter still reaches x
  // = 50 on the top edge and, as 50 x 187/256 is about 36.5, y = 37 on the left edge.
  Screen corner = GraphicsScreen();
  corner.DrawCircle(0, 0, 50, 5);  // three quarters lie off the screen
  EXPECT_EQ(corner.Pixel(50, 0), 5);
  EXPECT_EQ(corner.Pixel(0, 37), 5);
}

TEST(DrawingColors, MinusOneIsTheForegroundAndMinusTwoIsBrightWhite) {
  Screen screen = GraphicsScreen();
  screen.SetDrawColors(9);
  // Each shape is shrunk to a single pixel, the circle by radius 0, so one lookup per call shows
  // how that call resolved its colour.
  screen.DrawLine(0, 0, 0, 0, ForegroundColor);
  screen.FillBox(2, 0, 2, 0, BrightWhiteColor);
  screen.DrawCircle(20, 20, 0, ForegroundColor);
  EXPECT_EQ(screen.Pixel(0, 0), 9);
  EXPECT_EQ(screen.Pixel(2, 0), 15);
  EXPECT_EQ(screen.Pixel(20, 20), 9);
}

struct EgaColorCase {
  int value;
  Rgb rgb;
};

// Bits 0 to 2 add 0xAA to blue, green and red, and bits 3 to 5 add 0x55 to the same channels. So
// 20 = 16 + 4 is 0x55 of green with 0xAA of red, and 62 has every bit but the lowest, which leaves
// blue at 0x55.
TEST(EgaPalette, SixBitValuesGiveFourLevelsPerChannel) {
  const EgaColorCase cases[] = {
      {0, {0, 0, 0}},           {1, {0, 0, 0xAA}},        {2, {0, 0xAA, 0}},
      {4, {0xAA, 0, 0}},        {7, {0xAA, 0xAA, 0xAA}},  {8, {0, 0, 0x55}},
      {20, {0xAA, 0x55, 0}},    {36, {0xFF, 0, 0}},       {56, {0x55, 0x55, 0x55}},
      {62, {0xFF, 0xFF, 0x55}}, {63, {0xFF, 0xFF, 0xFF}},
  };
  for (const EgaColorCase& c : cases) EXPECT_EQ(EgaColorToRgb(c.value), c.rgb) << c.value;
}

TEST(EgaPalette, BackgroundRecoloursAttributeZeroPixelsWithoutRewritingThem) {
  Screen screen;
  screen.SetGraphicsMode();
  EXPECT_EQ(screen.Palette(), DefaultEgaPalette);
  screen.FillBox(0, 0, 9, 9, 4);
  // The second argument changes palette entry 0 and no pixel: (50,50) still reads as attribute 0
  // but now shows the colour of value 8, while the box drawn in 4 looks as before.
  screen.SetDrawColors(3, 8);
  EXPECT_EQ(screen.Pixel(50, 50), 0);
  EXPECT_EQ(screen.PixelRgb(50, 50), (Rgb{0, 0, 0x55}));
  EXPECT_EQ(screen.PixelRgb(5, 5), (Rgb{0xAA, 0, 0}));
  EXPECT_EQ(screen.Foreground(), 3);
  screen.SetDrawColors(6);  // background omitted: entry 0 keeps its colour
  EXPECT_EQ(screen.Palette()[0], 8);
  screen.SetGraphicsMode();  // already in the mode: nothing is reloaded or blanked
  EXPECT_EQ(screen.Palette()[0], 8);
  EXPECT_EQ(screen.Pixel(5, 5), 4);
  // Clearing resets the pixels alone; the background colour chosen earlier must survive it.
  screen.ClearGraphicsScreen();
  EXPECT_EQ(screen.Pixel(5, 5), 0);
  EXPECT_EQ(screen.Palette()[0], 8);
}

TEST(PrintText, ReplacesWholeCellsAndWrapsOnlyWhenACharacterFindsNoColumn) {
  Screen screen = GraphicsScreen();
  screen.SetDrawColors(11);
  // The screen is first filled with 6 so that a write outside the character's cell would show.
  // Cells are 8 by 14 pixels, so row 3, column 5 starts at (32, 28) and (31, 28) belongs to its
  // left neighbour.
  screen.FillBox(0, 0, 639, 349, 6);
  screen.LocateText(3, 5);
  screen.PrintText("A");
  EXPECT_TRUE(CellShows(screen, 3, 5, 'A', 11));
  EXPECT_EQ(screen.Pixel(31, 28), 6);  // the cell to the left is untouched
  EXPECT_EQ(screen.CursorColumn(), 6);

  // Three characters fill columns 78 to 80 exactly. The wrap is held back until another character
  // needs room, so the cursor rests at 81 and only the "w" moves to row 3.
  screen.LocateText(2, 78);
  screen.PrintText("xyz");
  EXPECT_EQ(screen.CursorRow(), 2);
  EXPECT_EQ(screen.CursorColumn(), 81);  // past column 80, still on its row
  screen.PrintText("w");
  EXPECT_EQ(FirstMismatch(screen, 2, 78, "xyz", 11), 0);
  EXPECT_TRUE(CellShows(screen, 3, 1, 'w', 11));
  EXPECT_EQ(screen.CursorRow(), 3);
  EXPECT_EQ(screen.CursorColumn(), 2);
}

// A character that finds the cursor past column 80 of the bottom rows.
struct WrapCase {
  int row;
  int wrappedRow;  // where the character lands, at column 1
  bool scrolls;    // whether rows 1-24 moved up for it
};

TEST(PrintText, PastColumnEightyOfRowTwentyFourGoesOnAtRowTwentyFiveWithoutScrolling) {
  const WrapCase cases[] = {
      {23, 24, false},
      {24, 25, false},
      {25, 24, true},  // no row below 25: the rows above make room
  };
  for (const WrapCase& c : cases) {
    Screen screen = GraphicsScreen();
    // The "M" at the top left is the witness for scrolling: it stays in row 1 unless the rows
    // above moved up.
    screen.LocateText(1, 1);
    screen.PrintText("M");
    screen.LocateText(c.row, 79);
    screen.PrintText("ab");
    screen.PrintText("c");
    EXPECT_TRUE(CellShows(screen, c.wrappedRow, 1, 'c', 15)) << "row " << c.row;
    EXPECT_EQ(std::pair(screen.CursorRow(), screen.CursorColumn()), std::pair(c.wrappedRow, 2))
        << "row " << c.row;
    EXPECT_EQ(CellShows(screen, 1, 1, 'M', 15), !c.scrolls) << "row " << c.row;
    // Row 25 lies outside the scrolling rows, so its "ab" stays where it was printed even when the
    // "M" has moved.
    const int abRow = c.scrolls && c.row <= LastScrollingRow ? c.row - 1 : c.row;
    EXPECT_EQ(FirstMismatch(screen, abRow, 79, "ab", 15), 0) << "row " << c.row;
  }
}

TEST(PrintLine, ScrollsRowsOneToTwentyFourAndNeverRowTwentyFive) {
  Screen screen = GraphicsScreen();
  // One marker goes in a scrolling row and one in row 25. The line end on row 24 must lift "Q"
  // from row 2 to 1 and "S" from 24 to 23, leave row 24 blank and not touch "R".
  screen.LocateText(2, 1);
  screen.PrintText("Q");
  screen.LocateText(25, 1);
  screen.PrintText("R");
  screen.LocateText(24, 3);
  screen.PrintLine("S");
  EXPECT_TRUE(CellShows(screen, 1, 1, 'Q', 15));
  EXPECT_TRUE(CellShows(screen, 23, 3, 'S', 15));
  EXPECT_TRUE(CellShows(screen, 24, 3, ' ', 15));
  EXPECT_TRUE(CellShows(screen, 25, 1, 'R', 15));
  EXPECT_EQ(std::pair(screen.CursorRow(), screen.CursorColumn()), std::pair(24, 1));

  screen.LocateText(25, 10);
  // A line end on row 25 scrolls as well, taking "S" on to row 22, and puts the cursor on row 24
  // and not back on row 25.
  screen.PrintLine("T");
  EXPECT_TRUE(CellShows(screen, 25, 10, 'T', 15));  // row 25 keeps its place
  EXPECT_TRUE(CellShows(screen, 22, 3, 'S', 15));   // but the rows above move up
  EXPECT_EQ(std::pair(screen.CursorRow(), screen.CursorColumn()), std::pair(24, 1));

  screen.LocateText(10, 4);
  screen.PrintLine("U");
  EXPECT_EQ(std::pair(screen.CursorRow(), screen.CursorColumn()), std::pair(11, 1));
  EXPECT_TRUE(CellShows(screen, 10, 4, 'U', 15));
}

// Line input on the headless machine; each case's answers are typed in turn.
struct ReadLineCase {
  std::vector<std::string> answers;
  int exitCode;          // -1: ReadLine returns
  std::string returned;  // when it returns
  int redoCount;
};

TEST(ReadLine, AsksAgainForALineWithACommaOutsideQuotes) {
  // A quote opens a stretch in which commas are allowed, and the next quote closes it. One that is
  // never closed protects the rest of the line, as in x"y,z, while "a",b has its comma after the
  // closing quote and is asked again. Accepted lines come back with their quotes. In the last case
  // the refused answer was the only one, so the next request ends the program.
  const ReadLineCase cases[] = {
      {{"hello"}, -1, "hello", 0},         {{""}, -1, "", 0},
      {{"a,b", "ok"}, -1, "ok", 1},        {{"\"a,b\""}, -1, "\"a,b\"", 0},
      {{"x\"y,z"}, -1, "x\"y,z", 0},       {{"\"a\",b", ",", "done"}, -1, "done", 2},
      {{"a,b"}, ExitAnswersUsedUp, "", 1},
  };
  for (const ReadLineCase& c : cases) {
    HeadlessSettings settings;
    settings.answers = c.answers;
    HeadlessBackend backend(settings);
    Machine machine(backend, nullptr);
    Screen& screen = machine.Display();
    screen.SetGraphicsMode();
    screen.LocateText(5, 1);
    // Stays at -1 when ReadLine returns, which is how the cases tell a normal return from an ended
    // program.
    int exitCode = -1;
    std::string line;
    try {
      line = machine.ReadLine("name");
    } catch (const ProgramEnd& end) {
      exitCode = end.exitCode;
    }
    const std::string label = "answers starting '" + c.answers.front() + "'";
    EXPECT_EQ(exitCode, c.exitCode) << label;
    if (c.exitCode == -1) {
      EXPECT_EQ(line, c.returned) << label;
    }
    int redo = 0;
    // Counting by row works only while nothing scrolls away. Starting at row 5 leaves ample room
    // for two refusals, and the check that the first prompt is still on row 5 confirms it.
    for (int row = 1; row <= 25; ++row) {
      if (FirstMismatch(screen, row, 1, "Redo from start", 15) == 0) ++redo;
    }
    EXPECT_EQ(redo, c.redoCount) << label;
    EXPECT_EQ(FirstMismatch(screen, 5, 1, "name? ", 15), 0) << label;
  }
}

TEST(ReadLine, EchoesAtTheCursorTakesBackWithBackspaceAndEndsLikePrintLine) {
  HeadlessSettings settings;
  settings.answers.clear();  // only the keys already waiting
  HeadlessBackend backend(settings);
  Machine machine(backend, nullptr);
  Screen& screen = machine.Display();
  screen.SetGraphicsMode();
  screen.SetDrawColors(4);
  // All keys are queued before ReadLine starts, so it never runs short. Backspace removes the "b",
  // the Left key neither adds a character nor moves the place of typing, and "c" then follows "a".
  for (Key key : {Key{'a', 0}, Key{'b', 0}, Key{BackspaceCode, 0},
                  MakeExtendedKey(ExtendedKey::Left), Key{'c', 0}, Key{EnterCode, 0}}) {
    machine.Keys().Push(key);
  }
  screen.LocateText(24, 30);
  EXPECT_EQ(machine.ReadLine("go"), "ac");
  // Enter on row 24 scrolled the line up one row.
  EXPECT_EQ(FirstMismatch(screen, 23, 30, "go? ac ", 4), 0);
  EXPECT_EQ(std::pair(screen.CursorRow(), screen.CursorColumn()), std::pair(24, 1));
}

// Types the given keys one at a time as the prompt waits, then ends the run.
class SlowTypist : public HeadlessBackend {
 public:
  explicit SlowTypist(std::string keys)
      : HeadlessBackend(HeadlessSettings{}), keys_(std::move(keys)) {}
  // The base class must still receive the screen and the buffer; this override merely keeps its
  // own pointer to the buffer as well.
  void Attach(Screen& screen, KeyBuffer& keys) override {
    HeadlessBackend::Attach(screen, keys);
    buffer_ = &keys;
  }
  // Delivers one key per call, so each is echoed as if typed live. Attach must have run first,
  // because the buffer pointer is used unchecked. Once the keys are used up it throws, since
  // returning without a key would leave the prompt waiting for an Enter that never comes.
  void WaitForKey() override {
    if (next_ == keys_.size()) throw ProgramEnd{ExitAnswersUsedUp};
    buffer_->Push(Key{static_cast<std::uint8_t>(keys_[next_++]), 0});
  }

 private:
  std::string keys_;
  std::size_t next_ = 0;
  // Not owned, and null until Attach is called.
  KeyBuffer* buffer_ = nullptr;
};

TEST(ReadLine, AnAnswerPastColumnEightyOfRowTwentyFourGoesOnToRowTwentyFive) {
  // The prompt and its "? " fill columns 30-52: 28 keys reach column 80, 2 more wrap.
  const std::string typed = "abcdefghijklmnopqrstuvwxyz0123";
  SlowTypist typist(typed);
  Machine machine(typist, nullptr);
  Screen& screen = machine.Display();
  screen.SetGraphicsMode();
  screen.SetDrawColors(4);
  // A marker in row 1 that would be lost if the long answer made the screen scroll.
  screen.LocateText(1, 1);
  screen.PrintText("top");
  screen.LocateText(24, 30);
  // The exception leaves the screen as it was at the last echoed key, so the checks below see the
  // unfinished answer.
  EXPECT_THROW(machine.ReadLine(EndPrompt), ProgramEnd);  // no Enter: the typist runs out
  EXPECT_EQ(FirstMismatch(screen, 24, 30, std::string(EndPrompt) + "? " + typed.substr(0, 28), 4),
            0);
  // The last two keys, "23", take columns 1 and 2 of row 25, which is why the cursor ends at
  // column 3.
  EXPECT_EQ(FirstMismatch(screen, 25, 1, typed.substr(28), 4), 0);
  EXPECT_EQ(FirstMismatch(screen, 1, 1, "top", 4), 0);  // nothing scrolled
  EXPECT_EQ(std::pair(screen.CursorRow(), screen.CursorColumn()), std::pair(25, 3));
}

}  // namespace
}  // namespace comicshow
