#include "console/console.h"

#include <cstdio>
#include <string>

namespace console {

namespace {

// While no key waits, KeyPressed lets the device block this long before answering false, so
// a program that polls it in a tight loop sleeps instead of spinning.
constexpr int KeyPollWaitMs = 50;

std::string Format(const char* format, auto... args) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

}  // namespace

Console::Console(Display& display, Clock& clock, KeyScript script, Trace* trace)
    : display_(display), clock_(clock), script_(std::move(script)), trace_(trace) {
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column)
      screen_.SetCell(column, row, {' ', 0x07});
  }
  // The writer starts with the colours found under the cursor, blink cleared.
  textAttr_ = screen_.Cell(cursor_.column, cursor_.row).attribute & 0x7F;
  cursor_.shape = 0x0607;  // the BIOS default underline cursor
}

void Console::Emit(std::string_view event) {
  if (trace_ != nullptr) trace_->Event(clock_.NowMs(), event);
}

void Console::GotoXY(int x, int y) {
  if (x < 1 || x > ScreenColumns || y < 1 || y > ScreenRows) return;
  cursor_.column = x;
  cursor_.row = y;
  Emit(Format("goto %d %d", x, y));
}

void Console::SetTextColor(int color) {
  const int blink = color > 15 ? 0x80 : 0;
  textAttr_ = static_cast<std::uint8_t>((textAttr_ & 0x70) | (color & 0x0F) | blink);
}

void Console::SetTextBackground(int color) {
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
  HaltProgram(ExitCtrlBreak);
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
  display_.Present(screen_, cursor_);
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
      HaltProgram(event.exitCode);
  }
}

void Console::FillBuffer(bool block, int pollMs) {
  if (!buffer_.empty()) return;
  if (!script_.Empty()) {
    for (const InputEvent& event : script_.TakeNext()) Accept(event);
    return;
  }
  if (display_.IsHeadless()) HaltProgram(ExitScriptUsedUp);
  Present();
  do {
    for (const InputEvent& event : display_.WaitForInput(block ? -1 : pollMs)) Accept(event);
  } while (block && buffer_.empty());
}

void Console::DelayMs(int ms) {
  Emit(Format("delay %d", ms));
  if (display_.IsHeadless()) {
    clock_.Advance(ms);
    return;
  }
  Present();
  const std::int64_t deadline = clock_.NowMs() + ms;
  for (std::int64_t now = clock_.NowMs(); now < deadline; now = clock_.NowMs()) {
    // Keys typed meanwhile go into the buffer, as the keyboard interrupt would put them.
    for (const InputEvent& event : display_.WaitForInput(static_cast<int>(deadline - now))) {
      Accept(event);
    }
  }
}

bool Console::KeyPressed() {
  if (pendingScanCode_) return true;
  FillBuffer(false, KeyPollWaitMs);
  return !buffer_.empty();
}

std::uint8_t Console::ReadKey() {
  CheckBreak();
  std::uint8_t code;
  if (pendingScanCode_) {
    code = *pendingScanCode_;
    pendingScanCode_.reset();
  } else {
    FillBuffer(true, 0);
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
  if (!display_.IsHeadless()) {
    // Keys the device holds but has not handed over yet are waiting keys too.
    for (const InputEvent& event : display_.WaitForInput(0)) Accept(event);
  }
  const std::size_t discarded = buffer_.size();
  buffer_.clear();
  Emit(Format("flush %zu", discarded));
}

void Console::HaltProgram(int exitCode) {
  Emit(Format("exit %d", exitCode));
  throw ProgramExit{exitCode};
}

}  // namespace console
