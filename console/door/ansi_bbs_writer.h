// Turns the text-screen model into the ANSI-BBS bytes a caller's terminal program reads:
// code page 437 bytes, one per cell, absolute cursor moves and the eight ANSI colours with
// bold for the bright foregrounds. No terminfo: BBS terminal programs all speak this one
// dialect, the ANSI.SYS subset of ECMA-48.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "console/display.h"
#include "console/text_screen.h"

namespace console {

// The byte sent for each screen code to a BBS terminal program that shows the PC's pictures
// of the control codes (its answer to the Device Attributes request says so). It still acts
// on a few of them (BEL, BS, HT, LF, FF, CR, SUB, ESC); those cells go out as the nearest
// picture it does show. NUL shows blank on the PC, so it goes out as a blank.
inline constexpr std::array<std::uint8_t, 256> AnsiBbsGlyphs = [] {
  std::array<std::uint8_t, 256> glyphs{};
  for (std::size_t code = 0; code < glyphs.size(); ++code) {
    glyphs[code] = static_cast<std::uint8_t>(code);
  }
  glyphs[0x00] = 0x20;  // blank
  glyphs[0x07] = 0xF9;  // bullet -> bullet operator
  glyphs[0x08] = 0xDB;  // inverse bullet -> full block
  glyphs[0x09] = 0xF8;  // ring -> degree sign
  glyphs[0x0A] = 0xDB;  // inverse ring -> full block
  glyphs[0x0C] = 0x0B;  // female sign -> male sign
  glyphs[0x0D] = 0x0E;  // note -> double note
  glyphs[0x1A] = 0x10;  // right arrow -> right pointer
  glyphs[0x1B] = 0x11;  // left arrow -> left pointer
  return glyphs;
}();

// The byte sent for each screen code to every other client (PuTTY, telnet in a terminal,
// VT-style emulators): every code below 0x20 and 0x7F is a control to them (CAN and SUB
// cancel a sequence, VT moves the cursor down, DEL is dropped), so each goes out as a
// printable look-alike, one byte for one cell, still code page 437.
inline constexpr std::array<std::uint8_t, 256> PrintableGlyphs = [] {
  std::array<std::uint8_t, 256> glyphs{};
  for (std::size_t code = 0; code < glyphs.size(); ++code) {
    glyphs[code] = static_cast<std::uint8_t>(code);
  }
  constexpr std::array<std::uint8_t, 32> controls{
      ' ',  'o', 'o',  'v', '+', '*', '*',  0xF9,  // blank, faces, suits, bullet
      0xDB, 'o', 0xDB, 'o', '+', 'd', 'd',  '*',   // bullets, rings, male, female, notes, sun
      '>',  '<', '|',  '!', 'P', 'S', 0xDC, '|',   // pointers, arrow, !!, pilcrow, section
      '^',  'v', '>',  '<', 'L', '-', '^',  'v',   // arrows, right angle, pointers
  };
  for (std::size_t code = 0; code < controls.size(); ++code) glyphs[code] = controls[code];
  glyphs[0x7F] = '^';  // house
  return glyphs;
}();

class AnsiBbsWriter {
 public:
  // rawControlGlyphs: the client shows the PC's pictures of the control codes
  // (AnsiBbsGlyphs); otherwise each goes out as its printable look-alike (PrintableGlyphs).
  explicit AnsiBbsWriter(bool rawControlGlyphs = false)
      : glyphs_(rawControlGlyphs ? &AnsiBbsGlyphs : &PrintableGlyphs) {}

  // Switches the table; the next update sends every cell.
  void UseRawControlGlyphs(bool raw);

  // Bytes that bring a caller's screen from the last update to this one, sending only the
  // cells that changed. The first update after construction or Invalidate clears it and
  // sends every cell.
  std::string Update(const TextScreen& screen, const CursorState& cursor);

  void Invalidate();

  // The caller's row was written over (a line of the door's own): the next update sends it.
  void ForgetRow(int row);

  // Colours reset and the cursor visible at the model's cursor, for the board after us.
  static std::string Restore(const CursorState& cursor);

 private:
  void MoveTo(std::string& out, int column, int row);
  void SetAttribute(std::string& out, std::uint8_t attribute);
  void PutGlyph(std::string& out, int column, int row, TextCell cell);
  void PutBottomRight(std::string& out, const TextScreen& screen);

  const std::array<std::uint8_t, 256>* glyphs_;
  std::optional<TextScreen> shown_;
  // Rows the caller no longer shows as the model left them.
  std::array<bool, ScreenRows + 1> forgotten_{};
  // Where the caller's cursor stands after the bytes sent so far; none when not known.
  std::optional<std::pair<int, int>> at_;
  std::optional<std::uint8_t> attribute_;
  std::optional<bool> cursorVisible_;
};

}  // namespace console
