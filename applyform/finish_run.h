// The one end of every applyform run, in the terminal, a window, a door, headless or in a
// page: the program run to its end, the device given back, and what the user must still be
// told put where it belongs.
#pragma once

#include <string>

#include "console/console.h"
#include "console/display.h"
#include "console/key_source.h"

namespace applyform {

struct RunEnd {
  console::ProgramExit exit;
  // An exception's words when the run failed inside (exit.code is then ExitInternalError);
  // empty after any planned end.
  std::string internalError;
};

// Runs the program on the console until it ends, presents the last picture, gives the
// display back (after telling it of the program's own end, and letting a person who brought
// the run there dismiss the picture), then puts the halt's message on standard output where
// that is not the screen and names a failed output on standard error. The caller finishes
// its own outputs after this and exits with exit.code. givenBack, when there is one, runs
// once the display is given back, before anything is written.
RunEnd RunAndFinish(console::Console& console, console::Display& display,
                    const console::KeySource& keys, void (*givenBack)() = nullptr);

// "applyform: MESSAGE" on standard error; returns code.
int Fail(int code, const std::string& message);

}  // namespace applyform
