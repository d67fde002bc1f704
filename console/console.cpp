#include "console/console.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace console {

namespace {

std::string Format(const char* format, auto... args) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

}  // namespace

Console::Console(Display& display, Clock& clock, KeySource& keys, Trace* trace)
    : display_(display), clock_(clock), keys_(keys), trace_(trace) {
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column)
      screen_.SetCell(column, row, {' ', 0x07});
  }
  // The writer starts with the colours found under the cursor, blink cleared.
  textAttr_ = screen_.Cell(cursor_.column, cursor_.row).attribute & 0x7F;
  cursor_.shape = 0x0607;  // the BIOS default underline cursor
}

void Console::Emit(std::string_view event) {
  ++activity_;
  if (trace_ != nullptr) trace_->Event(clock_.NowMs(), event);
}

void Console::GotoXY(int x, int y) {
  if (x < 1 || x > ScreenColumns || y < 1 || y > ScreenRows) return;
  cursor_.column = x;
  cursor_.row = y;
  Emit(Format("goto %d %d", x, y));
}

void Console::SetTextColor(int color) {
  ++activity_;
  const int blink = color > 15 ? 0x80 : 0;
  textAttr_ = static_cast<std::uint8_t>((textAttr_ & 0x70) | (color & 0x0F) | blink);
}

void Console::SetTextBackground(int color) {
  ++activity_;
  textAttr_ = static_cast<std::uint8_t>((textAttr_ & 0x8F) | ((color & 0x07) << 4));
}

void Console::SetCursorShape(std::uint16_t shape) {
  cursor_.shape = shape;
  Emit(Format("shape 0x%04X", static_cast<unsigned>(shape)));
}

void Console::CheckBreak() {
  if (!breakMark_ || breaking_) return;
  breaking_ = true;
  buffer_.clear();
  pendingScanCode_.reset();
  WriteText("^C");
  WriteLineEnd();
  EndRun(ExitCtrlBreak);
}

void Console::LineFeed() {
  if (cursor_.row < ScreenRows) {
    ++cursor_.row;
    return;
  }
  // Scrolling up one row, the new bottom row blank in the writer's colours.
  std::copy(screen_.bytes.begin() + RowBytes, screen_.bytes.end(), screen_.bytes.begin());
  for (int column = 1; column <= ScreenColumns; ++column) {
    screen_.SetCell(column, ScreenRows, {' ', textAttr_});
  }
  Emit("scroll");
}

void Console::PutCell(std::uint8_t ch) {
  switch (ch) {
    case 7:
      Emit("bell");
      display_.Bell();
      return;
    case 8:
      if (cursor_.column > 1) --cursor_.column;
      return;
    case 10:
      LineFeed();
      return;
    case 13:
      cursor_.column = 1;
      return;
    default:
      break;
  }
  screen_.SetCell(cursor_.column, cursor_.row, {ch, textAttr_});
  Emit(Format("cell %d %d %d %02X", cursor_.column, cursor_.row, ch, textAttr_));
  if (cursor_.column < ScreenColumns) {
    ++cursor_.column;
  } else {
    cursor_.column = 1;
    LineFeed();
  }
}

void Console::WriteChar(std::uint8_t ch) {
  CheckBreak();
  PutCell(ch);
}

void Console::WriteText(std::string_view text) {
  CheckBreak();
  for (char c : text) PutCell(static_cast<std::uint8_t>(c));
}

void Console::WriteLineEnd() {
  CheckBreak();
  PutCell(13);
  PutCell(10);
}

void Console::ClearScreen() {
  CheckBreak();
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      screen_.SetCell(column, row, {' ', textAttr_});
    }
  }
  cursor_.column = 1;
  cursor_.row = 1;
  Emit("clear");
}

void Console::CopyToScreen(const ImageSource& source, int offset, int count) {
  Emit(Format("copy %.*s %zu %d %d", static_cast<int>(source.name.size()), source.name.data(),
              source.sourceOffset, offset, count));
  for (int i = 0; i < count; ++i) {
    const int target = offset + i;
    if (target >= ScreenBytes) break;  // video memory ends at byte 4000
    const std::size_t from = source.sourceOffset + static_cast<std::size_t>(i);
    if (target < 0 || from >= source.bytes.size()) continue;
    screen_.bytes[static_cast<std::size_t>(target)] = source.bytes[from];
  }
}

void Console::Present() {
  if (presentedScreen_ && *presentedScreen_ == screen_ && presentedCursor_ == cursor_) return;
  display_.Present(screen_, cursor_);
  presentedScreen_ = screen_;
  presentedCursor_ = cursor_;
}

void Console::Accept(const InputEvent& event) {
  switch (event.kind) {
    case InputEvent::Kind::Key:
      buffer_.push_back(event.key);
      break;
    case InputEvent::Kind::CtrlBreak:
      // The BIOS Ctrl-Break handler both raises the break mark and stores an empty key.
      breakMark_ = true;
      buffer_.push_back({0, 0});
      break;
    case InputEvent::Kind::Terminate:
      // A Ctrl-Break that came first is the cause the run ends with.
      CheckBreak();
      EndRun(event.exitCode);
  }
}

void Console::FillBuffer(bool block) {
  if (!buffer_.empty()) return;
  if (std::optional<ScriptItem> item = keys_.NextScripted()) {
    for (const InputEvent& event : *item) Accept(event);
    return;
  }
  Present();
  if (block) delayEndMs_.reset();  // the user's pause, not part of any animation
  do {
    for (const InputEvent& event : keys_.AwaitKeys(block ? -1 : 0)) Accept(event);
  } while (block && buffer_.empty());
}

// Delays that follow one another with no wait for a key between them are the steps of one
// animation (a menu move is 10 to 14 of them). Each such step ends at an absolute deadline,
// the end of the step before plus its own length, rather than its length after whatever
// came before it: what runs between two steps (the program writing its cells, the display
// showing them, the wake-up after the last wait) is work done inside the animation, and
// counting each step from its own start would add that time to every step, so a move of
// ten steps ran long by ten such gaps and moves typed ahead drifted further each time.
// Carried deadlines make step n end at start + the sum of the lengths so far, whatever the
// gaps. This is sound because the chain only ever shortens a wait by time already spent
// in the animation: a wait for a key breaks it (the user's pause belongs to no step), and a
// gap of a whole step or more (the process was stopped, the machine stalled) starts a new
// chain from now, so a late program never races through zero-length steps to catch up.
// On a virtual clock the previous deadline is always now, and nothing changes.
void Console::DelayMs(int ms) {
  Emit(Format("delay %d", ms));
  Present();
  const std::int64_t stepMs = std::max(ms, 0);
  const std::int64_t now = clock_.NowMs();
  const bool chained = delayEndMs_ && now - *delayEndMs_ < stepMs;
  const std::int64_t deadline = (chained ? *delayEndMs_ : now) + stepMs;
  while (clock_.NowMs() < deadline) {
    // Keys typed meanwhile go into the buffer, as the keyboard interrupt would put them.
    for (const InputEvent& event : clock_.WaitUntil(deadline, keys_)) Accept(event);
  }
  delayEndMs_ = deadline;
}

// A program waiting for a key polls KeyPressed in a loop. When a poll finds no key and the
// program has done nothing through the console since the previous poll that found none,
// it is going round a loop in which nothing can change but the arrival of a key (all it
// sees of the world comes through the console), so the poll waits for that key instead of
// answering at once: the process sleeps until input or a signal, with no wake-ups between.
bool Console::KeyPressed() {
  if (pendingScanCode_) {
    ++activity_;
    return true;
  }
  FillBuffer(idlePollAt_ == activity_);
  if (buffer_.empty()) {
    idlePollAt_ = activity_;
    return false;
  }
  ++activity_;
  return true;
}

std::uint8_t Console::ReadKey() {
  CheckBreak();
  std::uint8_t code;
  if (pendingScanCode_) {
    code = *pendingScanCode_;
    pendingScanCode_.reset();
  } else {
    FillBuffer(true);
    CheckBreak();
    const PcKey key = buffer_.front();
    buffer_.pop_front();
    if (key.character != 0) {
      code = key.character;
    } else if (key.scanCode != 0) {
      pendingScanCode_ = key.scanCode;
      code = 0;
    } else {
      code = 3;
    }
  }
  Emit(Format("key %d", code));
  return code;
}

void Console::FlushKeyboard() {
  // Keys the keyboard holds but has not handed over yet are waiting keys too.
  for (const InputEvent& event : keys_.TypedMeanwhile(0)) Accept(event);
  const std::size_t discarded = buffer_.size();
  buffer_.clear();
  Emit(Format("flush %zu", discarded));
}

void Console::HaltProgram(int exitCode, std::string_view message, std::string outputFailure) {
  EndRun(ProgramExit{exitCode, std::string(message), true, std::move(outputFailure)});
}

void Console::EndRun(int exitCode) {
  ProgramExit exit;
  exit.code = exitCode;
  EndRun(std::move(exit));
}

void Console::EndRun(ProgramExit exit) {
  Emit(Format("exit %d", exit.code));
  throw exit;
}

}  // namespace console
