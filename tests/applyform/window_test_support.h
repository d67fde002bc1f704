// What the applyform window tests look at: the headless picture of a key script, and
// whether a window shows it.
#pragma once

#include <filesystem>
#include <string>

#include "console/export/vga_render.h"
#include "harness/x_session.h"

namespace testsupport {

// The 720x400 picture headless applyform ends with after these keys.
console::RgbImage HeadlessPicture(const std::filesystem::path& dir, const std::string& keys);

// Empty when the window shows the picture: at sample points inside every cell (clear of
// scan lines 12-15, where the cursor may blink), mapped through the window's 4:3 layout,
// the window's colour lies within the colours of the picture's pixels around the point,
// and equals the colour where those are all one; the bars around the picture are black.
std::string PictureMismatch(const console::RgbImage& window, const console::RgbImage& picture);

// Waits until the window shows the picture; the last mismatch if it never does.
std::string WaitForPicture(harness::XServer& server, harness::XWindowId window,
                           const console::RgbImage& picture);

}  // namespace testsupport
