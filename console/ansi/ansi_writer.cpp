#include "console/ansi/ansi_writer.h"

#include <algorithm>
#include <cstdlib>

#include "console/ansi/ansi_cells.h"
#include "console/ansi/escape_codes.h"
#include "console/cga_palette.h"
#include "console/cp437.h"

namespace console {

using ansi_cells::Csi;
using ansi_cells::GlyphOf;
using ansi_cells::Shows;
using ansi_cells::ShowsNoInk;
using ansi_cells::UnderCursor;

namespace {

constexpr int DistanceSquared(Rgb a, Rgb b) {
  const int red = a.red - b.red, green = a.green - b.green, blue = a.blue - b.blue;
  return red * red + green * green + blue * blue;
}

constexpr std::array<std::uint8_t, 16> BuildNearest256() {
  std::array<std::uint8_t, 16> nearest{};
  for (std::size_t cga = 0; cga < 16; ++cga) {
    int best = 16;
    for (int index = 16; index < 256; ++index) {
      if (DistanceSquared(Xterm256Color(index), CgaPalette[cga]) <
          DistanceSquared(Xterm256Color(best), CgaPalette[cga])) {
        best = index;
      }
    }
    nearest[cga] = static_cast<std::uint8_t>(best);
  }
  return nearest;
}

constexpr std::array<std::uint8_t, 16> Nearest256Table = BuildNearest256();

// Unchanged cells worth resending rather than jumping over: a cursor-forward costs 4 bytes.
constexpr int MaxResentCells = 3;

// A blank run at the end of a row longer than this goes as an erase to the end of the line
// (3 bytes); one in mid-row longer than this as an erase of so many characters, which costs
// about 9 bytes with the cursor jump after it.
constexpr int EraseLineWorthCells = 3;
constexpr int EraseCharactersWorthCells = 10;

}  // namespace

std::uint8_t Nearest256(int cgaColor) {
  return Nearest256Table[static_cast<std::size_t>(cgaColor & 0x0F)];
}

void AnsiWriter::Invalidate() {
  valid_ = false;
  state_ = State{};
}

void AnsiWriter::SetTerminalSize(int columns, int rows) {
  const bool wider = columns > ScreenColumns, taller = rows > ScreenRows;
  if (wider == wider_ && taller == taller_) return;
  wider_ = wider;
  taller_ = taller;
  Invalidate();
}

void AnsiWriter::MoveTo(std::string& out, int column, int row) {
  const auto& at = state_.at;
  if (at && *at == std::pair{column, row}) return;
  // The absolute move, then any shorter relative one.
  std::string best = "\x1b[";
  if (row > 1 || column > 1) AppendNumber(best, row);
  if (column > 1) {
    best += ';';
    AppendNumber(best, column);
  }
  best += 'H';
  auto consider = [&](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  if (at && at->second == row) {
    if (column == 1) consider("\r");
    consider(column > at->first ? Csi(column - at->first, 'C') : Csi(at->first - column, 'D'));
  } else if (at && at->first == column) {
    consider(row > at->second ? Csi(row - at->second, 'B') : Csi(at->second - row, 'A'));
  } else if (at && column == 1) {
    consider("\r" + (row > at->second ? Csi(row - at->second, 'B') : Csi(at->second - row, 'A')));
  }
  out += best;
  state_.at = std::pair{column, row};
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

void AnsiWriter::SetColors(std::string& out, std::optional<int> foreground, int background) {
  const bool foregroundChanged = foreground && state_.foreground != foreground;
  const bool backgroundChanged = state_.background != background;
  if (!foregroundChanged && !backgroundChanged) return;
  out += "\x1b[";
  if (foregroundChanged) AppendColor(out, true, *foreground);
  if (foregroundChanged && backgroundChanged) out += ';';
  if (backgroundChanged) AppendColor(out, false, background);
  out += 'm';
  if (foregroundChanged) state_.foreground = foreground;
  state_.background = background;
}

void AnsiWriter::HideCursorWhileDrawing(std::string& out) {
  if (state_.cursorVisible.value_or(true)) {
    out += "\x1b[?25l";  // no cursor running along while cells are drawn
    state_.cursorVisible = false;
  }
}

// Blanks count cells from the cursor on, which take the current background (bce).
void AnsiWriter::Erase(std::string& out, int column, int row, int count, int background) {
  MoveTo(out, column, row);
  SetColors(out, std::nullopt, background);
  // An erase to the end of the line would reach past column 80 on a wider terminal.
  out += column + count > ScreenColumns && !wider_ ? std::string("\x1b[K") : Csi(count, 'X');
  const ShownCell blank{U' ', static_cast<std::int8_t>(state_.foreground.value_or(-1)),
                        static_cast<std::int8_t>(background)};
  for (int i = 0; i < count && column + i <= ScreenColumns; ++i) {
    state_.Cell(column + i, row) = blank;
  }
}

void AnsiWriter::DrawRow(std::string& out, const TextScreen& screen, const CursorState& cursor,
                         int row) {
  auto shows = [&](int column) {
    return Shows(state_.Cell(column, row), screen.Cell(column, row),
                 UnderCursor(cursor, column, row));
  };
  for (int column = 1; column <= ScreenColumns;) {
    if (shows(column)) {
      // A short run of cells already right, just where the terminal's cursor stands, costs
      // less to send again than to jump over, if the current colours draw them right.
      if (!state_.at || *state_.at != std::pair{column, row}) {
        ++column;
        continue;
      }
      int next = column;
      while (next <= ScreenColumns && next - column <= MaxResentCells && shows(next)) {
        const TextCell cell = screen.Cell(next, row);
        const char32_t glyph = GlyphOf(cell);
        const bool inkless = ShowsNoInk(glyph) && !UnderCursor(cursor, next, row);
        if (glyph >= 0x80 || state_.background != Background(cell.attribute) ||
            (!inkless && state_.foreground != Foreground(cell.attribute))) {
          break;
        }
        ++next;
      }
      if (next > ScreenColumns || next - column > MaxResentCells || shows(next)) {
        ++column;
        continue;
      }
      for (; column < next; ++column) {
        const TextCell cell = screen.Cell(column, row);
        out += static_cast<char>(GlyphOf(cell));
        state_.Cell(column, row) = {GlyphOf(cell),
                                    static_cast<std::int8_t>(state_.foreground.value_or(-1)),
                                    static_cast<std::int8_t>(Background(cell.attribute))};
      }
      state_.at = std::pair{column, row};
    }
    HideCursorWhileDrawing(out);
    const TextCell cell = screen.Cell(column, row);
    const char32_t glyph = GlyphOf(cell);
    const int background = Background(cell.attribute);
    const bool inkless = ShowsNoInk(glyph) && !UnderCursor(cursor, column, row);

    if (glyph == U' ' && inkless && features_.backgroundColorErase) {
      // The run of blanks on this background from here, and the last of them to change.
      int end = column, lastWrong = column;
      while (end < ScreenColumns) {
        const TextCell next = screen.Cell(end + 1, row);
        if (GlyphOf(next) != U' ' || Background(next.attribute) != background ||
            UnderCursor(cursor, end + 1, row)) {
          break;
        }
        ++end;
        if (!shows(end)) lastWrong = end;
      }
      const int span = lastWrong - column + 1;
      if (end == ScreenColumns && span > EraseLineWorthCells &&
          (!wider_ || features_.eraseCharacters)) {
        Erase(out, column, row, ScreenColumns - column + 1, background);
        break;
      }
      if (features_.eraseCharacters && span > EraseCharactersWorthCells) {
        Erase(out, column, row, span, background);
        column = lastWrong + 1;
        continue;
      }
    }

    MoveTo(out, column, row);
    SetColors(out, inkless ? std::nullopt : std::optional<int>(Foreground(cell.attribute)),
              background);
    AppendUtf8(out, glyph);
    state_.Cell(column, row) = {glyph, static_cast<std::int8_t>(state_.foreground.value_or(-1)),
                                static_cast<std::int8_t>(background)};
    // After the last column the terminal waits to wrap: where it stands is its own affair.
    if (column < ScreenColumns) {
      state_.at = std::pair{column + 1, row};
    } else {
      state_.at.reset();
    }
    ++column;
  }
}

// The cells of a row that need sending, in passes of one colour each, so that cells of two
// colours side by side cost a cursor jump instead of a colour change each time.
void AnsiWriter::DrawRowByColor(std::string& out, const TextScreen& screen,
                                const CursorState& cursor, int row) {
  struct Group {
    std::optional<int> foreground;  // none: blanks only, any foreground draws them
    int background;
    std::vector<int> columns;
  };
  std::vector<Group> groups;
  std::array<bool, ScreenColumns + 2> pending{};
  std::vector<int> inkless;
  for (int column = 1; column <= ScreenColumns; ++column) {
    const TextCell cell = screen.Cell(column, row);
    if (Shows(state_.Cell(column, row), cell, UnderCursor(cursor, column, row))) continue;
    pending[static_cast<std::size_t>(column)] = true;
    if (ShowsNoInk(GlyphOf(cell)) && !UnderCursor(cursor, column, row)) {
      inkless.push_back(column);
      continue;
    }
    const int foreground = Foreground(cell.attribute), background = Background(cell.attribute);
    auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
      return g.foreground == foreground && g.background == background;
    });
    if (group == groups.end()) group = groups.insert(groups.end(), {foreground, background, {}});
    group->columns.push_back(column);
  }
  // Blanks go with the biggest group of their background, whatever its foreground.
  for (const int column : inkless) {
    const int background = Background(screen.Cell(column, row).attribute);
    Group* best = nullptr;
    for (Group& group : groups) {
      if (group.background == background &&
          (best == nullptr || group.columns.size() > best->columns.size())) {
        best = &group;
      }
    }
    if (best == nullptr) best = &groups.emplace_back(Group{std::nullopt, background, {}});
    best->columns.push_back(column);
  }
  for (Group& group : groups) std::sort(group.columns.begin(), group.columns.end());
  // The current colours first, then the biggest groups.
  auto current = [&](const Group& group) {
    return state_.background == group.background &&
           (!group.foreground || state_.foreground == group.foreground);
  };
  std::stable_sort(groups.begin(), groups.end(), [&](const Group& a, const Group& b) {
    if (current(a) != current(b)) return current(a);
    return a.columns.size() > b.columns.size();
  });

  for (const Group& group : groups) {
    for (const int column : group.columns) {
      // A short gap of cells that later passes paint anyway is filled with spaces, which
      // costs less than jumping it.
      if (state_.at && state_.at->second == row && state_.at->first < column &&
          column - state_.at->first <= MaxResentCells && state_.background) {
        bool later = true;
        for (int gap = state_.at->first; gap < column; ++gap) {
          later = later && pending[static_cast<std::size_t>(gap)];
        }
        for (int gap = state_.at->first; later && gap < column; ++gap) {
          out += ' ';
          state_.Cell(gap, row) = {U' ', static_cast<std::int8_t>(state_.foreground.value_or(-1)),
                                   static_cast<std::int8_t>(*state_.background)};
        }
        if (later) state_.at = std::pair{column, row};
      }
      const TextCell cell = screen.Cell(column, row);
      MoveTo(out, column, row);
      SetColors(out, group.foreground, group.background);
      AppendUtf8(out, GlyphOf(cell));
      state_.Cell(column, row) = {GlyphOf(cell),
                                  static_cast<std::int8_t>(state_.foreground.value_or(-1)),
                                  static_cast<std::int8_t>(group.background)};
      pending[static_cast<std::size_t>(column)] = false;
      if (column < ScreenColumns) {
        state_.at = std::pair{column + 1, row};
      } else {
        state_.at.reset();
      }
    }
  }
}

AnsiWriter::RowState AnsiWriter::SaveRow(int row) const {
  RowState saved{{}, state_.at, state_.foreground, state_.background, state_.cursorVisible};
  std::copy_n(&state_.Cell(1, row), ScreenColumns, saved.cells.begin());
  return saved;
}

void AnsiWriter::RestoreRow(const RowState& saved, int row) {
  std::copy(saved.cells.begin(), saved.cells.end(), &state_.Cell(1, row));
  state_.at = saved.at;
  state_.foreground = saved.foreground;
  state_.background = saved.background;
  state_.cursorVisible = saved.cursorVisible;
}

void AnsiWriter::DrawCells(std::string& out, const TextScreen& screen, const CursorState& cursor) {
  for (int row = 1; row <= ScreenRows; ++row) {
    // Left to right, and by colour: the shorter wins, the row is the same. Either way only
    // this row's cells change.
    const RowState before = SaveRow(row);
    std::string inOrder;
    DrawRow(inOrder, screen, cursor, row);
    const RowState afterInOrder = SaveRow(row);
    RestoreRow(before, row);
    std::string byColor;
    const bool needed = !inOrder.empty();
    if (needed) {
      if (state_.cursorVisible.value_or(true)) {
        byColor += "\x1b[?25l";
        state_.cursorVisible = false;
      }
      DrawRowByColor(byColor, screen, cursor, row);
    }
    if (!needed || inOrder.size() <= byColor.size()) {
      RestoreRow(afterInOrder, row);
      out += inOrder;
    } else {
      out += byColor;
    }
  }
}

void AnsiWriter::PlaceCursor(std::string& out, const CursorState& cursor) {
  if (cursor.Visible()) {
    MoveTo(out, cursor.column, cursor.row);
    if (state_.cursorVisible != true) out += "\x1b[?25h";
    state_.cursorVisible = true;
  } else if (state_.cursorVisible != false) {
    out += "\x1b[?25l";
    state_.cursorVisible = false;
  }
}

void AnsiWriter::ClearTerminal(std::string& out, const TextScreen& screen) {
  state_ = State{};
  // Default colours first; then, where erasing fills with the current background, the
  // background most blanks want, so the erase draws them all.
  out += "\x1b[0m";
  std::optional<int> fill;
  if (features_.backgroundColorErase && (!wider_ || features_.eraseCharacters)) {
    std::array<int, 8> blanks{};
    for (int row = 1; row <= ScreenRows; ++row) {
      for (int column = 1; column <= ScreenColumns; ++column) {
        const TextCell cell = screen.Cell(column, row);
        if (GlyphOf(cell) == U' ') ++blanks[static_cast<std::size_t>(Background(cell.attribute))];
      }
    }
    const auto most = std::max_element(blanks.begin(), blanks.end());
    if (*most > 0) fill = static_cast<int>(most - blanks.begin());
  }
  if (fill && wider_) {
    // The whole terminal in its default colours, then the picture's 80 columns of each row
    // erased in the fill.
    out += "\x1b[H\x1b[2J";
    state_.at = std::pair{1, 1};
    SetColors(out, std::nullopt, *fill);
    for (int row = 1; row <= ScreenRows; ++row) {
      MoveTo(out, 1, row);
      out += Csi(ScreenColumns, 'X');
    }
  } else {
    if (fill) SetColors(out, std::nullopt, *fill);
    out += "\x1b[H\x1b[2J";
    state_.at = std::pair{1, 1};
    if (fill && taller_) {
      // The rows below the picture back in the terminal's default colours.
      out += "\x1b[";
      AppendNumber(out, ScreenRows + 1);
      out += "H\x1b[49m\x1b[J";
      state_.background.reset();
      state_.at.reset();
    }
  }
  state_.cells.fill({U' ', -1, static_cast<std::int8_t>(fill.value_or(-1))});
}

std::string AnsiWriter::Update(const TextScreen& screen, const CursorState& cursor) {
  std::string out;
  if (!valid_) {
    ClearTerminal(out, screen);
    valid_ = true;
  } else if (const std::vector<Scroll> scrolls = FindScrolls(screen, cursor); !scrolls.empty()) {
    // Each way, and the shortest wins: the picture is the same.
    const State before = state_;
    DrawCells(out, screen, cursor);
    PlaceCursor(out, cursor);
    State best = state_;
    for (const Scroll& scroll : scrolls) {
      state_ = before;
      std::string scrolled;
      ApplyScroll(scrolled, scroll, screen);
      DrawCells(scrolled, screen, cursor);
      PlaceCursor(scrolled, cursor);
      if (scrolled.size() < out.size()) {
        out = std::move(scrolled);
        best = state_;
      }
    }
    state_ = best;
    return out;
  }
  DrawCells(out, screen, cursor);
  PlaceCursor(out, cursor);
  return out;
}

std::string AnsiWriter::Restore(const CursorState& cursor) const {
  return ResetAndShowCursorAt(cursor);
}

}  // namespace console
