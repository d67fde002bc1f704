#include "console/window/window_keys.h"

#include <array>
#include <optional>
#include <span>
#include <string>

#include "console/cp437.h"

namespace console {

namespace {

struct SdlKey {
  SDL_Keycode sdlKey;
  std::string_view name;  // as in the PC key table
};

// The keys that reach the program as 0 and a scan code; the codes come from the one table
// of PC keys, by name.
constexpr std::array<SdlKey, 22> ExtendedSdlKeys{{
    {SDLK_UP, "Up"},         {SDLK_DOWN, "Down"},     {SDLK_LEFT, "Left"},
    {SDLK_RIGHT, "Right"},   {SDLK_HOME, "Home"},     {SDLK_END, "End"},
    {SDLK_PAGEUP, "PgUp"},   {SDLK_PAGEDOWN, "PgDn"}, {SDLK_INSERT, "Insert"},
    {SDLK_DELETE, "Delete"}, {SDLK_F1, "F1"},         {SDLK_F2, "F2"},
    {SDLK_F3, "F3"},         {SDLK_F4, "F4"},         {SDLK_F5, "F5"},
    {SDLK_F6, "F6"},         {SDLK_F7, "F7"},         {SDLK_F8, "F8"},
    {SDLK_F9, "F9"},         {SDLK_F10, "F10"},       {SDLK_F11, "F11"},
    {SDLK_F12, "F12"},
}};

// The keypad's keys with Num Lock off, as the PC keyboard gives them.
constexpr std::array<SdlKey, 10> KeypadSdlKeys{{
    {SDLK_KP_8, "Up"},
    {SDLK_KP_2, "Down"},
    {SDLK_KP_4, "Left"},
    {SDLK_KP_6, "Right"},
    {SDLK_KP_7, "Home"},
    {SDLK_KP_1, "End"},
    {SDLK_KP_9, "PgUp"},
    {SDLK_KP_3, "PgDn"},
    {SDLK_KP_0, "Insert"},
    {SDLK_KP_PERIOD, "Delete"},
}};

std::optional<PcKey> FindKey(std::span<const SdlKey> table, SDL_Keycode sdlKey) {
  for (const SdlKey& key : table) {
    if (key.sdlKey == sdlKey) return ExtendedKey(ScanCodeOf(key.name));
  }
  return std::nullopt;
}

}  // namespace

void OnWindowKey(const SDL_Keysym& key, std::vector<InputEvent>& events) {
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  const bool alt = (key.mod & KMOD_ALT) != 0;
  if (key.sym == SDLK_PAUSE && ctrl) {
    events.push_back(InputEvent::CtrlBreak());
    return;
  }
  if (key.sym == SDLK_CANCEL) {  // what some keyboards send for Ctrl-Break
    events.push_back(InputEvent::CtrlBreak());
    return;
  }
  if (const std::optional<PcKey> extended = FindKey(ExtendedSdlKeys, key.sym)) {
    events.push_back(InputEvent::Key(*extended));
    return;
  }
  if ((key.mod & KMOD_NUM) == 0) {
    if (const std::optional<PcKey> keypad = FindKey(KeypadSdlKeys, key.sym)) {
      events.push_back(InputEvent::Key(*keypad));
      return;
    }
  }
  switch (key.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      events.push_back(InputEvent::Key(CharacterKey(KeyEnter)));
      return;
    case SDLK_ESCAPE:
      events.push_back(InputEvent::Key(CharacterKey(KeyEscape)));
      return;
    case SDLK_BACKSPACE:
      events.push_back(InputEvent::Key(CharacterKey(KeyBackspace)));
      return;
    case SDLK_TAB:
      events.push_back(InputEvent::Key(CharacterKey(KeyTab)));
      return;
    default:
      break;
  }
  if (ctrl && !alt && key.sym >= SDLK_a && key.sym <= SDLK_z) {
    // Control letters come as codes 1-26, as a terminal sends them; Ctrl-C is Ctrl-Break.
    if (key.sym == SDLK_c) {
      events.push_back(InputEvent::CtrlBreak());
    } else {
      events.push_back(
          InputEvent::Key(CharacterKey(static_cast<std::uint8_t>(key.sym - SDLK_a + 1))));
    }
  }
}

// Typed text through the code page: a character it has no code for is dropped, as the
// terminal drops it.
void OnWindowText(const char* text, std::vector<InputEvent>& events) {
  const std::optional<std::u32string> decoded = DecodeUtf8(text);
  if (!decoded) return;
  for (char32_t codePoint : *decoded) {
    if (const std::optional<std::uint8_t> code = Cp437FromUnicode(codePoint)) {
      events.push_back(InputEvent::Key(CharacterKey(*code)));
    }
  }
}

bool DismissesTheEnd(const SDL_Keysym& key) {
  if (key.scancode >= SDL_SCANCODE_LCTRL && key.scancode <= SDL_SCANCODE_RGUI) return false;
  if (key.scancode == SDL_SCANCODE_CAPSLOCK || key.scancode == SDL_SCANCODE_NUMLOCKCLEAR ||
      key.scancode == SDL_SCANCODE_SCROLLLOCK || key.scancode == SDL_SCANCODE_MODE) {
    return false;
  }
  const bool enter = key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER;
  return !(enter && (key.mod & KMOD_ALT) != 0);
}

}  // namespace console
