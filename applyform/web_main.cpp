// applyform in a browser page. The page has no command line: the run is the one the
// program's frontend picks with no options, on the page's canvas, keyboard and timers. The
// application file goes into the page's in-memory file system, where the page picks it up
// to offer it for download.
#include <emscripten.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "applyform/frontend.h"
#include "applyform/shell.h"
#include "console/console.h"

EM_JS(void, PageProgramEnded, (int exitCode), { Page.programEnded(exitCode); });

namespace {

constexpr int ExitInternalError = 70;

}  // namespace

int main() {
  std::string error;
  std::optional<applyform::Frontend> frontend =
      applyform::OpenFrontend(applyform::Options{}, console::KeyScript{}, error);
  if (!frontend) {
    std::fprintf(stderr, "applyform: %s\n", error.c_str());
    return 1;
  }
  console::Console console(*frontend->display, *frontend->clock, *frontend->keys);
  int exitCode = 0;
  try {
    applyform::RunProgram(console);
  } catch (const console::ProgramExit& exit) {
    exitCode = exit.code;
    if (!exit.message.empty()) std::fputs(exit.message.c_str(), stdout);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "applyform: internal error: %s\n", failure.what());
    exitCode = ExitInternalError;
  }
  console.Present();
  frontend->display->Restore();
  PageProgramEnded(exitCode);
  return exitCode;
}
