/*
 * Turns a browser key name with its Ctrl and Alt state into one keystroke, or nothing. A fixed
 * table of named keys is searched first; a name not found there goes on only if it is one byte
 * long, and becomes a control code or a printable ASCII character. No state is kept between calls.
 */
#include "comicshow/web/web_keys.h"

#include <array>

namespace comicshow {

namespace {

struct DomKey {
  std::string_view domName;  // KeyboardEvent.key
  Key key;
};

// clang-format off
constexpr std::array<DomKey, 26> DomKeys{{
    {"F1", MakeExtendedKey(ExtendedKey::F1)},   {"F2", MakeExtendedKey(ExtendedKey::F2)},
    {"F3", MakeExtendedKey(ExtendedKey::F3)},   {"F4", MakeExtendedKey(ExtendedKey::F4)},
    {"F5", MakeExtendedKey(ExtendedKey::F5)},   {"F6", MakeExtendedKey(ExtendedKey::F6)},
    {"F7", MakeExtendedKey(ExtendedKey::F7)},   {"F8", MakeExtendedKey(ExtendedKey::F8)},
    {"F9", MakeExtendedKey(ExtendedKey::F9)},   {"F10", MakeExtendedKey(ExtendedKey::F10)},
    {"F11", MakeExtendedKey(ExtendedKey::F11)}, {"F12", MakeExtendedKey(ExtendedKey::F12)},
    {"Home", MakeExtendedKey(ExtendedKey::Home)},
    {"ArrowUp", MakeExtendedKey(ExtendedKey::Up)},
    {"PageUp", MakeExtendedKey(ExtendedKey::PageUp)},
    {"ArrowLeft", MakeExtendedKey(ExtendedKey::Left)},
    {"ArrowRight", MakeExtendedKey(ExtendedKey::Right)},
    {"End", MakeExtendedKey(ExtendedKey::End)},
    {"ArrowDown", MakeExtendedKey(ExtendedKey::Down)},
    {"PageDown", MakeExtendedKey(ExtendedKey::PageDown)},
    {"Insert", MakeExtendedKey(ExtendedKey::Insert)},
    {"Delete", MakeExtendedKey(ExtendedKey::Delete)},
    {"Enter", Key{EnterCode, 0}},         {"Backspace", Key{BackspaceCode, 0}},
    {"Tab", Key{TabCode, 0}},             {"Escape", Key{EscapeCode, 0}},
}};
// clang-format on

}  // namespace

std::optional<Key> KeyFromDomKey(std::string_view key, bool ctrl, bool alt) {
  // The modifiers play no part here, so Ctrl+F1 gives the same key as F1.
  for (const DomKey& named : DomKeys) {
    if (named.domName == key) return named.key;
  }
  // A character key names its character; anything longer is a key without a code.
  if (key.size() != 1) return std::nullopt;
  const auto code = static_cast<unsigned char>(key[0]);
  // Ctrl and Alt together, as AltGr may be reported, pass both modifier tests and type the
  // character, such as an @.
  if (ctrl && !alt) {
    // Ctrl with a letter gives the control code of that letter, 1 to 26.
    if (code >= 'a' && code <= 'z') return Key{static_cast<std::uint8_t>(code - 'a' + 1), 0};
    // With Shift the name is a capital: 'C' - 'A' + 1 = 3, the same as for 'c'.
    if (code >= 'A' && code <= 'Z') return Key{static_cast<std::uint8_t>(code - 'A' + 1), 0};
    return std::nullopt;
  }
  if (alt && !ctrl) return std::nullopt;  // the page's shortcuts, not typing
  // Space, 0x20, has to pass: WebBackend::CollectKeys dereferences the result for " " unchecked.
  if (code < 0x20 || code >= 0x7F) return std::nullopt;
  return Key{code, 0};
}

}  // namespace comicshow
