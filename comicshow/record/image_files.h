// Writing the screen and the speaker's sound to files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "comicshow/machine/screen.h"

namespace comicshow {

// How a picture is compressed: a zlib level and one PNG filter for every row. The defaults
// were chosen by measurement (bench_comicshow prints every level and filter on the comic):
// the fastest level, with Up, which at that level costs least and packs the show's flat
// colours about as well as the others.
enum class PngFilter : std::uint8_t { None = 0, Sub = 1, Up = 2 };
struct PngSettings {
  int level = 1;
  PngFilter filter = PngFilter::Up;
};
// The picture is compressed in this many strips of rows side by side (on as many threads),
// each the same on every machine.
inline constexpr int PngStrips = 4;

// An 8-bit indexed PNG: pixel values are the attributes, the palette holds
// the colours the 16 palette registers show now. Empty if it cannot be encoded.
std::vector<std::uint8_t> EncodeScreenPng(const Screen& screen, const PngSettings& settings);
bool WriteScreenPng(const std::string& path, const Screen& screen);

// 16-bit mono PCM at the speaker's sample rate.
bool WriteWav(const std::string& path, const std::vector<std::int16_t>& samples);

}  // namespace comicshow
