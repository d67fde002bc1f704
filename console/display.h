// What a display device (terminal, window, none) does for the console: show the model,
// deliver input. It never changes the model, and keeps no time of its own but for what the
// device itself needs (a cursor's blink, an escape sequence's delay).
#pragma once

#include <cstdint>
#include <vector>

#include "console/input_event.h"
#include "console/keys.h"
#include "console/text_screen.h"

namespace console {

inline constexpr std::uint16_t CursorShapeShown = 0x0506;   // scan lines 5-6
inline constexpr std::uint16_t CursorShapeHidden = 0x2607;  // start line with bit 5 set: off

struct CursorState {
  int column = 1;
  int row = 1;
  std::uint16_t shape = CursorShapeShown;
  // The CRTC turns the cursor off when bit 5 of the start line is set (0x20 in the high byte).
  bool Visible() const { return (shape & 0x2000) == 0; }
  friend bool operator==(const CursorState&, const CursorState&) = default;
};

class Display {
 public:
  virtual ~Display() = default;

  // Brings the device up to date with the model (changed cells only, where it can tell).
  virtual void Present(const TextScreen& screen, const CursorState& cursor) = 0;

  // Waits at most timeoutMs (negative: without limit) for input and returns what arrived,
  // which may be nothing. Returns as soon as anything has arrived.
  virtual std::vector<InputEvent> WaitForInput(int timeoutMs) = 0;

  virtual void Bell() = 0;

  // Told before Restore when the run came to the program's own end (Quit!, the halt after a
  // run-time error): the cursor stays where the program put it. Any other end (Ctrl-Break,
  // a signal, a failure of the port itself) leaves the cursor on a line of its own below
  // the picture, so that the shell's prompt does not land on it.
  virtual void NoteOwnEnd() {}

  // True when the device is the program's standard output (the terminal, a door caller on
  // standard output): a message the program halts with is on the screen already, so it is
  // not written to standard output a second time.
  virtual bool ScreenIsStandardOutput() const { return false; }

  // Told after NoteOwnEnd when a person at the keyboard, not a script, brought the run to
  // that end. A device whose picture goes with the program (a window) keeps showing it and
  // returns once the person dismisses it (a key, the window's close); the others return at
  // once, their picture staying by itself.
  virtual void AwaitDismissal() {}

  // Leaves the device as the user needs it: modes and colours reset, cursor visible, the
  // last picture still showing. Safe to call more than once.
  virtual void Restore() = 0;
};

}  // namespace console
