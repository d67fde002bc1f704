// Glyph access for the EGA's 8x14 character generator.
#pragma once

#include <cstdint>

namespace comicshow {

inline constexpr int GlyphWidth = 8;
inline constexpr int GlyphHeight = 14;

// Row y (0 at the top) of the glyph of code page 437 character `code`; bit
// 7 - x set means pixel x of the row is lit.
std::uint8_t GlyphRow(std::uint8_t code, int y);

}  // namespace comicshow
