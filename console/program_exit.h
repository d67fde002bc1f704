// How a run of a console program ends: what the program's main needs to finish it, and the
// exit codes the console itself ends a run with.
#pragma once

#include <string>

namespace console {

// Ctrl-Break: the BIOS break handler ends the program.
inline constexpr int ExitCtrlBreak = 255;
// A headless run whose key script has run out while the program waits for a key.
inline constexpr int ExitScriptUsedUp = 124;
// A door caller who hangs up ends the program as the SIGHUP of a terminal hang-up would.
inline constexpr int ExitHangUp = 128 + 1;
// A door caller who leaves the keyboard alone too long, or whose time on the board is up.
inline constexpr int ExitIdle = 125;

// Thrown to end the program; main catches it, restores the device and finishes the run.
struct ProgramExit {
  int code = 0;
  // A halt with a message leaves it on the screen; this repeats it, for standard output
  // where that is not the screen.
  std::string message;
  // The program came to its own end (Quit!, the halt after a run-time error): the cursor
  // stays where the program put it. Any other end (Ctrl-Break, a signal, a failure of the
  // device) leaves it on a line of its own below the picture.
  bool ownEnd = false;
  // The output that failed and the system's reason ("cannot write ZED-vnt!.app: No space
  // left on device"), for standard error once the device is given back; empty if none did.
  std::string outputFailure;
};

}  // namespace console
