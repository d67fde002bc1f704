// Glyph access for the EGA's 8x14 character generator.
#pragma once

#include <cstdint>

#include "comicshow/machine/ega8x14_font.h"

namespace comicshow {

inline constexpr int GlyphWidth = 8;
inline constexpr int GlyphHeight = 14;
static_assert(Ega8x14FontWidth == GlyphWidth && Ega8x14FontHeight == GlyphHeight,
              "the EGA character generator holds 8x14 cells");

// Row y (0 at the top) of the glyph of code page 437 character `code`; bit
// 7 - x set means pixel x of the row is lit. Inline: the screen draws every character
// through it, row by row, and a call for each row cost a headless show a fifth of its time
// in some builds, with where the linker put it.
inline std::uint8_t GlyphRow(std::uint8_t code, int y) {
  // The baked rows are 16 bits wide with pixel 0 in bit 15; an 8-pixel cell
  // lives in the high byte.
  return static_cast<std::uint8_t>(Ega8x14Font[code * GlyphHeight + y] >> 8);
}

}  // namespace comicshow
