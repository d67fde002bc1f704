// Writing the screen and the speaker's sound to files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "comicshow/machine/screen.h"

namespace comicshow {

// How a picture is compressed: a zlib level, one PNG filter for every row, zlib's strategy,
// and whether the strips go on threads. The defaults were chosen by measurement
// (bench_comicshow prints each choice on the comic): the fastest level with Up, and runs of
// one byte only (the show's flat colours are long runs, and Up makes rows that repeat the
// row above runs of zeros), which takes as long as the default matcher and packs a quarter
// smaller; on threads, which halves the time of one picture.
enum class PngFilter : std::uint8_t { None = 0, Sub = 1, Up = 2 };
// zlib's strategies: the default matcher, runs of one byte only, or no matching at all.
enum class PngStrategy : std::uint8_t { Default, Rle, HuffmanOnly };
struct PngSettings {
  int level = 1;
  PngFilter filter = PngFilter::Up;
  PngStrategy strategy = PngStrategy::Rle;
  bool threaded = true;  // the strips on threads of their own, or one after another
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
