// Pictures of the text screen at the end of a run (--screenshot).
#pragma once

#include <string>

#include "console/text_screen.h"

namespace applyform {

// Writes the screen in the format the file name's extension picks: .bin, .txt, .ans, .png.
// A headless run lives on the virtual clock, so its ANSI art is dated at that clock's origin
// (1 January 1970) and every run gives the same bytes. Returns an error message, empty on
// success.
std::string WriteScreenshot(const std::string& path, const console::TextScreen& screen,
                            bool headless);

}  // namespace applyform
