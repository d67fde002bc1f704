#include "applyform/finish_run.h"

#include <cstdio>
#include <exception>

#include "applyform/exit_codes.h"
#include "applyform/shell.h"

namespace applyform {

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "applyform: %s\n", message.c_str());
  return code;
}

RunEnd RunAndFinish(console::Console& console, console::Display& display,
                    const console::KeySource& keys, void (*givenBack)()) {
  RunEnd end;
  try {
    RunProgram(console);
  } catch (const console::ProgramExit& exit) {
    end.exit = exit;
  } catch (const std::exception& error) {
    end.internalError = error.what();
    end.exit.code = ExitInternalError;
  }
  console.Present();
  // Quit! and a run-time error's halt leave the cursor where the program put it (row 15 of
  // the exit screen; the line after the message). Any other end goes below the picture.
  if (end.exit.ownEnd) {
    display.NoteOwnEnd();
    if (keys.KeyboardTookPart()) display.AwaitDismissal();
  }
  display.Restore();
  if (givenBack != nullptr) givenBack();
  if (!end.exit.message.empty() && !display.ScreenIsStandardOutput()) {
    std::fputs(end.exit.message.c_str(), stdout);
    std::fflush(stdout);
  }
  // The screen keeps the run-time error's own message; now that the terminal is the shell's
  // again, one line says which file failed and why.
  if (!end.exit.outputFailure.empty()) Fail(end.exit.code, end.exit.outputFailure);
  return end;
}

}  // namespace applyform
