// Turns the text-screen model into ECMA-48 bytes for a terminal: cursor moves, SGR colours
// and UTF-8 glyphs, sending only the cells that changed since the last update.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "console/display.h"
#include "console/text_screen.h"

namespace console {

enum class ColorMode {
  Direct,      // 24-bit SGR 38;2 / 48;2: the CGA colours exactly
  Indexed256,  // nearest entries of the xterm 6x6x6 cube and grey ramp (16-255)
  Ansi16,      // the eight ANSI colours, bright foregrounds as 90-97
  Ansi8,       // the eight ANSI colours, bright foregrounds as bold
};

// Index 16-255 of a 256-colour terminal nearest to each CGA colour.
std::uint8_t Nearest256(int cgaColor);

// ANSI colour number 0-7 of a CGA colour's low three bits: CGA puts blue in bit 0 and red in
// bit 2, ANSI the other way round.
constexpr int AnsiFromCga(int cgaColor) {
  const int low = cgaColor & 7;
  return ((low & 1) << 2) | (low & 2) | ((low & 4) >> 2);
}

class AnsiWriter {
 public:
  explicit AnsiWriter(ColorMode mode) : mode_(mode) {}

  // Bytes that bring a terminal showing the last update to this screen and cursor. The
  // first update after construction or Invalidate clears the terminal and sends every cell.
  std::string Update(const TextScreen& screen, const CursorState& cursor);

  // Forget what the terminal shows (after a resize or anything else that spoiled it).
  void Invalidate();

  // Bytes that leave the terminal for the shell: colours reset, the cursor at the model's
  // cursor and visible.
  std::string Restore(const CursorState& cursor) const;

  ColorMode Mode() const { return mode_; }

 private:
  void MoveTo(std::string& out, int column, int row);
  void SetAttribute(std::string& out, std::uint8_t attribute);
  void AppendColor(std::string& out, bool foreground, int cgaColor) const;

  ColorMode mode_;
  std::optional<TextScreen> shown_;
  // Where the terminal's cursor is after the bytes sent so far; none when not known.
  std::optional<std::pair<int, int>> at_;
  std::optional<std::uint8_t> attribute_;
  std::optional<bool> cursorVisible_;
};

}  // namespace console
