/*
 * Writes a screen as a 16-colour palette PNG and sound samples as a mono 16-bit WAV, each in one
 * pass. Both writers return false when the file cannot be opened or a write fails, and whatever
 * was written by then stays on disk. File closes the stream on every return path.
 */
#include "image_files.h"

#include <png.h>

#include <cstdio>
#include <memory>

#include "speaker.h"

namespace comicshow {

namespace {

// libpng would print its own line on standard error; the caller reports the failure once,
// naming the file.
[[noreturn]] void QuietPngError(png_structp png, png_const_charp) {
  // Lands in the setjmp branch of WriteScreenPng, because libpng does not allow an error handler
  // to return.
  png_longjmp(png, 1);
}
void QuietPngWarning(png_structp, png_const_charp) {}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Lowest byte first whatever the host's byte order: 0x0102 in 2 bytes goes out as 02 01. Stops at
// the first failed byte.
bool WriteLittleEndian(std::FILE* file, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    if (std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), file) == EOF) return false;
  }
  return true;
}

}  // namespace

bool WriteScreenPng(const std::string& path, const Screen& screen) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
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
  png_init_io(png, file.get());
  png_set_IHDR(png, info, ScreenWidth, ScreenHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Entry i takes the colour of palette register i, so the screen's pixel bytes can go out
  // unchanged as indexes. A register holding 20 gives red 170, green 85, blue 0.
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
  // Buffered bytes may reach the disk only at this flush, so a write error can first show here.
  return std::fflush(file.get()) == 0 && !std::ferror(file.get());
}

bool WriteWav(const std::string& path, const std::vector<std::int16_t>& samples) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  std::FILE* out = file.get();
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  constexpr std::uint32_t channels = 1;
  constexpr std::uint32_t bitsPerSample = 16;
  constexpr std::uint32_t blockAlign = channels * bitsPerSample / 8;
  // The RIFF size leaves out its own 8 bytes: 1000 samples make 2000 data bytes and a size of
  // 2036. The chain stops at the first write that fails.
  bool ok = std::fputs("RIFF", out) >= 0 && WriteLittleEndian(out, 36 + dataBytes, 4) &&
            std::fputs("WAVEfmt ", out) >= 0 && WriteLittleEndian(out, 16, 4) &&
            WriteLittleEndian(out, 1, 2) && WriteLittleEndian(out, channels, 2) &&
            WriteLittleEndian(out, SampleRateHz, 4) &&
            WriteLittleEndian(out, SampleRateHz * blockAlign, 4) &&
            WriteLittleEndian(out, blockAlign, 2) && WriteLittleEndian(out, bitsPerSample, 2) &&
            std::fputs("data", out) >= 0 && WriteLittleEndian(out, dataBytes, 4);
  for (std::size_t i = 0; ok && i < samples.size(); ++i) {
    // The cast keeps the two's complement bits: -2 becomes 0xFFFE, written FE FF.
    ok = WriteLittleEndian(out, static_cast<std::uint16_t>(samples[i]), 2);
  }
  return ok && std::fflush(out) == 0;
}

}  // namespace comicshow
