// The window's keys as the PC's keyboard gives them: SDL's key-down events for the keys
// that type no text (printable keys arrive as SDL's text input, the layout applied).
#pragma once

#include <SDL.h>

#include <optional>

#include "comicshow/machine/keyboard.h"

namespace comicshow {

// The key a key-down gives (Enter, Backspace, Tab, Escape, Ctrl with a letter, the extended
// keys), or none for a key the show's keyboard does not know. Alt+Enter is the window's.
std::optional<Key> KeyOfKeyDown(SDL_Keycode sym, Uint16 modifiers);

}  // namespace comicshow
