/*
 * Saves the text screen to a file in the form its name's ending picks. WriteScreenshot tries the
 * endings in turn, sends raw bytes and UTF-8 text through WriteFile, and leaves ANSI art and PNG
 * to their own writers, passing back their result as its own.
 */
#include "applyform/screenshot.h"

#include <cstring>
#include <ctime>

#include "applyform/export_screens.h"
#include "console/cp437.h"
#include "console/posix/output_file.h"

namespace applyform {

namespace {

bool EndsWith(const std::string& text, const char* suffix) {
  const std::size_t length = std::strlen(suffix);
  // The length is compared first: for a shorter text the subtraction would wrap round and compare
  // would throw.
  return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

std::string WriteFile(const std::string& path, const std::string& bytes) {
  const int error = console::WriteOutputFile(path, bytes);
  if (error != 0) return "cannot write screenshot " + path + ": " + console::OutputReason(error);
  return {};
}

// 25 lines of the characters as they show, colours dropped.
std::string ScreenText(const console::TextScreen& screen) {
  std::string text;
  for (int row = 1; row <= console::ScreenRows; ++row) {
    for (int column = 1; column <= console::ScreenColumns; ++column) {
      const std::uint8_t ch = screen.Cell(column, row).character;
      // A cell holding 0 is written as a space, so each line keeps its 80 characters.
      console::AppendUtf8(text, ch == 0 ? U' ' : console::Cp437Unicode[ch]);
    }
    text += '\n';
  }
  return text;
}

}  // namespace

std::string WriteScreenshot(const std::string& path, const console::TextScreen& screen,
                            std::time_t dated) {
  if (EndsWith(path, ".bin")) {
    return WriteFile(path, std::string(screen.bytes.begin(), screen.bytes.end()));
  }
  if (EndsWith(path, ".txt")) return WriteFile(path, ScreenText(screen));
  if (EndsWith(path, ".ans")) {
    return WriteAnsiArt(screen.bytes, console::ScreenRows, "applyform screenshot", path, dated);
  }
  if (EndsWith(path, ".png")) return WritePng(screen.bytes, console::ScreenRows, path);
  // ParseOptions lets only the four endings above through, so a command line does not lead here.
  return "unsupported screenshot format: " + path;
}

}  // namespace applyform
