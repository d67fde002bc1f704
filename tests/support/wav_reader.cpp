/*
 * Loads the whole file into memory, checks the RIFF/WAVE header, then walks the chunks in file
 * order, taking fields from "fmt " and samples from "data" and stepping over the rest.
 */
#include "tests/support/wav_reader.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace testsupport {

WavFile ReadWav(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  auto u16 = [&](std::size_t at) { return bytes[at] | (bytes[at + 1] << 8); };
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(u16(at)) | (static_cast<std::uint32_t>(u16(at + 2)) << 16);
  };
  WavFile wav;
  // The size test comes first so the slices stay in range; a file that won't open reads as empty
  // and throws here too.
  if (bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF" ||
      std::string(bytes.begin() + 8, bytes.begin() + 12) != "WAVE") {
    throw std::runtime_error("not a WAV file: " + path.string());
  }
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id(bytes.begin() + static_cast<long>(at),
                         bytes.begin() + static_cast<long>(at) + 4);
    const std::uint32_t size = u32(at + 4);
    if (id == "fmt ") {
      wav.format = u16(at + 8);
      wav.channels = u16(at + 10);
      wav.sampleRateHz = static_cast<int>(u32(at + 12));
      wav.bitsPerSample = u16(at + 22);
    } else if (id == "data") {
      // Stops at the chunk's or the file's end, whichever is first, and drops an odd last byte:
      // size 5 gives two samples.
      for (std::size_t i = 0; i + 1 < size && at + 8 + i + 1 < bytes.size(); i += 2) {
        wav.samples.push_back(static_cast<std::int16_t>(u16(at + 8 + i)));
      }
    }
    // Chunks are padded to even length: size 5 at 12 puts the next at 26.
    at += 8 + size + (size & 1);
  }
  return wav;
}

}  // namespace testsupport
