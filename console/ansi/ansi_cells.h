// What the ANSI writer's parts share about the cells a terminal shows: which glyphs show no
// ink, where the cursor stands, and whether a shown cell already shows a model cell.
#pragma once

#include <string>

#include "console/ansi/escape_codes.h"
#include "console/cp437.h"
#include "console/display.h"
#include "console/text_screen.h"

namespace console::ansi_cells {

// Glyphs with no foreground pixels: the colour they are drawn in cannot be seen.
constexpr bool ShowsNoInk(char32_t glyph) {
  return glyph == U' ' || glyph == U'\u00A0';
}

inline bool UnderCursor(const CursorState& cursor, int column, int row) {
  return cursor.Visible() && cursor.column == column && cursor.row == row;
}

inline char32_t GlyphOf(TextCell cell) {
  return Cp437Unicode[cell.character];
}

inline std::string Csi(int count, char final) {
  std::string out = "\x1b[";
  if (count != 1) AppendNumber(out, count);
  out += final;
  return out;
}

// Whether a cell the terminal shows already shows this model cell. A terminal's cursor is
// drawn from the colours of the cell beneath it, so there even a blank's foreground counts.
template <typename Shown>
bool Shows(const Shown& shown, TextCell want, bool cursorHere) {
  const char32_t glyph = GlyphOf(want);
  return shown.glyph == glyph && shown.background == Background(want.attribute) &&
         ((ShowsNoInk(glyph) && !cursorHere) || shown.foreground == Foreground(want.attribute));
}

}  // namespace console::ansi_cells
