// Scales the 640x350 picture to a window: whole-pixel blocks as large as fit,
// then a linear blend for the remaining fraction only, so a one-pixel line
// never vanishes and every glyph stem keeps one width.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "comicshow/machine/screen.h"

namespace comicshow {

struct PictureRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Where the picture goes in an output of this size: the largest 4:3 rectangle
// that fits, centred, with black bars on the other sides. An EGA monitor spread
// the 350 lines over a 4:3 tube, so the pixels are taller than wide.
PictureRect FitPicture(int outputWidth, int outputHeight);

// What one output row or column is made of: one or two neighbouring picture
// pixels and the weight of the second, out of 256.
struct ScaleTap {
  int first = 0;
  int second = 0;
  int secondWeight = 0;
};

// The taps of one axis: `sourceSize` picture pixels onto `outputSize` output pixels.
std::vector<ScaleTap> SharpScaleTaps(int sourceSize, int outputSize);

class SharpScaler {
 public:
  // A rectangle of the scaled picture, in its own pixels.
  struct Region {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
  };

  // Sets the scaled picture's size; the next Update redraws all of it.
  void Resize(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Brings the scaled picture up to date with `screen`, redrawing only what is
  // affected by pixels or palette entries that changed since the last call.
  // Returns the part of the picture that changed.
  Region Update(const Screen& screen);

  // The scaled picture: 0xAARRGGBB, Width() pixels a row.
  const std::vector<std::uint32_t>& Pixels() const { return pixels_; }

 private:
  void ScaleRowAcross(int sourceRow, int firstColumn, int lastColumn);

  int width_ = 0;
  int height_ = 0;
  bool everything_ = true;
  std::vector<ScaleTap> across_;
  std::vector<ScaleTap> down_;
  std::array<std::uint8_t, ScreenWidth * ScreenHeight> shownPixels_{};
  std::array<std::uint8_t, 16> shownPalette_{};
  std::array<std::uint32_t, 16> colors_{};
  // Each picture row scaled across only: ScreenHeight rows of width_ pixels.
  std::vector<std::uint32_t> rowsAcross_;
  std::vector<std::uint32_t> pixels_;
};

}  // namespace comicshow
