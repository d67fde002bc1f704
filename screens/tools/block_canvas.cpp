/*
 * Keeps two layers: character and attribute byte pairs for an 80-column text image, and a pixel
 * grid with two pixels stacked in each cell. The shape methods write only to the pixel grid, most
 * of them by handing Paint a test that is run for every pixel. Nothing drawn there reaches the
 * cells until CommitPixels merges it in and empties the grid. Cell text meant to lie over a shape
 * must therefore be put after the commit.
 */
#include "screens/tools/block_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace screens::art {

// A row takes 160 bytes, 80 cells of two bytes each. Pixels start at -1, since 0 is a real colour,
// black.
Canvas::Canvas(int rows, std::uint8_t character, std::uint8_t attribute)
    : rows_(rows),
      bytes_(static_cast<std::size_t>(rows * 160)),
      pixels_(static_cast<std::size_t>(rows * 2 * 80), -1) {
  for (std::size_t i = 0; i < bytes_.size(); i += 2) {
    bytes_[i] = character;
    bytes_[i + 1] = attribute;
  }
}

void Canvas::Put(int column, int row, std::uint8_t character, std::uint8_t attribute) {
  // Clipping here lets Text and Fill run past the edges without checks of their own.
  if (column < 1 || column > 80 || row < 1 || row > rows_) return;
  const auto at = static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2);
  bytes_[at] = character;
  bytes_[at + 1] = attribute;
}

void Canvas::Text(int column, int row, std::string_view text, std::uint8_t attribute) {
  for (char c : text) Put(column++, row, static_cast<std::uint8_t>(c), attribute);
}

void Canvas::Fill(int fromColumn, int fromRow, int toColumn, int toRow, std::uint8_t character,
                  std::uint8_t attribute) {
  for (int row = fromRow; row <= toRow; ++row) {
    for (int column = fromColumn; column <= toColumn; ++column) {
      Put(column, row, character, attribute);
    }
  }
}

// Unlike Put, the two cell readers do not check their range, so the column must be 1-80 and the
// row 1 to rows_.
std::uint8_t Canvas::CharacterAt(int column, int row) const {
  return bytes_[static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2)];
}

std::uint8_t Canvas::AttributeAt(int column, int row) const {
  return bytes_[static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2 + 1)];
}

void Canvas::SetPixel(int x, int y, int colour) {
  if (x < 0 || x >= 80 || y < 0 || y >= PixelHeight()) return;
  pixels_[static_cast<std::size_t>(y * 80 + x)] = colour;
}

int Canvas::PixelAt(int x, int y) const {
  if (x < 0 || x >= 80 || y < 0 || y >= PixelHeight()) return -1;
  return pixels_[static_cast<std::size_t>(y * 80 + x)];
}

void Canvas::ClearPixels() {
  std::fill(pixels_.begin(), pixels_.end(), -1);
}

void Canvas::FillEllipse(double centreX, double centreY, double radiusX, double radiusY,
                         int colour) {
  Paint([&](int x, int y) {
    // Measured from the pixel's centre: with centre 10 and radius 2, the middle rows cover x 8 to
    // 11.
    const double dx = (x + 0.5 - centreX) / radiusX, dy = (y + 0.5 - centreY) / radiusY;
    return dx * dx + dy * dy <= 1.0 ? colour : -1;
  });
}

void Canvas::FillPolygon(const std::vector<std::pair<double, double>>& points, int colour) {
  Paint([&](int x, int y) {
    // Even-odd rule at the pixel's centre.
    const double px = x + 0.5, py = y + 0.5;
    bool inside = false;
    // j trails i and starts at the last point, so the outline closes itself.
    for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
      const auto [xi, yi] = points[i];
      const auto [xj, yj] = points[j];
      // The first test skips horizontal edges, which also keeps the division from having a zero
      // divisor.
      if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside ? colour : -1;
  });
}

void Canvas::FillRect(int x0, int y0, int x1, int y1, int colour) {
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) SetPixel(x, y, colour);
  }
}

void Canvas::Line(double x0, double y0, double x1, double y1, double width, int colour) {
  Paint([&](int x, int y) {
    const double px = x + 0.5, py = y + 0.5;
    const double dx = x1 - x0, dy = y1 - y0;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / length2 : 0;
    // Clamping t to the segment gives round ends; a zero-length line becomes a dot of diameter
    // width.
    t = std::clamp(t, 0.0, 1.0);
    const double ex = px - (x0 + t * dx), ey = py - (y0 + t * dy);
    return ex * ex + ey * ey <= width * width / 4 ? colour : -1;
  });
}

void Canvas::Paint(const std::function<int(int x, int y)>& paint) {
  for (int y = 0; y < PixelHeight(); ++y) {
    for (int x = 0; x < 80; ++x) {
      const int colour = paint(x, y);
      // A negative result leaves the earlier pixel in place, so later shapes overlay earlier ones
      // but cannot erase them.
      if (colour >= 0) SetPixel(x, y, colour);
    }
  }
}

int DimColour(int colour) {
  return colour >= 8 ? colour - 8 : colour;
}

void Canvas::CommitPixels() {
  for (int row = 1; row <= rows_; ++row) {
    for (int column = 1; column <= 80; ++column) {
      int top = PixelAt(column - 1, (row - 1) * 2);
      int bottom = PixelAt(column - 1, (row - 1) * 2 + 1);
      if (top < 0 && bottom < 0) continue;
      // A half-covered cell keeps the colour the cell showed behind the missing half,
      // judged from its attribute: a blank shows the background, a block the foreground.
      const std::uint8_t character = CharacterAt(column, row);
      const std::uint8_t attribute = AttributeAt(column, row);
      const int shown = character == FullBlock ? (attribute & 0x0F) : ((attribute >> 4) & 7);
      if (top < 0) top = shown;
      if (bottom < 0) bottom = shown;
      // A background holds only 0-7, so the brighter half must be the foreground. Top 2 over
      // bottom 14 becomes a lower half block with attribute 0x2E.
      if (top == bottom) {
        if (top < 8) {
          Put(column, row, ' ', Attr(0, top));
        } else {
          Put(column, row, FullBlock, Attr(top, 0));
        }
      } else if (bottom < 8) {
        Put(column, row, UpperHalf, Attr(top, bottom));
      } else if (top < 8) {
        Put(column, row, LowerHalf, Attr(bottom, top));
      } else {
        // Both are bright: top 12 over bottom 9 gives attribute 0x1C.
        Put(column, row, UpperHalf, Attr(top, DimColour(bottom)));
      }
    }
  }
  // Otherwise the next commit would stamp these shapes again over cells written since.
  ClearPixels();
}

double Noise(int x, int y, int seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                    static_cast<std::uint32_t>(y) * 668265263u +
                    static_cast<std::uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  // Keeping 24 bits and dividing by 2^24 keeps the result below 1.
  return static_cast<double>(h & 0xFFFFFF) / 16777216.0;
}

}  // namespace screens::art
