// What Asyncify's instrumentation costs applyform's own code: a whole scripted run (menu
// moves, two documents scrolled, the form filled in and written) on the headless console,
// repeated and timed. Built twice by make web, with and without Asyncify, and run in node.
#include <emscripten.h>

#include <cstdio>

#include "applyform/shell.h"
#include "console/console.h"
#include "console/headless/headless_display.h"
#include "console/key_source.h"

namespace {

constexpr int Runs = 200;

const char* const Script =
    "Right Right Enter PgDn PgDn Down Up End Home Esc Left Enter Down Down Esc Left "
    "Enter \"Alias\" Enter \"Real Name\" Enter \"23\" Enter \"555\" Enter \"City\" Enter "
    "\"State\" Enter \"Land\" Enter \"CS\" Enter \"none\" Enter \"a@b.c\" Enter \"mail\" Enter "
    "\"Board\" Enter \"2400\" Enter \"555\" Enter \"FD\" Enter \"yes\" Enter \"100\" Enter "
    "\"10\" Enter \"1 yr\" Enter \"art\" Enter \"\" Enter \"\" Enter \"\" Enter \"\" Enter "
    "\"9\" Enter \"one\" Enter \"two\" Enter \"three\" Enter \"four\" Enter \"five\" Enter "
    "\"BEN\" Enter Left Enter";

}  // namespace

int main(int argc, char**) {
  // Never taken; it puts a wait that can unwind into the program, as the page has, so
  // that Asyncify instruments the code that can reach it.
  if (argc > 99) emscripten_sleep(1);
  const console::KeyScript script = console::KeyScript::Parse(Script);
  int exitCode = -1;
  const double startMs = emscripten_get_now();
  for (int run = 0; run < Runs; ++run) {
    console::HeadlessDisplay display;
    console::VirtualClock clock;
    console::ScriptOnlyKeys keys(script);
    console::Console console(display, clock, keys);
    try {
      applyform::RunProgram(console);
    } catch (const console::ProgramExit& exit) {
      exitCode = exit.code;
    }
  }
  const double elapsedMs = emscripten_get_now() - startMs;
  std::printf("%.3f ms a run (%d runs, exit code %d)\n", elapsedMs / Runs, Runs, exitCode);
  return 0;
}
