/*
 * Encodes text cells as an ANSI art stream and builds the SAUCE trailer that describes it.
 * EncodeAnsi walks the cells row by row and writes a colour code only where the attribute changes.
 * SauceTrailer fills a fixed-size record in place; it does not see the art, so the caller supplies
 * its size and dimensions.
 */
#include "console/export/ansi_art.h"

#include <array>

#include "console/text_screen.h"

namespace console {

namespace {

// Codes that readers of ANSI art act on rather than draw (backspace, tab, line feed,
// carriage return, end-of-file, escape) and the null cell are written as blanks.
bool ReadersActOn(std::uint8_t code) {
  return code == 0 || code == 8 || code == 9 || code == 10 || code == 13 || code == 26 ||
         code == 27;
}

// Overwrites exactly width bytes: longer text is cut, shorter text padded. The caller keeps the
// field inside the record.
void PutField(std::string& record, int at, std::string_view text, std::size_t width, char pad) {
  for (std::size_t i = 0; i < width; ++i) {
    record[static_cast<std::size_t>(at) + i] = i < text.size() ? text[i] : pad;
  }
}

// Low byte first: 80 in two bytes becomes 0x50, 0x00.
void PutWord(std::string& record, int at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    record[static_cast<std::size_t>(at + i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

}  // namespace

std::string EncodeAnsi(std::span<const std::uint8_t> cells, int rows) {
  std::string out = "\x1b[0m";
  int current = -1;  // the first cell always states its colours
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      const auto at = static_cast<std::size_t>(CellOffset(column, row));
      if (at + 1 >= cells.size()) return out;
      const std::uint8_t code = cells[at];
      const std::uint8_t attribute = cells[at + 1];
      if (attribute != current) {
        // Reset first, so that bold and blink never linger from the cell before.
        out += "\x1b[0;";
        // ANSI has eight base colours, so bright ones add bold. Attribute 0x1E, yellow on blue,
        // gives "0;1;33;44": 14 & 7 is 6, which maps to 3, and background 1 maps to 4.
        if (Foreground(attribute) >= 8) out += "1;";
        if (Blinks(attribute)) out += "5;";
        out += std::to_string(30 + AnsiColourOfPcColour[static_cast<std::size_t>(attribute & 7)]);
        out += ';';
        out += std::to_string(
            40 + AnsiColourOfPcColour[static_cast<std::size_t>(Background(attribute))]);
        out += 'm';
        current = attribute;
      }
      out += static_cast<char>(ReadersActOn(code) ? ' ' : code);
    }
  }
  return out + "\x1b[0m";
}

std::string SauceTrailer(const SauceFields& fields) {
  // Starts zeroed, so bytes that no field below covers stay 0.
  std::string record(SauceRecordBytes, '\0');
  PutField(record, 0, "SAUCE00", 7, ' ');
  PutField(record, SauceTitleAt, fields.title, 35, ' ');
  PutField(record, SauceAuthorAt, fields.author, 20, ' ');
  PutField(record, SauceGroupAt, fields.group, 20, ' ');
  PutField(record, SauceDateAt, fields.date, 8, ' ');
  PutWord(record, SauceFileSizeAt, fields.fileSizeBytes, 4);
  record[SauceDataTypeAt] = static_cast<char>(SauceCharacterData);
  record[SauceFileTypeAt] = static_cast<char>(SauceAnsiFile);
  PutWord(record, SauceWidthAt, static_cast<std::uint32_t>(fields.widthColumns), 2);
  PutWord(record, SauceHeightAt, static_cast<std::uint32_t>(fields.heightRows), 2);
  record[SauceFlagsAt] = static_cast<char>(SauceNinePixelSpacing);
  PutField(record, SauceFontAt, SauceFontName, 22, '\0');
  // The mark precedes the record and is not part of its 128 bytes, so the trailer is 129 bytes
  // long.
  return "\x1a" + record;
}

}  // namespace console
