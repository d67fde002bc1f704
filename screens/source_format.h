// The readable source of a stored screen image: three layers of text, one line per row.
//
//   [characters]   |...80 cells, each the glyph it shows, in UTF-8...|
//   [foreground]   |...80 hexadecimal digits 0-F...|
//   [background]   |...80 digits 0-7...|
//
// Lines starting with '#' and empty lines are comments. screens/README.md has the details.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace screens {

// Character codes an image may hold: printable ASCII for text, and from the rest of code
// page 437 only the block, shade and arrow glyphs the art is drawn with.
bool IsAllowedImageCharacter(std::uint8_t code);

// Foreground colours 0-15, background 0-7: bit 7 of the attribute (blink) stays clear.
inline constexpr std::string_view ForegroundDigits = "0123456789ABCDEF";
inline constexpr std::string_view BackgroundDigits = "01234567";

struct SourceError {
  int line = 0;    // line of the source file, from 1 (0: the file as a whole)
  int row = 0;     // image row, from 1 (0: none)
  int column = 0;  // image column, from 1 (0: none)
  std::string message;
};

struct ParseResult {
  std::vector<std::uint8_t> bytes;  // rows * 160, TextScreen layout; empty on error
  std::optional<SourceError> error;
};

// Reads a source that must hold exactly `rows` rows of 80 cells in each layer.
ParseResult ParseImageSource(std::string_view text, int rows);

// "path:line: row R, column C: message", the form compilers use so editors can jump to it.
std::string FormatSourceError(std::string_view path, const SourceError& error);

// Writes bytes (rows * 160) as a source; `comment` lines are put first, each behind "# ".
std::string WriteImageSource(std::span<const std::uint8_t> bytes, int rows,
                             std::span<const std::string> comment);

}  // namespace screens
