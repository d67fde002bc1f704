// The EGA 640x350 16-colour screen with its 80x25 text grid, as a model that
// the window, the recorder and the tests all read.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "comicshow/machine/ega_palette.h"

namespace comicshow {

inline constexpr int ScreenWidth = 640;
inline constexpr int ScreenHeight = 350;
inline constexpr int TextColumns = 80;
inline constexpr int TextRows = 25;
inline constexpr int CellWidth = 8;
inline constexpr int CellHeight = 14;
// Rows 1 to this one scroll; the last row stays put.
inline constexpr int LastScrollingRow = 24;

// Drawing colours besides attributes 0-15.
inline constexpr int ForegroundColor = -1;
inline constexpr int BrightWhiteColor = -2;

class Screen {
 public:
  Screen();

  void SetGraphicsMode();
  void ClearGraphicsScreen();
  void SetDrawColors(std::optional<int> foreground, std::optional<int> background = std::nullopt);
  void LocateText(int row, int column);
  void PrintText(std::string_view text);
  void PrintLine(std::string_view text);
  void DrawLine(int x1, int y1, int x2, int y2, int color);
  void FillBox(int x1, int y1, int x2, int y2, int color);
  void DrawCircle(int x, int y, double radius, int color);

  // Moves the cursor as the end of a printed line does.
  void NewLine();
  // Takes back the last character typed at the cursor (line input's Backspace).
  void EraseBack();

  int Pixel(int x, int y) const { return pixels_[y * ScreenWidth + x]; }
  const std::array<std::uint8_t, ScreenWidth * ScreenHeight>& Pixels() const { return pixels_; }
  const std::array<std::uint8_t, 16>& Palette() const { return palette_; }
  Rgb PixelRgb(int x, int y) const { return EgaColorToRgb(palette_[Pixel(x, y)]); }
  int Foreground() const { return foreground_; }
  int CursorRow() const { return cursorRow_; }
  int CursorColumn() const { return cursorColumn_; }
  bool InGraphicsMode() const { return graphicsMode_; }
  // Grows with every change, so a viewer knows when to redraw.
  std::uint64_t Version() const { return version_; }
  // Text cells drawn so far.
  std::uint64_t CharactersDrawn() const { return charactersDrawn_; }
  // Called after every PrintText, so a viewer can pace and show text as it is written.
  void SetAfterText(std::function<void()> afterText) { afterText_ = std::move(afterText); }

 private:
  void Plot(int x, int y, int attribute);
  int ResolveColor(int color) const;
  void DrawCell(int row, int column, std::uint8_t code);
  void ScrollUp();
  // Where a character goes when the cursor is past column 80.
  void WrapToNextRow();

  std::array<std::uint8_t, ScreenWidth * ScreenHeight> pixels_{};
  std::array<std::uint8_t, 16> palette_ = DefaultEgaPalette;
  int foreground_ = 7;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  bool graphicsMode_ = false;
  std::uint64_t version_ = 0;
  std::uint64_t charactersDrawn_ = 0;
  std::function<void()> afterText_;
};

}  // namespace comicshow
