// The recorder's picture encoder with any bytes, fed in pieces of any sizes (the first byte
// picks them), plainly and again as runs and differences: both streams must be the same, and
// zlib must read back exactly the bytes, its check included. Each of the
// show's pictures is far from random, so this reaches the codes' and runs' corners the
// pictures never do: every byte value, runs across pieces, runs about the longest match.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "comicshow/record/run_deflate.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] * 37;
  // Long runs from short inputs: the second byte, when odd, repeats each byte that many times.
  std::vector<std::uint8_t> bytes;
  const std::size_t repeat = size > 1 && data[1] % 2 == 1 ? data[1] : 1;
  for (std::size_t i = 2; i < size; ++i) bytes.insert(bytes.end(), repeat, data[i]);

  comicshow::RunDeflater deflater;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    deflater.Add(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
  }
  std::vector<std::uint8_t> stream;
  deflater.Finish(stream);

  // The same bytes again, as the pictures give them: each piece as differences from other
  // bytes, or, where it is one byte repeated, as a run. The stream must not change.
  std::vector<std::uint8_t> from(bytes.size());
  std::vector<std::uint8_t> sums(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    from[i] = static_cast<std::uint8_t>(i * 151 + data[i % size]);
    sums[i] = static_cast<std::uint8_t>(bytes[i] + from[i]);
  }
  deflater.Reset();
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::size_t length = std::min(piece, bytes.size() - at);
    const auto part = std::span(bytes).subspan(at, length);
    if (std::all_of(part.begin(), part.end(), [&](std::uint8_t b) { return b == part[0]; })) {
      deflater.AddRun(part[0], length);
    } else {
      deflater.AddDifferences(std::span(sums).subspan(at, length),
                              std::span(from).subspan(at, length));
    }
  }
  std::vector<std::uint8_t> again;
  deflater.Finish(again);
  FUZZ_CHECK(again == stream);

  std::vector<std::uint8_t> back(bytes.size() + 1);
  uLongf length = back.size();
  FUZZ_CHECK(uncompress(back.data(), &length, stream.data(), static_cast<uLong>(stream.size())) ==
             Z_OK);
  back.resize(length);
  FUZZ_CHECK(back == bytes);
  return 0;
}
