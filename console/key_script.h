// Scripted keys (--keys): typed first, one item each time the program asks for a key.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/display.h"

namespace console {

// One delivery: a single key, or a bracketed group that arrives all at once.
using ScriptItem = std::vector<InputEvent>;

struct KeyScriptError {
  std::string message;
};

class KeyScript {
 public:
  KeyScript() = default;
  explicit KeyScript(std::deque<ScriptItem> items) : items_(std::move(items)) {}

  // Tokens separated by white space: key names (Enter Esc Backspace Tab Up Down Left Right
  // PgUp PgDn Home End Insert Delete F1..F12 Ctrl-Break), "text" (UTF-8 through code page
  // 437; \" and \\ escape), code:N (0-255), and [ ... ] for keys typed ahead together.
  // Throws KeyScriptError naming the bad token.
  static KeyScript Parse(std::string_view script);

  bool Empty() const { return items_.empty(); }
  ScriptItem TakeNext();

 private:
  std::deque<ScriptItem> items_;
};

}  // namespace console
