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
  // packages of a level are the first items of the level below, two apiece.
  struct Item {
    std::uint64_t weight;
    bool leaf;
  };
  const std::size_t n = used.size();
  std::vector<Item> leaves(n);
  for (std::size_t i = 0; i < n; ++i) leaves[i] = {counts[used[i]], true};
  std::vector<std::vector<Item>> levels(static_cast<std::size_t>(maxBits));
  levels.back() = leaves;
  for (int level = maxBits - 2; level >= 0; --level) {
    const std::vector<Item>& below = levels[static_cast<std::size_t>(level) + 1];
    std::vector<Item>& list = levels[static_cast<std::size_t>(level)];
    std::size_t leaf = 0;
    std::size_t pair = 0;
    while (leaf < n || pair + 1 < below.size()) {
      const bool takeLeaf =
          pair + 1 >= below.size() ||
          (leaf < n && leaves[leaf].weight <= below[pair].weight + below[pair + 1].weight);
      if (takeLeaf) {
        list.push_back(leaves[leaf++]);
      } else {
        list.push_back({below[pair].weight + below[pair + 1].weight, false});
        pair += 2;
      }
    }
  }
  std::size_t chosen = 2 * n - 2;
  for (const std::vector<Item>& list : levels) {
    std::size_t leavesChosen = 0;
    for (std::size_t i = 0; i < chosen; ++i) leavesChosen += list[i].leaf ? 1 : 0;
    for (std::size_t i = 0; i < leavesChosen; ++i) ++lengths[used[i]];
    chosen = 2 * (chosen - leavesChosen);
  }
  return lengths;
}

// Room for the tokens of a busy picture from the start (the comic takes 22,402), as growing
// by doubling would copy them over and over; and below malloc's threshold for a mapping of
// its own, which costs a system call to make and another to free.
constexpr std::size_t TokenRoom = 24 * 1024;

RunDeflater::RunDeflater()
    : tokens_(new std::uint32_t[TokenRoom]), tokenRoom_(TokenRoom) {}

void RunDeflater::Reset() {
  tokenCount_ = 0;
  counts_.fill(0);
  runValue_ = -1;
  runLength_ = 0;
  adlerA_ = 1;
  adlerB_ = 0;
}

std::uint32_t* RunDeflater::RoomFor(std::size_t count) {
  if (tokenCount_ + count > tokenRoom_) {
    const std::size_t room = std::max(2 * tokenRoom_, tokenCount_ + count);
    std::unique_ptr<std::uint32_t[]> grown(new std::uint32_t[room]);
    std::copy_n(tokens_.get(), tokenCount_, grown.get());
    tokens_ = std::move(grown);
    tokenRoom_ = room;
  }
  return tokens_.get() + tokenCount_;
}

// A run of one byte: the byte, then copies of the byte before (distance 1) for the rest.
void RunDeflater::EndRun() {
  if (runValue_ < 0 || runLength_ == 0) return;
  const auto value = static_cast<std::uint8_t>(runValue_);
  const std::uint64_t n = runLength_;
  runLength_ = 0;
  // Adler-32 over n bytes of value v: A grows by n v, and B by the n values A takes on the
  // way, n A + v n (n + 1) / 2; each product taken modulo the check's modulus first, so that
  // no run is too long for 64 bits.
  const std::uint64_t nModulo = n % AdlerModulus;
  const std::uint64_t triangle = n % 2 == 0 ? (n / 2 % AdlerModulus) * ((n + 1) % AdlerModulus)
                                            : nModulo * ((n + 1) / 2 % AdlerModulus);
  adlerB_ = (adlerB_ + nModulo * adlerA_ + value * (triangle % AdlerModulus)) % AdlerModulus;
  adlerA_ = (adlerA_ + nModulo * value) % AdlerModulus;
  // A literal, a match per 258 bytes, one more where a tail of one or two is avoided, and up
  // to two literals for a tail: room for a few more than that.
  std::uint32_t* out = RoomFor(5 + n / MaxMatch);
  *out++ = value;
  ++counts_[value];
  std::uint64_t rest = n - 1;
  while (rest >= MinMatch) {
    std::uint64_t length = std::min<std::uint64_t>(rest, MaxMatch);
    // Leave no tail of one or two, which only literals could carry.
    if (rest - length > 0 && rest - length < MinMatch) length = rest - MinMatch;
    const int code = LengthCodes[length];
    const auto symbol = static_cast<std::uint32_t>(257 + code);
    *out++ = symbol |
             static_cast<std::uint32_t>(length - LengthBase[static_cast<std::size_t>(code)]) << 9;
    ++counts_[symbol];
    rest -= length;
  }
  for (; rest > 0; --rest) {
    *out++ = value;
    ++counts_[value];
  }
  tokenCount_ = static_cast<std::size_t>(out - tokens_.get());
}

void RunDeflater::Add(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* at = bytes.data();
  const std::uint8_t* const end = at + bytes.size();
  while (at < end) {
    if (*at != runValue_) {
      if (runLength_ == 1) {
        // Half the runs of a picture are single bytes: their literal and check done here.
        const std::uint8_t value = static_cast<std::uint8_t>(runValue_);
        adlerA_ += value;
        if (adlerA_ >= AdlerModulus) adlerA_ -= AdlerModulus;
        adlerB_ += adlerA_;
        if (adlerB_ >= AdlerModulus) adlerB_ -= AdlerModulus;
        *RoomFor(1) = value;
        ++tokenCount_;
        ++counts_[value];
        runLength_ = 0;
      } else {
        EndRun();
      }
      runValue_ = *at;
    }
    // The run goes on a word at a time while all eight bytes are its byte; in the first word
    // that differs, the first byte that does.
    const std::uint64_t pattern = 0x0101010101010101ULL * static_cast<std::uint8_t>(runValue_);
    const std::uint8_t* scan = at;
    bool ended = false;
    while (end - scan >= 8) {
      std::uint64_t word;
      std::memcpy(&word, scan, 8);
      if (const std::uint64_t differs = word ^ pattern; differs != 0) {
        scan += std::endian::native == std::endian::little ? std::countr_zero(differs) / 8
                                                           : std::countl_zero(differs) / 8;
        ended = true;
        break;
      }
      scan += 8;
    }
    while (!ended && scan < end && *scan == runValue_) ++scan;
    runLength_ += static_cast<std::size_t>(scan - at);
    at = scan;
  }
}

void RunDeflater::Finish(std::vector<std::uint8_t>& out) {
  EndRun();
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
  out.resize(start + 2 + static_cast<std::size_t>((blockBits + 7) / 8) + 8);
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
  for (const std::uint32_t token : std::span(tokens_.get(), tokenCount_)) {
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
