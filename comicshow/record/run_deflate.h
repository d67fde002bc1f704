// Deflate data made of literals and runs of one byte only, for pictures of flat colour.
//
// A general compressor searches its window for repeats of any distance; the show's pictures,
// filtered with Up, are nearly all runs: rows equal to the row above are runs of zeros, the
// edges of boxes are runs of one value. Runs are all this encoder looks for, a word at a time,
// and it writes them in one block of Huffman codes fitted to the picture.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace comicshow {

// Lengths of a prefix code for symbols with these counts (0: the symbol is unused, length
// 0), none longer than maxBits, for which the coded message is as short as it can be
// (package-merge). A single used symbol gets length 1. Needs 2^maxBits >= the number of
// used symbols.
std::vector<std::uint8_t> LimitedCodeLengths(std::span<const std::uint32_t> counts, int maxBits);

// Compresses a byte stream fed in pieces into a zlib stream (RFC 1950) holding one deflate
// block, with the Adler-32 check of the bytes counted run by run.
class RunDeflater {
 public:
  RunDeflater();
  // Starts a new stream, keeping the buffers of the last.
  void Reset();
  void Add(std::span<const std::uint8_t> bytes);
  // Ends the stream and appends it, zlib header and check included, to out, with room left
  // for roomAfter bytes more.
  void Finish(std::vector<std::uint8_t>& out, std::size_t roomAfter = 0);

 private:
  // A literal/length symbol (9 bits) and its extra bits' value (at most 5) above them.
  using Token = std::uint16_t;

  // Puts the tokens of a run of n bytes of value at out, counts them and the check; where
  // they end.
  Token* PutRun(Token* out, std::uint8_t value, std::uint64_t n);
  Token* PutMatch(Token* out, int length);
  Token* PutMatches(Token* out, std::uint8_t value, std::uint64_t rest);
  void CountLongRun(std::uint8_t value, std::uint64_t n);
  // Takes the check's sums modulo its modulus.
  void ReduceCheck();
  // Where `count` more tokens go.
  Token* RoomFor(std::size_t count);

  // The tokens so far, the first tokenCount_ of tokenRoom_. Left uninitialised: only the
  // pages the tokens reach are ever touched.
  std::unique_ptr<Token[]> tokens_;
  std::size_t tokenRoom_ = 0;
  std::size_t tokenCount_ = 0;
  std::array<std::uint32_t, 286> counts_{};  // per literal/length symbol
  int runValue_ = -1;                        // the byte of the run going on (-1: none yet)
  std::size_t runLength_ = 0;
  std::uint64_t adlerA_ = 1;  // the check's two sums, reduced now and then
  std::uint64_t adlerB_ = 0;
  std::uint64_t unreduced_ = 0;  // bytes counted into them since they were last reduced
};

}  // namespace comicshow
