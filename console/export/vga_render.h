// Pictures of text-mode screens as the VGA draws them: 9x16-pixel cells, 720 pixels a row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "console/cga_palette.h"
#include "console/display.h"
#include "console/text_screen.h"

namespace console {

inline constexpr int VgaCellWidthPx = 9;
inline constexpr int VgaCellHeightPx = 16;

// The VGA's text modes run at 70 frames a second. Its cursor blinks every 8 frames (8 on,
// 8 off) and blinking characters at half that rate, every 16 frames: the blink rate
// register's VGA value (Intel 815 Graphics Controller PRM, CR82 "Blink Rate Control": VGA
// default 83h, 8 vertical syncs a cursor phase, character blink at a 50 % duty cycle of
// twice the cursor's period; FreeVGA, "Manipulating the Text-mode Cursor", Blink Rate).
inline constexpr int VgaFramesPerSecond = 70;
inline constexpr int VgaCursorPhaseFrames = 8;
inline constexpr int VgaBlinkPhaseFrames = 16;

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

// The scan lines the hardware cursor covers in a 16-line VGA cell, for a shape given as
// the program sets it, in the 8-line cell of the CGA. first > last: nothing shown.
struct CursorLines {
  int first = 0, last = -1;
};
CursorLines VgaCursorLines(std::uint16_t shape);

// The VGA's blink phases a time after it started: the cursor shows for 8 frames of the 70
// a second and hides for 8; blinking characters show for 16 and hide for 16.
struct BlinkPhases {
  bool cursorOn = true;
  bool textOn = true;
  friend bool operator==(const BlinkPhases&, const BlinkPhases&) = default;
};
BlinkPhases VgaBlinkPhasesAt(std::int64_t elapsedMs);

// The 720x400 picture the VGA puts out for the screen and its cursor in those phases.
RgbImage ComposeVgaPicture(const TextScreen& screen, const CursorState& cursor, BlinkPhases phases);

}  // namespace console
