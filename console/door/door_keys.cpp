#include "console/door/door_keys.h"

#include <array>
#include <optional>

namespace console {

namespace {

constexpr char Esc = '\x1b';
constexpr char CtrlC = '\x03';
// The longest parameter string of a key's sequence worth waiting for ("1;5" and the like are
// a few bytes; a DA answer some twenty).
constexpr std::size_t MaxParameterBytes = 64;

struct SequenceKey {
  char final;
  std::string_view name;
};

// ESC [ x and ESC O x: the cursor keys, Home and End in both the ANSI and the VT100
// application forms, and what ANSI-BBS terminals (SyncTERM and its kin) send for End,
// PgUp, PgDn and Insert: ESC [ K, V, U and @.
constexpr std::array<SequenceKey, 10> LetterKeys{{
    {'A', "Up"},
    {'B', "Down"},
    {'C', "Right"},
    {'D', "Left"},
    {'H', "Home"},
    {'F', "End"},
    {'K', "End"},
    {'V', "PgUp"},
    {'U', "PgDn"},
    {'@', "Insert"},
}};

// ESC [ n ~ : the VT220 editing keys; 7 and 8 are rxvt's Home and End.
constexpr std::array<std::string_view, 9> TildeKeys{"",     "Home", "Insert", "Delete", "End",
                                                    "PgUp", "PgDn", "Home",   "End"};

std::optional<PcKey> LetterKey(char final) {
  for (const SequenceKey& entry : LetterKeys) {
    if (entry.final == final) return ExtendedKey(ScanCodeOf(entry.name));
  }
  return std::nullopt;
}

}  // namespace

std::vector<InputEvent> DoorKeyDecoder::Feed(std::string_view bytes) {
  pending_.append(bytes);
  return Decode(false);
}

std::vector<InputEvent> DoorKeyDecoder::Expire() {
  return Decode(true);
}

std::vector<InputEvent> DoorKeyDecoder::Decode(bool expired) {
  std::vector<InputEvent> events;
  auto key = [&](PcKey pcKey) { events.push_back(InputEvent::Key(pcKey)); };
  std::size_t at = 0;
  while (at < pending_.size()) {
    const auto byte = static_cast<std::uint8_t>(pending_[at]);
    const bool afterCr = afterCr_;
    afterCr_ = false;
    if (byte != static_cast<std::uint8_t>(Esc)) {
      ++at;
      switch (byte) {
        case 13:
          key(CharacterKey(KeyEnter));
          afterCr_ = true;
          break;
        case 10:
          if (!afterCr) key(CharacterKey(KeyEnter));  // a lone LF ends a line too
          break;
        case 0:
          break;  // the NUL of CR NUL, or padding
        case CtrlC:
          events.push_back(InputEvent::CtrlBreak());
          break;
        case 8:
        case 127:  // DEL is what most terminal programs send for Backspace
          key(CharacterKey(KeyBackspace));
          break;
        default:  // code page 437 as typed, the high half included
          key(CharacterKey(byte));
          break;
      }
      continue;
    }

    // An escape sequence: ESC [ parameters final, or ESC O final.
    const std::size_t start = at;
    if (at + 1 >= pending_.size()) {
      if (!expired) break;
      key(CharacterKey(KeyEscape));
      ++at;
      continue;
    }
    const char second = pending_[at + 1];
    if (second == CtrlC) {
      // Ctrl-C acts at once wherever it comes; the sequence it cut into is dropped.
      events.push_back(InputEvent::CtrlBreak());
      at += 2;
      continue;
    }
    if (second != '[' && second != 'O') {
      key(CharacterKey(KeyEscape));  // Escape, then the next byte as typed
      ++at;
      continue;
    }
    std::size_t index = at + 2;
    if (second == '[') {
      while (index < pending_.size() && pending_[index] >= 0x30 && pending_[index] <= 0x3F &&
             index - at - 2 < MaxParameterBytes) {
        ++index;
      }
      if (index - at - 2 >= MaxParameterBytes) {
        at = index;  // no key is that long: dropped, so that a caller cannot grow it unbounded
        continue;
      }
    }
    if (index >= pending_.size()) {
      if (!expired) break;
      key(CharacterKey(KeyEscape));  // cut short: Escape, then the rest as typed
      ++at;
      continue;
    }
    const char final = pending_[index];
    const std::string_view params(pending_.data() + start + 2, index - start - 2);
    at = index + 1;
    if (final == CtrlC) {
      events.push_back(InputEvent::CtrlBreak());
      continue;
    }
    if (second == '[' && final == 'c' && !params.empty() &&
        (params.front() == '?' || params.front() == '=')) {
      deviceAttributes_ = std::string(params);  // the answer to our ESC [ c
      continue;
    }
    if (second == '[' && final == '~') {
      int number = 0;
      for (char c : params) {
        if (c == ';') break;
        number = c >= '0' && c <= '9' && number < 100 ? number * 10 + (c - '0') : 100;
      }
      if (number > 0 && number < static_cast<int>(TildeKeys.size())) {
        key(ExtendedKey(ScanCodeOf(TildeKeys[static_cast<std::size_t>(number)])));
      }
    } else if (auto pcKey = LetterKey(final)) {
      key(*pcKey);  // "1;5C" and the like: the modifier is dropped
    }
    // Anything else (a reply to a query, an unknown key) is dropped whole.
  }
  pending_.erase(0, at);
  return events;
}

}  // namespace console
