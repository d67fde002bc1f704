// Deflate data made of literals and runs of one byte only, for pictures of flat colour.
//
// A general compressor searches its window for repeats of any distance; the show's pictures,
// filtered with Up, are nearly all runs: rows equal to the row above are runs of zeros, the
// edges of boxes are runs of one value. Runs are all this encoder looks for, 64 bytes at a time
// (where SSE2 is there), and it writes them in one block of Huffman codes fitted to the
// picture.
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
  // Adds `count` bytes of `value`.
  void AddRun(std::uint8_t value, std::size_t count);
  // Adds the differences bytes[i] - from[i], modulo 256, of two spans of one length: PNG's
  // Up filter, with `from` the row above.
  void AddDifferences(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> from);
  // Ends the stream and appends it, zlib header and check included, to out, with room left
  // for roomAfter bytes more.
  void Finish(std::vector<std::uint8_t>& out, std::size_t roomAfter = 0);

 private:
  // A literal/length symbol (9 bits) and its extra bits' value (at most 5) above them.
  using Token = std::uint16_t;

  // Adds bytes[0] to bytes[size - 1], read as Bytes reads them (in place, or as differences).
  template <typename Bytes>
  void AddBytes(const Bytes& bytes, std::size_t size);
  // Adler-32's two sums, reduced modulo its modulus only now and then.
  struct Check {
    std::uint64_t a = 1;
    std::uint64_t b = 0;
    std::uint64_t unreduced = 0;  // bytes counted into them since they were last reduced
    // Counts n bytes of value.
    void CountRun(std::uint8_t value, std::uint64_t n);
    void CountLongRun(std::uint8_t value, std::uint64_t n);
    void Reduce();
  };

  // Puts the tokens of a run of n bytes of value at out, counts them and the run into check
  // (the adding functions keep their own copy meanwhile); where they end.
  Token* PutRun(Token* out, Check& check, std::uint8_t value, std::uint64_t n);
  Token* PutMatch(Token* out, int length);
  Token* PutMatches(Token* out, std::uint8_t value, std::uint64_t rest);
  // Puts the run going on, if any.
  void EndRun();
  // Where `count` more tokens go.
  Token* RoomFor(std::size_t count);

  // The tokens so far, the first tokenCount_ of tokenRoom_. Left uninitialised: only the
  // pages the tokens reach are ever touched.
  std::unique_ptr<Token[]> tokens_;
  std::size_t tokenRoom_ = 0;
  std::size_t tokenCount_ = 0;
  // Per literal/length symbol, and one more counted into where a run has no match.
  std::array<std::uint32_t, 287> counts_{};
  int runValue_ = -1;  // the byte of the run going on (-1: none yet)
  std::size_t runLength_ = 0;
  Check check_;
};

}  // namespace comicshow
