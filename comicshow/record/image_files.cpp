#include "comicshow/record/image_files.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string_view>

#include "comicshow/record/output_files.h"
#include "comicshow/record/run_deflate.h"

namespace comicshow {

namespace {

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

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutText(std::vector<std::uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

// A PNG chunk: its length, type, data and the CRC of type and data.
void PutChunk(std::vector<std::uint8_t>& out, std::string_view type,
              const std::vector<std::uint8_t>& data) {
  PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t typeAt = out.size();
  PutText(out, type);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
  PutBigEndian(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::vector<std::uint8_t> EncodeScreenPng(const Screen& screen) {
  // The image data: each row behind its filter byte, Up (the difference from the row above:
  // rows that repeat the one above are runs of zeros) but for the first, which has no row
  // above and goes unfiltered.
  thread_local RunDeflater deflater;
  deflater.Reset();
  const std::span<const std::uint8_t> pixels(screen.Pixels());
  deflater.AddRun(0, 1);
  deflater.Add(pixels.first(ScreenWidth));
  for (std::size_t at = ScreenWidth; at < pixels.size(); at += ScreenWidth) {
    deflater.AddRun(2, 1);
    const auto row = pixels.subspan(at, ScreenWidth);
    const auto above = pixels.subspan(at - ScreenWidth, ScreenWidth);
    // Most rows of a picture of flat colour repeat the one above: compared at memory's pace.
    if (std::equal(row.begin(), row.end(), above.begin())) {
      deflater.AddRun(0, ScreenWidth);
    } else {
      deflater.AddDifferences(row, above);
    }
  }
  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutBigEndian(header, ScreenWidth);
  PutBigEndian(header, ScreenHeight);
  // 8 bits per pixel, indexed colour; deflate, the standard row filters, no interlace.
  header.insert(header.end(), {8, 3, 0, 0, 0});
  PutChunk(png, "IHDR", header);
  std::vector<std::uint8_t> palette;
  for (int i = 0; i < 16; ++i) {
    const Rgb rgb = EgaColorToRgb(screen.Palette()[i]);
    palette.insert(palette.end(), {rgb.red, rgb.green, rgb.blue});
  }
  PutChunk(png, "PLTE", palette);
  // The image data goes straight in behind its chunk's length and type, the length put in
  // once it is known: no copy of it is made.
  const std::size_t lengthAt = png.size();
  PutBigEndian(png, 0);
  PutText(png, "IDAT");
  deflater.Finish(png, 4 + 12);  // its check, then the end chunk
  const std::size_t dataAt = lengthAt + 8;
  const auto dataBytes = static_cast<std::uint32_t>(png.size() - dataAt);
  for (int i = 0; i < 4; ++i) {
    png[lengthAt + static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(dataBytes >> (24 - 8 * i));
  }
  const uLong crc = crc32(0, png.data() + lengthAt + 4, static_cast<uInt>(dataBytes + 4));
  PutBigEndian(png, static_cast<std::uint32_t>(crc));
  PutChunk(png, "IEND", {});
  return png;
}

bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  return WriteRecordFile(path, [&](std::FILE* stream) {
    // One write, not one per buffer's worth.
    std::setvbuf(stream, nullptr, _IONBF, 0);
    return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
  });
}

bool WriteScreenPng(const std::string& path, const Screen& screen) {
  return WriteFileBytes(path, EncodeScreenPng(screen));
}

}  // namespace comicshow
