// Picks what a run of applyform is shown on, and where its keys and its time come from.
// The one place that knows the kinds of display; everything above sees only the console.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "applyform/options.h"
#include "console/clock.h"
#include "console/display.h"
#include "console/key_source.h"

namespace applyform {

// What the displays call the program: the window's title, the terminal's and the door's notes.
inline constexpr std::string_view ProgramName = "applyform";

struct Frontend {
  std::unique_ptr<console::Display> display;
  std::unique_ptr<console::Clock> clock;
  std::unique_ptr<console::KeySource> keys;
};

// Opens the display the options ask for: none (--headless), a window (--window), a BBS
// caller (--door) or the terminal. Returns nothing, with a one-line message in error, when it
// cannot be had.
std::optional<Frontend> OpenFrontend(const Options& options, console::KeyScript script,
                                     std::string& error);

}  // namespace applyform
