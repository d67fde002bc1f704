// terminal_probe LOGFILE STATEFILE: shows a pattern holding every character and every
// attribute through the terminal display, then reads keys. After each key the model it led
// to (4000 screen bytes, then cursor column, row and visibility) is written to STATEFILE,
// and only then the key code goes to LOGFILE as a line. Keys with an effect: 'h' hides the cursor,
// 's' shows it, 'z' scrolls the screen, 'b' rings the bell, 'q' quits with exit code 0.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/console.h"
#include "console/terminal/terminal_display.h"

namespace {

void WriteState(const console::Console& console, const std::string& path) {
  const std::string temporary = path + ".new";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return;
  const console::TextScreen& screen = console.Screen();
  std::fwrite(screen.bytes.data(), 1, screen.bytes.size(), file);
  const unsigned char cursor[3] = {static_cast<unsigned char>(console.Cursor().column),
                                   static_cast<unsigned char>(console.Cursor().row),
                                   static_cast<unsigned char>(console.Cursor().Visible())};
  std::fwrite(cursor, 1, sizeof cursor, file);
  std::fclose(file);
  std::rename(temporary.c_str(), path.c_str());
}

// Cell i holds character i mod 256 in attribute 7i mod 256: 7 is odd, so any 256
// consecutive cells hold every attribute, blink included.
std::vector<std::uint8_t> Pattern() {
  std::vector<std::uint8_t> bytes(console::ScreenBytes);
  for (int i = 0; i < console::ScreenColumns * console::ScreenRows; ++i) {
    bytes[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>(i % 256);
    bytes[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::uint8_t>(i * 7 % 256);
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: terminal_probe LOGFILE STATEFILE\n");
    return 2;
  }
  std::string error;
  std::unique_ptr<console::Display> display = console::OpenTerminalDisplay("terminal_probe", error);
  if (!display) {
    std::fprintf(stderr, "terminal_probe: %s\n", error.c_str());
    return 1;
  }
  std::FILE* log = std::fopen(argv[1], "w");
  if (log == nullptr) return 2;
  console::RealClock clock;
  console::KeyboardKeys keys({}, *display);
  console::Console console(*display, clock, keys);
  const std::vector<std::uint8_t> pattern = Pattern();
  int exitCode = 0;
  try {
    console.CopyToScreen({"Pattern", pattern}, 0, console::ScreenBytes);
    console.GotoXY(1, 25);
    WriteState(console, argv[2]);
    for (int keys = 0;; ++keys) {
      const std::uint8_t code = console.ReadKey();
      bool quit = false;
      switch (code) {
        case 'h':
          console.SetCursorShape(console::CursorShapeHidden);
          break;
        case 's':
          console.SetCursorShape(console::CursorShapeShown);
          break;
        case 'z':
          console.GotoXY(1, 25);
          console.WriteLineEnd();
          break;
        case 'b':
          console.WriteChar(7);
          break;
        case 'q':
          quit = true;
          break;
        default:
          break;
      }
      // The cursor walks along row 24 so that each key moves it.
      if (!quit) console.GotoXY(1 + keys % console::ScreenColumns, 24);
      // The model the key led to is on disk before the key is logged: a test that sees the
      // key in the log finds its state.
      WriteState(console, argv[2]);
      std::fprintf(log, "%d\n", code);
      std::fflush(log);
      if (quit) console.HaltProgram(0);
    }
  } catch (const console::ProgramExit& exit) {
    exitCode = exit.code;
  }
  console.Present();
  if (exitCode == 0) display->NoteOwnEnd();
  display->Restore();
  WriteState(console, argv[2]);
  std::fclose(log);
  return exitCode;
}
