// A window's _NET_WM_ICON property held to the picture it was made from.
#pragma once

#include <vector>

#include "console/export/vga_render.h"

namespace testsupport {

// Compares the property (width, height, then one ARGB value a pixel, row by row) with the
// opaque picture: a failure for a wrong size, one for each of the first differing pixels.
// Returns how many pixels differ (all of them when the size is wrong).
int IconPixelsDiffering(const std::vector<long>& netWmIcon, const console::RgbImage& icon);

}  // namespace testsupport
