#include "comicshow/window/sharp_scaler.h"

#include <algorithm>
#include <cstring>

namespace comicshow {

namespace {

constexpr int WeightOne = 256;

std::uint32_t PackedColor(Rgb rgb) {
  return 0xFF000000U | (std::uint32_t{rgb.red} << 16) | (std::uint32_t{rgb.green} << 8) | rgb.blue;
}

// Mixes two packed colours channel by channel, `weight` of 256 for the second.
std::uint32_t Blend(std::uint32_t first, std::uint32_t second, int weight) {
  if (weight == 0 || first == second) return first;
  const auto w = static_cast<std::uint32_t>(weight);
  const std::uint32_t keep = WeightOne - w;
  // Red and blue in one multiply, green in another: each lane has 8 spare bits.
  const std::uint32_t redBlue =
      (((first & 0xFF00FFU) * keep + (second & 0xFF00FFU) * w + 0x800080U) >> 8) & 0xFF00FFU;
  const std::uint32_t green =
      (((first & 0x00FF00U) * keep + (second & 0x00FF00U) * w + 0x008000U) >> 8) & 0x00FF00U;
  return 0xFF000000U | redBlue | green;
}

}  // namespace

PictureRect FitPicture(int outputWidth, int outputHeight) {
  PictureRect rect;
  rect.width = std::max(std::min(outputWidth, outputHeight * 4 / 3), 0);
  rect.height = rect.width * 3 / 4;
  rect.x = (outputWidth - rect.width) / 2;
  rect.y = (outputHeight - rect.height) / 2;
  return rect;
}

std::vector<ScaleTap> SharpScaleTaps(int sourceSize, int outputSize) {
  std::vector<ScaleTap> taps(static_cast<std::size_t>(std::max(outputSize, 0)));
  if (sourceSize <= 0 || outputSize <= 0) return taps;
  // Each picture pixel first becomes a block of `factor` pixels; the blocks
  // are then stretched linearly over the output. With factor at least as
  // large as the remaining stretch, an output pixel only ever mixes the two
  // pixels on either side of one block edge.
  const std::int64_t factor = std::max(outputSize / sourceSize, 1);
  const std::int64_t blocks = sourceSize * factor;
  for (int output = 0; output < outputSize; ++output) {
    // The centre of output pixel `output` in block-pixel coordinates, where
    // block pixel i has its centre at i: ((2 output + 1) blocks - outputSize) / (2 outputSize).
    const std::int64_t numerator = (2 * std::int64_t{output} + 1) * blocks - outputSize;
    const std::int64_t denominator = 2 * std::int64_t{outputSize};
    std::int64_t whole = numerator >= 0 ? numerator / denominator : -1;
    std::int64_t fraction = numerator - whole * denominator;
    if (whole < 0) {
      whole = 0;
      fraction = 0;
    }
    if (whole >= blocks - 1) {
      whole = blocks - 1;
      fraction = 0;
    }
    ScaleTap& tap = taps[static_cast<std::size_t>(output)];
    tap.first = static_cast<int>(whole / factor);
    tap.second = static_cast<int>(std::min(whole + 1, blocks - 1) / factor);
    tap.secondWeight =
        tap.second == tap.first
            ? 0
            : static_cast<int>((fraction * WeightOne + denominator / 2) / denominator);
    if (tap.secondWeight == 0) tap.second = tap.first;
  }
  return taps;
}

void SharpScaler::Resize(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  across_ = SharpScaleTaps(ScreenWidth, width_);
  down_ = SharpScaleTaps(ScreenHeight, height_);
  rowsAcross_.assign(static_cast<std::size_t>(width_) * ScreenHeight, 0);
  pixels_.assign(static_cast<std::size_t>(width_) * height_, 0);
  everything_ = true;
}

void SharpScaler::ScaleRowAcross(int sourceRow, int firstColumn, int lastColumn) {
  const std::uint8_t* source = &shownPixels_[static_cast<std::size_t>(sourceRow) * ScreenWidth];
  std::uint32_t* out = &rowsAcross_[static_cast<std::size_t>(sourceRow) * width_];
  for (int x = firstColumn; x <= lastColumn; ++x) {
    const ScaleTap& tap = across_[static_cast<std::size_t>(x)];
    out[x] = Blend(colors_[source[tap.first]], colors_[source[tap.second]], tap.secondWeight);
  }
}

SharpScaler::Region SharpScaler::Update(const Screen& screen) {
  Region changed;
  if (width_ == 0 || height_ == 0) return changed;
  if (screen.Palette() != shownPalette_) everything_ = true;
  // Which columns of each picture row differ from what is shown.
  std::array<int, ScreenHeight> firstChanged{};
  std::array<int, ScreenHeight> lastChanged{};
  bool any = false;
  const auto& pixels = screen.Pixels();
  for (int y = 0; y < ScreenHeight; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * ScreenWidth;
    firstChanged[y] = ScreenWidth;
    lastChanged[y] = -1;
    if (everything_) {
      firstChanged[y] = 0;
      lastChanged[y] = ScreenWidth - 1;
    } else if (std::memcmp(&pixels[row], &shownPixels_[row], ScreenWidth) != 0) {
      int first = 0;
      while (pixels[row + first] == shownPixels_[row + first]) ++first;
      int last = ScreenWidth - 1;
      while (pixels[row + last] == shownPixels_[row + last]) --last;
      firstChanged[y] = first;
      lastChanged[y] = last;
    } else {
      continue;
    }
    any = true;
  }
  if (!any) return changed;
  shownPixels_ = pixels;
  shownPalette_ = screen.Palette();
  for (int i = 0; i < 16; ++i) colors_[i] = PackedColor(EgaColorToRgb(shownPalette_[i]));

  // The output columns a changed run of picture columns reaches: every tap
  // that reads one of them.
  auto outputColumns = [this](int first, int last) {
    int from = width_;
    int to = -1;
    for (int x = 0; x < width_; ++x) {
      const ScaleTap& tap = across_[static_cast<std::size_t>(x)];
      if (tap.second >= first && tap.first <= last) {
        from = std::min(from, x);
        to = x;
      }
    }
    return std::pair(from, to);
  };
  std::array<std::pair<int, int>, ScreenHeight> spans{};
  for (int y = 0; y < ScreenHeight; ++y) {
    spans[y] = {width_, -1};
    if (lastChanged[y] < 0) continue;
    spans[y] =
        everything_ ? std::pair(0, width_ - 1) : outputColumns(firstChanged[y], lastChanged[y]);
    ScaleRowAcross(y, spans[y].first, spans[y].second);
  }

  int left = width_;
  int right = -1;
  int top = height_;
  int bottom = -1;
  for (int y = 0; y < height_; ++y) {
    const ScaleTap& tap = down_[static_cast<std::size_t>(y)];
    const int from = std::min(spans[tap.first].first, spans[tap.second].first);
    const int to = std::max(spans[tap.first].second, spans[tap.second].second);
    if (to < from) continue;
    const std::uint32_t* upper = &rowsAcross_[static_cast<std::size_t>(tap.first) * width_];
    const std::uint32_t* lower = &rowsAcross_[static_cast<std::size_t>(tap.second) * width_];
    std::uint32_t* out = &pixels_[static_cast<std::size_t>(y) * width_];
    for (int x = from; x <= to; ++x) out[x] = Blend(upper[x], lower[x], tap.secondWeight);
    left = std::min(left, from);
    right = std::max(right, to);
    top = std::min(top, y);
    bottom = y;
  }
  everything_ = false;
  if (right >= left) changed = Region{left, top, right - left + 1, bottom - top + 1};
  return changed;
}

}  // namespace comicshow
