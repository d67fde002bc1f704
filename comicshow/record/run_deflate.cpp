#include "comicshow/record/run_deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The token of a match of each length 3-258: its symbol, and its extra bits above them.
constexpr auto MatchTokens = [] {
  std::array<std::uint16_t, MaxMatch + 1> tokens{};
  for (int length = MinMatch; length <= MaxMatch; ++length) {
    const int code = LengthCodes[static_cast<std::size_t>(length)];
    tokens[static_cast<std::size_t>(length)] = static_cast<std::uint16_t>(
        (257 + code) | (length - LengthBase[static_cast<std::size_t>(code)]) << 9);
  }
  return tokens;
}();
// A token's symbol.
constexpr std::size_t SymbolOf(std::uint16_t token) {
  return token & 0x1FFU;
}
// Where a run of too few bytes for a match counts its missing match: no symbol.
constexpr std::size_t NoSymbol = LiteralLengthSymbols;

// Eight bytes stored at at, the lowest first.
void StoreLittleEndian(std::uint8_t* at, std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  std::memcpy(at, &word, sizeof word);
}

// Writes into room made beforehand, with eight bytes to spare past the last it fills: each
// Put stores a whole word and moves on by the bytes it completed, without a branch.
class BitWriter {
 public:
  explicit BitWriter(std::uint8_t* at) : at_(at) {}
  // Deflate packs its bits from the least significant end of each byte. At most 56 bits.
  void Put(std::uint64_t value, int bits) {
    buffer_ |= value << count_;
    count_ += bits;
    StoreLittleEndian(at_, buffer_);
    const int bytes = count_ >> 3;  // at most 7: count_ stays below 8 between Puts
    at_ += bytes;
    buffer_ >>= 8 * bytes;
    count_ &= 7;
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
  tokens.reserve(lengths.size());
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
  used.reserve(counts.size());
  for (std::size_t symbol = 0; symbol < counts.size(); ++symbol) {
    if (counts[symbol] > 0) used.push_back(symbol);
  }
  if (used.empty()) return lengths;
  if (used.size() == 1) {
    lengths[used.front()] = 1;
    return lengths;
  }
  // Lightest first; ties by symbol, so the code is the same on every run (and no stable sort's
  // buffer is needed).
  std::sort(used.begin(), used.end(), [&](std::size_t a, std::size_t b) {
    return counts[a] < counts[b] || (counts[a] == counts[b] && a < b);
  });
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
  static_assert(std::tuple_size_v<decltype(counts_)> == NoSymbol + 1,
                "a count per symbol, and one where a run has no match");
  tokenCount_ = 0;
  counts_.fill(0);
  runValue_ = -1;
  runLength_ = 0;
  check_ = Check{};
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

void RunDeflater::Check::Reduce() {
  a %= AdlerModulus;
  b %= AdlerModulus;
  unreduced = 0;
}

inline void RunDeflater::Check::CountRun(std::uint8_t value, std::uint64_t n) {
  // Adler-32 over n bytes of value v: A grows by n v, and B by the n values A takes on the
  // way, n A + v n (n + 1) / 2.
  if (n <= AdlerBatch) {
    b += n * a + value * (n * (n + 1) / 2);
    a += n * value;
    unreduced += n;
    if (unreduced >= AdlerBatch) Reduce();
  } else {
    CountLongRun(value, n);
  }
}

// A run of n bytes of one value: the byte, then copies of the byte before (distance 1) for
// the rest, into room made beforehand.
inline RunDeflater::Token* RunDeflater::PutRun(Token* out, Check& check, std::uint8_t value,
                                               std::uint64_t n) {
  check.CountRun(value, n);
  if (n <= MaxMatch + 1) {
    // Nearly every run: the byte, then its copies as literals where there are too few for a
    // match (at most two), or as one match. Chosen without a branch, which a picture's runs
    // of every length would mispredict; the room taken is there for three tokens.
    const auto length = static_cast<std::size_t>(n);
    // All ones where the copies are a match.
    const std::size_t copied = std::size_t{0} - static_cast<std::size_t>(length > MinMatch);
    const auto pick = [copied](std::size_t match, std::size_t literals) {
      return literals ^ ((literals ^ match) & copied);
    };
    out[0] = value;
    out[1] = static_cast<Token>(pick(MatchTokens[length - 1], value));
    out[2] = value;
    counts_[value] += static_cast<std::uint32_t>(pick(1, length));
    ++counts_[pick(SymbolOf(MatchTokens[length - 1]), NoSymbol)];
    return out + pick(2, length);
  }
  *out++ = value;
  ++counts_[value];
  return PutMatches(out, value, n - 1);
}

// A match of 3-258 bytes at distance 1.
inline RunDeflater::Token* RunDeflater::PutMatch(Token* out, int length) {
  const std::uint16_t token = MatchTokens[static_cast<std::size_t>(length)];
  *out++ = token;
  ++counts_[SymbolOf(token)];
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

void RunDeflater::Check::CountLongRun(std::uint8_t value, std::uint64_t n) {
  // Too long for the sums kept whole: each product taken modulo the check's modulus first.
  Reduce();
  const std::uint64_t nModulo = n % AdlerModulus;
  const std::uint64_t triangle = n % 2 == 0 ? (n / 2 % AdlerModulus) * ((n + 1) % AdlerModulus)
                                            : nModulo * ((n + 1) / 2 % AdlerModulus);
  b = (b + nModulo * a + value * (triangle % AdlerModulus)) % AdlerModulus;
  a = (a + nModulo * value) % AdlerModulus;
}

namespace {

// Bytes read in place, sixteen at a time where that is quicker.
struct PlainBytes {
  const std::uint8_t* data;
  std::uint8_t operator[](std::size_t i) const { return data[i]; }
#if defined(__SSE2__)
  __m128i Sixteen(std::size_t i) const {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
  }
#endif
};

// The differences of two byte arrays, worked out as they are read.
struct DifferenceBytes {
  const std::uint8_t* bytes;
  const std::uint8_t* from;
  std::uint8_t operator[](std::size_t i) const {
    return static_cast<std::uint8_t>(bytes[i] - from[i]);
  }
#if defined(__SSE2__)
  __m128i Sixteen(std::size_t i) const {
    return _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
  }
#endif
};

// Bit k set where byte at + k is not the byte before it, for the 64 bytes from at (at least
// 1, and all 64 within the bytes).
template <typename Bytes>
std::uint64_t RunEndsIn64(const Bytes& bytes, std::size_t at) {
  std::uint64_t same = 0;
#if defined(__SSE2__)
  for (int block = 0; block < 4; ++block) {
    const std::size_t from = at + 16 * static_cast<std::size_t>(block);
    const __m128i equal = _mm_cmpeq_epi8(bytes.Sixteen(from), bytes.Sixteen(from - 1));
    same |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(equal)))
            << (16 * block);
  }
#else
  for (std::size_t k = 0; k < 64; ++k) {
    same |= static_cast<std::uint64_t>(bytes[at + k] == bytes[at + k - 1]) << k;
  }
#endif
  return ~same;
}

}  // namespace

template <typename Bytes>
void RunDeflater::AddBytes(const Bytes& bytes, std::size_t size) {
  if (size == 0) return;
  // A run gives at most as many tokens as it has bytes; the one going on, its literal and up
  // to two matches and two literals more; and two to spare, which a short run's tokens may
  // fill before it moves on.
  Token* out = RoomFor(size + 6 + runLength_ / MaxMatch);
  // The run going on: its value, and where it began counted from these bytes (below 0 for
  // one begun before them).
  int value = runValue_;
  auto runStart = -static_cast<std::int64_t>(runLength_);
  // The check's sums in a copy of their own, which can stay in registers.
  Check check = check_;
  const auto endRunAt = [&](std::size_t at) {
    const auto position = static_cast<std::int64_t>(at);
    if (value >= 0) {
      out = PutRun(out, check, static_cast<std::uint8_t>(value),
                   static_cast<std::uint64_t>(position - runStart));
    }
    runStart = position;
    value = bytes[at];
  };
  if (bytes[0] != value) endRunAt(0);
  // 64 bytes at a time: where none differs from the one before it, the run goes on through
  // them all, as through most of a picture's bytes.
  std::size_t at = 1;
  for (; at + 64 <= size; at += 64) {
    for (std::uint64_t ends = RunEndsIn64(bytes, at); ends != 0; ends &= ends - 1) {
      endRunAt(at + static_cast<std::size_t>(std::countr_zero(ends)));
    }
  }
  if (at < size && size > 64) {
    // The last 64 bytes, less those already looked at.
    const std::size_t last = size - 64;
    for (std::uint64_t ends = RunEndsIn64(bytes, last) >> (at - last); ends != 0;
         ends &= ends - 1) {
      endRunAt(at + static_cast<std::size_t>(std::countr_zero(ends)));
    }
    at = size;
  }
  for (; at < size; ++at) {
    if (bytes[at] != bytes[at - 1]) endRunAt(at);
  }
  check_ = check;
  runValue_ = value;
  runLength_ = static_cast<std::size_t>(static_cast<std::int64_t>(size) - runStart);
  tokenCount_ = static_cast<std::size_t>(out - tokens_.get());
}

void RunDeflater::Add(std::span<const std::uint8_t> bytes) {
  AddBytes(PlainBytes{bytes.data()}, bytes.size());
}

void RunDeflater::AddDifferences(std::span<const std::uint8_t> bytes,
                                 std::span<const std::uint8_t> from) {
  AddBytes(DifferenceBytes{bytes.data(), from.data()}, std::min(bytes.size(), from.size()));
}

void RunDeflater::AddRun(std::uint8_t value, std::size_t count) {
  if (count == 0) return;
  if (value == runValue_) {
    runLength_ += count;
    return;
  }
  EndRun();
  runValue_ = value;
  runLength_ = count;
}

void RunDeflater::EndRun() {
  if (runValue_ < 0 || runLength_ == 0) return;
  Token* end = PutRun(RoomFor(6 + runLength_ / MaxMatch), check_,
                      static_cast<std::uint8_t>(runValue_), runLength_);
  tokenCount_ = static_cast<std::size_t>(end - tokens_.get());
  runLength_ = 0;
}

void RunDeflater::Finish(std::vector<std::uint8_t>& out, std::size_t roomAfter) {
  EndRun();
  check_.Reduce();
  std::vector<std::uint32_t> literalCounts(counts_.begin(), counts_.begin() + LiteralLengthSymbols);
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
  // Two tokens a Put (each at most 15 + 5 + 1 bits): half the steps the writer takes one
  // after the other.
  const auto codeOf = [&](Token token) -> std::uint64_t {
    const std::size_t symbol = SymbolOf(token);
    return symbolCode[symbol] | static_cast<std::uint32_t>(token >> 9) << codeBits[symbol];
  };
  const Token* token = tokens_.get();
  const Token* const end = token + tokenCount_;
  for (; end - token >= 2; token += 2) {
    const int firstBits = tokenBits[SymbolOf(token[0])];
    bits.Put(codeOf(token[0]) | codeOf(token[1]) << firstBits,
             firstBits + tokenBits[SymbolOf(token[1])]);
  }
  if (token != end) bits.Put(codeOf(*token), tokenBits[SymbolOf(*token)]);
  bits.Put(literalCodes[EndOfBlock], literalLengths[EndOfBlock]);
  out.resize(static_cast<std::size_t>(bits.Flush() - out.data()));
  const auto adler = static_cast<std::uint32_t>(check_.b << 16 | check_.a);
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(adler >> shift));
}

}  // namespace comicshow
