// The recorder's picture encoder with any bytes, fed in pieces of any sizes (the first byte
// picks them): zlib must read back exactly the bytes, its check included. Each of the
// show's pictures is far from random, so this reaches the codes' and runs' corners the
// pictures never do: every byte value, runs across pieces, runs about the longest match.
#include <zlib.h>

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

  std::vector<std::uint8_t> back(bytes.size() + 1);
  uLongf length = back.size();
  FUZZ_CHECK(uncompress(back.data(), &length, stream.data(), static_cast<uLong>(stream.size())) ==
             Z_OK);
  back.resize(length);
  FUZZ_CHECK(back == bytes);
  return 0;
}
