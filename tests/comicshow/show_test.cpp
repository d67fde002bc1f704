// The three screens and the tone loop, played through on the headless machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "comicshow/machine/tone_table.h"
#include "comicshow/show.h"
#include "tests/support/show_run.h"

namespace comicshow {
namespace {

using testsupport::CellShows;
using testsupport::FirstMismatch;
using testsupport::RunShowHeadless;
using testsupport::ShowRun;

// The expected value is an attribute number, as Screen::Pixel gives it, not a colour: what it
// looks like depends on the palette, which the tests check apart through Palette and PixelRgb.
struct PixelCase {
  int x, y, attribute;
};

// EXPECT rather than ASSERT, so one run reports every wrong point in the list with its place.
void ExpectPixels(const Screen& screen, std::initializer_list<PixelCase> cases, const char* what) {
  for (const PixelCase& c : cases) {
    EXPECT_EQ(screen.Pixel(c.x, c.y), c.attribute) << what << " at (" << c.x << "," << c.y << ")";
  }
}

// Plays the show once, with the default settings, for all the tests of this suite. They share that
// run and must only read it: a change made by one would reach those after it.
class ShowOnce : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { run = new ShowRun(RunShowHeadless(HeadlessSettings{})); }
  static void TearDownTestSuite() { delete run; }
  // The screens lie in the order in which the show reported its moments; at() throws if the run
  // ended before the one asked for.
  static const Screen& Title() { return run->screens.at(0); }
  static const Screen& Starfield() { return run->screens.at(1); }
  static const Screen& Comic() { return run->screens.at(2); }
  static ShowRun* run;
};
ShowRun* ShowOnce::run = nullptr;

TEST_F(ShowOnce, EndsAtThePromptWithExitCodeZeroAfterThreeScreens) {
  EXPECT_EQ(run->exitCode, 0);
  EXPECT_EQ(run->screens.size(), 3U);
  // One loop tone, then the starfield's 50.
  EXPECT_EQ(run->tones.size(), 51U);
}

// The points come in pairs on both sides of an edge, so a box one pixel off fails. Where boxes
// overlap, the later one must win: at row 300 the wall (4) hides the ground (3) from x = 120 to
// 420, and the door (6) hides the wall from 250 to 290.
TEST_F(ShowOnce, TitleCardBoxesOverlapInDrawingOrder) {
  ExpectPixels(Title(),
               {
                   // ground strip: the far corner lies off the screen
                   {0, 300, 3},
                   {639, 349, 3},
                   {0, 349, 3},
                   {639, 300, 3},
                   {639, 299, 0},
                   // row 300: door and wall over the ground
                   {119, 300, 3},
                   {120, 300, 4},
                   {249, 300, 4},
                   {250, 300, 6},
                   {290, 300, 6},
                   {291, 300, 4},
                   {420, 300, 4},
                   {421, 300, 3},
                   // row 200: the roof covers the wall's top row
                   {99, 200, 0},
                   {100, 200, 5},
                   {120, 200, 5},
                   {440, 200, 5},
                   {441, 200, 0},
                   {100, 170, 5},
                   {100, 169, 0},
                   {120, 201, 4},
                   {419, 299, 4},
                   // door and windows
                   {250, 270, 6},
                   {249, 270, 4},
                   {250, 269, 4},
                   {208, 212, 15},
                   {229, 226, 15},
                   {230, 226, 4},
                   {338, 212, 15},
                   {359, 226, 15},
                   {360, 226, 4},
                   {337, 212, 4},
               },
               "title card");
}

// The green behind the letters is not drawn: those pixels hold attribute 0, and palette entry 0
// has been set to 2. Pixel (40, 84) is the top left corner of the cell at row 7, column 6, where
// the text begins.
TEST_F(ShowOnce, TitleLineIsBlueOnGreenAndLeavesTheCursorBelowIt) {
  EXPECT_EQ(FirstMismatch(Title(), 7, 6, TitleText, 1), 0);
  EXPECT_TRUE(CellShows(Title(), 7, 5, ' ', 1));
  EXPECT_TRUE(CellShows(Title(), 7, 67, ' ', 1));
  EXPECT_EQ(Title().PixelRgb(40, 84), (Rgb{0, 0xAA, 0}));  // attribute 0 shows green
  EXPECT_EQ(Title().Foreground(), 1);
  EXPECT_EQ(std::pair(Title().CursorRow(), Title().CursorColumn()), std::pair(8, 1));
  EXPECT_EQ(Title().Palette()[0], 2);
}

// The first snapshot is taken at the first tone after the loop, the other when the show reports
// the screen. The four ring points checked in both are one attribute higher at the end, as (301,
// 150) going from 1 to 2, so a starfield that stopped after one pass fails.
TEST_F(ShowOnce, StarfieldRingsAndDiagonalAfterTheFirstPassAndAtTheEnd) {
  ASSERT_EQ(run->firstStarBeat.size(), 1U);
  ExpectPixels(run->firstStarBeat[0],
               {{301, 150, 1},
                {450, 150, 6},
                {100, 100, 8},
                {150, 150, 4},
                {300, 150, 0},
                {601, 150, 0},
                {11, 11, 1},
                {10, 10, 0}},
               "after the first pass");
  // c = 0 draws the diagonal in attribute 15 (-2), c = 1 in the foreground (-1).
  ExpectPixels(run->firstStarBeat[0], {{26, 26, 15}, {27, 27, 1}, {299, 299, 1}},
               "diagonal colours, first pass");
  ExpectPixels(Starfield(), {{301, 150, 2}, {450, 150, 7}, {100, 100, 9}, {150, 150, 5}},
               "at the end");
}

// Stars stand five cells apart: columns 2 to 72 on row 1, columns 1 to 76 on row 22, rows 6 to 21
// in column 80 and rows 2 to 17 in column 1. Blank cells are checked too, so a star not wiped from
// an earlier place fails.
TEST_F(ShowOnce, StarBorderHasRunAroundToItsFinalPlaces) {
  for (int column = 1; column <= 80; ++column) {
    const bool topStar = column <= 72 && column % 5 == 2;
    const bool bottomStar = column <= 76 && column % 5 == 1;
    EXPECT_TRUE(CellShows(Starfield(), 1, column, topStar ? '*' : ' ', 1))
        << "row 1 col " << column;
    EXPECT_TRUE(CellShows(Starfield(), 22, column, bottomStar ? '*' : ' ', 1))
        << "row 22 col " << column;
  }
  // The corners belong to rows 1 and 22, checked above, so the sides run from 2 to 21 only.
  for (int row = 2; row <= 21; ++row) {
    EXPECT_TRUE(CellShows(Starfield(), row, 80, row % 5 == 1 ? '*' : ' ', 1))
        << "col 80 row " << row;
    EXPECT_TRUE(CellShows(Starfield(), row, 1, row % 5 == 2 ? '*' : ' ', 1)) << "col 1 row " << row;
  }
}

TEST_F(ShowOnce, BrainCaptionHoldsRowTwentyFiveThroughTheStarfield) {
  // as_const makes both pointers const Screen*; a braced list of two pointer types would not
  // compile here.
  for (const Screen* screen : {&std::as_const(run->firstStarBeat.at(0)), &Starfield()}) {
    EXPECT_EQ(FirstMismatch(*screen, 25, 1, BrainText, 1), 0);
    for (int column = 71; column <= 80; ++column) {
      EXPECT_TRUE(CellShows(*screen, 25, column, ' ', 1)) << "col " << column;
    }
  }
  // The caption's line end scrolled a still blank screen: rows 23 and 24 stay empty.
  for (int column = 1; column <= 80; ++column) {
    EXPECT_TRUE(CellShows(Starfield(), 24, column, ' ', 1)) << "row 24 col " << column;
  }
}

TEST_F(ShowOnce, ComicCaptionIsOverprintedByTheNoteAndBookLabelsSitOnDarkBlue) {
  const Screen& comic = Comic();
  EXPECT_EQ(comic.Palette()[0], 8);
  // The caption starts at column 10 and the note's first line at column 30, so only the caption's
  // first 20 characters survive.
  EXPECT_EQ(FirstMismatch(comic, 1, 10, PanelCaption.substr(0, 20), 7), 0);
  EXPECT_EQ(FirstMismatch(comic, 1, 30, ClosingNote[0].text, 7), 0);
  EXPECT_EQ(FirstMismatch(comic, 6, 5, LeftBookLabel, 7), 0);
  EXPECT_EQ(FirstMismatch(comic, 10, 30, RightBookLabel, 7), 0);
  EXPECT_EQ(FirstMismatch(comic, 6, 35, PointerCaption, 7), 0);
  // Around the labels the books keep their colours; inside the cells attribute 0 shows.
  ExpectPixels(comic,
               {{25, 75, 3},
                {31, 75, 3},
                {32, 70, 0},
                {75, 50, 3},
                {76, 50, 0},
                {225, 130, 5},
                {275, 60, 5},
                {276, 100, 0},
                {232, 126, 0}},
               "books");
  // Pixel (32, 70) is the corner of the left label's first cell, row 6, column 5. It holds
  // attribute 0, which palette value 8 turns into dark blue.
  EXPECT_EQ(comic.PixelRgb(32, 70), (Rgb{0, 0, 0x55}));
}

// The rings are centred on (110, 78). Along row 78 the radius is the distance from x = 110: 82 and
// 138 are radius 28, 83 and 137 the missing 27, 84 and 136 radius 26. Inwards they end at 20, x =
// 90. Upwards radius 30 reaches only 22 rows, to y = 56, since the pixels are taller than wide.
TEST_F(ShowOnce, HeadRingsMeetTheBodyAndLeaveAGapWhereRadiusTwentySevenIsMissing) {
  ExpectPixels(Comic(),
               {{110, 56, 2},
                {110, 55, 0},
                {110, 100, 2},
                {80, 78, 2},
                {140, 78, 2},
                {82, 78, 2},
                {83, 78, 0},
                {84, 78, 2},
                {136, 78, 2},
                {137, 78, 0},
                {138, 78, 2},
                {110, 78, 0},
                {89, 78, 2},
                {90, 78, 2},
                {91, 78, 0},
                // stick figure lines, ends included
                {80, 300, 2},
                {140, 260, 2},
                {110, 220, 2},
                {50, 130, 2},
                {50, 101, 2},
                {50, 100, 3},
                {210, 100, 2},
                {110, 140, 2}},
               "head and figure");
}

// The rows and lengths are written out here again, so that a change to the note's text or places
// fails even when the screen agrees with the changed table.
TEST_F(ShowOnce, ClosingNoteLinesSitOnTheirRowsAndThePromptIsRed) {
  struct NotePlace {
    int row, length;
  };
  const NotePlace places[] = {{1, 45},  {2, 45},  {3, 45},  {13, 49}, {14, 48}, {15, 46}, {16, 45},
                              {17, 49}, {18, 48}, {19, 44}, {20, 49}, {21, 46}, {22, 47}, {23, 11}};
  for (std::size_t i = 0; i < std::size(places); ++i) {
    EXPECT_EQ(ClosingNote[i].row, places[i].row) << "note line " << i + 1;
    EXPECT_EQ(ClosingNote[i].text.size(), static_cast<std::size_t>(places[i].length))
        << "note line " << i + 1;
    EXPECT_EQ(FirstMismatch(Comic(), places[i].row, 30, ClosingNote[i].text, 7), 0)
        << "note line " << i + 1;
  }
  EXPECT_EQ(FirstMismatch(Comic(), 24, 30, "press enter to end...? ", 4), 0);
  // The prompt is 23 characters long, its last space included: 30 + 23 = 53.
  EXPECT_EQ(Comic().CursorColumn(), 53);
  // Enter scrolled rows 1-24 up by one: the prompt and the note moved up a row.
  EXPECT_EQ(FirstMismatch(run->finalScreen, 23, 30, "press enter to end...? ", 4), 0);
  // The note's first line went off the top, so its second is now on row 1.
  EXPECT_EQ(FirstMismatch(run->finalScreen, 1, 30, ClosingNote[1].text, 7), 0);
}

// Loop and starfield share one reading position in the table. With 1700 loop tones the eighth
// starfield tone, k = 1707, is back at entry 0.
TEST(ToneLoop, StarfieldReadsOnFromWhereTheLoopLeftTheTable) {
  // 1657 + 50 uses the table up exactly; 1700 runs past its end and starts it again.
  for (int loopTones : {1, 3, 569, 1657, 1700}) {
    HeadlessSettings settings;
    settings.loopKeyTone = loopTones;
    const ShowRun run = RunShowHeadless(settings);
    ASSERT_EQ(run.tones.size(), static_cast<std::size_t>(loopTones + 50)) << loopTones;
    for (std::size_t k = 0; k < run.tones.size(); ++k) {
      // A loop tone lasts four ticks and a starfield tone one. With 3 loop tones, k = 4 begins
      // after 3 * 4 + 1 = 13 ticks. The branch also keeps k - loopTones, which is unsigned, from
      // wrapping while k is still in the loop.
      const bool inLoop = k < static_cast<std::size_t>(loopTones);
      ASSERT_EQ(run.tones[k].frequencyHz, ToneTable[k % ToneTable.size()] + 37)
          << loopTones << " loop tones, tone " << k + 1;
      // Boundaries fall on the tick timeline, 65536 / 1193182 s per tick, counted from the start.
      const auto ticksBefore = static_cast<std::int64_t>(std::min<std::size_t>(k, loopTones) * 4 +
                                                         (inLoop ? 0 : k - loopTones));
      const std::int64_t ticksAfter = ticksBefore + (inLoop ? 4 : 1);
      // Each boundary is rounded down from the whole tick count, so rounding never adds up: 13
      // ticks give sample 31488 and 14 give 33910. The products need 64 bits, as one tick's is
      // already past a 32-bit int.
      ASSERT_EQ(run.tones[k].startSample, ticksBefore * 65536 * 44100 / 1193182)
          << loopTones << " loop tones, tone " << k + 1;
      ASSERT_EQ(run.tones[k].endSample, ticksAfter * 65536 * 44100 / 1193182)
          << loopTones << " loop tones, tone " << k + 1;
      if (k > 0) {
        ASSERT_EQ(run.tones[k].startSample, run.tones[k - 1].endSample)
            << loopTones << " loop tones: tone " << k + 1 << " does not follow on";
      }
    }
  }
}

// An extended key must leave the buffer whole; a part left behind would later be read as an answer
// at the prompt.
TEST(ToneLoop, AnExtendedKeyEndsItAndLeavesNothingBehind) {
  HeadlessSettings settings;
  settings.loopKeyTone = 2;
  settings.loopKey = MakeExtendedKey(ExtendedKey::Right);
  // No real count, so the test also fails if the callback never sees tone 3, the first after the
  // two loop tones.
  std::size_t keysAtFirstBeat = 99;
  const ShowRun run = RunShowHeadless(settings, [&](int toneNumber, KeyBuffer& keys) {
    if (toneNumber == 3) keysAtFirstBeat = keys.Size();
  });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(keysAtFirstBeat, 0U);
  EXPECT_EQ(run.tones.size(), 52U);
}

TEST(ToneLoop, KeysTypedAfterTheLoopAreReadByThePromptAndEnterEndsTheShow) {
  HeadlessSettings settings;
  settings.answers.clear();  // nobody types at the prompt itself
  const ShowRun run = RunShowHeadless(settings, [](int toneNumber, KeyBuffer& keys) {
    // Tone 10 falls in the starfield, where the keys must wait in the buffer until the prompt
    // reads them.
    if (toneNumber == 10) {
      for (char c : std::string("hi\r")) keys.Push(Key{static_cast<std::uint8_t>(c), 0});
    }
  });
  EXPECT_EQ(run.exitCode, 0);
  // Row 23, not 24, as the Enter has already scrolled the screen.
  EXPECT_EQ(FirstMismatch(run.finalScreen, 23, 30, "press enter to end...? hi", 4), 0);
}

// An answer with a bare comma is refused and the prompt asks again. With no second answer the run
// ends with ExitAnswersUsedUp; quotes around the same text make it one answer, and the show ends
// normally.
TEST(ToneLoop, ACommaAtThePromptDoesNotEndTheShow) {
  HeadlessSettings settings;
  settings.answers = {"yes, really"};
  EXPECT_EQ(RunShowHeadless(settings).exitCode, ExitAnswersUsedUp);
  settings.answers = {"yes, really", "\"yes, really\""};
  EXPECT_EQ(RunShowHeadless(settings).exitCode, 0);
}

}  // namespace
}  // namespace comicshow
