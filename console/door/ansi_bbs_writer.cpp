#include "console/door/ansi_bbs_writer.h"

#include "console/ansi/ansi_writer.h"
#include "console/ansi/escape_codes.h"

namespace console {

namespace {

// Unchanged cells worth resending rather than jumping over: an absolute move costs 6 to 8
// bytes, a cell one.
constexpr int MaxResentCells = 5;

constexpr bool IsBright(std::uint8_t attribute) {
  return Foreground(attribute) >= 8;
}

}  // namespace

void AnsiBbsWriter::UseRawControlGlyphs(bool raw) {
  glyphs_ = raw ? &AnsiBbsGlyphs : &PrintableGlyphs;
  Invalidate();
}

void AnsiBbsWriter::ForgetRow(int row) {
  if (row >= 1 && row <= ScreenRows) forgotten_[static_cast<std::size_t>(row)] = true;
  at_.reset();
  attribute_.reset();
}

void AnsiBbsWriter::Invalidate() {
  forgotten_ = {};
  shown_.reset();
  at_.reset();
  attribute_.reset();
  cursorVisible_.reset();
}

void AnsiBbsWriter::MoveTo(std::string& out, int column, int row) {
  if (at_ && *at_ == std::pair{column, row}) return;
  // Always the absolute move: relative moves differ between BBS terminal programs once the
  // cursor has stood in the last column.
  out += "\x1b[";
  if (column != 1 || row != 1) {
    AppendNumber(out, row);
    if (column > 1) {
      out += ';';
      AppendNumber(out, column);
    }
  }
  out += 'H';
  at_ = std::pair{column, row};
}

void AnsiBbsWriter::SetAttribute(std::string& out, std::uint8_t attribute) {
  if (attribute_ && *attribute_ == attribute) return;
  const bool bold = IsBright(attribute);
  const bool blink = Blinks(attribute);
  // ANSI.SYS has no codes to end bold or blink alone (22 and 25 came later and many BBS
  // terminals lack them): only a reset ends them, after which everything is set again.
  const bool reset =
      !attribute_ || (IsBright(*attribute_) && !bold) || (Blinks(*attribute_) && !blink);
  std::string codes;
  auto add = [&](int code) {
    if (!codes.empty()) codes += ';';
    AppendNumber(codes, code);
  };
  if (reset) add(0);
  if (bold && (reset || !IsBright(*attribute_))) add(1);
  if (blink && (reset || !Blinks(*attribute_))) add(5);
  if (reset || AnsiFromCga(Foreground(*attribute_)) != AnsiFromCga(Foreground(attribute))) {
    add(30 + AnsiFromCga(Foreground(attribute)));
  }
  if (reset || Background(*attribute_) != Background(attribute)) {
    add(40 + AnsiFromCga(Background(attribute)));
  }
  out += "\x1b[" + codes + "m";
  attribute_ = attribute;
}

void AnsiBbsWriter::PutGlyph(std::string& out, int column, int row, TextCell cell) {
  MoveTo(out, column, row);
  SetAttribute(out, cell.attribute);
  out += static_cast<char>((*glyphs_)[cell.character]);
  // A BBS terminal wraps as soon as the last column is written (a VT100 only on the next
  // character): after column 80 where the cursor stands is not known.
  if (column < ScreenColumns) {
    at_ = std::pair{column + 1, row};
  } else {
    at_.reset();
  }
}

// A character written to column 80 of row 25 wraps the cursor off the screen and scrolls
// it in nearly every BBS terminal program. Instead that cell's character is written in
// column 79, the cursor goes back, one blank is inserted before it (ICH, which pushes the
// character into column 80 without moving the cursor) and column 79 is drawn again. ICH is
// ANSI X3.64 and known to the BBS terminals in use (SyncTERM, NetRunner, mTelnet, PuTTY,
// xterm and its kin); turning autowrap off (DECAWM) is known to fewer of them.
void AnsiBbsWriter::PutBottomRight(std::string& out, const TextScreen& screen) {
  constexpr int last = ScreenColumns;
  PutGlyph(out, last - 1, ScreenRows, screen.Cell(last, ScreenRows));
  MoveTo(out, last - 1, ScreenRows);
  out += "\x1b[@";
  PutGlyph(out, last - 1, ScreenRows, screen.Cell(last - 1, ScreenRows));
}

std::string AnsiBbsWriter::Update(const TextScreen& screen, const CursorState& cursor) {
  std::string out;
  const bool full = !shown_;
  if (full) {
    // ANSI.SYS homes the cursor on an erase, other terminals do not: the move says it.
    out += "\x1b[0m\x1b[2J\x1b[H";
    at_ = std::pair{1, 1};
    attribute_.reset();
  }
  auto changed = [&](int column, int row) {
    return full || forgotten_[static_cast<std::size_t>(row)] ||
           shown_->Cell(column, row) != screen.Cell(column, row);
  };
  auto hideCursor = [&] {
    if (cursorVisible_.value_or(true)) {
      out += "\x1b[?25l";  // no cursor running along while cells are drawn
      cursorVisible_ = false;
    }
  };

  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      if (row == ScreenRows && column == ScreenColumns) break;  // below, on its own
      if (!changed(column, row)) {
        // A short run of unchanged cells in the current colours, just where the cursor
        // stands, costs less to resend than to jump over. It stops before column 80.
        if (!at_ || *at_ != std::pair{column, row} || !attribute_) continue;
        int next = column;
        while (next < ScreenColumns && next - column <= MaxResentCells && !changed(next, row) &&
               screen.Cell(next, row).attribute == *attribute_) {
          ++next;
        }
        if (next >= ScreenColumns || next - column > MaxResentCells || !changed(next, row)) {
          continue;
        }
        for (; column < next; ++column) {
          out += static_cast<char>((*glyphs_)[screen.Cell(column, row).character]);
        }
        at_ = std::pair{column, row};
      }
      hideCursor();
      PutGlyph(out, column, row, screen.Cell(column, row));
    }
  }
  if (changed(ScreenColumns, ScreenRows)) {
    hideCursor();
    PutBottomRight(out, screen);
  }
  shown_ = screen;
  forgotten_ = {};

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

std::string AnsiBbsWriter::Restore(const CursorState& cursor) {
  return ResetAndShowCursorAt(cursor);
}

}  // namespace console
