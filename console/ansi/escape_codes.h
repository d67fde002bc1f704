// Pieces of ECMA-48 control sequences that the terminal's and the caller's writers both send.
#pragma once

#include <string>

#include "console/display.h"

namespace console {

// A parameter of a control sequence: decimal digits, no leading zeros.
void AppendNumber(std::string& out, int value);

// Colours reset and the cursor visible at cursor: the screen as the program leaves it for
// the shell or the board after it.
std::string ResetAndShowCursorAt(const CursorState& cursor);

}  // namespace console
