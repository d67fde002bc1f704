// Keys of a browser page as the BIOS keyboard buffer holds them: the page hands over each
// keydown's KeyboardEvent.key and its Ctrl and Alt state.
#pragma once

#include <optional>
#include <string_view>

#include "comicshow/machine/keyboard.h"

namespace comicshow {

// The keystroke, or nothing for a key without a code (Shift alone, dead keys, letters
// beyond ASCII).
std::optional<Key> KeyFromDomKey(std::string_view key, bool ctrl, bool alt);

}  // namespace comicshow
