#include "console/export/vga_render.h"

#include "console/export/vga_font.h"
#include "console/text_screen.h"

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

constexpr int PictureWidthPx = ScreenColumns * VgaCellWidthPx;  // 720

}  // namespace

RgbImage RenderTextCells(std::span<const std::uint8_t> cells, int rows, bool blinkOn) {
  RgbImage image;
  image.widthPx = ScreenColumns * VgaCellWidthPx;
  image.heightPx = rows * VgaCellHeightPx;
  image.rgb.resize(static_cast<std::size_t>(image.widthPx * image.heightPx * 3));
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < ScreenColumns; ++column) {
      const auto at = static_cast<std::size_t>(row * RowBytes + column * 2);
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
          const bool lit = fontX >= 0 && ((bits >> (15 - fontX)) & 1) != 0;
          const Rgb colour = lit ? foreground : background;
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

BlinkPhases VgaBlinkPhasesAt(std::int64_t elapsedMs) {
  const std::int64_t frame = elapsedMs * VgaFramesPerSecond / 1000;
  return {(frame / VgaCursorPhaseFrames) % 2 == 0, (frame / VgaBlinkPhaseFrames) % 2 == 0};
}

RgbImage ComposeVgaPicture(const TextScreen& screen, const CursorState& cursor,
                           BlinkPhases phases) {
  RgbImage image = RenderTextCells(screen.bytes, ScreenRows, phases.textOn);
  if (!cursor.Visible() || !phases.cursorOn) return image;
  // The cursor in the foreground colour of its cell, across all nine columns.
  const CursorLines lines = VgaCursorLines(cursor.shape);
  const Rgb colour = CgaPalette[static_cast<std::size_t>(
      Foreground(screen.Cell(cursor.column, cursor.row).attribute))];
  for (int line = lines.first; line <= lines.last; ++line) {
    const int y = (cursor.row - 1) * VgaCellHeightPx + line;
    for (int x = 0; x < VgaCellWidthPx; ++x) {
      const auto at = static_cast<std::size_t>(
          (y * PictureWidthPx + (cursor.column - 1) * VgaCellWidthPx + x) * 3);
      image.rgb[at] = colour.red;
      image.rgb[at + 1] = colour.green;
      image.rgb[at + 2] = colour.blue;
    }
  }
  return image;
}

// The program sets the cursor in the CGA's terms, scan lines 0-7 of an 8-line cell; the
// VGA BIOS's cursor emulation carries such a shape over to the 16-line cell. Here lines 0-3
// keep their number (a cursor at the top of the cell stays there) and lines 4-7 keep their
// place against the cell's bottom, 7 lines further down: the CGA's last line, 7, becomes
// 14, the lowest line the VGA cursor covers in its own modes (line 15 is the gap above the
// next row). The BIOS's default underline 0x0607 thus becomes lines 13-14, the VGA's own
// default cursor 0x0D0E, and the program's 0x0506 becomes lines 12-13. Values past 7 are
// lines of the 16-line cell already. Bit 5 of the start line turns the cursor off, and so
// does an end above the start.
CursorLines VgaCursorLines(std::uint16_t shape) {
  if ((shape & 0x2000) != 0) return {};
  const int start = (shape >> 8) & 0x1F;
  const int end = shape & 0x1F;
  if (end < start) return {};
  if (end > 7) return {start, std::min(end, VgaCellHeightPx - 1)};
  auto toVga = [](int line) { return line < 4 ? line : line + 7; };
  return {toVga(start), toVga(end)};
}

}  // namespace console
