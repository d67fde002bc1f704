// Compares what a terminal emulator shows with the text-screen model it should show.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/text_screen.h"
#include "harness/virtual_terminal.h"

namespace harness {

// How the colours are expected to reach the terminal.
enum class ExpectedColors {
  Exact,     // 24-bit: the CGA RGB values themselves
  Cube256,   // palette indices 16-255 close to the CGA values
  Ansi16,    // ANSI 0-7 in CGA order, bright foregrounds as 8-15
  AnsiBold,  // ANSI 0-7 in CGA order, bright foregrounds as bold
};

// Empty when the emulator's top-left 80x25 cells show the model (character through code
// page 437, foreground and background; not a blank's foreground, which nothing shows);
// otherwise a description of the first mismatches. With scrolledRows, the terminal has since
// scrolled up that many rows: its row r shows the model's row r + scrolledRows, and the
// model's top rows are not compared.
std::string ScreenMismatch(const VirtualTerminal& terminal, const console::TextScreen& screen,
                           ExpectedColors colors, int scrolledRows = 0);

// Empty when every cell of the emulator beyond the top-left 80x25 is blank in the
// terminal's default colours; otherwise where the first few that are not stand.
std::string OutsideMismatch(const VirtualTerminal& terminal);

// The model as a door's caller sees it: each cell's code through the door's table of what
// it sends (console::AnsiBbsGlyphs or console::PrintableGlyphs).
console::TextScreen AsSentToCaller(const console::TextScreen& screen,
                                   const std::array<std::uint8_t, 256>& glyphs);

}  // namespace harness
