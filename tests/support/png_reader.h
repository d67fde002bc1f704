// PNG files read back with libpng, which shares no code with the programs' own writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "console/export/vga_render.h"

namespace testsupport {

enum class PngStorage {
  Any,   // whatever the file holds (a palette, grey, alpha, 16 bits), converted
  Rgb8,  // only 8-bit RGB, as the programs write their pictures
};

// The picture's pixels as 8-bit RGB; an empty image when the file cannot be read or is not
// stored as asked.
console::RgbImage ReadPng(const std::filesystem::path& path, PngStorage storage = PngStorage::Any);

struct PaletteEntry {
  std::uint8_t red, green, blue;
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

// A PNG as stored, unconverted: its header's fields, its palette and its rows' bytes (one a
// pixel at 8 bits of an indexed picture: the palette index).
struct IndexedPng {
  int width = 0;
  int height = 0;
  int bitDepth = 0;
  int colorType = -1;
  std::vector<PaletteEntry> palette;
  std::vector<std::uint8_t> pixels;
  int At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};
// Throws std::runtime_error when the file cannot be read as a PNG.
IndexedPng ReadIndexedPng(const std::filesystem::path& path);

}  // namespace testsupport
