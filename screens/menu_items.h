// The seven items of the main menu bar on row 1, as the stored menu screen draws them and
// the program highlights them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace applyform {

struct MenuItem {
  std::string_view label;  // always 9 characters, end blanks included
  int firstColumn;         // 1-based column of the label's first character
};

inline constexpr int MenuItemCount = 7;
inline constexpr int MenuLabelWidth = 9;

// Item k starts at column 4 + 11 * (k - 1): two gap columns lie between neighbours.
inline constexpr std::array<MenuItem, MenuItemCount> MenuItems{{
    {"  Apply  ", 4},
    {"  Areas  ", 15},
    {"  Rules  ", 26},
    {"  News!  ", 37},
    {" Contact ", 48},
    {"Interneto", 59},
    {"  Quit!  ", 70},
}};

// MenuState values are 1-based item numbers.
constexpr const MenuItem& MenuItemFor(int menuState) {
  return MenuItems[menuState - 1];
}

}  // namespace applyform
