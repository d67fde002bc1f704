#include "applyform/menu_bar.h"

#include "screens/catalogue.h"
#include "screens/menu_items.h"

namespace applyform {

namespace {

constexpr std::uint8_t FullBlock = 219;
constexpr int FirstColumn = 1;
constexpr int LastColumn = console::ScreenColumns;

// One right of column 80 is column 1, one left of column 1 is column 80.
constexpr int WrapColumn(int column) {
  while (column < FirstColumn) column += LastColumn;
  while (column > LastColumn) column -= LastColumn;
  return column;
}

// Position of a column inside an item's label (0-8), or -1 outside it.
constexpr int LabelIndex(const MenuItem& item, int column) {
  const int index = ((column - item.firstColumn) % LastColumn + LastColumn) % LastColumn;
  return index < MenuLabelWidth ? index : -1;
}

constexpr int FirstNonBlank(std::string_view label) {
  return static_cast<int>(label.find_first_not_of(' '));
}
constexpr int LastNonBlank(std::string_view label) {
  return static_cast<int>(label.find_last_not_of(' '));
}

void WriteCellAt(console::Console& console, int column, std::uint8_t ch) {
  console.GotoXY(column, 1);
  console.WriteChar(ch);
}

}  // namespace

void MoveHighlight(console::Console& console, ProgramState& state, bool right) {
  const int from = state.MenuState;
  const int to =
      right ? (from == MenuItemCount ? 1 : from + 1) : (from == 1 ? MenuItemCount : from - 1);
  const MenuItem& source = MenuItemFor(from);
  const MenuItem& target = MenuItemFor(to);
  const bool wraps = right ? from == MenuItemCount : from == 1;
  const int steps = wraps ? 14 : 11;
  // The bar ends on blocks where it runs on past the label: only the plain right moves.
  const bool trailingBlanksAsBlocks = right && !wraps;
  const int a = source.firstColumn;

  for (int s = 0; s < steps; ++s) {
    // Rear cell: the bar moves off it and it shows the source label again, or a blank.
    SetNormalColors(console);
    const int rearColumn = WrapColumn(right ? a + s : a + MenuLabelWidth - 1 - s);
    const int rearIndex = LabelIndex(source, rearColumn);
    WriteCellAt(console, rearColumn,
                rearIndex < 0
                    ? ' '
                    : static_cast<std::uint8_t>(source.label[static_cast<std::size_t>(rearIndex)]));

    // Front cell: the bar moves onto it.
    const int frontColumn = WrapColumn(right ? a + MenuLabelWidth + s : a - 1 - s);
    const int index = LabelIndex(target, frontColumn);
    if (!right && from == 1 && s == 2) {
      // Column 1 is passed over as a plain blank on the left wrap.
      WriteCellAt(console, frontColumn, ' ');
    } else if (index < 0) {
      WriteCellAt(console, frontColumn, FullBlock);
    } else {
      const char ch = target.label[static_cast<std::size_t>(index)];
      const bool beforeText =
          right ? index < FirstNonBlank(target.label) : index > LastNonBlank(target.label);
      if (ch != ' ') {
        SetHighlightColors(console);
        WriteCellAt(console, frontColumn, static_cast<std::uint8_t>(ch));
      } else if (beforeText || trailingBlanksAsBlocks) {
        WriteCellAt(console, frontColumn, FullBlock);
      } else {
        SetHighlightColors(console);
        WriteCellAt(console, frontColumn, ' ');
      }
    }

    if (!(trailingBlanksAsBlocks && s == steps - 1)) console.DelayMs(MenuStepDelayMs);
  }
  state.MenuState = static_cast<std::uint16_t>(to);
}

void RunMenuBar(console::Console& console, ProgramState& state) {
  console.CopyToScreen(screens::MainMenuScreen.Source(), 0, console::ScreenBytes);
  HideCursor(console);
  // The stored screen shows item 1 highlighted; the current item may be another.
  console.GotoXY(MenuItems[0].firstColumn, 1);
  SetNormalColors(console);
  console.WriteText(MenuItems[0].label);
  SetHighlightColors(console);
  console.GotoXY(MenuItemFor(state.MenuState).firstColumn, 1);
  console.WriteText(MenuItemFor(state.MenuState).label);

  std::uint8_t key = 0;
  bool actedOn = true;
  while (key != console::KeyEnter) {
    // Continuous polling; the console sleeps inside KeyPressed while nothing waits.
    if (console.KeyPressed()) {
      key = console.ReadKey();
      actedOn = false;
    }
    if (key == console::ScanRight && !actedOn) {
      MoveHighlight(console, state, true);
      actedOn = true;
    }
    if (key == console::ScanLeft && !actedOn) {
      MoveHighlight(console, state, false);
      actedOn = true;
    }
  }
}

}  // namespace applyform
