// The program shell: start, the menu/action loop, the exit screen.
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

void DispatchMenuItem(console::Console& console, ProgramState& state);

// The whole program; ends through HaltProgram (console::ProgramExit) and never returns.
[[noreturn]] void RunProgram(console::Console& console);

}  // namespace applyform
