// Sharp scaling of the 640x350 picture to window sizes: where the picture
// goes, that thin lines survive, and that updating only what changed gives
// the same picture as scaling everything afresh.
#include "comicshow/window/sharp_scaler.h"

#include <gtest/gtest.h>

#include <string>

#include "comicshow/machine/screen.h"

namespace comicshow {
namespace {

struct FitCase {
  int outputWidth;
  int outputHeight;
  PictureRect expected;
};

TEST(SharpScaler, PictureIsTheLargestCentredFourByThreeRectangle) {
  const FitCase cases[] = {
      {640, 480, {0, 0, 640, 480}},       {960, 720, {0, 0, 960, 720}},
      {1920, 1080, {240, 0, 1440, 1080}}, {1000, 1000, {0, 125, 1000, 750}},
      {1001, 750, {0, 0, 1000, 750}},     {641, 480, {0, 0, 640, 480}},
  };
  for (const FitCase& c : cases) {
    const PictureRect got = FitPicture(c.outputWidth, c.outputHeight);
    const std::string label = std::to_string(c.outputWidth) + "x" + std::to_string(c.outputHeight);
    EXPECT_EQ(got.x, c.expected.x) << label;
    EXPECT_EQ(got.y, c.expected.y) << label;
    EXPECT_EQ(got.width, c.expected.width) << label;
    EXPECT_EQ(got.height, c.expected.height) << label;
  }
}

// Green lines on black: the green channel of an output pixel says how much
// of the line it holds, 0xAA being all of it.
double Coverage(std::uint32_t pixel) {
  return static_cast<double>((pixel >> 8) & 0xFF) / 0xAA;
}

TEST(SharpScaler, EveryOnePixelLineStaysVisibleAndStemsKeepOneWidthAtAnySize) {
  Screen screen;
  screen.SetGraphicsMode();
  // Vertical one-pixel lines at every phase of the stretch, and horizontal ones.
  for (int x = 100; x < 132; x += 4) screen.DrawLine(x, 20, x, 300, 2);
  for (int y = 150; y < 182; y += 4) screen.DrawLine(200, y, 600, y, 2);
  for (int width : {640, 700, 800, 960, 1000, 1280, 1366, 1440, 1920, 2560}) {
    const int height = width * 3 / 4;
    SharpScaler scaler;
    scaler.Resize(width, height);
    scaler.Update(screen);
    const auto& pixels = scaler.Pixels();
    auto at = [&](int x, int y) {
      return Coverage(pixels[static_cast<std::size_t>(y) * width + x]);
    };
    const double across = width / 640.0;
    const double down = height / 350.0;
    const std::string label = std::to_string(width) + "x" + std::to_string(height);
    // Across one output row, each vertical line: some pixel mostly lit, and
    // the same amount of light in all of them (none thicker than another).
    const int row = static_cast<int>(200 * down);
    for (int x = 100; x < 132; x += 4) {
      double peak = 0;
      double total = 0;
      for (int o = static_cast<int>((x - 1) * across); o < static_cast<int>((x + 2) * across);
           ++o) {
        peak = std::max(peak, at(o, row));
        total += at(o, row);
      }
      EXPECT_GE(peak, 0.5) << label << " line x=" << x;
      EXPECT_NEAR(total, across, 0.2) << label << " line x=" << x;
    }
    const int column = static_cast<int>(400 * across);
    for (int y = 150; y < 182; y += 4) {
      double peak = 0;
      double total = 0;
      for (int o = static_cast<int>((y - 1) * down); o < static_cast<int>((y + 2) * down); ++o) {
        peak = std::max(peak, at(column, o));
        total += at(column, o);
      }
      EXPECT_GE(peak, 0.5) << label << " line y=" << y;
      EXPECT_NEAR(total, down, 0.2) << label << " line y=" << y;
    }
    // At a whole factor, pixels are exact blocks with no blending at all.
    if (width == 1280) {
      EXPECT_EQ(at(200, row), 1.0) << label;
      EXPECT_EQ(at(201, row), 1.0) << label;
      EXPECT_EQ(at(202, row), 0.0) << label;
    }
  }
}

TEST(SharpScaler, UpdatingWhatChangedGivesTheSamePictureAsScalingAfresh) {
  Screen screen;
  screen.SetGraphicsMode();
  SharpScaler incremental;
  incremental.Resize(1000, 750);
  const SharpScaler::Region first = incremental.Update(screen);
  EXPECT_EQ(first.width, 1000);
  EXPECT_EQ(first.height, 750);
  EXPECT_TRUE(incremental.Update(screen).Empty()) << "nothing changed";

  struct Change {
    std::string what;
    std::function<void(Screen&)> apply;
  };
  const Change changes[] = {
      {"one pixel", [](Screen& s) { s.DrawLine(320, 100, 320, 100, 14); }},
      {"a box at the edge", [](Screen& s) { s.FillBox(600, 300, 639, 349, 5); }},
      {"text",
       [](Screen& s) {
         s.LocateText(25, 70);
         s.PrintText("edge");
       }},
      {"a diagonal", [](Screen& s) { s.DrawLine(0, 0, 639, 349, 9); }},
      {"the background", [](Screen& s) { s.SetDrawColors(std::nullopt, 8); }},
  };
  for (const Change& change : changes) {
    change.apply(screen);
    const SharpScaler::Region region = incremental.Update(screen);
    EXPECT_FALSE(region.Empty()) << change.what;
    SharpScaler fresh;
    fresh.Resize(1000, 750);
    fresh.Update(screen);
    EXPECT_TRUE(incremental.Pixels() == fresh.Pixels()) << change.what;
  }
  // A one-pixel change touches a few output pixels around its place only.
  screen.DrawLine(320, 100, 320, 100, 3);
  const SharpScaler::Region small = incremental.Update(screen);
  EXPECT_LE(small.width, 3);
  EXPECT_LE(small.height, 4);
  EXPECT_NEAR(small.x, 320 * 1000 / 640, 2);
  EXPECT_NEAR(small.y, 100 * 750 / 350, 3);
}

}  // namespace
}  // namespace comicshow
