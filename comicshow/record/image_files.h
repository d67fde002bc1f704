// Writing the screen to a file: a PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "comicshow/machine/screen.h"

namespace comicshow {

// An 8-bit indexed PNG: pixel values are the attributes, the palette holds
// the colours the 16 palette registers show now.
std::vector<std::uint8_t> EncodeScreenPng(const Screen& screen);
bool WriteScreenPng(const std::string& path, const Screen& screen);
// Writes a recorded file holding these bytes; false with errno (0 for a failure without one).
bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace comicshow
