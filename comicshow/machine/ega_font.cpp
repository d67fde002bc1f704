#include "comicshow/machine/ega_font.h"

#include "comicshow/machine/ega8x14_font.h"

namespace comicshow {

static_assert(Ega8x14FontWidth == GlyphWidth && Ega8x14FontHeight == GlyphHeight,
              "the EGA character generator holds 8x14 cells");

std::uint8_t GlyphRow(std::uint8_t code, int y) {
  // The baked rows are 16 bits wide with pixel 0 in bit 15; an 8-pixel cell
  // lives in the high byte.
  return static_cast<std::uint8_t>(Ega8x14Font[code * GlyphHeight + y] >> 8);
}

}  // namespace comicshow
