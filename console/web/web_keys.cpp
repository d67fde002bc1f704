#include "console/web/web_keys.h"

#include <array>

#include "console/cp437.h"
#include "console/keys.h"

namespace console {

namespace {

struct DomKeyName {
  std::string_view domName;  // KeyboardEvent.key
  std::string_view pcName;   // the name in ExtendedKeys
};

// clang-format off
constexpr std::array<DomKeyName, 26> DomKeyNames{{
    {"F1", "F1"},   {"F2", "F2"},   {"F3", "F3"},   {"F4", "F4"},   {"F5", "F5"},
    {"F6", "F6"},   {"F7", "F7"},   {"F8", "F8"},   {"F9", "F9"},   {"F10", "F10"},
    {"F11", "F11"}, {"F12", "F12"},
    {"Home", "Home"},     {"ArrowUp", "Up"},     {"PageUp", "PgUp"},     {"ArrowLeft", "Left"},
    {"ArrowRight", "Right"}, {"End", "End"},     {"ArrowDown", "Down"},  {"PageDown", "PgDn"},
    {"Insert", "Insert"}, {"Delete", "Delete"},
    {"Enter", "Enter"},   {"Escape", "Esc"},     {"Backspace", "Backspace"}, {"Tab", "Tab"},
}};
// clang-format on

std::optional<PcKey> NamedPcKey(std::string_view pcName) {
  for (const NamedKey& named : ExtendedKeys) {
    if (named.name == pcName) return named.key;
  }
  return std::nullopt;
}

}  // namespace

std::optional<InputEvent> InputFromDomKey(std::string_view key, bool ctrl, bool alt) {
  // Ctrl with Pause is Ctrl-Break; browsers name that key "Pause", or "Cancel" once Ctrl
  // is held, as the PC keyboard itself sends a different code for it then.
  if ((ctrl && key == "Pause") || key == "Cancel") return InputEvent::CtrlBreak();
  for (const DomKeyName& name : DomKeyNames) {
    if (name.domName == key) return InputEvent::Key(*NamedPcKey(name.pcName));
  }
  const std::optional<std::u32string> text = DecodeUtf8(key);
  if (!text || text->size() != 1) return std::nullopt;  // "Shift", "Dead", "Unidentified"...
  const char32_t codePoint = (*text)[0];
  if (ctrl && !alt) {
    // Ctrl-C is Ctrl-Break, as in the terminal and the window.
    if (codePoint == U'c' || codePoint == U'C') return InputEvent::CtrlBreak();
    // Ctrl with another letter gives its control code, 1 to 26, as the BIOS does.
    if (codePoint >= U'a' && codePoint <= U'z') {
      return InputEvent::Key(CharacterKey(static_cast<std::uint8_t>(codePoint - U'a' + 1)));
    }
    if (codePoint >= U'A' && codePoint <= U'Z') {
      return InputEvent::Key(CharacterKey(static_cast<std::uint8_t>(codePoint - U'A' + 1)));
    }
    return std::nullopt;
  }
  // Alt with a character is a shortcut of the page's, not typing (AltGr arrives as Ctrl and
  // Alt together and types its character).
  if (alt && !ctrl) return std::nullopt;
  const std::optional<std::uint8_t> code = Cp437FromUnicode(codePoint);
  if (!code) return std::nullopt;
  return InputEvent::Key(CharacterKey(*code));
}

}  // namespace console
