#include "comicshow/machine/screen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "comicshow/machine/ega_font.h"

namespace comicshow {

namespace {

// The EGA's 640x350 mode stretches 350 lines over a 4:3 tube, so a circle
// needs its vertical radius scaled by the pixel aspect, 187/256 in fixed point.
constexpr int CircleAspectNumerator = 187;
constexpr int CircleAspectDenominator = 256;

// A glyph row's eight pixels as the eight bytes of a word in memory order, 0xFF where the row's
// bit is lit (pixel 0 is bit 0x80): a row of a cell is drawn with one store and no branch.
constexpr std::array<std::uint64_t, 256> LitPixels = [] {
  std::array<std::uint64_t, 256> words{};
  for (int bits = 0; bits < 256; ++bits) {
    for (int x = 0; x < CellWidth; ++x) {
      if ((bits & (0x80 >> x)) == 0) continue;
      const int shift = std::endian::native == std::endian::little ? 8 * x : 8 * (7 - x);
      words[static_cast<std::size_t>(bits)] |= std::uint64_t{0xFF} << shift;
    }
  }
  return words;
}();
static_assert(CellWidth == 8, "a cell's row is one word");

}  // namespace

Screen::Screen() = default;

void Screen::SetGraphicsMode() {
  if (graphicsMode_) return;
  // Programming the mode reloads the palette registers and blanks video memory.
  graphicsMode_ = true;
  palette_ = DefaultEgaPalette;
  pixels_.fill(0);
  foreground_ = 15;
  cursorRow_ = 1;
  cursorColumn_ = 1;
  ++version_;
}

void Screen::ClearGraphicsScreen() {
  pixels_.fill(0);
  cursorRow_ = 1;
  cursorColumn_ = 1;
  ++version_;
}

void Screen::SetDrawColors(std::optional<int> foreground, std::optional<int> background) {
  if (foreground) foreground_ = *foreground & 0x0F;
  // Palette register 0 decides what every attribute-0 pixel shows, so a new
  // background recolours them all at once without touching video memory.
  if (background) palette_[0] = static_cast<std::uint8_t>(*background & 0x3F);
  ++version_;
}

void Screen::LocateText(int row, int column) {
  cursorRow_ = std::clamp(row, 1, TextRows);
  cursorColumn_ = std::clamp(column, 1, TextColumns);
}

void Screen::PrintText(std::string_view text) {
  for (char character : text) {
    if (cursorColumn_ > TextColumns) WrapToNextRow();
    DrawCell(cursorRow_, cursorColumn_, static_cast<std::uint8_t>(character));
    ++cursorColumn_;
  }
  if (afterText_) afterText_();
}

void Screen::PrintLine(std::string_view text) {
  PrintText(text);
  NewLine();
}

void Screen::NewLine() {
  cursorColumn_ = 1;
  if (cursorRow_ >= LastScrollingRow) {
    cursorRow_ = LastScrollingRow;
    ScrollUp();
  } else {
    ++cursorRow_;
  }
}

void Screen::WrapToNextRow() {
  cursorColumn_ = 1;
  if (cursorRow_ < TextRows) {
    // A character that finds no column left on rows 1-24 takes column 1 of the
    // next row, row 25 included; nothing scrolls for it.
    ++cursorRow_;
  } else {
    // Row 25 has no next row. Scrolling rows 1-24 and going on at row 24, as a
    // line end there does, keeps every typed character on the screen and is the
    // sound choice.
    NewLine();
  }
}

void Screen::EraseBack() {
  if (cursorColumn_ > 1) {
    --cursorColumn_;
  } else if (cursorRow_ > 1) {
    --cursorRow_;
    cursorColumn_ = TextColumns;
  } else {
    return;
  }
  DrawCell(cursorRow_, cursorColumn_, ' ');
}

void Screen::DrawLine(int x1, int y1, int x2, int y2, int color) {
  const int attribute = ResolveColor(color);
  // Always walk from the same end, so a line and its reverse light the same pixels.
  const bool steep = std::abs(y2 - y1) > std::abs(x2 - x1);
  if ((steep && y1 > y2) || (!steep && x1 > x2)) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const int dx = std::abs(x2 - x1);
  const int dy = std::abs(y2 - y1);
  const int stepX = x1 < x2 ? 1 : -1;
  const int stepY = y1 < y2 ? 1 : -1;
  int x = x1;
  int y = y1;
  if (steep) {
    int error = 2 * dx - dy;
    for (int i = 0; i <= dy; ++i) {
      Plot(x, y, attribute);
      if (error > 0) {
        x += stepX;
        error -= 2 * dy;
      }
      error += 2 * dx;
      y += stepY;
    }
  } else {
    int error = 2 * dy - dx;
    for (int i = 0; i <= dx; ++i) {
      Plot(x, y, attribute);
      if (error > 0) {
        y += stepY;
        error -= 2 * dx;
      }
      error += 2 * dy;
      x += stepX;
    }
  }
  ++version_;
}

void Screen::FillBox(int x1, int y1, int x2, int y2, int color) {
  const int attribute = ResolveColor(color);
  const int left = std::max(std::min(x1, x2), 0);
  const int right = std::min(std::max(x1, x2), ScreenWidth - 1);
  const int top = std::max(std::min(y1, y2), 0);
  const int bottom = std::min(std::max(y1, y2), ScreenHeight - 1);
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) pixels_[y * ScreenWidth + x] = attribute;
  }
  ++version_;
}

void Screen::DrawCircle(int x, int y, double radius, int color) {
  const int attribute = ResolveColor(color);
  const long radiusX = std::lround(std::floor(std::abs(radius) + 0.5));
  const double radiusY =
      static_cast<double>(radiusX) * CircleAspectNumerator / CircleAspectDenominator;
  auto plotFour = [&](long dx, long dy) {
    Plot(static_cast<int>(x + dx), static_cast<int>(y + dy), attribute);
    Plot(static_cast<int>(x - dx), static_cast<int>(y + dy), attribute);
    Plot(static_cast<int>(x + dx), static_cast<int>(y - dy), attribute);
    Plot(static_cast<int>(x - dx), static_cast<int>(y - dy), attribute);
  };
  if (radiusX == 0) {
    Plot(x, y, attribute);
  } else {
    // Stepping along both axes keeps the outline closed where the curve runs
    // steep as well as where it runs flat.
    for (long dx = 0; dx <= radiusX; ++dx) {
      const double t = static_cast<double>(dx) / static_cast<double>(radiusX);
      plotFour(dx, std::lround(radiusY * std::sqrt(std::max(0.0, 1.0 - t * t))));
    }
    const long lastDy = static_cast<long>(std::floor(radiusY));
    for (long dy = 0; dy <= lastDy; ++dy) {
      const double t = static_cast<double>(dy) / radiusY;
      plotFour(std::lround(static_cast<double>(radiusX) * std::sqrt(std::max(0.0, 1.0 - t * t))),
               dy);
    }
  }
  ++version_;
}

void Screen::Plot(int x, int y, int attribute) {
  if (x < 0 || x >= ScreenWidth || y < 0 || y >= ScreenHeight) return;
  pixels_[y * ScreenWidth + x] = static_cast<std::uint8_t>(attribute);
}

int Screen::ResolveColor(int color) const {
  if (color == ForegroundColor) return foreground_;
  if (color == BrightWhiteColor) return 15;
  return color & 0x0F;
}

void Screen::DrawCell(int row, int column, std::uint8_t code) {
  // Text in a graphics mode is written through the character generator: the
  // glyph's lit pixels take the foreground, the rest of the cell becomes 0.
  const int left = (column - 1) * CellWidth;
  const int top = (row - 1) * CellHeight;
  const std::uint64_t ink = 0x0101010101010101ULL * static_cast<std::uint8_t>(foreground_);
  for (int y = 0; y < CellHeight; ++y) {
    const std::uint64_t line = LitPixels[GlyphRow(code, y)] & ink;
    std::memcpy(&pixels_[static_cast<std::size_t>((top + y) * ScreenWidth + left)], &line,
                sizeof line);
  }
  ++charactersDrawn_;
  ++version_;
}

void Screen::ScrollUp() {
  const int scrollingHeight = LastScrollingRow * CellHeight;
  std::copy(pixels_.begin() + CellHeight * ScreenWidth,
            pixels_.begin() + scrollingHeight * ScreenWidth, pixels_.begin());
  std::fill(pixels_.begin() + (scrollingHeight - CellHeight) * ScreenWidth,
            pixels_.begin() + scrollingHeight * ScreenWidth, 0);
  ++version_;
}

}  // namespace comicshow
