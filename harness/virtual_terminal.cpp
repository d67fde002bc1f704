/*
 * Wraps a libvterm terminal so that bytes go in through Feed and the resulting screen can be read
 * back cell by cell or as text. While libvterm parses the input it calls the static callbacks,
 * which find their object through the user pointer and record cursor visibility, bells and
 * replies. Cell, RowText and Text read the screen as it stands after the last Feed. Positions
 * count from 1 here and from 0 in libvterm, so each crossing adjusts by one.
 */
#include "harness/virtual_terminal.h"

#include <utility>

#include "console/cp437.h"

namespace harness {

// Note that libvterm takes rows before columns. The closing reset brings the screen to its
// starting state and has to come before any input.
VirtualTerminal::VirtualTerminal(int columns, int rows)
    : vt_(vterm_new(rows, columns)), columns_(columns), rows_(rows) {
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &VirtualTerminal::OnOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  // libvterm keeps the pointer to this table rather than a copy, so the table must outlive the
  // constructor. All instances can share it because the object itself travels as the user pointer.
  static VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = &VirtualTerminal::OnTermProp;
    c.bell = &VirtualTerminal::OnBell;
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);
}

VirtualTerminal::~VirtualTerminal() {
  vterm_free(vt_);
}

int VirtualTerminal::OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) {
    static_cast<VirtualTerminal*>(user)->cursorVisible_ = value->boolean != 0;
  }
  return 1;
}

int VirtualTerminal::OnBell(void* user) {
  ++static_cast<VirtualTerminal*>(user)->bells_;
  return 1;
}

void VirtualTerminal::OnOutput(const char* bytes, std::size_t length, void* user) {
  static_cast<VirtualTerminal*>(user)->replies_.append(bytes, length);
}

void VirtualTerminal::Feed(std::string_view bytes) {
  // libvterm (0.1) decodes a UTF-8 character split between two writes as U+FFFD, though a
  // terminal reading a pseudo-terminal gets its bytes in whatever pieces the reads return:
  // an unfinished character at the end waits for the rest.
  std::string joined = std::exchange(unfinished_, {});
  joined += bytes;
  std::size_t end = joined.size();
  // Three bytes back are enough: the longest UTF-8 character has four, so an unfinished one has at
  // most three here. If the input ends in C3, the lead byte of a two-byte character, length 2
  // exceeds back 1 and that byte is held over.
  for (std::size_t back = 1; back <= 3 && back <= joined.size(); ++back) {
    const auto byte = static_cast<unsigned char>(joined[joined.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    if (length > back) end = joined.size() - back;
    break;
  }
  unfinished_ = joined.substr(end);
  if (end > 0) vterm_input_write(vt_, joined.data(), end);
}

void VirtualTerminal::Resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  vterm_set_size(vt_, rows, columns);
}

TermColor VirtualTerminal::Convert(VTermColor color, bool foreground) const {
  TermColor result;
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) {
    result.kind = TermColor::Kind::Default;
  } else if (VTERM_COLOR_IS_INDEXED(&color)) {
    result.kind = TermColor::Kind::Indexed;
    result.index = color.indexed.idx;
  } else {
    result.kind = TermColor::Kind::Rgb;
  }
  // This overwrites color with its RGB form, so the kind and index must be read before it. The
  // parameter is a copy, and the caller's cell is unaffected.
  vterm_screen_convert_color_to_rgb(screen_, &color);
  result.rgb = {color.rgb.red, color.rgb.green, color.rgb.blue};
  return result;
}

TermCell VirtualTerminal::Cell(int column, int row) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  TermCell result;
  // An erased cell has no characters. Of a cell with combining marks only the base character is
  // taken.
  result.character = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
  result.foreground = Convert(cell.fg, true);
  result.background = Convert(cell.bg, false);
  result.bold = cell.attrs.bold != 0;
  return result;
}

std::string VirtualTerminal::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) {
    console::AppendUtf8(text, Cell(column, row).character);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string VirtualTerminal::Text() const {
  std::string text;
  for (int row = 1; row <= rows_; ++row) {
    if (row > 1) text += '\n';
    text += RowText(row);
  }
  return text;
}

int VirtualTerminal::CursorColumn() const {
  VTermPos position;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
  return position.col + 1;
}

int VirtualTerminal::CursorRow() const {
  VTermPos position;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
  return position.row + 1;
}

std::string VirtualTerminal::TakeReplies() {
  // Leaves replies_ empty, so each reply is handed out once.
  return std::exchange(replies_, {});
}

}  // namespace harness
