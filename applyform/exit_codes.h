// Every exit code applyform ends with: those of the run itself, which the console gives (0
// after Quit!, 255 after Ctrl-Break, 124 when a headless key script runs out, a door's
// hang-up and idle end; a run-time error code; 128 + N after signal N), and the program's
// own beyond them.
#pragma once

#include "console/program_exit.h"

namespace applyform {

using console::ExitCtrlBreak;
using console::ExitHangUp;
using console::ExitIdle;
using console::ExitScriptUsedUp;

// No terminal (with --window: no display).
inline constexpr int ExitNoDisplay = 1;
// A bad command line, or an output (--screenshot, --trace, --export-screens) that cannot
// be opened before the run starts.
inline constexpr int ExitUsage = 2;
inline constexpr int ExitInternalError = 70;
// An output that failed while or after the run wrote it (EX_IOERR); comicshow uses the same.
inline constexpr int ExitOutputFailed = 74;

}  // namespace applyform
