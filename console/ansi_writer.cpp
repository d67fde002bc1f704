#include "console/ansi_writer.h"

#include <cstdio>

#include "console/cga_palette.h"
#include "console/cp437.h"

namespace console {

namespace {

// xterm's 256-colour palette beyond the 16 theme colours: a 6x6x6 cube on these levels,
// then 24 greys from 8 to 238 in steps of 10.
constexpr std::array<int, 6> CubeLevels{0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};

constexpr Rgb Xterm256(int index) {
  if (index >= 232) {
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
  }
  const int cube = index - 16;
  return {static_cast<std::uint8_t>(CubeLevels[static_cast<std::size_t>(cube / 36)]),
          static_cast<std::uint8_t>(CubeLevels[static_cast<std::size_t>(cube / 6 % 6)]),
          static_cast<std::uint8_t>(CubeLevels[static_cast<std::size_t>(cube % 6)])};
}

constexpr int DistanceSquared(Rgb a, Rgb b) {
  const int red = a.red - b.red, green = a.green - b.green, blue = a.blue - b.blue;
  return red * red + green * green + blue * blue;
}

constexpr std::array<std::uint8_t, 16> BuildNearest256() {
  std::array<std::uint8_t, 16> nearest{};
  for (std::size_t cga = 0; cga < 16; ++cga) {
    int best = 16;
    for (int index = 16; index < 256; ++index) {
      if (DistanceSquared(Xterm256(index), CgaPalette[cga]) <
          DistanceSquared(Xterm256(best), CgaPalette[cga])) {
        best = index;
      }
    }
    nearest[cga] = static_cast<std::uint8_t>(best);
  }
  return nearest;
}

constexpr std::array<std::uint8_t, 16> Nearest256Table = BuildNearest256();

void AppendNumber(std::string& out, int value) {
  char digits[12];
  const int length = std::snprintf(digits, sizeof digits, "%d", value);
  out.append(digits, static_cast<std::size_t>(length));
}

// Unchanged cells worth resending rather than jumping over: a cursor-forward costs 4 bytes.
constexpr int MaxResentCells = 3;

}  // namespace

std::uint8_t Nearest256(int cgaColor) {
  return Nearest256Table[static_cast<std::size_t>(cgaColor & 0x0F)];
}

void AnsiWriter::Invalidate() {
  shown_.reset();
  at_.reset();
  attribute_.reset();
  cursorVisible_.reset();
}

void AnsiWriter::MoveTo(std::string& out, int column, int row) {
  if (at_ && *at_ == std::pair{column, row}) return;
  if (at_ && at_->second == row && at_->first < column) {
    out += "\x1b[";  // CUF: forward on the same row
    if (column - at_->first > 1) AppendNumber(out, column - at_->first);
    out += 'C';
  } else if (column == 1 && row == 1) {
    out += "\x1b[H";
  } else {
    out += "\x1b[";  // CUP
    AppendNumber(out, row);
    if (column > 1) {
      out += ';';
      AppendNumber(out, column);
    }
    out += 'H';
  }
  at_ = std::pair{column, row};
}

void AnsiWriter::AppendColor(std::string& out, bool foreground, int cgaColor) const {
  switch (mode_) {
    case ColorMode::Direct: {
      const Rgb rgb = CgaPalette[static_cast<std::size_t>(cgaColor)];
      out += foreground ? "38;2;" : "48;2;";
      AppendNumber(out, rgb.red);
      out += ';';
      AppendNumber(out, rgb.green);
      out += ';';
      AppendNumber(out, rgb.blue);
      return;
    }
    case ColorMode::Indexed256:
      out += foreground ? "38;5;" : "48;5;";
      AppendNumber(out, Nearest256(cgaColor));
      return;
    case ColorMode::Ansi16: {
      const bool bright = cgaColor >= 8;
      AppendNumber(out, (foreground ? (bright ? 90 : 30) : 40) + AnsiFromCga(cgaColor));
      return;
    }
    case ColorMode::Ansi8:
      // Terminals of eight colours show a bold foreground in its bright shade.
      if (foreground) out += cgaColor >= 8 ? "1;" : "22;";
      AppendNumber(out, (foreground ? 30 : 40) + AnsiFromCga(cgaColor));
      return;
  }
}

void AnsiWriter::SetAttribute(std::string& out, std::uint8_t attribute) {
  // The blink bit is not shown; the background keeps its three bits either way.
  attribute &= 0x7F;
  if (attribute_ && *attribute_ == attribute) return;
  const bool foregroundChanged = !attribute_ || Foreground(*attribute_) != Foreground(attribute);
  const bool backgroundChanged = !attribute_ || Background(*attribute_) != Background(attribute);
  out += "\x1b[";
  if (foregroundChanged) AppendColor(out, true, Foreground(attribute));
  if (foregroundChanged && backgroundChanged) out += ';';
  if (backgroundChanged) AppendColor(out, false, Background(attribute));
  out += 'm';
  attribute_ = attribute;
}

std::string AnsiWriter::Update(const TextScreen& screen, const CursorState& cursor) {
  std::string out;
  const bool full = !shown_;
  if (full) {
    // Default colours first, so the erase leaves the terminal's own background.
    out += "\x1b[0m\x1b[H\x1b[2J";
    at_ = std::pair{1, 1};
    attribute_.reset();
  }
  auto changed = [&](int column, int row) {
    return full || shown_->Cell(column, row) != screen.Cell(column, row);
  };

  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      if (!changed(column, row)) {
        // A short run of unchanged cells in the current colours, just where the terminal's
        // cursor stands, costs less to resend than to jump over.
        if (!at_ || *at_ != std::pair{column, row}) continue;
        int next = column;
        while (next <= ScreenColumns && next - column <= MaxResentCells && !changed(next, row)) {
          const TextCell cell = screen.Cell(next, row);
          if (!attribute_ || (cell.attribute & 0x7F) != *attribute_ ||
              Cp437Unicode[cell.character] >= 0x80) {
            break;
          }
          ++next;
        }
        if (next > ScreenColumns || next - column > MaxResentCells || !changed(next, row)) {
          continue;
        }
        for (; column < next; ++column) {
          out += static_cast<char>(Cp437Unicode[screen.Cell(column, row).character]);
        }
        at_ = std::pair{column, row};
      }
      if (cursorVisible_.value_or(true)) {
        out += "\x1b[?25l";  // no cursor running along while cells are drawn
        cursorVisible_ = false;
      }
      const TextCell cell = screen.Cell(column, row);
      MoveTo(out, column, row);
      SetAttribute(out, cell.attribute);
      AppendUtf8(out, Cp437Unicode[cell.character]);
      // After the last column the terminal waits to wrap: where it stands is its own affair.
      if (column < ScreenColumns) {
        at_ = std::pair{column + 1, row};
      } else {
        at_.reset();
      }
    }
  }
  shown_ = screen;

  if (cursor.Visible()) {
    MoveTo(out, cursor.column, cursor.row);
    if (cursorVisible_ != true) out += "\x1b[?25h";
    cursorVisible_ = true;
  } else if (cursorVisible_ != false) {
    out += "\x1b[?25l";
    cursorVisible_ = false;
  }
  return out;
}

std::string AnsiWriter::Restore(const CursorState& cursor) const {
  std::string out = "\x1b[0m\x1b[";
  AppendNumber(out, cursor.row);
  out += ';';
  AppendNumber(out, cursor.column);
  out += "H\x1b[?25h";
  return out;
}

}  // namespace console
