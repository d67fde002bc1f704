// What the parts of the program share for one run, and the cursor and colour settings
// they all draw with.
#pragma once

#include <cstdint>

#include "console/console.h"

namespace applyform {

// State the parts of the program share for one run.
struct ProgramState {
  std::uint16_t MenuState = 1;         // selected main-menu item, 1..7
  std::int16_t DocumentLineCount = 0;  // lines of the document the viewer shows next
};

void ShowCursor(console::Console& console);
void HideCursor(console::Console& console);
void SetNormalColors(console::Console& console);
void SetHighlightColors(console::Console& console);

}  // namespace applyform
