// The text console that applyform is written against: a model of the 80x25 colour text
// screen, the hardware cursor, the BIOS keyboard buffer and a millisecond clock. Every
// operation changes the model; the display only shows it.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/clock.h"
#include "console/display.h"
#include "console/key_source.h"
#include "console/program_exit.h"
#include "console/text_screen.h"
#include "console/trace.h"

namespace console {

class Console {
 public:
  // The console keeps references: display, clock, keys and trace outlive it.
  Console(Display& display, Clock& clock, KeySource& keys, Trace* trace = nullptr);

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

  // The program's own end: HaltProgram with 0 after Quit!, the run-time error halt with its
  // code, the message it has written on the screen and the failed output's cause.
  [[noreturn]] void HaltProgram(int exitCode = 0, std::string_view message = {},
                                std::string outputFailure = {});

  // Observers for the program's ends, screenshots and tests.
  const TextScreen& Screen() const { return screen_; }
  const CursorState& Cursor() const { return cursor_; }
  std::uint8_t TextAttr() const { return textAttr_; }
  std::int64_t NowMs() const { return clock_.NowMs(); }
  std::size_t WaitingKeys() const { return buffer_.size(); }

  // Shows the model on the device now, if it changed since it was last shown (the waits do
  // this by themselves).
  void Present();

 private:
  // Every end of the run goes through here: traced, then thrown to main.
  [[noreturn]] void EndRun(ProgramExit exit);
  [[noreturn]] void EndRun(int exitCode);  // an end not the program's own
  void Emit(std::string_view event);
  void PutCell(std::uint8_t ch);
  void LineFeed();
  void CheckBreak();
  // Brings keys into the buffer when it is empty: the script's next item, else what the
  // keyboard has; with block, waits until a key arrives.
  void FillBuffer(bool block);
  void Accept(const InputEvent& event);

  Display& display_;
  Clock& clock_;
  KeySource& keys_;
  Trace* trace_;

  // What the display shows, to present only what changed.
  std::optional<TextScreen> presentedScreen_;
  CursorState presentedCursor_{};
  // Counts the operations that can change what the program sees next (writes, cursor,
  // colours, delays, keys taken); see KeyPressed.
  std::uint64_t activity_ = 0;
  std::optional<std::uint64_t> idlePollAt_;
  // Where the last delay ended, while no wait for a key has come since; see DelayMs.
  std::optional<std::int64_t> delayEndMs_;

  TextScreen screen_{};
  CursorState cursor_{};
  std::uint8_t textAttr_ = 0x07;
  std::deque<PcKey> buffer_;
  std::optional<std::uint8_t> pendingScanCode_;
  bool breakMark_ = false;
  bool breaking_ = false;
};

}  // namespace console
