// WAV files read back by a reader of the tests' own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace testsupport {

struct WavFile {
  int format = 0;
  int channels = 0;
  int sampleRateHz = 0;
  int bitsPerSample = 0;
  std::vector<std::int16_t> samples;
};
// The fmt chunk's fields and the data chunk's 16-bit samples; throws std::runtime_error when
// the file is no RIFF WAVE file.
WavFile ReadWav(const std::filesystem::path& path);

}  // namespace testsupport
