// A drawing surface for block art: cells of a text image, and over them a grid of half-cell
// pixels (two to a cell, through the half blocks) on which shapes are composed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace screens::art {

// Code page 437 codes the art is drawn with.
inline constexpr std::uint8_t FullBlock = 219, LowerHalf = 220, UpperHalf = 223, LeftHalf = 221,
                              RightHalf = 222, LightShade = 176, MediumShade = 177, DarkShade = 178,
                              SmallSquare = 254, NoBreakSpace = 255, UpArrow = 24, DownArrow = 25;

constexpr std::uint8_t Attr(int foreground, int background) {
  return static_cast<std::uint8_t>((background << 4) | foreground);
}

class Canvas {
 public:
  explicit Canvas(int rows, std::uint8_t character = ' ', std::uint8_t attribute = 0x07);

  int Rows() const { return rows_; }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

  // Cells, columns and rows from 1; anything off the canvas is dropped.
  void Put(int column, int row, std::uint8_t character, std::uint8_t attribute);
  void Text(int column, int row, std::string_view text, std::uint8_t attribute);
  void Fill(int fromColumn, int fromRow, int toColumn, int toRow, std::uint8_t character,
            std::uint8_t attribute);
  std::uint8_t CharacterAt(int column, int row) const;
  std::uint8_t AttributeAt(int column, int row) const;

  // Half-cell pixels: x 0-79, y 0 to 2*rows-1 (y/2 is the cell row from 0). A pixel colour
  // is 0-15; -1 leaves the cell beneath as it is.
  int PixelHeight() const { return rows_ * 2; }
  void SetPixel(int x, int y, int colour);
  int PixelAt(int x, int y) const;
  void ClearPixels();
  void FillEllipse(double centreX, double centreY, double radiusX, double radiusY, int colour);
  void FillPolygon(const std::vector<std::pair<double, double>>& points, int colour);
  void FillRect(int x0, int y0, int x1, int y1, int colour);
  // A thick line of pixels from one point to another.
  void Line(double x0, double y0, double x1, double y1, double width, int colour);
  // Every pixel for which paint(x, y) gives a colour 0-15.
  void Paint(const std::function<int(int x, int y)>& paint);

  // Turns the pixel grid into half and full blocks in the cells it covers; pixels left at -1
  // keep the cell. Two bright colours in one cell cannot both show (a background is 0-7):
  // the lower one is dimmed to its dark partner.
  void CommitPixels();

 private:
  int rows_;
  std::vector<std::uint8_t> bytes_;
  std::vector<int> pixels_;
};

// The dark partner of a bright colour (9 light blue -> 1 blue), or the colour itself.
int DimColour(int colour);

// Deterministic noise in [0, 1) for textures, the same on every run.
double Noise(int x, int y, int seed);

}  // namespace screens::art
