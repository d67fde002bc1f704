/*
 * Converts a screen image between its readable text and the byte pairs, character then attribute,
 * that the screen uses. Parsing is a walk over the lines that tracks the current layer and the
 * rows seen in it: SplitRow cuts a row into code points, and StoreCell checks each cell and merges
 * it into one shared buffer. The foreground and background layers fill two halves of the same
 * attribute byte, so that buffer has to start zeroed. The first error ends the parse and no bytes
 * are returned. Writing runs the same three layers in the same order, but leaves checking to the
 * parser.
 */
#include "screens/source_format.h"

#include <array>
#include <cstddef>

#include "console/cp437.h"
#include "console/text_screen.h"

namespace screens {

namespace {

// Indexed by Layer; this is also the order in which a source must give its layers.
constexpr std::array<std::string_view, 3> LayerNames{"[characters]", "[foreground]",
                                                     "[background]"};
enum Layer { CharacterLayer = 0, ForegroundLayer = 1, BackgroundLayer = 2 };

std::string Hex(char32_t codePoint) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  std::string out = "U+";
  for (int shift = 12; shift >= 0; shift -= 4) out += digits[(codePoint >> shift) & 0xF];
  return out;
}

// The cell as a message shows it: its glyph, a control or stray code escaped, then its code.
std::string Quoted(char32_t codePoint) {
  std::string glyph;
  console::AppendUtf8(glyph, codePoint);
  return "'" + console::EscapedForMessage(glyph) + "' (" + Hex(codePoint) + ")";
}

// One layer row: "|" + 80 cells + "|", cells decoded into code points.
std::optional<SourceError> SplitRow(std::string_view line, int lineNumber, int row,
                                    std::u32string& cells) {
  // Decoded before counting, because a cell is one code point: a full block takes three bytes in
  // UTF-8 but fills one cell.
  const auto decoded = console::DecodeUtf8(line);
  if (!decoded) return SourceError{lineNumber, row, 0, "not valid UTF-8"};
  const std::u32string& text = *decoded;
  // A lone '|' would pass as its own closing bar and make size() - 2 wrap round, hence the length
  // test. The caller has already seen the opening bar.
  if (text.size() < 2 || text.back() != U'|') {
    return SourceError{lineNumber, row, 0, "a row must end with '|' after its 80 cells"};
  }
  cells = text.substr(1, text.size() - 2);
  if (cells.size() != static_cast<std::size_t>(console::ScreenColumns)) {
    // Points at the first missing or first surplus cell: 78 cells give column 79, 83 cells give
    // column 81.
    const int column = static_cast<int>(std::min(cells.size(), std::size_t{80})) + 1;
    return SourceError{lineNumber, row, column,
                       "row has " + std::to_string(cells.size()) + " cells, not 80"};
  }
  return std::nullopt;
}

std::optional<SourceError> StoreCell(Layer layer, char32_t cell, int lineNumber, int row,
                                     int column, std::vector<std::uint8_t>& bytes) {
  // The character byte is at this offset, the attribute byte right after it.
  const std::size_t at = static_cast<std::size_t>(console::CellOffset(column, row));
  if (layer == CharacterLayer) {
    const auto code = console::Cp437FromUnicode(cell);
    if (!code || !IsAllowedImageCharacter(*code)) {
      return SourceError{lineNumber, row, column,
                         "character " + Quoted(cell) + " is not one the images may use"};
    }
    bytes[at] = *code;
    return std::nullopt;
  }
  char32_t digit = cell;
  if (digit >= U'a' && digit <= U'f') digit = digit - U'a' + U'A';
  // The position in the digit string is the colour's value. Without the 0x80 test the narrowing to
  // char could turn a stray code point into a digit: U+0130 would become '0'. Backgrounds are
  // looked up among all sixteen digits too, so that 8-F get a message of their own below.
  const std::size_t value =
      digit < 0x80 ? ForegroundDigits.find(static_cast<char>(digit)) : std::string_view::npos;
  if (layer == ForegroundLayer) {
    if (value == std::string_view::npos) {
      return SourceError{lineNumber, row, column,
                         "foreground " + Quoted(cell) + " is not a colour 0-F"};
    }
    // Merged with OR, so the half written by the other layer survives.
    bytes[at + 1] = static_cast<std::uint8_t>(bytes[at + 1] | value);
    return std::nullopt;
  }
  if (value == std::string_view::npos) {
    return SourceError{lineNumber, row, column,
                       "background " + Quoted(cell) + " is not a colour 0-7"};
  }
  if (value >= BackgroundDigits.size()) {
    return SourceError{lineNumber, row, column,
                       "background " + Quoted(cell) + " sets the blink bit; backgrounds are 0-7"};
  }
  // Background 1 over foreground F gives 0x1F.
  bytes[at + 1] = static_cast<std::uint8_t>(bytes[at + 1] | (value << 4));
  return std::nullopt;
}

}  // namespace

bool IsAllowedImageCharacter(std::uint8_t code) {
  if (code >= 0x20 && code <= 0x7E) return true;
  switch (code) {
    case 219:
    case 220:
    case 223:
    case 221:
    case 222:  // full and half blocks
    case 176:
    case 177:
    case 178:  // light, medium, dark shade
    case 254:
    case 255:  // small square, no-break space
    case 24:
    case 25:  // up and down arrows
      return true;
    default:
      return false;
  }
}

ParseResult ParseImageSource(std::string_view text, int rows) {
  ParseResult result;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(rows * console::RowBytes), 0);
  // -1 until the first layer name, so that layer + 1 is the next one expected from the start.
  int layer = -1;
  std::array<int, 3> rowsSeen{0, 0, 0};
  int lineNumber = 0;

  // The cells gathered so far stay in the local buffer, which leaves result.bytes empty on every
  // failure.
  auto fail = [&](SourceError error) {
    result.error = std::move(error);
    return result;
  };
  // A layer that ends short names the first row it lacks.
  auto checkComplete = [&](int atLine) -> std::optional<SourceError> {
    if (layer >= 0 && rowsSeen[static_cast<std::size_t>(layer)] < rows) {
      const int have = rowsSeen[static_cast<std::size_t>(layer)];
      return SourceError{atLine, have + 1, 1,
                         std::string(LayerNames[static_cast<std::size_t>(layer)]) + " has " +
                             std::to_string(have) + " rows, the image has " + std::to_string(rows)};
    }
    return std::nullopt;
  };

  std::size_t position = 0;
  // The <= lets an empty text, or the empty piece after a final newline, pass through once;
  // lastLine then ends the loop. Errors found at the end therefore carry the number of that last
  // piece.
  while (position <= text.size()) {
    std::size_t end = text.find('\n', position);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(position, end - position);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++lineNumber;
    const bool lastLine = end == text.size();
    position = end + 1;

    // Skipped even between two rows: such a line counts in lineNumber but not as an image row.
    if (line.empty() || line.front() == '#') {
      if (lastLine) break;
      continue;
    }
    if (line.front() == '[') {
      const int next = layer + 1;
      // The range test comes first, as it keeps the index into LayerNames valid. The whole line
      // must match, so a trailing blank is refused.
      if (next > BackgroundLayer || line != LayerNames[static_cast<std::size_t>(next)]) {
        const std::string expected = next > BackgroundLayer
                                         ? "no further layer"
                                         : std::string(LayerNames[static_cast<std::size_t>(next)]);
        return fail(
            {lineNumber, 0, 0,
             "expected " + expected + " here, found '" + console::EscapedForMessage(line) + "'"});
      }
      // Has to run before layer moves on, since it judges the layer being left.
      if (auto error = checkComplete(lineNumber)) return fail(*error);
      layer = next;
    } else if (line.front() == '|') {
      if (layer < 0) return fail({lineNumber, 0, 0, "a row before the [characters] line"});
      int& seen = rowsSeen[static_cast<std::size_t>(layer)];
      const int row = seen + 1;
      if (row > rows) {
        return fail({lineNumber, row, 1,
                     std::string(LayerNames[static_cast<std::size_t>(layer)]) +
                         " has more than the image's " + std::to_string(rows) + " rows"});
      }
      std::u32string cells;
      if (auto error = SplitRow(line, lineNumber, row, cells)) return fail(*error);
      for (int column = 1; column <= console::ScreenColumns; ++column) {
        if (auto error =
                StoreCell(static_cast<Layer>(layer), cells[static_cast<std::size_t>(column - 1)],
                          lineNumber, row, column, bytes)) {
          return fail(*error);
        }
      }
      ++seen;
    } else {
      return fail({lineNumber, 0, 0, "a line must be a comment (#), a layer name or a row (|)"});
    }
    if (lastLine) break;
  }
  // No layer name follows the last layer, so its row count is checked here.
  if (auto error = checkComplete(lineNumber)) return fail(*error);
  // Here layer is -1, 0 or 1, so layer + 1 is a valid index; a source of comments alone is told
  // that [characters] is missing.
  if (layer != BackgroundLayer) {
    return fail({lineNumber, 0, 0,
                 "missing layer " + std::string(LayerNames[static_cast<std::size_t>(layer + 1)])});
  }
  result.bytes = std::move(bytes);
  return result;
}

std::string FormatSourceError(std::string_view path, const SourceError& error) {
  std::string out(path);
  if (error.line > 0) out += ":" + std::to_string(error.line);
  out += ": error: ";
  if (error.row > 0) {
    out += "row " + std::to_string(error.row);
    if (error.column > 0) out += ", column " + std::to_string(error.column);
    out += ": ";
  }
  return out + error.message;
}

std::string WriteImageSource(std::span<const std::uint8_t> bytes, int rows,
                             std::span<const std::string> comment) {
  std::string out;
  // An empty comment line becomes a bare "#", without a trailing blank.
  for (const std::string& line : comment) out += line.empty() ? "#\n" : "# " + line + "\n";
  for (int layer = CharacterLayer; layer <= BackgroundLayer; ++layer) {
    out += LayerNames[static_cast<std::size_t>(layer)];
    out += '\n';
    for (int row = 1; row <= rows; ++row) {
      out += '|';
      for (int column = 1; column <= console::ScreenColumns; ++column) {
        const std::size_t at = static_cast<std::size_t>(console::CellOffset(column, row));
        const std::uint8_t attribute = bytes[at + 1];
        if (layer == CharacterLayer) {
          console::AppendUtf8(out, console::Cp437Unicode[bytes[at]]);
        } else if (layer == ForegroundLayer) {
          out += ForegroundDigits[static_cast<std::size_t>(console::Foreground(attribute))];
        } else {
          // The whole upper half is written, blink bit included: attribute 0x9F gives '9', which
          // ParseImageSource rejects instead of the bit being dropped silently.
          out += ForegroundDigits[static_cast<std::size_t>(attribute >> 4)];
        }
      }
      out += "|\n";
    }
  }
  return out;
}

}  // namespace screens
