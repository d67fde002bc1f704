#include "comicshow/record/image_files.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string_view>

#include "comicshow/machine/speaker.h"
#include "comicshow/record/output_files.h"

namespace comicshow {

namespace {

// libpng would print its own line on standard error; the caller reports the failure once,
// naming the file.
[[noreturn]] void QuietPngError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void QuietPngWarning(png_structp, png_const_charp) {}

// Writes a recorded file through write; false with errno (0 where write failed without one).
bool WriteRecordFile(const std::string& path, const std::function<bool(std::FILE*)>& write) {
  RecordFile file;
  if (const int error = file.Open(path); error != 0) {
    errno = error;
    return false;
  }
  if (!write(file.Stream())) return false;
  if (const int error = file.Finish(); error != 0) {
    errno = error;
    return false;
  }
  return true;
}

bool WritePng(std::FILE* stream, const Screen& screen);

// Appends `value` as `bytes` bytes, least significant first, as RIFF stores numbers.
void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutText(std::vector<std::uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

bool WriteScreenPng(const std::string& path, const Screen& screen) {
  return WriteRecordFile(path, [&](std::FILE* stream) { return WritePng(stream, screen); });
}

namespace {

bool WritePng(std::FILE* stream, const Screen& screen) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietPngError, QuietPngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // libpng reports errors by longjmp; nothing with a destructor is created below.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, stream);
  png_set_IHDR(png, info, ScreenWidth, ScreenHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colors[16];
  for (int i = 0; i < 16; ++i) {
    const Rgb rgb = EgaColorToRgb(screen.Palette()[i]);
    colors[i] = png_color{rgb.red, rgb.green, rgb.blue};
  }
  png_set_PLTE(png, info, colors, 16);
  png_write_info(png, info);
  for (int y = 0; y < ScreenHeight; ++y) {
    png_write_row(png, const_cast<png_bytep>(&screen.Pixels()[y * ScreenWidth]));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return !std::ferror(stream);
}

}  // namespace

bool WriteWav(const std::string& path, const std::vector<std::int16_t>& samples) {
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  constexpr std::uint32_t channels = 1;
  constexpr std::uint32_t bitsPerSample = 16;
  constexpr std::uint32_t blockAlign = channels * bitsPerSample / 8;
  constexpr std::size_t headerBytes = 44;
  // The whole file is laid out in memory and written at once.
  std::vector<std::uint8_t> bytes;
  bytes.reserve(headerBytes + dataBytes);
  PutText(bytes, "RIFF");
  PutLittleEndian(bytes, 36 + dataBytes, 4);
  PutText(bytes, "WAVEfmt ");
  PutLittleEndian(bytes, 16, 4);
  PutLittleEndian(bytes, 1, 2);  // PCM
  PutLittleEndian(bytes, channels, 2);
  PutLittleEndian(bytes, SampleRateHz, 4);
  PutLittleEndian(bytes, SampleRateHz * blockAlign, 4);
  PutLittleEndian(bytes, blockAlign, 2);
  PutLittleEndian(bytes, bitsPerSample, 2);
  PutText(bytes, "data");
  PutLittleEndian(bytes, dataBytes, 4);
  for (std::int16_t sample : samples) PutLittleEndian(bytes, static_cast<std::uint16_t>(sample), 2);
  return WriteRecordFile(path, [&](std::FILE* stream) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
  });
}

}  // namespace comicshow
