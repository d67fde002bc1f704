#include "comicshow/record/run_deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace comicshow {

namespace {

// Deflate's alphabets (RFC 1951, 3.2.5): literals 0-255, the end of the block 256, and the
// match lengths 3-258 as symbols 257-285, each a base length plus so many extra bits.
constexpr int EndOfBlock = 256;
constexpr int LiteralLengthSymbols = 286;
constexpr int MinMatch = 3;
constexpr int MaxMatch = 258;
constexpr std::array<int, 29> LengthBase{3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                         15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                         67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> LengthExtraBits{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The order in which the lengths of the code-length code are sent (RFC 1951, 3.2.7).
constexpr std::array<int, 19> CodeLengthOrder{16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                              11, 4,  12, 3, 13, 2, 14, 1, 15};
constexpr int MaxCodeBits = 15;
constexpr std::uint64_t AdlerModulus = 65521;
// Adler-32's two sums are kept whole, not reduced by the modulus, until this many bytes have
// been counted into them: a run of up to as many more takes them past it by at most that, so
// A stays below 65521 + 255 * 2^25 < 2^33 and B grows by less than 2^25 * 2^33 = 2^58, far
// from overflowing 64 bits. A run no longer than this is counted in three products.
constexpr std::uint64_t AdlerBatch = std::uint64_t{1} << 24;
constexpr int MaxCodeLengthBits = 7;

// The symbol index (0-28 for 257-285) of each match length.
constexpr std::array<std::uint8_t, MaxMatch + 1> LengthCodes = [] {
  std::array<std::uint8_t, MaxMatch + 1> codes{};
  for (int length = MinMatch; length <= MaxMatch; ++length) {
    std::uint8_t code = 0;
    // 258 has a code of its own (285), though 284's extra bits could reach it.
    while (code + 1 < 29 && LengthBase[code + 1] <= length) ++code;
    codes[length] = code;
  }
  return codes;
}();

// Writes into room made beforehand, a word at a time.
class BitWriter {
 public:
  explicit BitWriter(std::uint8_t* at) : at_(at) {}
  // Deflate packs its bits from the least significant end of each byte. At most 32 bits.
  void Put(std::uint32_t value, int bits) {
    buffer_ |= static_cast<std::uint64_t>(value) << count_;
    count_ += bits;
    if (count_ >= 32) {
      for (int i = 0; i < 4; ++i) at_[i] = static_cast<std::uint8_t>(buffer_ >> (8 * i));
      at_ += 4;
      buffer_ >>= 32;
      count_ -= 32;
    }
  }
  // Writes out the bits left, the last byte filled with zeros; where the data ends.
  std::uint8_t* Flush() {
    for (; count_ > 0; count_ -= 8, buffer_ >>= 8) *at_++ = static_cast<std::uint8_t>(buffer_);
    return at_;
  }

 private:
  std::uint8_t* at_;
  std::uint64_t buffer_ = 0;
  int count_ = 0;
};

// The canonical codes of these lengths (RFC 1951, 3.2.2), bit-reversed: Huffman codes go out
// from their most significant bit, into a stream filled from the least.
std::vector<std::uint16_t> CanonicalCodes(const std::vector<std::uint8_t>& lengths) {
  std::array<int, MaxCodeBits + 1> lengthCount{};
  for (std::uint8_t length : lengths) ++lengthCount[length];
  lengthCount[0] = 0;
  std::array<int, MaxCodeBits + 1> next{};
  int code = 0;
  for (int bits = 1; bits <= MaxCodeBits; ++bits) {
    code = (code + lengthCount[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<std::uint16_t> codes(lengths.size(), 0);
  for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    const int bits = lengths[symbol];
    if (bits == 0) continue;
    int value = next[bits]++;
    int reversed = 0;
    for (int i = 0; i < bits; ++i, value >>= 1) reversed = (reversed << 1) | (value & 1);
    codes[symbol] = static_cast<std::uint16_t>(reversed);
  }
  return codes;
}

// One symbol of the code-length alphabet: a length (0-15) or a repeat (16-18) with its
// extra bits.
struct LengthToken {
  std::uint8_t symbol;
  std::uint8_t extra;
};

// The lengths of both codes run-length coded (RFC 1951, 3.2.7): 16 repeats the length before
// 3-6 times, 17 gives 3-10 zeros and 18 11-138.
std::vector<LengthToken> RunLengthCoded(const std::vector<std::uint8_t>& lengths) {
  std::vector<LengthToken> tokens;
  for (std::size_t i = 0; i < lengths.size();) {
    const std::uint8_t length = lengths[i];
    std::size_t run = 1;
    while (i + run < lengths.size() && lengths[i + run] == length) ++run;
    i += run;
    if (length == 0) {
      for (; run >= 11; run -= std::min<std::size_t>(run, 138)) {
        tokens.push_back({18, static_cast<std::uint8_t>(std::min<std::size_t>(run, 138) - 11)});
      }
      if (run >= 3) {
        tokens.push_back({17, static_cast<std::uint8_t>(run - 3)});
        run = 0;
      }
    } else {
      tokens.push_back({length, 0});
      --run;
      for (; run >= 3; run -= std::min<std::size_t>(run, 6)) {
        tokens.push_back({16, static_cast<std::uint8_t>(std::min<std::size_t>(run, 6) - 3)});
      }
    }
    for (; run > 0; --run) tokens.push_back({length, 0});
  }
  return tokens;
}

constexpr std::array<int, 19> LengthTokenExtraBits{0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                   0, 0, 0, 0, 0, 0, 2, 3, 7};

}  // namespace

std::vector<std::uint8_t> LimitedCodeLengths(std::span<const std::uint32_t> counts, int maxBits) {
  std::vector<std::uint8_t> lengths(counts.size(), 0);
  std::vector<std::size_t> used;
  for (std::size_t symbol = 0; symbol < counts.size(); ++symbol) {
    if (counts[symbol] > 0) used.push_back(symbol);
  }
  if (used.empty()) return lengths;
  if (used.size() == 1) {
    lengths[used.front()] = 1;
    return lengths;
  }
  // Lightest first; ties by symbol, so the code is the same on every run.
  std::stable_sort(used.begin(), used.end(),
                   [&](std::size_t a, std::size_t b) { return counts[a] < counts[b]; });
  // Package-merge: the list of a level holds the symbols (leaves) and the pairs of the level
  // below (packages), lightest first. Of the top level's first 2n-2 items, each symbol's
  // length is the number of levels at which it is among the items chosen; the chosen
  // packages of a level are the first items of the level below, two apiece. A level's list
  // is built from the weights of the one below alone, so two lists of weights are kept, and
  // of every level only which of its items are leaves.
  const std::size_t n = used.size();
  const std::size_t room = 2 * n;  // more than a level's items: n leaves, under n packages
  const auto levels = static_cast<std::size_t>(maxBits);
  std::vector<std::uint64_t> below(room);
  std::vector<std::uint64_t> list(room);
  std::vector<std::uint8_t> leafAt(levels * room);  // per level, per item: 1 for a leaf
  std::vector<std::size_t> sizes(levels);
  for (std::size_t i = 0; i < n; ++i) {
    below[i] = counts[used[i]];
    leafAt[(levels - 1) * room + i] = 1;
  }
  sizes[levels - 1] = n;
  for (std::size_t level = levels - 1; level-- > 0;) {
    const std::size_t belowSize = sizes[level + 1];
    std::size_t size = 0;
    std::size_t leaf = 0;
    std::size_t pair = 0;
    while (leaf < n || pair + 1 < belowSize) {
      const bool takeLeaf = pair + 1 >= belowSize ||
                            (leaf < n && counts[used[leaf]] <= below[pair] + below[pair + 1]);
      if (takeLeaf) {
        list[size] = counts[used[leaf++]];
        leafAt[level * room + size] = 1;
      } else {
        list[size] = below[pair] + below[pair + 1];
        pair += 2;
      }
      ++size;
    }
    sizes[level] = size;
    std::swap(below, list);
  }
  std::size_t chosen = 2 * n - 2;
  for (std::size_t level = 0; level < levels; ++level) {
    std::size_t leavesChosen = 0;
    for (std::size_t i = 0; i < chosen; ++i) leavesChosen += leafAt[level * room + i];
    for (std::size_t i = 0; i < leavesChosen; ++i) ++lengths[used[i]];
    chosen = 2 * (chosen - leavesChosen);
  }
  return lengths;
}

// Room for the tokens of a busy picture from the start (the comic takes 22,402), as growing
// by doubling would copy them over and over; and below malloc's threshold for a mapping of
// its own, which costs a system call to make and another to free.
constexpr std::size_t TokenRoom = 24 * 1024;

RunDeflater::RunDeflater() : tokens_(new Token[TokenRoom]), tokenRoom_(TokenRoom) {}

void RunDeflater::Reset() {
  tokenCount_ = 0;
  counts_.fill(0);
  runValue_ = -1;
  runLength_ = 0;
  adlerA_ = 1;
  adlerB_ = 0;
  unreduced_ = 0;
}

RunDeflater::Token* RunDeflater::RoomFor(std::size_t count) {
  if (tokenCount_ + count > tokenRoom_) {
    const std::size_t room = std::max(2 * tokenRoom_, tokenCount_ + count);
    std::unique_ptr<Token[]> grown(new Token[room]);
    std::copy_n(tokens_.get(), tokenCount_, grown.get());
    tokens_ = std::move(grown);
    tokenRoom_ = room;
  }
  return tokens_.get() + tokenCount_;
}

void RunDeflater::ReduceCheck() {
  adlerA_ %= AdlerModulus;
  adlerB_ %= AdlerModulus;
  unreduced_ = 0;
}

// A run of n bytes of one value: the byte, then copies of the byte before (distance 1) for
// the rest, into room made beforehand. Most runs are a few bytes: those take a branch or two.
inline RunDeflater::Token* RunDeflater::PutRun(Token* out, std::uint8_t value, std::uint64_t n) {
  // Adler-32 over n bytes of value v: A grows by n v, and B by the n values A takes on the
  // way, n A + v n (n + 1) / 2.
  if (n <= AdlerBatch) {
    adlerB_ += n * adlerA_ + value * (n * (n + 1) / 2);
    adlerA_ += n * value;
    unreduced_ += n;
    if (unreduced_ >= AdlerBatch) ReduceCheck();
  } else {
    CountLongRun(value, n);
  }
  *out++ = value;
  ++counts_[value];
  if (n <= MinMatch) {
    // At most two copies more: literals, as no match is that short.
    for (std::uint64_t rest = n - 1; rest > 0; --rest) *out++ = value;
    counts_[value] += static_cast<std::uint32_t>(n - 1);
    return out;
  }
  if (n - 1 <= MaxMatch) return PutMatch(out, static_cast<int>(n - 1));
  return PutMatches(out, value, n - 1);
}

// A match of 3-258 bytes at distance 1.
inline RunDeflater::Token* RunDeflater::PutMatch(Token* out, int length) {
  const int code = LengthCodes[static_cast<std::size_t>(length)];
  const int symbol = 257 + code;
  *out++ = static_cast<Token>(symbol | (length - LengthBase[static_cast<std::size_t>(code)]) << 9);
  ++counts_[static_cast<std::size_t>(symbol)];
  return out;
}

RunDeflater::Token* RunDeflater::PutMatches(Token* out, std::uint8_t value, std::uint64_t rest) {
  while (rest >= MinMatch) {
    std::uint64_t length = std::min<std::uint64_t>(rest, MaxMatch);
    // Leave no tail of one or two, which only literals could carry.
    if (rest - length > 0 && rest - length < MinMatch) length = rest - MinMatch;
    out = PutMatch(out, static_cast<int>(length));
    rest -= length;
  }
  for (; rest > 0; --rest) {
    *out++ = value;
    ++counts_[value];
  }
  return out;
}

void RunDeflater::CountLongRun(std::uint8_t value, std::uint64_t n) {
  // Too long for the sums kept whole: each product taken modulo the check's modulus first.
  ReduceCheck();
  const std::uint64_t nModulo = n % AdlerModulus;
  const std::uint64_t triangle = n % 2 == 0 ? (n / 2 % AdlerModulus) * ((n + 1) % AdlerModulus)
                                            : nModulo * ((n + 1) / 2 % AdlerModulus);
  adlerB_ = (adlerB_ + nModulo * adlerA_ + value * (triangle % AdlerModulus)) % AdlerModulus;
  adlerA_ = (adlerA_ + nModulo * value) % AdlerModulus;
}

namespace {

// Eight bytes from at, the first in the lowest bits.
std::uint64_t LoadWord(const std::uint8_t* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The top bit of each byte of word that is not zero, and no other bit.
std::uint64_t NonZeroBytes(std::uint64_t word) {
  constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7FULL;
  return (((word & Low7) + Low7) | word) & ~Low7;
}

}  // namespace

void RunDeflater::Add(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  const std::uint8_t* const data = bytes.data();
  const std::size_t size = bytes.size();
  // A run gives at most as many tokens as it has bytes; the one going on, its literal and up
  // to two matches and two literals more.
  Token* out = RoomFor(size + 6 + runLength_ / MaxMatch);
  // The run going on: its value, where in these bytes it began (0 also for one begun before
  // them), and its bytes before them.
  int value = runValue_;
  std::size_t runStart = 0;
  std::uint64_t carried = runLength_;
  constexpr std::uint64_t EveryByte = 0x0101010101010101ULL;
  std::uint64_t pattern = EveryByte * static_cast<std::uint8_t>(value);  // eight of value
  const auto endRunAt = [&](std::size_t at) {
    if (value >= 0) out = PutRun(out, static_cast<std::uint8_t>(value), carried + (at - runStart));
    carried = 0;
    runStart = at;
    value = data[at];
    pattern = EveryByte * data[at];
  };
  if (data[0] != value) endRunAt(0);
  // A word at a time: one all of the run's value goes on with it; in any other, the runs end
  // where a byte differs from the one before it.
  const auto endRunsIn = [&](std::uint64_t word, std::size_t wordAt) {
    if (word == pattern) return;
    for (std::uint64_t ends = NonZeroBytes(word ^ (word << 8 | data[wordAt - 1])); ends != 0;
         ends &= ends - 1) {
      endRunAt(wordAt + static_cast<std::size_t>(std::countr_zero(ends)) / 8);
    }
  };
  std::size_t at = 1;
  // Two words at a time while the run goes on through both: most of a picture's bytes.
  for (; at + 16 <= size; at += 16) {
    const std::uint64_t first = LoadWord(data + at);
    const std::uint64_t second = LoadWord(data + at + 8);
    if (first == pattern && second == pattern) continue;
    endRunsIn(first, at);
    endRunsIn(second, at + 8);
  }
  for (; at + 8 <= size; at += 8) endRunsIn(LoadWord(data + at), at);
  for (; at < size; ++at) {
    if (data[at] != data[at - 1]) endRunAt(at);
  }
  runValue_ = value;
  runLength_ = static_cast<std::size_t>(carried + (size - runStart));
  tokenCount_ = static_cast<std::size_t>(out - tokens_.get());
}

void RunDeflater::Finish(std::vector<std::uint8_t>& out, std::size_t roomAfter) {
  if (runValue_ >= 0 && runLength_ > 0) {
    Token* end = PutRun(RoomFor(5 + runLength_ / MaxMatch), static_cast<std::uint8_t>(runValue_),
                        runLength_);
    tokenCount_ = static_cast<std::size_t>(end - tokens_.get());
    runLength_ = 0;
  }
  ReduceCheck();
  std::vector<std::uint32_t> literalCounts(counts_.begin(), counts_.end());
  literalCounts[EndOfBlock] = 1;
  const std::vector<std::uint8_t> literalLengths = LimitedCodeLengths(literalCounts, MaxCodeBits);
  // Only distance 1 is used; a second code of the same length keeps the distance code
  // complete, as decoders that refuse an incomplete one require.
  const std::vector<std::uint8_t> distanceLengths{1, 1};

  std::size_t literalCodeCount = LiteralLengthSymbols;
  while (literalCodeCount > 257 && literalLengths[literalCodeCount - 1] == 0) --literalCodeCount;
  std::vector<std::uint8_t> allLengths(
      literalLengths.begin(),
      literalLengths.begin() + static_cast<std::ptrdiff_t>(literalCodeCount));
  allLengths.insert(allLengths.end(), distanceLengths.begin(), distanceLengths.end());
  const std::vector<LengthToken> lengthTokens = RunLengthCoded(allLengths);
  std::vector<std::uint32_t> lengthCounts(19, 0);
  for (const LengthToken& token : lengthTokens) ++lengthCounts[token.symbol];
  const std::vector<std::uint8_t> lengthCodeLengths =
      LimitedCodeLengths(lengthCounts, MaxCodeLengthBits);
  std::size_t lengthCodeCount = 19;
  while (lengthCodeCount > 4 &&
         lengthCodeLengths[static_cast<std::size_t>(CodeLengthOrder[lengthCodeCount - 1])] == 0) {
    --lengthCodeCount;
  }

  const std::vector<std::uint16_t> literalCodes = CanonicalCodes(literalLengths);
  const std::vector<std::uint16_t> distanceCodes = CanonicalCodes(distanceLengths);
  const std::vector<std::uint16_t> lengthCodes = CanonicalCodes(lengthCodeLengths);

  // Each symbol's code, and for a length the place of its extra bits and the distance code
  // after them (the code of distance 1 is 0, one bit), so that a token is one Put.
  std::array<std::uint32_t, LiteralLengthSymbols> symbolCode{};
  std::array<std::uint8_t, LiteralLengthSymbols> codeBits{};
  std::array<std::uint8_t, LiteralLengthSymbols> tokenBits{};
  for (int symbol = 0; symbol < LiteralLengthSymbols; ++symbol) {
    const auto index = static_cast<std::size_t>(symbol);
    symbolCode[index] = literalCodes[index];
    codeBits[index] = literalLengths[index];
    tokenBits[index] = literalLengths[index];
    if (symbol > EndOfBlock) {
      symbolCode[index] |= static_cast<std::uint32_t>(distanceCodes[0])
                           << (literalLengths[index] + LengthExtraBits[index - 257]);
      tokenBits[index] = static_cast<std::uint8_t>(
          literalLengths[index] + LengthExtraBits[index - 257] + distanceLengths[0]);
    }
  }
  // The block's size, known from the counts: room for exactly that (and a word to spare for
  // the writer's last store).
  std::uint64_t blockBits = 3 + 5 + 5 + 4 + 3 * lengthCodeCount + literalLengths[EndOfBlock];
  for (const LengthToken& token : lengthTokens) {
    blockBits += lengthCodeLengths[token.symbol] +
                 static_cast<std::uint64_t>(LengthTokenExtraBits[token.symbol]);
  }
  for (int symbol = 0; symbol < LiteralLengthSymbols; ++symbol) {
    blockBits += std::uint64_t{counts_[static_cast<std::size_t>(symbol)]} *
                 tokenBits[static_cast<std::size_t>(symbol)];
  }
  const std::size_t start = out.size();
  const std::size_t room = start + 2 + static_cast<std::size_t>((blockBits + 7) / 8) + 8;
  out.reserve(room + roomAfter);
  out.resize(room);
  out[start] = 0x78;      // deflate with a 32 KB window
  out[start + 1] = 0x01;  // the fastest compression levels; the header's check bits
  BitWriter bits(out.data() + start + 2);
  bits.Put(1, 1);  // the final block
  bits.Put(2, 2);  // with codes of its own
  bits.Put(static_cast<std::uint32_t>(literalCodeCount - 257), 5);
  bits.Put(static_cast<std::uint32_t>(distanceLengths.size() - 1), 5);
  bits.Put(static_cast<std::uint32_t>(lengthCodeCount - 4), 4);
  for (std::size_t i = 0; i < lengthCodeCount; ++i) {
    bits.Put(lengthCodeLengths[static_cast<std::size_t>(CodeLengthOrder[i])], 3);
  }
  for (const LengthToken& token : lengthTokens) {
    bits.Put(lengthCodes[token.symbol], lengthCodeLengths[token.symbol]);
    const int extraBits = LengthTokenExtraBits[token.symbol];
    if (extraBits > 0) bits.Put(token.extra, extraBits);
  }
  for (const Token token : std::span(tokens_.get(), tokenCount_)) {
    const std::uint32_t symbol = token & 0x1FF;
    bits.Put(symbolCode[symbol] | (token >> 9) << codeBits[symbol], tokenBits[symbol]);
  }
  bits.Put(literalCodes[EndOfBlock], literalLengths[EndOfBlock]);
  out.resize(static_cast<std::size_t>(bits.Flush() - out.data()));
  const auto adler = static_cast<std::uint32_t>(adlerB_ << 16 | adlerA_);
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(adler >> shift));
}

}  // namespace comicshow
