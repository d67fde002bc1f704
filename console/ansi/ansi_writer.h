// Turns the text-screen model into ECMA-48 bytes for a terminal: cursor moves, SGR colours
// and UTF-8 glyphs, sending only the cells that changed since the last update.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/cga_palette.h"
#include "console/display.h"
#include "console/text_screen.h"

namespace console {

enum class ColorMode {
  Direct,      // 24-bit SGR 38;2 / 48;2: the CGA colours exactly
  Indexed256,  // nearest entries of the xterm 6x6x6 cube and grey ramp (16-255)
  Ansi16,      // the eight ANSI colours, bright foregrounds as 90-97
  Ansi8,       // the eight ANSI colours, bright foregrounds as bold
};

// xterm's 256-colour palette beyond the 16 theme colours, which most terminals copy: a
// 6x6x6 cube on these levels (16-231), then 24 greys from 8 to 238 in steps of 10.
inline constexpr std::array<std::uint8_t, 6> Xterm256CubeLevels{0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};

constexpr Rgb Xterm256Color(int index) {
  if (index >= 232) {
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
  }
  const int cube = index - 16;
  return {Xterm256CubeLevels[static_cast<std::size_t>(cube / 36)],
          Xterm256CubeLevels[static_cast<std::size_t>(cube / 6 % 6)],
          Xterm256CubeLevels[static_cast<std::size_t>(cube % 6)]};
}

// Index 16-255 of a 256-colour terminal nearest to each CGA colour.
std::uint8_t Nearest256(int cgaColor);

// ANSI colour number 0-7 of a CGA colour's low three bits: CGA puts blue in bit 0 and red in
// bit 2, ANSI the other way round.
constexpr int AnsiFromCga(int cgaColor) {
  const int low = cgaColor & 7;
  return ((low & 1) << 2) | (low & 2) | ((low & 4) >> 2);
}

// What the terminal can do beyond placing the cursor and setting colours, from its
// terminfo entry. Each one lets the writer say the same picture in fewer bytes.
struct TerminalFeatures {
  // bce: erasing fills with the current background colour, not the terminal's default.
  bool backgroundColorErase = true;
  // ech: erase a number of characters from the cursor on, without moving it.
  bool eraseCharacters = true;
  // csr: a scrolling region between two rows (DECSTBM).
  bool scrollRegion = true;
  // indn and rin: scroll the region up or down by n lines (SU, SD).
  bool scrollUpDown = true;
  // dl and il: delete or insert n lines at the cursor's row, within the region.
  bool deleteInsertLine = true;
};

class AnsiWriter {
 public:
  explicit AnsiWriter(ColorMode mode, TerminalFeatures features = {})
      : mode_(mode), features_(features) {}

  // Bytes that bring a terminal showing the last update to this screen and cursor. The
  // first update after construction or Invalidate clears the terminal and sends every cell.
  // Rows that moved up or down since the last update are moved in the terminal with a
  // scrolling region, where that costs fewer bytes than sending them again.
  std::string Update(const TextScreen& screen, const CursorState& cursor);

  // Forget what the terminal shows (after a resize or anything else that spoiled it).
  void Invalidate();

  // The terminal's own size (80x25 until told). On a larger terminal the picture keeps to
  // its top left 80x25 cells: everything beyond them is cleared to the terminal's default
  // colours with the first update and never written again, so scrolls and line
  // insertions stay inside rows 1-25 and nothing erased spills past column 80.
  void SetTerminalSize(int columns, int rows);

  // Bytes that leave the terminal for the shell: colours reset, the cursor at the model's
  // cursor and visible.
  std::string Restore(const CursorState& cursor) const;

  ColorMode Mode() const { return mode_; }
  const TerminalFeatures& Features() const { return features_; }

 private:
  // One cell as the terminal shows it; a colour of -1 is not known to be any CGA colour
  // (the terminal's default, or never set).
  struct ShownCell {
    char32_t glyph = 0;  // 0: not known
    std::int8_t foreground = -1;
    std::int8_t background = -1;
    friend bool operator==(const ShownCell&, const ShownCell&) = default;
  };
  // Everything the writer believes about the terminal; copied to try an update two ways.
  struct State {
    std::array<ShownCell, ScreenColumns * ScreenRows> cells{};
    // Where the terminal's cursor is after the bytes sent so far; none when not known.
    std::optional<std::pair<int, int>> at;
    std::optional<int> foreground, background;  // the current SGR colours, when CGA colours
    std::optional<bool> cursorVisible;
    ShownCell& Cell(int column, int row) {
      return cells[static_cast<std::size_t>((row - 1) * ScreenColumns + column - 1)];
    }
    const ShownCell& Cell(int column, int row) const {
      return cells[static_cast<std::size_t>((row - 1) * ScreenColumns + column - 1)];
    }
  };
  // What drawing one row changes of the State: that row's cells and the scalars. Trying a
  // row two ways keeps this much, not the whole screen's cells (16 KB a copy, three copies a
  // row), which took half the time of a full screen's update.
  struct RowState {
    std::array<ShownCell, ScreenColumns> cells{};
    std::optional<std::pair<int, int>> at;
    std::optional<int> foreground, background;
    std::optional<bool> cursorVisible;
  };
  RowState SaveRow(int row) const;
  void RestoreRow(const RowState& saved, int row);
  // A region of rows to scroll: top..bottom, by lines rows (up when positive).
  struct Scroll {
    int top = 0, bottom = 0, lines = 0;
  };

  std::vector<Scroll> FindScrolls(const TextScreen& screen, const CursorState& cursor) const;
  void ApplyScroll(std::string& out, const Scroll& scroll, const TextScreen& screen);
  void DrawCells(std::string& out, const TextScreen& screen, const CursorState& cursor);
  void DrawRow(std::string& out, const TextScreen& screen, const CursorState& cursor, int row);
  void DrawRowByColor(std::string& out, const TextScreen& screen, const CursorState& cursor,
                      int row);
  void PlaceCursor(std::string& out, const CursorState& cursor);
  void HideCursorWhileDrawing(std::string& out);
  void MoveTo(std::string& out, int column, int row);
  void SetColors(std::string& out, std::optional<int> foreground, int background);
  void AppendColor(std::string& out, bool foreground, int cgaColor) const;
  void Erase(std::string& out, int column, int row, int count, int background);
  void ClearTerminal(std::string& out, const TextScreen& screen);

  ColorMode mode_;
  TerminalFeatures features_;
  bool valid_ = false;   // false: the next update starts from a cleared terminal
  bool wider_ = false;   // the terminal has columns beyond the 80th
  bool taller_ = false;  // the terminal has rows below the 25th
  State state_;
};

}  // namespace console
