// applyform in a browser page. The page has no command line: the run is the one the
// program's frontend picks with no options, on the page's canvas, keyboard and timers. The
// application file goes into the page's in-memory file system, where the page picks it up
// to offer it for download.
#include <emscripten.h>

#include <optional>
#include <string>

#include "applyform/exit_codes.h"
#include "applyform/finish_run.h"
#include "applyform/frontend.h"
#include "console/console.h"

EM_JS(void, PageProgramEnded, (int exitCode), { Page.programEnded(exitCode); });

int main() {
  std::string error;
  std::optional<applyform::Frontend> frontend =
      applyform::OpenFrontend(applyform::Options{}, console::KeyScript{}, error);
  if (!frontend) return applyform::Fail(applyform::ExitNoDisplay, error);
  console::Console console(*frontend->display, *frontend->clock, *frontend->keys);
  const applyform::RunEnd end =
      applyform::RunAndFinish(console, *frontend->display, *frontend->keys);
  if (!end.internalError.empty())
    applyform::Fail(end.exit.code, "internal error: " + end.internalError);
  PageProgramEnded(end.exit.code);
  return end.exit.code;
}
