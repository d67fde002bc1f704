// How the writer moves rows the terminal already shows instead of sending them again: the
// regions worth scrolling, and the scroll itself.
#include <algorithm>
#include <cstdlib>

#include "console/ansi/ansi_cells.h"
#include "console/ansi/ansi_writer.h"

namespace console {

using ansi_cells::Csi;
using ansi_cells::GlyphOf;
using ansi_cells::Shows;
using ansi_cells::UnderCursor;

namespace {

// Fewest cells a scroll must save to be worth trying (it costs 10-16 bytes), and how many
// of the most promising are tried.
constexpr int ScrollWorthCells = 8;
constexpr std::size_t ScrollsTried = 4;

}  // namespace

// For each distance up and down, the region whose rows, moved so far, would show the most
// cells of the new screen that the terminal does not show now, counting the rows a scroll
// blanks as lost; the most promising first.
std::vector<AnsiWriter::Scroll> AnsiWriter::FindScrolls(const TextScreen& screen,
                                                        const CursorState& cursor) const {
  std::vector<std::pair<int, Scroll>> found;
  if (!features_.scrollRegion || !(features_.scrollUpDown || features_.deleteInsertLine)) {
    return {};
  }
  // right[row][ScreenRows + shift]: cells of the new row shown by the terminal's row + shift.
  std::array<std::array<int, 2 * ScreenRows + 1>, ScreenRows + 1> right{};
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int shift = 1 - row; shift <= ScreenRows - row; ++shift) {
      int count = 0;
      for (int column = 1; column <= ScreenColumns; ++column) {
        count += Shows(state_.Cell(column, row + shift), screen.Cell(column, row),
                       UnderCursor(cursor, column, row));
      }
      right[static_cast<std::size_t>(row)][static_cast<std::size_t>(ScreenRows + shift)] = count;
    }
  }
  auto at = [&](int row, int shift) {
    return right[static_cast<std::size_t>(row)][static_cast<std::size_t>(ScreenRows + shift)];
  };
  auto lost = [&](int from, int to) {
    int sum = 0;
    for (int row = from; row <= to; ++row) sum += at(row, 0);
    return sum;
  };

  for (int lines = 1; lines < ScreenRows; ++lines) {
    std::optional<Scroll> best;
    int bestGain = ScrollWorthCells;
    // Up: new rows top..end come from top+lines..end+lines; end+1..end+lines are blanked.
    int run = 0, start = 1;
    for (int end = 1; end + lines <= ScreenRows; ++end) {
      if (run <= 0) {
        run = 0;
        start = end;
      }
      run += at(end, lines) - at(end, 0);
      const int gain = run - lost(end + 1, end + lines);
      // The whole screen scrolled up would fill the user's scrollback with old frames.
      const bool wholeScreen = start == 1 && end + lines == ScreenRows;
      if (gain > bestGain && (!wholeScreen || features_.deleteInsertLine)) {
        bestGain = gain;
        best = Scroll{start, end + lines, lines};
      }
    }
    if (best) found.emplace_back(bestGain, *best);
    best.reset();
    bestGain = ScrollWorthCells;
    // Down: new rows begin..bottom come from begin-lines..bottom-lines; begin-lines..begin-1
    // are blanked.
    run = 0;
    int bottom = ScreenRows;
    for (int begin = ScreenRows; begin - lines >= 1; --begin) {
      if (run <= 0) {
        run = 0;
        bottom = begin;
      }
      run += at(begin, -lines) - at(begin, 0);
      const int gain = run - lost(begin - lines, begin - 1);
      if (gain > bestGain) {
        bestGain = gain;
        best = Scroll{begin - lines, bottom, -lines};
      }
    }
    if (best) found.emplace_back(bestGain, *best);
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<Scroll> scrolls;
  for (std::size_t i = 0; i < found.size() && i < ScrollsTried; ++i) {
    scrolls.push_back(found[i].second);
  }
  return scrolls;
}

void AnsiWriter::ApplyScroll(std::string& out, const Scroll& scroll, const TextScreen& screen) {
  HideCursorWhileDrawing(out);
  const int lines = std::abs(scroll.lines);
  const bool up = scroll.lines > 0;
  const int blankFrom = up ? scroll.bottom - lines + 1 : scroll.top;
  const int blankTo = blankFrom + lines - 1;
  if (wider_) {
    // Lines a scroll blanks are blanked across the terminal's whole width: in its default
    // colours, so the columns beyond the 80th stay as they were cleared (whatever terminfo
    // says of bce, many terminals erase in the current background).
    if (state_.background) out += "\x1b[49m";
    state_.background.reset();
  } else if (features_.backgroundColorErase) {
    // The rows the scroll blanks come in the background most of their blanks want.
    std::array<int, 8> blanks{};
    for (int row = blankFrom; row <= blankTo; ++row) {
      for (int column = 1; column <= ScreenColumns; ++column) {
        const TextCell cell = screen.Cell(column, row);
        if (GlyphOf(cell) == U' ') ++blanks[static_cast<std::size_t>(Background(cell.attribute))];
      }
    }
    const auto most = std::max_element(blanks.begin(), blanks.end());
    if (*most > 0) SetColors(out, std::nullopt, static_cast<int>(most - blanks.begin()));
  }
  // On a taller terminal the picture's 25 rows are a region of their own: lines inserted or
  // deleted without one would move the rows below the 25th too.
  const bool wholeScreen = scroll.top == 1 && scroll.bottom == ScreenRows && !taller_;
  if (scroll.bottom == ScreenRows && features_.deleteInsertLine && !taller_) {
    // Down to the last row no region is needed: lines deleted at the top pull the rest up,
    // lines inserted there push the rest down and off the bottom. (Deleted lines, unlike
    // lines scrolled off the whole screen, do not land in the terminal's scrollback.)
    MoveTo(out, 1, scroll.top);
    out += Csi(lines, up ? 'M' : 'L');
  } else {
    if (!wholeScreen) {
      // DECSTBM. It takes the cursor home on most terminals, but not in every one's
      // origin mode: where the cursor stands is left unknown.
      out += "\x1b[";
      AppendNumber(out, scroll.top);
      out += ';';
      AppendNumber(out, scroll.bottom);
      out += 'r';
      state_.at.reset();
    }
    // Rows scrolled up off a region that starts at the top row land in some terminals'
    // scrollback (as off the whole screen); rows deleted there do not.
    const bool intoScrollback = taller_ && up && scroll.top == 1 && features_.deleteInsertLine;
    if (features_.scrollUpDown && !intoScrollback) {
      out += Csi(lines, up ? 'S' : 'T');
    } else {
      MoveTo(out, 1, scroll.top);
      out += Csi(lines, up ? 'M' : 'L');
    }
    if (!wholeScreen) {
      out += "\x1b[r";  // the whole screen again
      state_.at.reset();
    }
  }

  // The same moves in what the terminal is known to show.
  auto copyRow = [&](int to, int from) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      state_.Cell(column, to) = state_.Cell(column, from);
    }
  };
  if (up) {
    for (int row = scroll.top; row < blankFrom; ++row) copyRow(row, row + lines);
  } else {
    for (int row = scroll.bottom; row > blankTo; --row) copyRow(row, row - lines);
  }
  const ShownCell blank{U' ', static_cast<std::int8_t>(state_.foreground.value_or(-1)),
                        static_cast<std::int8_t>(
                            features_.backgroundColorErase ? state_.background.value_or(-1) : -1)};
  for (int row = blankFrom; row <= blankTo; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) state_.Cell(column, row) = blank;
  }
}

}  // namespace console
