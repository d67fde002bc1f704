// PNG files read back with libpng, which shares no code with the programs' own writer.
#pragma once

#include <filesystem>

#include "console/export/vga_render.h"

namespace testsupport {

enum class PngStorage {
  Any,   // whatever the file holds (a palette, grey, alpha, 16 bits), converted
  Rgb8,  // only 8-bit RGB, as the programs write their pictures
};

// The picture's pixels as 8-bit RGB; an empty image when the file cannot be read or is not
// stored as asked.
console::RgbImage ReadPng(const std::filesystem::path& path, PngStorage storage = PngStorage::Any);

}  // namespace testsupport
