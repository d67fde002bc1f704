/*
 * Checks a terminal emulator's cells against an 80x25 CGA text screen and reports differences as
 * text, an empty string meaning agreement. ScreenMismatch walks the model cell by cell, turns each
 * character into Unicode and each attribute into two CGA colour numbers, and asks ColorMatches
 * whether the terminal's colours fit the expected colour mode. OutsideMismatch covers the cells
 * beyond the model's area. AsSentToCaller builds a model with its characters replaced, to be
 * compared in place of the original. No state is kept between calls.
 */
#include "harness/screen_compare.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "console/ansi/ansi_writer.h"
#include "console/cga_palette.h"
#include "console/cp437.h"

namespace harness {

namespace {

// ANSI colour number of each CGA colour 0-7 (ANSI: red 1, green 2, blue 4; CGA: blue 1,
// green 2, red 4).
constexpr std::array<int, 8> AnsiOfCga{0, 4, 2, 6, 1, 5, 3, 7};

// How far a 256-colour palette entry may lie from the CGA colour: the xterm cube's levels
// (0, 95, 135, 175, 215, 255) and greys (8, 18 ... 238) come within 10 of every CGA level.
// Emulators differ here (libvterm's own cube is 0, 51, 102 ...), so the entry is judged by
// the xterm palette the program aims at.
constexpr int MaxCubeDistance = 12;

// Used for the report text only. An indexed colour is named by its number and by the RGB the
// emulator shows for it, since the two can disagree with the palette the comparison uses.
std::string ColorName(const TermColor& color) {
  char text[64];
  switch (color.kind) {
    case TermColor::Kind::Default:
      return "default";
    case TermColor::Kind::Indexed:
      std::snprintf(text, sizeof text, "index %d (#%02X%02X%02X)", color.index, color.rgb.red,
                    color.rgb.green, color.rgb.blue);
      return text;
    case TermColor::Kind::Rgb:
      std::snprintf(text, sizeof text, "#%02X%02X%02X", color.rgb.red, color.rgb.green,
                    color.rgb.blue);
      return text;
  }
  return "?";
}

// Tests one colour of a cell against CGA colour cga (0-15). The kind has to fit the mode as well
// as the value, so the right RGB sent as a palette index still fails under Exact. The bold flag
// counts only for a foreground under AnsiBold.
bool ColorMatches(const TermColor& color, bool bold, int cga, bool foreground,
                  ExpectedColors colors) {
  const console::Rgb want = console::CgaPalette[static_cast<std::size_t>(cga)];
  switch (colors) {
    case ExpectedColors::Exact:
      return color.kind == TermColor::Kind::Rgb && color.rgb == want;
    case ExpectedColors::Cube256: {
      // Indices 0-15 are the ANSI colours, which the two Ansi modes judge; here they fail whatever
      // colour they show.
      if (color.kind != TermColor::Kind::Indexed || color.index < 16) return false;
      const console::Rgb shown = console::Xterm256Color(color.index);
      return std::abs(shown.red - want.red) <= MaxCubeDistance &&
             std::abs(shown.green - want.green) <= MaxCubeDistance &&
             std::abs(shown.blue - want.blue) <= MaxCubeDistance;
    }
    case ExpectedColors::Ansi16:
      // The low three bits choose the hue and bit 3 adds 8: CGA 12 gives AnsiOfCga[4] = 1, plus 8,
      // so index 9.
      return color.kind == TermColor::Kind::Indexed &&
             color.index == AnsiOfCga[static_cast<std::size_t>(cga & 7)] + (cga & 8);
    case ExpectedColors::AnsiBold:
      // The index stays within 0-7 and brightness is left to bold: a CGA 14 foreground needs index
      // 3 with bold, and CGA 6 needs index 3 without it.
      return color.kind == TermColor::Kind::Indexed &&
             color.index == AnsiOfCga[static_cast<std::size_t>(cga & 7)] &&
             (!foreground || bold == (cga >= 8));
  }
  return false;
}

}  // namespace

std::string ScreenMismatch(const VirtualTerminal& terminal, const console::TextScreen& screen,
                           ExpectedColors colors, int scrolledRows) {
  std::string report;
  int mismatches = 0;
  // With scrolledRows 2, model row 3 is compared with terminal row 1, and the last model row, 25,
  // with terminal row 23.
  for (int row = 1 + scrolledRows; row <= console::ScreenRows; ++row) {
    for (int column = 1; column <= console::ScreenColumns; ++column) {
      const console::TextCell want = screen.Cell(column, row);
      const TermCell got = terminal.Cell(column, row - scrolledRows);
      const char32_t glyph = console::Cp437Unicode[want.character];
      const int foreground = console::Foreground(want.attribute);
      const int background = console::Background(want.attribute);
      // A blank shows no foreground. (Under a cursor it may: the writer's own tests see to
      // that, since after the program ends the shell's cursor stands anywhere.)
      const bool inkless = glyph == U' ' || glyph == U'\u00A0';
      const bool same =
          got.character == glyph &&
          (inkless || ColorMatches(got.foreground, got.bold, foreground, true, colors)) &&
          ColorMatches(got.background, got.bold, background, false, colors);
      if (same) continue;
      // Counting goes on after the fifth difference, though no more lines are added, so that the
      // closing line can give the total.
      if (++mismatches <= 5) {
        char line[200];
        std::snprintf(line, sizeof line,
                      "cell %d,%d: model char %d attr %02X (U+%04X, fg %d, bg %d); terminal "
                      "U+%04X fg %s bg %s%s\n",
                      column, row, want.character, want.attribute, static_cast<unsigned>(glyph),
                      foreground, background, static_cast<unsigned>(got.character),
                      ColorName(got.foreground).c_str(), ColorName(got.background).c_str(),
                      got.bold ? " bold" : "");
        report += line;
      }
    }
  }
  if (mismatches > 5) report += std::to_string(mismatches) + " cells differ in all\n";
  return report;
}

std::string OutsideMismatch(const VirtualTerminal& terminal) {
  std::string report;
  int found = 0;
  for (int row = 1; row <= terminal.Rows(); ++row) {
    // Beside the model the scan starts at column 81; in rows below it, at column 1.
    for (int column = row <= console::ScreenRows ? console::ScreenColumns + 1 : 1;
         column <= terminal.Columns(); ++column) {
      const TermCell cell = terminal.Cell(column, row);
      if (cell.character == U' ' && cell.background.kind == TermColor::Kind::Default) continue;
      if (++found <= 5) {
        char line[120];
        std::snprintf(line, sizeof line, "cell %d,%d outside 80x25: U+%04X bg %s\n", column, row,
                      static_cast<unsigned>(cell.character), ColorName(cell.background).c_str());
        report += line;
      }
    }
  }
  return report;
}

console::TextScreen AsSentToCaller(const console::TextScreen& screen,
                                   const std::array<std::uint8_t, 256>& glyphs) {
  console::TextScreen sent = screen;
  // Each cell is two bytes, the character first and then its attribute; stepping by two replaces
  // the characters and leaves the colours alone.
  for (std::size_t at = 0; at < sent.bytes.size(); at += 2) sent.bytes[at] = glyphs[sent.bytes[at]];
  return sent;
}

}  // namespace harness
