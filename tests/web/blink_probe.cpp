// A fixed screen on the page's display, for the browser tests: the cursor shown in an empty
// cell and a character with the blink bit, so that both blinks can be watched. Escape ends it.
#include <string>

#include "applyform/frontend.h"
#include "console/console.h"

int main() {
  std::string error;
  auto frontend = applyform::OpenFrontend(applyform::Options{}, console::KeyScript{}, error);
  if (!frontend) return 1;
  console::Console console(*frontend->display, *frontend->clock, *frontend->keys);
  try {
    console.SetTextBackground(1);
    console.SetTextColor(14);
    console.ClearScreen();
    console.GotoXY(20, 5);
    console.SetTextColor(14 + 16);  // yellow, blinking
    console.WriteChar(0xDB);        // full block
    console.GotoXY(10, 5);
    console.SetCursorShape(console::CursorShapeShown);
    while (console.ReadKey() != console::KeyEscape) {
    }
  } catch (const console::ProgramExit&) {
  }
  return 0;
}
