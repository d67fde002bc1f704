/*
 * Switches the console's cursor between shown and hidden, and its colours between light grey on
 * black (7 on 0) and white on light grey (15 on 7).
 */
#include "applyform/program_state.h"

namespace applyform {

void ShowCursor(console::Console& console) {
  console.SetCursorShape(console::CursorShapeShown);
}
void HideCursor(console::Console& console) {
  console.SetCursorShape(console::CursorShapeHidden);
}

void SetNormalColors(console::Console& console) {
  console.SetTextBackground(0);
  console.SetTextColor(7);
}

void SetHighlightColors(console::Console& console) {
  console.SetTextBackground(7);
  console.SetTextColor(15);
}

}  // namespace applyform
