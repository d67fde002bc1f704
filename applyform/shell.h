// The program shell: start, the menu/action loop, the exit screen.
#pragma once

#include "applyform/program_state.h"
#include "console/console.h"

namespace applyform {

void DispatchMenuItem(console::Console& console, ProgramState& state);

// The whole program; ends through HaltProgram (console::ProgramExit) and never returns.
[[noreturn]] void RunProgram(console::Console& console);

}  // namespace applyform
