// A terminal emulator in memory (libvterm): what a user would see of the bytes a program
// writes, cell by cell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <vterm.h>

#include "console/cga_palette.h"

namespace harness {

struct TermColor {
  enum class Kind { Default, Indexed, Rgb };
  Kind kind = Kind::Default;
  int index = -1;      // with Indexed: the palette entry the program chose
  console::Rgb rgb{};  // what the emulator shows (its palette for Indexed; its own default)
  friend bool operator==(const TermColor&, const TermColor&) = default;
};

struct TermCell {
  char32_t character = U' ';  // an erased cell reads as a space
  TermColor foreground, background;
  bool bold = false;
};

class VirtualTerminal {
 public:
  VirtualTerminal(int columns, int rows);
  ~VirtualTerminal();
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  void Feed(std::string_view bytes);
  void Resize(int columns, int rows);

  // Columns and rows from 1.
  TermCell Cell(int column, int row) const;
  // One row as UTF-8, trailing blanks dropped; Text() joins all rows with newlines.
  std::string RowText(int row) const;
  std::string Text() const;

  int CursorColumn() const;
  int CursorRow() const;
  bool CursorVisible() const { return cursorVisible_; }
  int Bells() const { return bells_; }
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }

  // Bytes the emulator answered with (replies to queries), taken by the caller.
  std::string TakeReplies();

 private:
  static int OnTermProp(VTermProp prop, VTermValue* value, void* user);
  static int OnBell(void* user);
  static void OnOutput(const char* bytes, std::size_t length, void* user);
  TermColor Convert(VTermColor color, bool foreground) const;

  VTerm* vt_;
  VTermScreen* screen_;
  int columns_, rows_;
  bool cursorVisible_ = true;
  int bells_ = 0;
  std::string replies_;
  std::string unfinished_;  // the start of a UTF-8 character whose rest has not come yet
};

}  // namespace harness
