// A display of its own: the text screen in a window, drawn as a VGA monitor showed it
// (9x16 cells, the ROM font, the CGA colours, 720x400 at 4:3), with the keyboard of that
// window. SDL provides the window, the keys and the sound of the bell.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "console/display.h"
#include "console/export/vga_render.h"

namespace console {

// What the window says of the program it shows, to the desktop.
struct WindowIdentity {
  std::string title;       // in the title bar and the task bar
  std::string endedTitle;  // while the last picture stays after the run's own end
  // The icon, square, 3 bytes a pixel (RGB), row after row from the top; none if empty.
  std::span<const std::uint8_t> iconRgb;
  int iconSizePx = 0;
};

// Opens the window. Returns nothing, with a one-line message for the user in error, when
// there is no display to open it on.
std::unique_ptr<Display> OpenWindowDisplay(const WindowIdentity& identity, std::string& error);

// Where the 720x400 picture goes in a drawable area of the given size, and how it gets
// there: the largest 4:3 rectangle that fits, centred between black bars, reached by
// nearest-neighbour scaling up to a whole factor per axis and smooth scaling for the rest.
struct PictureLayout {
  int x = 0, y = 0, width = 0, height = 0;  // the picture's rectangle in the drawable area
  int wholeX = 1, wholeY = 1;               // the whole factors done nearest-neighbour
};
PictureLayout LayOutPicture(int drawableWidth, int drawableHeight);

}  // namespace console
