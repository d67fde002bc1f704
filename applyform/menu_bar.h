// The animated main menu bar on row 1.
#pragma once

#include "applyform/program_state.h"

namespace applyform {

inline constexpr int MenuStepDelayMs = 80;

// Draws the main menu, lets Right/Left (or "M"/"K") slide the highlight, returns on Enter
// with the chosen item in state.MenuState.
void RunMenuBar(console::Console& console, ProgramState& state);

// One move of the highlight from the current item to its neighbour, as the animation draws
// it; exposed for tests.
void MoveHighlight(console::Console& console, ProgramState& state, bool right);

}  // namespace applyform
