/*
 * Builds escape sequences as plain strings, keeping no terminal state.
 */
#include "console/ansi/escape_codes.h"

#include <charconv>

namespace console {

void AppendNumber(std::string& out, int value) {
  // The longest 32-bit value, -2147483648, takes 11 characters, so it fits.
  char digits[12];
  const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

std::string ResetAndShowCursorAt(const CursorState& cursor) {
  std::string out = "\x1b[0m\x1b[";
  // Row before column: column 5 of row 3 gives "3;5H".
  AppendNumber(out, cursor.row);
  out += ';';
  AppendNumber(out, cursor.column);
  out += "H\x1b[?25h";
  return out;
}

}  // namespace console
