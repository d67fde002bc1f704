// Pictures of the text screen at the end of a run (--screenshot).
#pragma once

#include <ctime>
#include <string>

#include "console/text_screen.h"

namespace applyform {

// Writes the screen in the format the file name's extension picks: .bin, .txt, .ans, .png.
// ANSI art is dated by the run's clock: a headless run lives on the virtual clock, whose
// calendar starts on 1 January 1970, so every run gives the same bytes. Returns an error
// message, empty on success.
std::string WriteScreenshot(const std::string& path, const console::TextScreen& screen,
                            std::time_t dated);

}  // namespace applyform
