/*
 * Checks the property's size first, then repacks each picture pixel as ARGB and compares it with
 * the stored value; mismatches are reported as non-fatal failures, so the count still reaches the
 * caller.
 */
#include "tests/support/window_icon.h"

#include <gtest/gtest.h>

namespace testsupport {

int IconPixelsDiffering(const std::vector<long>& netWmIcon, const console::RgbImage& icon) {
  const std::size_t pixels = static_cast<std::size_t>(icon.widthPx) * icon.heightPx;
  // The length is tested first, so an empty property is never indexed.
  if (netWmIcon.size() != 2 + pixels || netWmIcon[0] != icon.widthPx ||
      netWmIcon[1] != icon.heightPx) {
    ADD_FAILURE() << "_NET_WM_ICON holds " << netWmIcon.size() << " values ("
                  << (netWmIcon.empty() ? 0 : netWmIcon[0]) << " wide) for a " << icon.widthPx
                  << "x" << icon.heightPx << " picture";
    return static_cast<int>(pixels);
  }
  int differing = 0;
  for (int y = 0; y < icon.heightPx; ++y) {
    for (int x = 0; x < icon.widthPx; ++x) {
      const console::Rgb rgb = icon.At(x, y);
      // An X property's 32-bit items arrive in longs; the window manager reads the low 32 bits.
      const long argb = 0xFF000000L | (long{rgb.red} << 16) | (long{rgb.green} << 8) | rgb.blue;
      // Skips width and height: in a 16-wide icon, pixel (3,2) is item 37. The mask drops
      // sign-extended high bits, which would otherwise make opaque pixels differ.
      const long shown =
          netWmIcon[2 + static_cast<std::size_t>(y) * icon.widthPx + x] & 0xFFFFFFFFL;
      // Counting goes on after the third report.
      if (shown != argb && ++differing <= 3) {
        ADD_FAILURE() << "icon pixel " << x << "," << y << ": " << std::hex << shown << " for "
                      << argb;
      }
    }
  }
  return differing;
}

}  // namespace testsupport
