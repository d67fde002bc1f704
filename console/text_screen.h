// The 80x25 colour text screen: the one truth every display shows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace console {

inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenRows = 25;
inline constexpr int RowBytes = ScreenColumns * 2;
inline constexpr int ScreenBytes = RowBytes * ScreenRows;

// Character byte (code page 437), then attribute: foreground bits 0-3, background bits 4-6,
// blink bit 7.
struct TextCell {
  std::uint8_t character;
  std::uint8_t attribute;
  friend bool operator==(const TextCell&, const TextCell&) = default;
};

constexpr int Foreground(std::uint8_t attribute) {
  return attribute & 0x0F;
}
constexpr int Background(std::uint8_t attribute) {
  return (attribute >> 4) & 0x07;
}
constexpr bool Blinks(std::uint8_t attribute) {
  return (attribute & 0x80) != 0;
}

// Byte offset of column c, row r (both from 1), as video memory lays them out.
constexpr int CellOffset(int column, int row) {
  return (row - 1) * RowBytes + (column - 1) * 2;
}

struct TextScreen {
  std::array<std::uint8_t, ScreenBytes> bytes{};

  TextCell Cell(int column, int row) const {
    const int at = CellOffset(column, row);
    return {bytes[static_cast<std::size_t>(at)], bytes[static_cast<std::size_t>(at + 1)]};
  }
  void SetCell(int column, int row, TextCell cell) {
    const int at = CellOffset(column, row);
    bytes[static_cast<std::size_t>(at)] = cell.character;
    bytes[static_cast<std::size_t>(at + 1)] = cell.attribute;
  }
  friend bool operator==(const TextScreen&, const TextScreen&) = default;
};

// The last row (1-25) that shows anything: a character other than a blank, or a coloured
// background. 0 for a screen of black blanks.
constexpr int LastUsedRow(const TextScreen& screen) {
  for (int row = ScreenRows; row >= 1; --row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      const TextCell cell = screen.Cell(column, row);
      const bool blank = cell.character == ' ' || cell.character == 0 || cell.character == 0xFF;
      if (!blank || Background(cell.attribute) != 0) return row;
    }
  }
  return 0;
}

// A stored image (or a part of one) that CopyToScreen reads from. The name is what traces
// and screenshots call it.
struct ImageSource {
  std::string_view name;
  std::span<const std::uint8_t> bytes;
  std::size_t sourceOffset = 0;

  // The same image, read from byteOffset further on.
  ImageSource From(std::size_t byteOffset) const {
    return {name, bytes, sourceOffset + byteOffset};
  }
};

}  // namespace console
