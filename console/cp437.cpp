/*
 * Converts between code page 437 bytes, Unicode code points and UTF-8, and makes arbitrary bytes
 * printable for messages. Lookups from Unicode go through a sorted table built at compile time
 * from Cp437Unicode. DecodeUtf8Character is the one place where UTF-8 is checked: DecodeUtf8 gives
 * up at the first sequence it does not accept, while EscapedForMessage writes such bytes as hex
 * and goes on. Nothing here keeps state between calls.
 */
#include "console/cp437.h"

#include <algorithm>
#include <utility>

namespace console {

namespace {

struct ReverseEntry {
  char32_t codePoint;
  std::uint8_t code;
};

// Byte 0 gets no entry, so it is never the answer of a reverse lookup; code n sits at index n - 1
// until the sort.
constexpr std::array<ReverseEntry, 255> BuildReverse() {
  std::array<ReverseEntry, 255> entries{};
  for (int code = 1; code < 256; ++code) {
    entries[static_cast<std::size_t>(code - 1)] = {Cp437Unicode[static_cast<std::size_t>(code)],
                                                   static_cast<std::uint8_t>(code)};
  }
  // The binary search in Cp437FromUnicode relies on this order by code point.
  std::sort(entries.begin(), entries.end(),
            [](const ReverseEntry& a, const ReverseEntry& b) { return a.codePoint < b.codePoint; });
  return entries;
}

constexpr std::array<ReverseEntry, 255> Reverse = BuildReverse();

}  // namespace

std::optional<std::uint8_t> Cp437FromUnicode(char32_t codePoint) {
  auto it = std::lower_bound(
      Reverse.begin(), Reverse.end(), codePoint,
      [](const ReverseEntry& entry, char32_t value) { return entry.codePoint < value; });
  // lower_bound stops at the first entry not below the value, which may be a larger code point or
  // the end.
  if (it == Reverse.end() || it->codePoint != codePoint) return std::nullopt;
  return it->code;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  // Code page 437 maps to code points below 0x10000, so three bytes a character are enough.
  out.reserve(cp437.size() * 3);
  // Taken as unsigned char, bytes from 0x80 up index the table's upper half rather than going
  // negative.
  for (unsigned char c : cp437) AppendUtf8(out, Cp437Unicode[c]);
  return out;
}

// Needs at < utf8.size(), since the lead byte is read unchecked.
Utf8Character DecodeUtf8Character(std::string_view utf8, std::size_t at) {
  using Status = Utf8Character::Status;
  const auto byte = [&](std::size_t index) { return static_cast<std::uint8_t>(utf8[index]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return {Status::Valid, lead, 1};
  std::size_t length = 0;
  char32_t codePoint = 0;
  // The second byte's range rules out overlong forms, surrogates and values past U+10FFFF
  // before they are built (Unicode's table of well-formed byte sequences).
  std::uint8_t secondLow = 0x80;
  std::uint8_t secondHigh = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
    if (lead == 0xE0) secondLow = 0xA0;   // below: overlong
    if (lead == 0xED) secondHigh = 0x9F;  // above: surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
    if (lead == 0xF0) secondLow = 0x90;   // below: overlong
    if (lead == 0xF4) secondHigh = 0x8F;  // above: past U+10FFFF
  } else {
    // Stray continuation bytes, C0, C1 and F5 to FF cannot start a character.
    return {Status::Invalid, 0, 1};
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (at + k >= utf8.size()) return {Status::Incomplete, 0, k};
    const std::uint8_t next = byte(at + k);
    const std::uint8_t low = k == 1 ? secondLow : 0x80;
    const std::uint8_t high = k == 1 ? secondHigh : 0xBF;
    // The length leaves out the offending byte, which may itself start a character: in E2 41, only
    // E2 is rejected and 41 then decodes as A.
    if (next < low || next > high) return {Status::Invalid, 0, k};
    // E2 96 88 grows from 0x2 to 0x96 to 0x2588.
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  return {Status::Valid, codePoint, length};
}

std::string EscapedForMessage(std::string_view text, std::size_t maxCharacters) {
  std::string out;
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size(); ++characters) {
    // Checked only while text remains, so a text of exactly maxCharacters gets no dots.
    if (characters == maxCharacters) return out + "...";
    const Utf8Character character = DecodeUtf8Character(text, at);
    const char32_t codePoint = character.codePoint;
    // C0 and C1 controls and DEL can steer a terminal; everything else prints.
    const bool printable = character.status == Utf8Character::Status::Valid && codePoint >= 0x20 &&
                           codePoint != 0x7F && (codePoint < 0x80 || codePoint >= 0xA0);
    if (printable && (codePoint == '\\' || codePoint == '"')) {
      out += '\\';
      out += static_cast<char>(codePoint);
    } else if (printable) {
      out.append(text.substr(at, character.length));
    } else {
      static constexpr char Digits[] = "0123456789abcdef";
      const auto byte = static_cast<std::uint8_t>(text[at]);
      out += "\\x";
      out += Digits[byte >> 4];
      out += Digits[byte & 0xF];
      // One byte at a time: U+0085, stored as C2 85, becomes \xc2\x85 and counts as two
      // characters.
      at += 1;
      continue;
    }
    at += character.length;
  }
  return out;
}

std::optional<std::u32string> DecodeUtf8(std::string_view utf8) {
  std::u32string out;
  // Each code point takes at least one byte, so this is an upper bound.
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const Utf8Character character = DecodeUtf8Character(utf8, at);
    if (character.status != Utf8Character::Status::Valid) return std::nullopt;
    out += character.codePoint;
    at += character.length;
  }
  return out;
}

}  // namespace console
