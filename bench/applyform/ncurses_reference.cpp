// ncurses_reference FRAMES [--direct] [--start]: paints recorded frames of the 80x25 text
// screen with ncurses, one group of frames each time a key arrives (with --start the first
// group at once, as a program paints its first screen), so that the bytes it sends and the
// time it takes can be set beside applyform's own for the same pictures. Colours are the xterm-256
// entries nearest the CGA colours, or with --direct (for a terminfo entry of direct colour, such as
// xterm-direct) the CGA colours themselves.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "bench/applyform/frames.h"
#include "console/ansi/ansi_writer.h"
#include "console/cga_palette.h"
#include "console/cp437.h"

namespace {

int ColorNumber(int cgaColor, bool direct) {
  if (!direct) return console::Nearest256(cgaColor);
  const console::Rgb rgb = console::CgaPalette[static_cast<std::size_t>(cgaColor)];
  return (rgb.red << 16) | (rgb.green << 8) | rgb.blue;
}

void Paint(const bench::Frame& frame) {
  for (int row = 1; row <= console::ScreenRows; ++row) {
    for (int column = 1; column <= console::ScreenColumns; ++column) {
      const console::TextCell cell = frame.screen.Cell(column, row);
      // Pair n + 1 holds attribute n; the blink bit is not shown.
      int pair = (cell.attribute & 0x7F) + 1;
      const wchar_t text[2] = {static_cast<wchar_t>(console::Cp437Unicode[cell.character]), 0};
      cchar_t glyph;
      setcchar(&glyph, text, A_NORMAL, 0, &pair);
      // The bottom-right cell is drawn though the cursor cannot move past it (ERR).
      mvadd_wch(row - 1, column - 1, &glyph);
    }
  }
  if (frame.cursor.Visible()) {
    curs_set(1);
    move(frame.cursor.row - 1, frame.cursor.column - 1);
  } else {
    curs_set(0);
  }
  refresh();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ncurses_reference FRAMES [--direct] [--start]\n");
    return 2;
  }
  bool direct = false;
  bool start = false;
  for (int i = 2; i < argc; ++i) {
    direct = direct || std::strcmp(argv[i], "--direct") == 0;
    start = start || std::strcmp(argv[i], "--start") == 0;
  }
  bench::FrameGroups groups;
  if (!bench::ReadFrames(argv[1], groups)) {
    std::fprintf(stderr, "ncurses_reference: cannot read %s\n", argv[1]);
    return 1;
  }
  std::setlocale(LC_ALL, "C.UTF-8");
  initscr();
  raw();
  noecho();
  nonl();
  typeahead(-1);  // paint every frame whole, as the program shows each one
  start_color();
  for (int attribute = 0; attribute < 128; ++attribute) {
    init_extended_pair(attribute + 1, ColorNumber(attribute & 0x0F, direct),
                       ColorNumber((attribute >> 4) & 0x07, direct));
  }
  for (const auto& group : groups) {
    if (!(start && &group == &groups.front()) && getch() == ERR) break;
    for (const bench::Frame& frame : group) Paint(frame);
  }
  getch();
  endwin();
  return 0;
}
