#include "console/terminal/terminal_keys.h"

#include <array>
#include <optional>

#include "console/cp437.h"

namespace console {

namespace {

constexpr std::uint8_t Esc = 0x1B;

struct NumberedKey {
  int number;
  std::string_view name;
};

// CSI n ~ : the VT220 editing keys and function keys (xterm, tmux and screen, rxvt, the
// Linux console). Home and End come as 1/4 from the VT220 keypad and as 7/8 from rxvt.
constexpr std::array<NumberedKey, 20> TildeKeys{{
    {1, "Home"}, {2, "Insert"}, {3, "Delete"}, {4, "End"},  {5, "PgUp"}, {6, "PgDn"}, {7, "Home"},
    {8, "End"},  {11, "F1"},    {12, "F2"},    {13, "F3"},  {14, "F4"},  {15, "F5"},  {17, "F6"},
    {18, "F7"},  {19, "F8"},    {20, "F9"},    {21, "F10"}, {23, "F11"}, {24, "F12"},
}};

struct FinalKey {
  char final;
  std::string_view name;
};

// CSI x and SS3 x (ESC O x): cursor keys in normal and application mode, xterm's Home and
// End, F1-F4 as the VT100 PF keys; lower-case a-d are rxvt's shifted/ctrl cursor keys.
constexpr std::array<FinalKey, 14> LetterKeys{{
    {'A', "Up"},
    {'B', "Down"},
    {'C', "Right"},
    {'D', "Left"},
    {'H', "Home"},
    {'F', "End"},
    {'P', "F1"},
    {'Q', "F2"},
    {'R', "F3"},
    {'S', "F4"},
    {'a', "Up"},
    {'b', "Down"},
    {'c', "Right"},
    {'d', "Left"},
}};

// SS3 keys of the numeric keypad in application mode, as the characters they carry.
constexpr std::string_view KeypadFinals = "jklmnopqrstuvwxyXM";
constexpr std::string_view KeypadCharacters = "*+,-./0123456789=\r";

constexpr PcKey Named(std::string_view name) {
  return ExtendedKey(ScanCodeOf(name));
}

std::optional<PcKey> LetterKey(char final) {
  for (const FinalKey& entry : LetterKeys) {
    if (entry.final == final) return Named(entry.name);
  }
  return std::nullopt;
}

std::optional<PcKey> TildeKey(int number) {
  for (const NumberedKey& entry : TildeKeys) {
    if (entry.number == number) return Named(entry.name);
  }
  return std::nullopt;
}

InputEvent CharacterEvent(std::uint8_t code) {
  return InputEvent::Key(CharacterKey(code));
}

enum class Step { Done, Incomplete };

class Decoder {
 public:
  Decoder(std::string_view input, bool endOfInput, std::span<const TerminalKeyString> keys)
      : input_(input), endOfInput_(endOfInput), keys_(keys) {}

  KeyDecodeResult Run() {
    while (at_ < input_.size() && !result_.suspend) {
      if (Next() == Step::Incomplete) {
        result_.incomplete = true;
        break;
      }
    }
    result_.consumed = at_;
    return std::move(result_);
  }

 private:
  std::uint8_t Byte(std::size_t index) const { return static_cast<std::uint8_t>(input_[index]); }
  std::size_t Left() const { return input_.size() - at_; }

  void Emit(InputEvent event) { result_.events.push_back(event); }
  void EmitKey(PcKey key) { Emit(InputEvent::Key(key)); }

  // An escape sequence that has not ended yet: wait, or once no more is coming take the ESC
  // as the Escape key and what followed as typed.
  Step Unfinished() {
    if (!endOfInput_) return Step::Incomplete;
    Emit(CharacterEvent(KeyEscape));
    at_ += 1;
    return Step::Done;
  }

  // The key strings of the terminal's own description win over the built-in forms.
  std::optional<Step> TerminalKey() {
    const std::string_view rest = input_.substr(at_);
    bool prefix = false;
    for (const TerminalKeyString& entry : keys_) {
      if (entry.bytes.empty()) continue;
      if (rest.starts_with(entry.bytes)) {
        EmitKey(entry.key);
        at_ += entry.bytes.size();
        return Step::Done;
      }
      if (std::string_view(entry.bytes).starts_with(rest)) prefix = true;
    }
    if (prefix) return Unfinished();
    return std::nullopt;
  }

  Step Next() {
    const std::uint8_t byte = Byte(at_);
    if (byte == Esc) return Escape();
    if (byte >= 0x80) return Utf8();
    at_ += 1;
    switch (byte) {
      case 3:  // Ctrl-C in raw mode
        Emit(InputEvent::CtrlBreak());
        break;
      case 26:  // Ctrl-Z, the terminal's suspend character while the line discipline is off
        result_.suspend = true;
        break;
      case 8:
      case 127:  // DEL is what most terminals send for Backspace
        Emit(CharacterEvent(KeyBackspace));
        break;
      case 10:
      case 13:
        Emit(CharacterEvent(KeyEnter));
        break;
      case 0:  // Ctrl-@ has no character code on the PC keyboard
        break;
      default:  // printable ASCII, Tab and the other Ctrl-letters as the PC gives them
        Emit(CharacterEvent(byte));
        break;
    }
    return Step::Done;
  }

  Step Escape() {
    if (auto step = BreakInSequence()) return *step;
    if (auto step = TerminalKey()) return *step;
    if (Left() == 1) return Unfinished();
    const std::uint8_t second = Byte(at_ + 1);
    if (second == '[') return Csi();
    if (second == 'O') return Ss3();
    // Anything else after ESC is not a sequence: Escape typed, then that key. (Alt with a
    // letter sends the same bytes; the PC's Alt codes are not among the keys in use, and
    // an Escape typed quickly before a letter must not be lost.)
    Emit(CharacterEvent(KeyEscape));
    at_ += 1;
    return Step::Done;
  }

  // Ctrl-C typed while a sequence is still coming (the user's Ctrl-C after a stray ESC or
  // a key's bytes cut short) is Ctrl-Break at once; the sequence so far is dropped. No key
  // sequence holds byte 3, so this cuts short no key.
  std::optional<Step> BreakInSequence() {
    // Where the sequence stands: after ESC, ESC [ (its parameters, then its intermediates),
    // ESC [ [, or ESC O (its modifier digits), the same bytes the sequence's own decoding
    // waits on.
    std::size_t index = at_ + 1;
    if (index < input_.size() && Byte(index) == '[') {
      ++index;
      if (index < input_.size() && Byte(index) == '[') {
        ++index;
      } else {
        const std::size_t paramsStart = index;
        while (index < input_.size() && Byte(index) >= 0x30 && Byte(index) <= 0x3F) ++index;
        // rxvt's shifted keys end in '$': such a key is whole already.
        if (index < input_.size() && Byte(index) == '$' && index > paramsStart) {
          return std::nullopt;
        }
        while (index < input_.size() && Byte(index) >= 0x20 && Byte(index) <= 0x2F) ++index;
      }
    } else if (index < input_.size() && Byte(index) == 'O') {
      ++index;
      while (index < input_.size() &&
             ((Byte(index) >= '0' && Byte(index) <= '9') || Byte(index) == ';')) {
        ++index;
      }
    }
    if (index >= input_.size() || Byte(index) != 3) return std::nullopt;
    Emit(InputEvent::CtrlBreak());
    at_ = index + 1;
    return Step::Done;
  }

  Step Csi() {
    std::size_t index = at_ + 2;
    if (index < input_.size() && Byte(index) == '[') {
      // The Linux console's F1-F5: ESC [ [ A .. ESC [ [ E.
      if (index + 1 >= input_.size()) return Unfinished();
      const std::uint8_t final = Byte(index + 1);
      if (final >= 'A' && final <= 'E') {
        static constexpr std::array<std::string_view, 5> Names{"F1", "F2", "F3", "F4", "F5"};
        EmitKey(Named(Names[final - 'A']));
      }
      at_ = index + 2;
      return Step::Done;
    }
    const std::size_t paramsStart = index;
    while (index < input_.size() && Byte(index) >= 0x30 && Byte(index) <= 0x3F) ++index;
    const std::size_t paramsEnd = index;
    // rxvt ends shifted keys with '$' (an intermediate byte to ECMA-48).
    if (index < input_.size() && Byte(index) == '$' && paramsEnd > paramsStart) {
      at_ = index + 1;
      EmitTilde(input_.substr(paramsStart, paramsEnd - paramsStart));
      return Step::Done;
    }
    while (index < input_.size() && Byte(index) >= 0x20 && Byte(index) <= 0x2F) ++index;
    if (index >= input_.size()) return Unfinished();
    const std::uint8_t final = Byte(index);
    at_ = index + 1;
    if (final < 0x40 || final > 0x7E) {
      return Step::Done;  // not a well-formed sequence: dropped up to the stray byte
    }
    const std::string_view params = input_.substr(paramsStart, paramsEnd - paramsStart);
    if (index != paramsEnd) return Step::Done;  // intermediates: no key has them
    if (!params.empty() && (params[0] < '0' || params[0] > ';')) {
      return Step::Done;  // private parameters (<, =, >, ?): reports, not keys
    }
    if (final == '~' || final == '^' || final == '@') {
      EmitTilde(params);  // '^' and '@' are rxvt's Ctrl and Ctrl-Shift forms
    } else if (auto key = LetterKey(static_cast<char>(final))) {
      EmitKey(*key);  // "1;5A" and the like: the modifier is dropped
    }
    return Step::Done;
  }

  void EmitTilde(std::string_view params) {
    int number = 0;
    for (char c : params) {
      if (c == ';') break;
      if (c < '0' || c > '9' || number > 1000) return;
      number = number * 10 + (c - '0');
    }
    if (auto key = TildeKey(number)) EmitKey(*key);
  }

  Step Ss3() {
    std::size_t index = at_ + 2;
    // Some terminals put a modifier between: ESC O 5 A.
    while (index < input_.size() &&
           ((Byte(index) >= '0' && Byte(index) <= '9') || Byte(index) == ';')) {
      ++index;
    }
    if (index >= input_.size()) return Unfinished();
    const char final = static_cast<char>(Byte(index));
    at_ = index + 1;
    if (auto key = LetterKey(final)) {
      EmitKey(*key);
    } else if (const auto keypad = KeypadFinals.find(final); keypad != std::string_view::npos) {
      EmitKey(CharacterKey(static_cast<std::uint8_t>(KeypadCharacters[keypad])));
    }
    return Step::Done;
  }

  Step Utf8() {
    const Utf8Character character = DecodeUtf8Character(input_, at_);
    if (character.status == Utf8Character::Status::Incomplete && !endOfInput_) {
      return Step::Incomplete;
    }
    char32_t codePoint = character.codePoint;
    std::size_t length = character.length;
    if (character.status != Utf8Character::Status::Valid) {
      // Not UTF-8: a terminal in a Latin-1 locale sends the code point as one byte.
      codePoint = Byte(at_);
      length = 1;
    }
    at_ += length;
    if (auto code = Cp437FromUnicode(codePoint)) {
      EmitKey(CharacterKey(*code));
    } else {
      ++result_.unmapped;  // no key on the PC keyboard types it
    }
    return Step::Done;
  }

  std::string_view input_;
  bool endOfInput_;
  std::span<const TerminalKeyString> keys_;
  std::size_t at_ = 0;
  KeyDecodeResult result_;
};

}  // namespace

KeyDecodeResult DecodeTerminalKeys(std::string_view input, bool endOfInput,
                                   std::span<const TerminalKeyString> terminalKeys) {
  return Decoder(input, endOfInput, terminalKeys).Run();
}

}  // namespace console
