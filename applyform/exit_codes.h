// Exit codes of the program's own, beyond those of the run itself (0 after Quit!, 255 after
// Ctrl-Break, a run-time error code, 124 when a headless key script runs out, 128 + N after
// signal N).
#pragma once

namespace applyform {

// No terminal (with --window: no display).
inline constexpr int ExitNoDisplay = 1;
// A bad command line, or an output (--screenshot, --trace, --export-screens) that cannot
// be opened before the run starts.
inline constexpr int ExitUsage = 2;
inline constexpr int ExitInternalError = 70;
// An output that failed while or after the run wrote it (EX_IOERR); comicshow uses the same.
inline constexpr int ExitOutputFailed = 74;

}  // namespace applyform
