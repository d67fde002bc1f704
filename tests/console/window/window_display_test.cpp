// The window's picture apart from any window: where the 720x400 picture goes, the cursor's
// scan lines, the blink timing and the composed frame.
#include "console/window/window_display.h"
#include "console/window/window_desktop.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct LayoutCase {
  int width, height;
  console::PictureLayout layout;
};

TEST(WindowLayout, FourToThreeBetweenBarsWithWholeFactorsFirst) {
  const LayoutCase cases[] = {
      {640, 480, {0, 0, 640, 480, 1, 1}},        // smaller than the picture: smooth only
      {720, 540, {0, 0, 720, 540, 1, 1}},        // 400 lines stretched to 540
      {1440, 1080, {0, 0, 1440, 1080, 2, 2}},    // twice by repeating pixels, then 800 to 1080
      {1920, 1080, {240, 0, 1440, 1080, 2, 2}},  // bars left and right
      {1000, 1000, {0, 125, 1000, 750, 1, 1}},   // bars above and below
      {2880, 2160, {0, 0, 2880, 2160, 4, 5}},
  };
  for (const LayoutCase& c : cases) {
    const console::PictureLayout got = console::LayOutPicture(c.width, c.height);
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    EXPECT_EQ(got.x, c.layout.x) << size;
    EXPECT_EQ(got.y, c.layout.y) << size;
    EXPECT_EQ(got.width, c.layout.width) << size;
    EXPECT_EQ(got.height, c.layout.height) << size;
    EXPECT_EQ(got.wholeX, c.layout.wholeX) << size;
    EXPECT_EQ(got.wholeY, c.layout.wholeY) << size;
  }
}

TEST(WindowCursor, CgaShapesLandOnTheVgaCellsLines) {
  const struct {
    std::uint16_t shape;
    int first, last;
  } cases[] = {
      {0x0506, 12, 13},  // the program's underline
      {0x0607, 13, 14},  // the BIOS default, as the VGA's own 0x0D0E
      {0x0007, 0, 14},   // a block
      {0x0D0E, 13, 14},  // already in 16-line terms
      {0x2607, 0, -1},   // bit 5: hidden
      {0x0605, 0, -1},   // end above start: hidden
  };
  for (const auto& c : cases) {
    const console::CursorLines lines = console::VgaCursorLines(c.shape);
    EXPECT_EQ(lines.first, c.first) << std::hex << c.shape;
    EXPECT_EQ(lines.last, c.last) << std::hex << c.shape;
  }
}

TEST(WindowBlink, CursorEvery8FramesAndTextEvery16At70Hz) {
  const struct {
    std::int64_t ms;
    bool cursorOn, textOn;
  } cases[] = {
      {0, true, true},       {114, true, true},   // frame 7
      {115, false, true},    {228, false, true},  // frames 8-15
      {229, true, false},    {342, true, false},  // frame 16: the text's first off phase
      {343, false, false},   {458, true, true},   // frame 32: both on again
      {10000, false, false},                      // frame 700: no drift over time
  };
  for (const auto& c : cases) {
    const console::BlinkPhases phases = console::VgaBlinkPhasesAt(c.ms);
    EXPECT_EQ(phases.cursorOn, c.cursorOn) << c.ms << " ms";
    EXPECT_EQ(phases.textOn, c.textOn) << c.ms << " ms";
  }
}

TEST(WindowPicture, CursorUnderlinesItsCellOnlyWhileOnAndShown) {
  console::TextScreen screen{};
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) screen.SetCell(column, row, {' ', 0x1E});
  }
  console::CursorState cursor;
  cursor.column = 10;
  cursor.row = 3;
  cursor.shape = console::CursorShapeShown;
  const console::Rgb yellow = console::CgaPalette[14];
  const console::Rgb blue = console::CgaPalette[1];
  const int left = 9 * 9;
  const int top = 2 * 16;

  const console::RgbImage on = console::ComposeVgaPicture(screen, cursor, {true, true});
  for (int line = 0; line < 16; ++line) {
    for (int x : {0, 4, 8}) {
      EXPECT_EQ(on.At(left + x, top + line), line == 12 || line == 13 ? yellow : blue)
          << "line " << line << " column " << x;
    }
  }
  EXPECT_EQ(on.At(left - 1, top + 12), blue) << "the cell to the left";
  EXPECT_EQ(on.At(left + 9, top + 12), blue) << "the cell to the right";

  const console::RgbImage off = console::ComposeVgaPicture(screen, cursor, {false, true});
  cursor.shape = console::CursorShapeHidden;
  const console::RgbImage hidden = console::ComposeVgaPicture(screen, cursor, {true, true});
  EXPECT_EQ(off.At(left + 4, top + 12), blue);
  EXPECT_EQ(hidden.At(left + 4, top + 12), blue);
}

}  // namespace

namespace {

// Work area and frame in, the window's own size and its frame's corner out.
TEST(WindowPlacement, TheUsualSizeWhereItFitsWithItsFrameElseAWholeFactorElse4To3) {
  const console::WindowFrame openbox{1, 1, 20, 5};
  const console::WindowFrame thick{10, 10, 200, 10};
  const console::WindowFrame tall{10, 10, 300, 10};
  const struct {
    console::DesktopRoom room;
    console::WindowPlacement placement;
  } cases[] = {
      {{0, 0, 1024, 600, openbox}, {171, 32, 680, 510}},     // a netbook
      {{0, 0, 1920, 1080, openbox}, {347, 68, 1224, 918}},   // 85 % of the height
      {{0, 0, 1024, 600, {}}, {172, 45, 680, 510}},          // no window manager
      {{0, 30, 1920, 1050, openbox}, {364, 96, 1189, 892}},  // a panel above
      {{100, 0, 1024, 600, openbox}, {271, 32, 680, 510}},   // a second screen's area
      {{0, 0, 1600, 1400, thick}, {30, 25, 1520, 1140}},     // 95 % of a narrow width
      {{0, 0, 1920, 1080, thick}, {590, 165, 720, 540}},     // too tall: the picture once
      {{0, 0, 1600, 1400, tall}, {70, 5, 1440, 1080}},       // too tall: twice the picture
      {{0, 0, 640, 480, thick}, {130, 0, 360, 270}},         // nothing whole fits: 4:3
  };
  for (const auto& c : cases) {
    const console::WindowPlacement got = console::PlaceWindow(c.room);
    const std::string room = std::to_string(c.room.width) + "x" + std::to_string(c.room.height) +
                             "+" + std::to_string(c.room.x) + "+" + std::to_string(c.room.y) +
                             " frame top " + std::to_string(c.room.frame.top);
    EXPECT_EQ(got.width, c.placement.width) << room;
    EXPECT_EQ(got.height, c.placement.height) << room;
    EXPECT_EQ(got.frameX, c.placement.frameX) << room;
    EXPECT_EQ(got.frameY, c.placement.frameY) << room;
    // Wholly inside the work area, frame and all.
    EXPECT_GE(got.frameX, c.room.x) << room;
    EXPECT_GE(got.frameY, c.room.y) << room;
    EXPECT_LE(got.frameX + got.width + c.room.frame.left + c.room.frame.right,
              c.room.x + c.room.width)
        << room;
    EXPECT_LE(got.frameY + got.height + c.room.frame.top + c.room.frame.bottom,
              c.room.y + c.room.height)
        << room;
  }
}

}  // namespace
