// The recorder's picture encoder: the prefix codes it fits, and its streams read back by
// zlib byte for byte, for pictures that stress each part of it.
#include "comicshow/record/run_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "comicshow/machine/screen.h"
#include "comicshow/record/image_files.h"
#include "tests/support/show_run.h"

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

// Package-merge written out plainly: every item of every level carries the symbols under it,
// lightest first and a leaf before a package of the same weight, symbols in order of count
// and then of number. The lengths are how often each symbol is under the top level's first
// 2n - 2 items.
std::vector<std::uint8_t> PlainPackageMerge(const std::vector<std::uint32_t>& counts, int maxBits) {
  struct Item {
    std::uint64_t weight;
    std::vector<std::size_t> symbols;
  };
  std::vector<Item> leaves;
  for (std::size_t symbol = 0; symbol < counts.size(); ++symbol) {
    if (counts[symbol] > 0) leaves.push_back({counts[symbol], {symbol}});
  }
  std::stable_sort(leaves.begin(), leaves.end(),
                   [](const Item& a, const Item& b) { return a.weight < b.weight; });
  std::vector<std::uint8_t> lengths(counts.size(), 0);
  if (leaves.size() == 1) lengths[leaves[0].symbols[0]] = 1;
  if (leaves.size() < 2) return lengths;
  std::vector<Item> level = leaves;
  for (int bits = 1; bits < maxBits; ++bits) {
    std::vector<Item> packages;
    for (std::size_t i = 0; i + 1 < level.size(); i += 2) {
      Item package{level[i].weight + level[i + 1].weight, level[i].symbols};
      package.symbols.insert(package.symbols.end(), level[i + 1].symbols.begin(),
                             level[i + 1].symbols.end());
      packages.push_back(package);
    }
    std::vector<Item> merged;
    std::size_t leaf = 0;
    std::size_t package = 0;
    while (leaf < leaves.size() || package < packages.size()) {
      const bool takeLeaf =
          package == packages.size() ||
          (leaf < leaves.size() && leaves[leaf].weight <= packages[package].weight);
      merged.push_back(takeLeaf ? leaves[leaf++] : packages[package++]);
    }
    level = merged;
  }
  for (std::size_t i = 0; i < 2 * leaves.size() - 2; ++i) {
    for (std::size_t symbol : level[i].symbols) ++lengths[symbol];
  }
  return lengths;
}

TEST(LimitedCodeLengths, AreThoseOfPackageMergeDoneThePlainWay) {
  std::mt19937 random(286);
  for (int round = 0; round < 300; ++round) {
    const std::size_t symbols = 2 + random() % 40;
    std::vector<std::uint32_t> counts(symbols);
    // Zeros, ties and counts of very different sizes, which bring leaves and packages level.
    for (std::uint32_t& count : counts) {
      count =
          random() % 4 == 0 ? 0 : static_cast<std::uint32_t>(random() % (1U << (random() % 20)));
    }
    std::size_t used = 0;
    for (std::uint32_t count : counts) used += count > 0 ? 1 : 0;
    int maxBits = 4 + static_cast<int>(random() % 12);
    while ((std::size_t{1} << maxBits) < used) ++maxBits;
    EXPECT_EQ(LimitedCodeLengths(counts, maxBits), PlainPackageMerge(counts, maxBits))
        << "round " << round << ": " << used << " symbols used, at most " << maxBits << " bits";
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

// Bytes given as runs and as differences from other bytes make the very stream the same bytes
// given plainly do: the same runs, wherever they begin or end against the 64 bytes the
// encoder looks at together and against the pieces.
TEST(RunDeflater, RunsAndDifferencesGiveTheStreamOfTheirBytes) {
  std::mt19937 random(641);
  struct Piece {
    enum Kind { Run, Differences, Plain } kind;
    std::uint8_t value = 0;  // a run's byte
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> from;
  };
  // Pieces of differences whose bytes repeat in runs of up to `longest`, across the pieces.
  const auto differences = [&](std::size_t size, std::size_t longest) {
    Piece piece{Piece::Differences, 0, {}, {}};
    std::uint8_t wanted = 0;
    for (std::size_t i = 0; i < size; ++i) {
      if (random() % longest == 0) wanted = static_cast<std::uint8_t>(random() % 4);
      const auto from = static_cast<std::uint8_t>(random());
      piece.from.push_back(from);
      piece.bytes.push_back(static_cast<std::uint8_t>(wanted + from));
    }
    return piece;
  };
  const auto run = [](std::uint8_t value, std::size_t count) {
    Piece piece{Piece::Run, value, {}, {}};
    piece.bytes.assign(count, value);
    return piece;
  };
  struct Case {
    std::string name;
    std::vector<Piece> pieces;
  };
  std::vector<Case> cases = {
      {"a run alone", {run(9, 1000)}},
      {"runs that go on into each other", {run(2, 1), run(2, 5), run(0, 640), run(0, 3)}},
      {"a run longer than the check counts whole", {run(3, (std::size_t{1} << 24) + 5), run(4, 2)}},
  };
  for (std::size_t size : {1, 2, 15, 16, 17, 63, 64, 65, 66, 127, 128, 129, 640, 641, 1000}) {
    for (std::size_t longest : {1, 3, 70, 300}) {
      cases.push_back(
          {std::to_string(size) + " differences in runs of up to " + std::to_string(longest),
           {run(2, 1), differences(size, longest), run(0, 4), differences(size, longest)}});
    }
  }
  {
    // A picture's way: a filter byte, then a row of differences or a row of zeros.
    Case rows{"rows of a picture", {}};
    for (int row = 0; row < 40; ++row) {
      rows.pieces.push_back(run(2, 1));
      rows.pieces.push_back(row % 3 == 0 ? run(0, 640) : differences(640, 1 + row * 7));
    }
    cases.push_back(rows);
  }
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes;
    RunDeflater deflater;
    for (const Piece& piece : c.pieces) {
      if (piece.kind == Piece::Run) {
        deflater.AddRun(piece.value, piece.bytes.size());
      } else {
        deflater.AddDifferences(piece.bytes, piece.from);
      }
      for (std::size_t i = 0; i < piece.bytes.size(); ++i) {
        bytes.push_back(piece.kind == Piece::Run
                            ? piece.value
                            : static_cast<std::uint8_t>(piece.bytes[i] - piece.from[i]));
      }
    }
    std::vector<std::uint8_t> stream;
    deflater.Finish(stream);
    EXPECT_EQ(stream, Deflated(bytes, bytes.size())) << c.name;
    if (bytes.size() < 100000) {
      EXPECT_EQ(Inflated(stream, bytes.size()), bytes) << c.name;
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
      {"rows that differ from the one above at their ends only",
       [](Screen& s) {
         for (int y = 1; y < ScreenHeight; y += 2) s.FillBox(0, y, 0, y, 5);
         for (int y = 0; y < ScreenHeight; y += 3) s.FillBox(639, y, 639, y, 12);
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

// The pictures' files keep their bytes from one version of the encoder to the next: their
// lengths and CRC-32s, taken when the encoder was first written so.
TEST(ScreenPng, KeepsTheBytesOfItsFiles) {
  const testsupport::ShowRun show = testsupport::RunShowHeadless(comicshow::HeadlessSettings{});
  ASSERT_EQ(show.screens.size(), 3U);
  Screen boxes;
  boxes.SetGraphicsMode();
  boxes.FillBox(10, 20, 630, 40, 4);
  boxes.FillBox(100, 100, 101, 349, 9);
  boxes.LocateText(12, 30);
  boxes.PrintText("Vantornet");
  Screen pattern;
  for (int y = 0; y < ScreenHeight; ++y) {
    for (int x = 0; x < ScreenWidth; ++x) pattern.FillBox(x, y, x, y, (x * 7 + y * 3) % 16);
  }
  const struct {
    const char* name;
    const Screen& screen;
    std::size_t size;
    std::uint32_t crc;
  } cases[] = {
      {"the title card", show.screens[0], 1951, 0x32FD8699},
      {"the starfield", show.screens[1], 4390, 0xB2419EA5},
      {"the comic panel", show.screens[2], 10005, 0x643BE4D7},
      {"boxes and text", boxes, 1116, 0x2482400F},
      {"every pixel its own colour", pattern, 30716, 0x33B0B45D},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> png = EncodeScreenPng(c.screen);
    EXPECT_EQ(png.size(), c.size) << c.name;
    EXPECT_EQ(crc32(0, png.data(), static_cast<uInt>(png.size())), c.crc) << c.name;
  }
}

}  // namespace
}  // namespace comicshow
