// The field line editor: reads one answer of the application form at the cursor.
#pragma once

#include <string>

#include "console/console.h"

namespace applyform {

// The most characters a text of the program may hold: its texts are byte strings with a
// one-byte length.
inline constexpr int MaxTextLength = 255;

// Reads keys until Enter and returns the text typed, at most limit characters (clamped to
// 0..MaxTextLength). The caller has put the cursor on the field's first cell and set the
// colours for typed text. Only Backspace and Enter mean anything; every other key, the two
// halves of an extended key included, is a character of the text.
std::string ReadFieldText(console::Console& console, int limit);

}  // namespace applyform
