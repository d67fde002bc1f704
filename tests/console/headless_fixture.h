// A console on the headless display and a virtual clock, with every trace line kept.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless/headless_display.h"

namespace testsupport {

// Keeps every event, with and without its time; at each key read it also notes where the
// cursor stood and what the screen showed there.
class RecordingTrace final : public console::Trace {
 public:
  struct KeyRead {
    int column, row;
    console::TextCell underCursor;
  };
  void Event(std::int64_t ms, std::string_view event) override {
    lines.push_back(std::to_string(ms) + " " + std::string(event));
    events.emplace_back(event);
    if (console != nullptr && event.starts_with("key ")) {
      const console::CursorState& cursor = console->Cursor();
      keyReads.push_back(
          {cursor.column, cursor.row, console->Screen().Cell(cursor.column, cursor.row)});
    }
  }
  const console::Console* console = nullptr;
  std::vector<std::string> lines;   // "<ms> <event>"
  std::vector<std::string> events;  // "<event>"
  std::vector<KeyRead> keyReads;
};

// Runs body and returns the exit code it ended the program with, or -1 if it returned.
template <typename Body>
int HaltCodeOf(Body&& body) {
  try {
    body();
  } catch (const console::ProgramExit& exit) {
    return exit.code;
  }
  return -1;
}

struct HeadlessConsole {
  explicit HeadlessConsole(std::string_view script = "")
      : keys(console::KeyScript::Parse(script)), console(display, clock, keys, &trace) {
    trace.console = &console;
  }

  // Runs body until the program ends; returns the exit code, or -1 if body returned.
  template <typename Body>
  int RunToExit(Body&& body) {
    return HaltCodeOf([&] { body(console); });
  }

  console::HeadlessDisplay display;
  console::VirtualClock clock;
  console::ScriptOnlyKeys keys;
  RecordingTrace trace;
  console::Console console;
};

}  // namespace testsupport
