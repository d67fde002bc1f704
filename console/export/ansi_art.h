// ANSI art files: escape codes with code page 437 bytes, as BBS art editors and viewers
// read them, with a SAUCE record describing the picture.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace console {

// ANSI numbers the colours red=1, green=2, blue=4; the PC attribute has blue in bit 0. The
// swap is its own inverse, so the table also maps ANSI colours back to PC ones.
inline constexpr std::array<int, 8> AnsiColourOfPcColour{0, 4, 2, 6, 1, 5, 3, 7};

// rows * 160 bytes in TextScreen layout, as SGR colour codes and CP437 characters. Every row
// is 80 cells and there are no line ends: readers wrap at the width the SAUCE record gives,
// and no trailing blanks are dropped, so black-on-black cells survive exactly.
std::string EncodeAnsi(std::span<const std::uint8_t> cells, int rows);

struct SauceFields {
  std::string_view title;           // at most 35 characters
  std::string_view author;          // at most 20
  std::string_view group;           // at most 20
  std::string_view date;            // "CCYYMMDD"
  std::uint32_t fileSizeBytes = 0;  // art before the end-of-file mark
  int widthColumns = 80;
  int heightRows = 25;
};

inline constexpr int SauceRecordBytes = 128;
// Field offsets within the record.
inline constexpr int SauceTitleAt = 7, SauceAuthorAt = 42, SauceGroupAt = 62, SauceDateAt = 82,
                     SauceFileSizeAt = 90, SauceDataTypeAt = 94, SauceFileTypeAt = 95,
                     SauceWidthAt = 96, SauceHeightAt = 98, SauceFlagsAt = 105, SauceFontAt = 106;
// Data type 1 (character), file type 1 (ANSi); flag bits 1-2 = 10: 9-pixel letter spacing.
inline constexpr std::uint8_t SauceCharacterData = 1, SauceAnsiFile = 1,
                              SauceNinePixelSpacing = 0x04;
inline constexpr std::string_view SauceFontName = "IBM VGA";

// The end-of-file mark (0x1A) followed by the 128-byte record, for an IBM VGA ANSi file.
std::string SauceTrailer(const SauceFields& fields);

}  // namespace console
