// Pictures of text-mode screens as the VGA draws them: 9x16-pixel cells, 720 pixels a row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "console/cga_palette.h"

namespace console {

inline constexpr int VgaCellWidthPx = 9;
inline constexpr int VgaCellHeightPx = 16;

struct RgbImage {
  int widthPx = 0;
  int heightPx = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, row after row from the top

  Rgb At(int x, int y) const {
    const auto at = static_cast<std::size_t>((y * widthPx + x) * 3);
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
  }
};

// cells: rows * 160 bytes in TextScreen layout (character, attribute). Bit 7 of an attribute
// is the blink bit: the background is always that of bits 4-6, and the character shows while
// blinkOn is true and vanishes into its background while it is false, as the hardware's
// blink phase does.
RgbImage RenderTextCells(std::span<const std::uint8_t> cells, int rows, bool blinkOn = true);

}  // namespace console
