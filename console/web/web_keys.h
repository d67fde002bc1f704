// Keys of a browser page as the PC keyboard would have given them: the page hands over each
// keydown's KeyboardEvent.key and its Ctrl and Alt state.
#pragma once

#include <optional>
#include <string_view>

#include "console/input_event.h"

namespace console {

// What the key delivers to the keyboard buffer, or nothing for keys the PC had no code for
// (Shift alone, dead keys, characters outside code page 437).
std::optional<InputEvent> InputFromDomKey(std::string_view key, bool ctrl, bool alt);

}  // namespace console
