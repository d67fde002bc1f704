/*
 * Runs the menu loop: the menu bar leaves the chosen item in the shared ProgramState, the
 * dispatcher acts on it, and the loop repeats until that item is QuitItem. The exit screen
 * follows.
 */
#include "applyform/shell.h"

#include <array>

#include "applyform/application_form.h"
#include "applyform/document_viewer.h"
#include "applyform/menu_bar.h"
#include "screens/catalogue.h"

namespace applyform {

namespace {

constexpr std::uint16_t QuitItem = 7;
constexpr int FarewellScreenBytes = 13 * console::RowBytes;

// Lines of the document behind each of the items 2-6.
constexpr std::array<std::int16_t, 5> DocumentLineCounts{33, 27, 41, 24, 48};

}  // namespace

void DispatchMenuItem(console::Console& console, ProgramState& state) {
  const int item = state.MenuState;
  if (item == 1) {
    RunApplicationForm(console);
  } else if (item >= 2 && item <= 6) {
    // Items start at 2 and the table at 0: item 4 reads index 2, 41 lines.
    state.DocumentLineCount = DocumentLineCounts[static_cast<std::size_t>(item - 2)];
    ViewDocument(console, state, item);
  }
}

void RunProgram(console::Console& console) {
  ProgramState state;
  state.MenuState = 1;
  console.ClearScreen();
  do {
    RunMenuBar(console, state);
    DispatchMenuItem(console, state);
    // Item 7 matches no branch in DispatchMenuItem, so quitting passes through here before the
    // test ends the loop.
    console.FlushKeyboard();
  } while (state.MenuState != QuitItem);
  SetNormalColors(console);
  console.ClearScreen();
  console.CopyToScreen(screens::ExitScreen.Source(), 0, FarewellScreenBytes);
  // The picture fills rows 1 to 13, so the cursor lands below it with row 14 left blank.
  console.GotoXY(1, 15);
  console.HaltProgram(0);
}

}  // namespace applyform
