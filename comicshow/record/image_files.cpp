#include "comicshow/record/image_files.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

#include "comicshow/machine/speaker.h"
#include "comicshow/record/output_files.h"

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

// Appends `value` as `bytes` bytes, least significant first, as RIFF stores numbers.
void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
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

// One strip of rows, each behind its filter byte, compressed as a part of the picture's
// deflate stream: all but the last end on a byte boundary without ending the stream
// (Z_SYNC_FLUSH), so the strips, compressed side by side, follow one another as one. Its
// deflate state and buffers are kept from picture to picture: allocating them afresh for
// each cost more, in the pages first touched, than compressing.
struct Strip {
  int firstRow = 0, endRow = 0;
  z_stream stream{};
  bool started = false;
  std::vector<std::uint8_t> filtered;
  std::vector<std::uint8_t> compressed;
  std::size_t used = 0;  // bytes of compressed
  uLong adler = 1;       // of its filtered rows
  bool ok = false;

  Strip() = default;
  Strip(const Strip&) = delete;
  Strip& operator=(const Strip&) = delete;
  ~Strip() {
    if (started) deflateEnd(&stream);
  }
};

void Filter(const Screen& screen, int row, PngFilter filter, std::uint8_t* out) {
  const std::uint8_t* pixels = &screen.Pixels()[static_cast<std::size_t>(row) * ScreenWidth];
  // The first row has no row above it: Up is None there.
  const PngFilter used = filter == PngFilter::Up && row == 0 ? PngFilter::None : filter;
  out[0] = static_cast<std::uint8_t>(used);
  if (used == PngFilter::None) {
    std::copy_n(pixels, ScreenWidth, out + 1);
    return;
  }
  for (int x = 0; x < ScreenWidth; ++x) {
    const std::uint8_t before = used == PngFilter::Up ? pixels[x - ScreenWidth]
                                : x > 0               ? pixels[x - 1]
                                                      : 0;
    out[1 + x] = static_cast<std::uint8_t>(pixels[x] - before);
  }
}

// Readies the strip's state and buffers on the calling thread, so that the thread that
// compresses it allocates nothing (a thread's first allocation sets up an arena of its own,
// and its page faults contend with the others'). False if zlib cannot be had.
int ZlibStrategy(PngStrategy strategy) {
  switch (strategy) {
    case PngStrategy::Rle:
      return Z_RLE;
    case PngStrategy::HuffmanOnly:
      return Z_HUFFMAN_ONLY;
    case PngStrategy::Default:
      break;
  }
  return Z_DEFAULT_STRATEGY;
}

bool PrepareStrip(const PngSettings& settings, Strip& strip) {
  constexpr std::size_t RowBytes = ScreenWidth + 1;
  const int strategy = ZlibStrategy(settings.strategy);
  strip.ok = false;
  if (!strip.started) {
    // Raw deflate: the zlib header and check around all strips are the picture's own. A 4 KB
    // window (six rows back) and a small hash hold what the show's pictures repeat, in an
    // eighth of the default's memory, which is fresh pages to touch for each strip.
    if (deflateInit2(&strip.stream, settings.level, Z_DEFLATED, -12, 5, strategy) != Z_OK) {
      return false;
    }
    strip.started = true;
  } else if (deflateReset(&strip.stream) != Z_OK ||
             deflateParams(&strip.stream, settings.level, strategy) != Z_OK) {
    return false;
  }
  strip.filtered.resize(RowBytes * static_cast<std::size_t>(strip.endRow - strip.firstRow));
  strip.compressed.resize(deflateBound(&strip.stream, strip.filtered.size()) + 16);
  return true;
}

void CompressStrip(const Screen& screen, const PngSettings& settings, bool last, Strip& strip) {
  constexpr std::size_t RowBytes = ScreenWidth + 1;
  for (int row = strip.firstRow; row < strip.endRow; ++row) {
    Filter(screen, row, settings.filter,
           &strip.filtered[RowBytes * static_cast<std::size_t>(row - strip.firstRow)]);
  }
  strip.adler = adler32(1, strip.filtered.data(), static_cast<uInt>(strip.filtered.size()));
  strip.stream.next_in = strip.filtered.data();
  strip.stream.avail_in = static_cast<uInt>(strip.filtered.size());
  strip.stream.next_out = strip.compressed.data();
  strip.stream.avail_out = static_cast<uInt>(strip.compressed.size());
  const int result = deflate(&strip.stream, last ? Z_FINISH : Z_SYNC_FLUSH);
  strip.ok = last ? result == Z_STREAM_END : result == Z_OK && strip.stream.avail_in == 0;
  strip.used = strip.compressed.size() - strip.stream.avail_out;
}

}  // namespace

std::vector<std::uint8_t> EncodeScreenPng(const Screen& screen, const PngSettings& settings) {
  // The same strips on every machine, whatever its cores: the file is the same bytes.
  static std::mutex lock;
  static std::array<Strip, PngStrips> strips;
  std::lock_guard guard(lock);
  for (int i = 0; i < PngStrips; ++i) {
    strips[i].firstRow = ScreenHeight * i / PngStrips;
    strips[i].endRow = ScreenHeight * (i + 1) / PngStrips;
    if (!PrepareStrip(settings, strips[i])) return {};
  }
  std::vector<std::thread> helpers;
  for (int i = 1; i < PngStrips && !settings.threaded; ++i) {
    CompressStrip(screen, settings, i == PngStrips - 1, strips[i]);
  }
  for (int i = 1; i < PngStrips && settings.threaded; ++i) {
    helpers.emplace_back(
        [&, i] { CompressStrip(screen, settings, i == PngStrips - 1, strips[i]); });
  }
  CompressStrip(screen, settings, PngStrips == 1, strips[0]);
  for (std::thread& helper : helpers) helper.join();

  std::vector<std::uint8_t> image;
  image.push_back(0x78);  // deflate with a 32 KB window
  image.push_back(0x01);  // the fastest compression levels; the header's check bits
  uLong adler = 1;
  for (const Strip& strip : strips) {
    if (!strip.ok) return {};
    image.insert(image.end(), strip.compressed.begin(),
                 strip.compressed.begin() + static_cast<std::ptrdiff_t>(strip.used));
    adler = adler32_combine(adler, strip.adler, static_cast<z_off_t>(strip.filtered.size()));
  }
  PutBigEndian(image, static_cast<std::uint32_t>(adler));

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
  PutChunk(png, "IDAT", image);
  PutChunk(png, "IEND", {});
  return png;
}

bool WriteScreenPng(const std::string& path, const Screen& screen) {
  return WriteRecordFile(path, [&](std::FILE* stream) {
    const std::vector<std::uint8_t> png = EncodeScreenPng(screen, PngSettings{});
    return !png.empty() && std::fwrite(png.data(), 1, png.size(), stream) == png.size();
  });
}

bool WriteWav(const std::string& path, const std::vector<std::int16_t>& samples) {
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  constexpr std::uint32_t channels = 1;
  constexpr std::uint32_t bitsPerSample = 16;
  constexpr std::uint32_t blockAlign = channels * bitsPerSample / 8;
  std::vector<std::uint8_t> bytes;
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
  // The samples' own bytes are the file's on a little-endian machine: written as they are,
  // not copied byte by byte into a second buffer.
  const std::uint8_t* data = reinterpret_cast<const std::uint8_t*>(samples.data());
  std::vector<std::uint8_t> swapped;
  if constexpr (std::endian::native != std::endian::little) {
    for (std::int16_t sample : samples) {
      PutLittleEndian(swapped, static_cast<std::uint16_t>(sample), 2);
    }
    data = swapped.data();
  }
  return WriteRecordFile(path, [&](std::FILE* stream) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() &&
           std::fwrite(data, 1, dataBytes, stream) == dataBytes;
  });
}

}  // namespace comicshow
