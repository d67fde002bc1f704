// PNG files of rendered pictures, through libpng.
#pragma once

#include <filesystem>
#include <string>

#include "console/export/vga_render.h"

namespace console {

// Writes an 8-bit RGB PNG. Returns an error message, empty on success.
std::string WritePngFile(const std::filesystem::path& path, const RgbImage& image);

}  // namespace console
