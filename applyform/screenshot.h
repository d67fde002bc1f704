// Pictures of the text screen at the end of a run (--screenshot).
#pragma once

#include <string>

#include "console/text_screen.h"

namespace applyform {

// Writes the screen in the format the file name's extension picks: .bin, .txt, .ans, .png.
// Returns an error message, empty on success.
std::string WriteScreenshot(const std::string& path, const console::TextScreen& screen);

}  // namespace applyform
