/*
 * Turns pairs of character and attribute bytes into an RGB picture, cell by cell and dot by dot.
 * The attribute picks two palette colours, and the font's bits choose between them for each dot.
 * No state is kept between calls, so blinking takes a new call with the other blinkOn.
 */
#include "console/vga_render.h"

#include "console/text_screen.h"
#include "console/vga_font.h"

namespace console {

static_assert(Vga8x16FontWidth == 8 && Vga8x16FontHeight == VgaCellHeightPx,
              "the VGA text mode draws 8x16 ROM glyphs into 9x16 cells");

namespace {

// In the 9-dot modes the attribute controller fills the ninth column with background, except
// for the line-drawing codes 0xC0-0xDF, whose eighth column it repeats so that box lines and
// blocks join up with their neighbours.
constexpr bool RepeatsEighthColumn(std::uint8_t code) {
  return code >= 0xC0 && code <= 0xDF;
}

}  // namespace

RgbImage RenderTextCells(std::span<const std::uint8_t> cells, int rows, bool blinkOn) {
  RgbImage image;
  image.widthPx = ScreenColumns * VgaCellWidthPx;
  image.heightPx = rows * VgaCellHeightPx;
  image.rgb.resize(static_cast<std::size_t>(image.widthPx * image.heightPx * 3));
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < ScreenColumns; ++column) {
      const auto at = static_cast<std::size_t>(row * RowBytes + column * 2);
      // Cells past the end of a short span stay black, since resize filled the picture with zeros.
      if (at + 1 >= cells.size()) continue;
      const std::uint8_t code = cells[at];
      const std::uint8_t attribute = cells[at + 1];
      const Rgb background = CgaPalette[static_cast<std::size_t>(Background(attribute))];
      const Rgb foreground = Blinks(attribute) && !blinkOn
                                 ? background
                                 : CgaPalette[static_cast<std::size_t>(Foreground(attribute))];
      for (int y = 0; y < VgaCellHeightPx; ++y) {
        const std::uint16_t bits = Vga8x16Font[static_cast<std::size_t>(code * 16 + y)];
        for (int x = 0; x < VgaCellWidthPx; ++x) {
          const int fontX = x < 8 ? x : (RepeatsEighthColumn(code) ? 7 : -1);
          // The leftmost dot is bit 15, so the font's eight columns use bits 15 to 8. At x = 8,
          // code 0xC4 reads column 7 again (shift 8), while 'A' gets -1 and so background.
          const bool lit = fontX >= 0 && ((bits >> (15 - fontX)) & 1) != 0;
          const Rgb colour = lit ? foreground : background;
          // Row 1, column 2, top left dot: (16 * 720 + 18) * 3 = 34614.
          const auto px = static_cast<std::size_t>(
              ((row * VgaCellHeightPx + y) * image.widthPx + column * VgaCellWidthPx + x) * 3);
          image.rgb[px] = colour.red;
          image.rgb[px + 1] = colour.green;
          image.rgb[px + 2] = colour.blue;
        }
      }
    }
  }
  return image;
}

}  // namespace console
