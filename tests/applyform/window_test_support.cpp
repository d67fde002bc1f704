/*
 * Runs the program headless to get a reference picture, then judges a captured X window against it
 * by sampling points rather than comparing whole images. The comparison yields text, where an
 * empty string means a match, so a polling loop can retry while the window is still drawing and
 * hand back the last mismatch.
 */
#include "tests/applyform/window_test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "console/window/window_display.h"
#include "tests/support/png_reader.h"

namespace testsupport {

namespace fs = std::filesystem;

// The keys and the path are put between single quotes for the shell, so neither may contain a
// single quote. Any exit code passes here; a run that leaves no usable picture is left to the size
// check in PictureMismatch.
console::RgbImage HeadlessPicture(const fs::path& dir, const std::string& keys) {
  const fs::path png = dir / "expected.png";
  const std::string command = std::string(APPLYFORM_BINARY) + " --headless --keys '" + keys +
                              "' --screenshot '" + png.string() + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status)) << command;
  const console::RgbImage picture = testsupport::ReadPng(png, testsupport::PngStorage::Rgb8);
  // Removed once read, so a later call with the same directory cannot pick up this run's picture.
  fs::remove(png);
  return picture;
}

std::string PictureMismatch(const console::RgbImage& window, const console::RgbImage& picture) {
  // The loops below index a fixed grid of 80 by 25 cells, each 9 by 16 pixels, which needs exactly
  // this size.
  if (picture.widthPx != 720 || picture.heightPx != 400) return "no headless picture";
  if (window.widthPx == 0) return "no window picture";
  const console::PictureLayout layout = console::LayOutPicture(window.widthPx, window.heightPx);
  std::string report;
  int mismatches = 0;
  auto note = [&](const std::string& what) {
    // Every mismatch is counted, but only the first five are described.
    if (++mismatches <= 5) report += what + "\n";
  };
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      // With one neighbour on each side, these offsets reach rows 0 to 11 and columns 0 to 8, so a
      // sample never looks into another cell.
      for (int dy : {1, 4, 7, 10}) {
        for (int dx : {1, 4, 7}) {
          const int px = column * 9 + dx;
          const int py = row * 16 + dy;
          // Adding 0.5 maps the pixel's centre: with a layout 1440 wide, px 1 gives 1.5 * 2 = 3
          // pixels right of layout.x.
          const int wx = layout.x + static_cast<int>((px + 0.5) * layout.width / 720.0);
          const int wy = layout.y + static_cast<int>((py + 0.5) * layout.height / 400.0);
          const console::Rgb seen = window.At(wx, wy);
          int low[3] = {255, 255, 255};
          int high[3] = {0, 0, 0};
          for (int ny = std::max(py - 1, 0); ny <= std::min(py + 1, 399); ++ny) {
            for (int nx = std::max(px - 1, 0); nx <= std::min(px + 1, 719); ++nx) {
              const console::Rgb c = picture.At(nx, ny);
              const int channels[3] = {c.red, c.green, c.blue};
              for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], channels[k]);
                high[k] = std::max(high[k], channels[k]);
              }
            }
          }
          const int channels[3] = {seen.red, seen.green, seen.blue};
          for (int k = 0; k < 3; ++k) {
            // Each channel may stray 2 beyond its neighbourhood's range: where all neighbours hold
            // 170, 168 to 172 pass.
            if (channels[k] < low[k] - 2 || channels[k] > high[k] + 2) {
              char text[160];
              std::snprintf(text, sizeof text,
                            "cell %d,%d pixel %d,%d: window %02X%02X%02X at %d,%d, picture "
                            "%02X%02X%02X",
                            column + 1, row + 1, dx, dy, seen.red, seen.green, seen.blue, wx, wy,
                            picture.At(px, py).red, picture.At(px, py).green,
                            picture.At(px, py).blue);
              note(text);
              // One bad channel is enough, so a sample point counts at most once.
              break;
            }
          }
        }
      }
    }
  }
  // The bars: left and right of a wide window, above and below a tall one.
  for (int y = 0; y < window.heightPx; y += 7) {
    for (int x = 0; x < window.widthPx; x += 7) {
      const bool inside = x >= layout.x && x < layout.x + layout.width && y >= layout.y &&
                          y < layout.y + layout.height;
      if (!inside && window.At(x, y) != console::Rgb{0, 0, 0}) {
        note("bar pixel " + std::to_string(x) + "," + std::to_string(y) + " is not black");
      }
    }
  }
  if (mismatches == 0) return {};
  return std::to_string(mismatches) + " mismatches at " + std::to_string(window.widthPx) + "x" +
         std::to_string(window.heightPx) + ", first:\n" + report;
}

std::string WaitForPicture(harness::XServer& server, harness::XWindowId window,
                           const console::RgbImage& picture) {
  std::string mismatch;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    // The capture comes before the deadline test, so at least one comparison is made.
    mismatch = PictureMismatch(server.Capture(window), picture);
    if (mismatch.empty()) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return mismatch;
}

}  // namespace testsupport
