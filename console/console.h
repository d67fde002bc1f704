// The text console that applyform is written against: a model of the 80x25 colour text
// screen, the hardware cursor, the BIOS keyboard buffer and a millisecond clock. Every
// operation changes the model; the display only shows it.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "console/clock.h"
#include "console/display.h"
#include "console/key_script.h"
#include "console/text_screen.h"
#include "console/trace.h"

namespace console {

// Thrown to end the program; main catches it, restores the device and exits with the code.
struct ProgramExit {
  int code;
};

inline constexpr int ExitCtrlBreak = 255;
inline constexpr int ExitScriptUsedUp = 124;

class Console {
 public:
  // The console keeps references: display, clock, script and trace outlive it.
  Console(Display& display, Clock& clock, KeyScript script = {}, Trace* trace = nullptr);

  // Cursor and colours.
  void GotoXY(int x, int y);
  void SetTextColor(int color);
  void SetTextBackground(int color);
  void SetCursorShape(std::uint16_t shape);

  // Writing.
  void WriteChar(std::uint8_t ch);
  void WriteText(std::string_view text);
  void WriteLineEnd();
  void ClearScreen();
  void CopyToScreen(const ImageSource& source, int offset, int count);

  // Time and keys.
  void DelayMs(int ms);
  bool KeyPressed();
  std::uint8_t ReadKey();
  void FlushKeyboard();

  // Ends the program: HaltProgram with 0, the run-time error halt with its code.
  [[noreturn]] void HaltProgram(int exitCode = 0);

  // Observers for the program's ends, screenshots and tests.
  const TextScreen& Screen() const { return screen_; }
  const CursorState& Cursor() const { return cursor_; }
  std::uint8_t TextAttr() const { return textAttr_; }
  std::int64_t NowMs() const { return clock_.NowMs(); }
  bool IsHeadless() const { return display_.IsHeadless(); }
  std::size_t WaitingKeys() const { return buffer_.size(); }

  // Shows the model on the device now (the waits do this by themselves).
  void Present();

 private:
  void Emit(std::string_view event);
  void PutCell(std::uint8_t ch);
  void LineFeed();
  void CheckBreak();
  // Brings keys into the buffer: from the script first, then the device. With block, waits
  // until one arrives; otherwise waits at most pollMs. Ends a headless run whose script is
  // used up.
  void FillBuffer(bool block, int pollMs);
  void Accept(const InputEvent& event);

  Display& display_;
  Clock& clock_;
  KeyScript script_;
  Trace* trace_;

  TextScreen screen_{};
  CursorState cursor_{};
  std::uint8_t textAttr_ = 0x07;
  std::deque<PcKey> buffer_;
  std::optional<std::uint8_t> pendingScanCode_;
  bool breakMark_ = false;
  bool breaking_ = false;
};

}  // namespace console
