// The recorder's picture encoder: the prefix codes it fits, and its streams read back by
// zlib byte for byte, for pictures that stress each part of it.
#include "comicshow/record/run_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "comicshow/machine/screen.h"
#include "comicshow/record/image_files.h"

namespace comicshow {
namespace {

// Kraft's sum of the lengths, in units of 2^-maxBits: exactly 2^maxBits for a complete code.
std::uint64_t KraftSum(const std::vector<std::uint8_t>& lengths, int maxBits) {
  std::uint64_t sum = 0;
  for (std::uint8_t length : lengths) {
    if (length > 0) sum += std::uint64_t{1} << (maxBits - length);
  }
  return sum;
}

TEST(LimitedCodeLengths, GiveCompleteCodesWithinTheLimitAndNoLongerThanNeeded) {
  struct Case {
    std::string name;
    std::vector<std::uint32_t> counts;
    int maxBits;
    std::vector<std::uint8_t> lengths;  // expected, or empty to check the limit only
  };
  // Doubling counts make a plain Huffman code as deep as there are symbols.
  std::vector<std::uint32_t> doubling;
  for (int i = 0; i < 30; ++i) doubling.push_back(1U << i);
  const Case cases[] = {
      {"one symbol", {0, 7, 0}, 15, {0, 1, 0}},
      {"two symbols", {3, 0, 9}, 15, {1, 0, 1}},
      {"plain Huffman fits", {1, 1, 2, 4}, 15, {3, 3, 2, 1}},
      {"equal counts", {5, 5, 5, 5}, 15, {2, 2, 2, 2}},
      {"the limit bites", {1, 1, 2, 4}, 2, {2, 2, 2, 2}},
      {"doubling counts, limit 15", doubling, 15, {}},
      {"doubling counts, limit 7", doubling, 7, {}},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> lengths = LimitedCodeLengths(c.counts, c.maxBits);
    if (!c.lengths.empty()) {
      EXPECT_EQ(lengths, c.lengths) << c.name;
      continue;
    }
    int longest = 0;
    for (std::uint8_t length : lengths) longest = std::max<int>(longest, length);
    EXPECT_EQ(longest, c.maxBits) << c.name;
    EXPECT_EQ(KraftSum(lengths, c.maxBits), std::uint64_t{1} << c.maxBits) << c.name;
    // The commonest symbol never gets a longer code than a rarer one.
    for (std::size_t i = 1; i < lengths.size(); ++i) {
      EXPECT_LE(lengths[i], lengths[i - 1]) << c.name << ", symbol " << i;
    }
  }
}

// The stream the encoder gives for these bytes, fed in pieces of `piece` bytes.
std::vector<std::uint8_t> Deflated(const std::vector<std::uint8_t>& bytes, std::size_t piece) {
  RunDeflater deflater;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    deflater.Add(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
  }
  std::vector<std::uint8_t> out;
  deflater.Finish(out);
  return out;
}

// zlib's reading of a stream, its check included; empty when zlib refuses it.
std::vector<std::uint8_t> Inflated(const std::vector<std::uint8_t>& stream, std::size_t size) {
  std::vector<std::uint8_t> out(size + 1);
  uLongf length = out.size();
  if (uncompress(out.data(), &length, stream.data(), static_cast<uLong>(stream.size())) != Z_OK) {
    return {};
  }
  out.resize(length);
  return out;
}

TEST(RunDeflater, ZlibReadsBackEveryKindOfStream) {
  std::mt19937 random(1987);
  auto bytesOf = [&](std::size_t size, const std::function<std::uint8_t(std::size_t)>& at) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = at(i);
    return bytes;
  };
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"nothing", {}},
      {"one byte", {42}},
      {"a run of one", bytesOf(1000, [](std::size_t) { return 0; })},
      {"every byte value", bytesOf(256, [](std::size_t i) { return i; })},
      {"no runs at all", bytesOf(5000, [](std::size_t i) { return i % 2 ? 7 : 9; })},
      {"random bytes", bytesOf(70000, [&](std::size_t) { return random() & 0xFF; })},
      {"random short runs", bytesOf(70000, [&](std::size_t i) { return (i / (1 + i % 5)) & 3; })},
  };
  // Runs about the longest match: a run of n is a literal and n - 1 copied.
  for (std::size_t length : {2, 3, 4, 258, 259, 260, 261, 262, 516, 517, 518, 519, 100000}) {
    std::vector<std::uint8_t> bytes(length, 5);
    bytes.push_back(6);
    cases.push_back({"a run of " + std::to_string(length), bytes});
  }
  for (const Case& c : cases) {
    for (std::size_t piece :
         {std::size_t{1}, std::size_t{7}, std::size_t{641}, c.bytes.size() + 1}) {
      const std::vector<std::uint8_t> stream = Deflated(c.bytes, piece);
      EXPECT_EQ(Inflated(stream, c.bytes.size()), c.bytes) << c.name << " in pieces of " << piece;
    }
  }
}

// The check's sums are kept whole for 2^24 bytes at a time, and a longer run is counted
// modulo the check's modulus: both ways give the check zlib expects.
TEST(RunDeflater, ChecksStreamsPastTheBytesItCountsWhole) {
  constexpr std::size_t Batch = std::size_t{1} << 24;
  std::vector<std::uint8_t> longRun(Batch + 3, 0xFF);
  longRun.push_back(0x01);
  std::vector<std::uint8_t> shortRuns(Batch + 1000);
  for (std::size_t i = 0; i < shortRuns.size(); ++i) {
    shortRuns[i] = static_cast<std::uint8_t>(0xF0 + i / 3 % 16);
  }
  const struct {
    const char* name;
    const std::vector<std::uint8_t>& bytes;
  } cases[] = {{"one run longer than that", longRun}, {"short runs past that", shortRuns}};
  for (const auto& c : cases) {
    for (std::size_t piece : {std::size_t{641}, c.bytes.size()}) {
      EXPECT_EQ(Inflated(Deflated(c.bytes, piece), c.bytes.size()), c.bytes)
          << c.name << " in pieces of " << piece;
    }
  }
}

TEST(RunDeflater, StartsAfreshAfterReset) {
  RunDeflater deflater;
  const std::vector<std::uint8_t> first(3000, 1);
  const std::vector<std::uint8_t> second{1, 1, 2, 3, 3, 3, 3};
  deflater.Add(first);
  std::vector<std::uint8_t> discarded;
  deflater.Finish(discarded);
  deflater.Reset();
  deflater.Add(second);
  std::vector<std::uint8_t> stream;
  deflater.Finish(stream);
  EXPECT_EQ(Inflated(stream, second.size()), second);
  EXPECT_EQ(stream, Deflated(second, second.size()));
}

// The picture's rows as its PNG must hold them, worked out here from the pixels.
std::vector<std::uint8_t> ExpectedRows(const Screen& screen) {
  std::vector<std::uint8_t> rows;
  for (int y = 0; y < ScreenHeight; ++y) {
    rows.push_back(y == 0 ? 0 : 2);  // no filter, then Up
    for (int x = 0; x < ScreenWidth; ++x) {
      const int above = y == 0 ? 0 : screen.Pixel(x, y - 1);
      rows.push_back(static_cast<std::uint8_t>(screen.Pixel(x, y) - above));
    }
  }
  return rows;
}

// The zlib stream of a PNG's image data (one IDAT chunk, as the recorder writes).
std::vector<std::uint8_t> ImageData(const std::vector<std::uint8_t>& png) {
  std::size_t at = 8;
  while (at + 8 <= png.size()) {
    const std::size_t length = std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 |
                               std::size_t{png[at + 2]} << 8 | png[at + 3];
    if (std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                    png.begin() + static_cast<std::ptrdiff_t>(at + 8)) == "IDAT") {
      return {png.begin() + static_cast<std::ptrdiff_t>(at + 8),
              png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length)};
    }
    at += 12 + length;
  }
  return {};
}

TEST(ScreenPng, HoldsTheFilteredRowsOfScreensOfEveryKind) {
  struct Case {
    std::string name;
    std::function<void(Screen&)> draw;
  };
  std::mt19937 random(350);
  const Case cases[] = {
      {"a blank screen", [](Screen&) {}},
      {"one colour", [](Screen& s) { s.FillBox(0, 0, 639, 349, 15); }},
      {"every pixel its own colour",
       [&](Screen& s) {
         for (int y = 0; y < ScreenHeight; ++y) {
           for (int x = 0; x < ScreenWidth; ++x) s.FillBox(x, y, x, y, (x * 7 + y * 3) % 16);
         }
       }},
      {"random pixels",
       [&](Screen& s) {
         for (int y = 0; y < ScreenHeight; ++y) {
           for (int x = 0; x < ScreenWidth; ++x) {
             s.FillBox(x, y, x, y, static_cast<int>(random() % 16));
           }
         }
       }},
      {"boxes and text",
       [](Screen& s) {
         s.SetGraphicsMode();
         s.FillBox(10, 20, 630, 40, 4);
         s.FillBox(100, 100, 101, 349, 9);
         s.LocateText(12, 30);
         s.PrintText("Vantornet");
       }},
  };
  for (const Case& c : cases) {
    Screen screen;
    c.draw(screen);
    const std::vector<std::uint8_t> expected = ExpectedRows(screen);
    const std::vector<std::uint8_t> png = EncodeScreenPng(screen);
    EXPECT_EQ(Inflated(ImageData(png), expected.size()), expected) << c.name;
    EXPECT_EQ(EncodeScreenPng(screen), png) << c.name << ": the same bytes every time";
  }
}

}  // namespace
}  // namespace comicshow
