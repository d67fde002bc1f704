/*
 * Turns an SDL key-down into the show's Key without keeping state: keys with fixed codes are
 * tested first, then Ctrl with a letter, then the table of extended keys, and the first match
 * wins.
 */
#include "comicshow/window/window_keys.h"

#include <array>

namespace comicshow {

namespace {

struct ExtendedKeyMapping {
  SDL_Keycode sdlKey;
  ExtendedKey key;
};

// The size must equal the number of entries: a spare slot would be zero-filled, and SDLK_UNKNOWN,
// which is 0, would match it.
constexpr std::array<ExtendedKeyMapping, 22> ExtendedKeys{{
    {SDLK_F1, ExtendedKey::F1},         {SDLK_F2, ExtendedKey::F2},
    {SDLK_F3, ExtendedKey::F3},         {SDLK_F4, ExtendedKey::F4},
    {SDLK_F5, ExtendedKey::F5},         {SDLK_F6, ExtendedKey::F6},
    {SDLK_F7, ExtendedKey::F7},         {SDLK_F8, ExtendedKey::F8},
    {SDLK_F9, ExtendedKey::F9},         {SDLK_F10, ExtendedKey::F10},
    {SDLK_F11, ExtendedKey::F11},       {SDLK_F12, ExtendedKey::F12},
    {SDLK_HOME, ExtendedKey::Home},     {SDLK_UP, ExtendedKey::Up},
    {SDLK_PAGEUP, ExtendedKey::PageUp}, {SDLK_LEFT, ExtendedKey::Left},
    {SDLK_RIGHT, ExtendedKey::Right},   {SDLK_END, ExtendedKey::End},
    {SDLK_DOWN, ExtendedKey::Down},     {SDLK_PAGEDOWN, ExtendedKey::PageDown},
    {SDLK_INSERT, ExtendedKey::Insert}, {SDLK_DELETE, ExtendedKey::Delete},
}};

}  // namespace

std::optional<Key> KeyOfKeyDown(SDL_Keycode sym, Uint16 modifiers) {
  if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) return Key{EnterCode, 0};
  if (sym == SDLK_BACKSPACE) return Key{BackspaceCode, 0};
  if (sym == SDLK_TAB) return Key{TabCode, 0};
  if (sym == SDLK_ESCAPE) return Key{EscapeCode, 0};
  // Shift or Alt held as well changes nothing, as only Ctrl is tested: Ctrl+C gives 3.
  if ((modifiers & KMOD_CTRL) && sym >= SDLK_a && sym <= SDLK_z) {
    // Ctrl with a letter gives the control code of that letter, 1 to 26.
    return Key{static_cast<std::uint8_t>(sym - SDLK_a + 1), 0};
  }
  // Modifiers play no part here, so Shift+F1 gives plain F1.
  for (const ExtendedKeyMapping& mapping : ExtendedKeys) {
    if (mapping.sdlKey == sym) return MakeExtendedKey(mapping.key);
  }
  return std::nullopt;
}

}  // namespace comicshow
