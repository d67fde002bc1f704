// Every exit code comicshow ends with (0 when the show ends at its prompt; 128 + N after
// signal N).
#pragma once

namespace comicshow {

// No display to open the window on.
inline constexpr int ExitNoDisplay = 1;
// A bad command line, or an output (--record, --trace) that cannot be opened before the show.
inline constexpr int ExitUsage = 2;
// The user closed the window before the end of the show.
inline constexpr int ExitWindowClosed = 3;
// A recorded run has no typed answer left for the prompt.
inline constexpr int ExitAnswersUsedUp = 124;
// An output file (a recording, the trace) failed while or after the show wrote it
// (EX_IOERR, as in applyform).
inline constexpr int ExitOutputFailed = 74;

}  // namespace comicshow
