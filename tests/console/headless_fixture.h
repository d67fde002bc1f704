// A console on the headless display and a virtual clock, with every trace line kept.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless_display.h"

namespace testing_support {

class RecordingTrace final : public console::Trace {
 public:
  void Event(std::int64_t ms, std::string_view event) override {
    lines.push_back(std::to_string(ms) + " " + std::string(event));
  }
  std::vector<std::string> lines;
};

struct HeadlessConsole {
  explicit HeadlessConsole(std::string_view keys = "")
      : console(display, clock, console::KeyScript::Parse(keys), &trace) {}

  // Runs body until the program ends; returns the exit code, or -1 if body returned.
  template <typename Body>
  int RunToExit(Body&& body) {
    try {
      body(console);
    } catch (const console::ProgramExit& exit) {
      return exit.code;
    }
    return -1;
  }

  console::HeadlessDisplay display;
  console::VirtualClock clock;
  RecordingTrace trace;
  console::Console console;
};

}  // namespace testing_support
