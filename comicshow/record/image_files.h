// Writing the screen and the speaker's sound to files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "comicshow/machine/screen.h"

namespace comicshow {

// An 8-bit indexed PNG: pixel values are the attributes, the palette holds
// the colours the 16 palette registers show now.
bool WriteScreenPng(const std::string& path, const Screen& screen);

// 16-bit mono PCM at the speaker's sample rate.
bool WriteWav(const std::string& path, const std::vector<std::int16_t>& samples);

}  // namespace comicshow
