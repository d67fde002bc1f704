// applyform in a browser page: the console on the page's canvas and keyboard, the
// application file written into the page's in-memory file system, from where the page
// offers it for download.
#include <emscripten.h>

#include <cstdio>
#include <exception>

#include "applyform/shell.h"
#include "console/console.h"
#include "console/web_display.h"

EM_JS(void, PageProgramEnded, (int exitCode), { Page.programEnded(exitCode); });

int main() {
  const std::unique_ptr<console::Display> display = console::OpenWebDisplay();
  console::RealClock clock;
  console::Console console(*display, clock);
  int exitCode = 0;
  try {
    applyform::RunProgram(console);
  } catch (const console::ProgramExit& exit) {
    exitCode = exit.code;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "applyform: internal error: %s\n", error.what());
    exitCode = 70;
  }
  console.Present();
  display->Restore();
  PageProgramEnded(exitCode);
  return exitCode;
}
