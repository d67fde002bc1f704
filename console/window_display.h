// A display of its own: the text screen in a window, drawn as a VGA monitor showed it
// (9x16 cells, the ROM font, the CGA colours, 720x400 at 4:3), with the keyboard of that
// window. SDL provides the window, the keys and the sound of the bell.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "console/display.h"
#include "console/vga_render.h"

namespace console {

// Opens the window. Returns nothing, with a one-line message for the user in error, when
// there is no display to open it on.
std::unique_ptr<Display> OpenWindowDisplay(std::string& error);

// Where the 720x400 picture goes in a drawable area of the given size, and how it gets
// there: the largest 4:3 rectangle that fits, centred between black bars, reached by
// nearest-neighbour scaling up to a whole factor per axis and smooth scaling for the rest.
struct PictureLayout {
  int x = 0, y = 0, width = 0, height = 0;  // the picture's rectangle in the drawable area
  int wholeX = 1, wholeY = 1;               // the whole factors done nearest-neighbour
};
PictureLayout LayOutPicture(int drawableWidth, int drawableHeight);

// The scan lines the hardware cursor covers in a 16-line VGA cell, for a shape given as
// the program sets it, in the 8-line cell of the CGA. first > last: nothing shown.
struct CursorLines {
  int first = 0, last = -1;
};
CursorLines VgaCursorLines(std::uint16_t shape);

// The VGA's blink phases a time after it started: the cursor shows for 8 frames of the 70
// a second and hides for 8; blinking characters show for 16 and hide for 16.
struct BlinkPhases {
  bool cursorOn = true;
  bool textOn = true;
  friend bool operator==(const BlinkPhases&, const BlinkPhases&) = default;
};
BlinkPhases VgaBlinkPhasesAt(std::int64_t elapsedMs);

// The 720x400 picture the VGA puts out for the screen and its cursor in those phases.
RgbImage ComposeVgaPicture(const TextScreen& screen, const CursorState& cursor, BlinkPhases phases);

}  // namespace console
