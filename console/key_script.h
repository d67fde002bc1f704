// Scripted keys (--keys): typed first, one item each time the program asks for a key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/input_event.h"

namespace console {

// One delivery: a single key, or a bracketed group that arrives all at once.
using ScriptItem = std::vector<InputEvent>;

struct KeyScriptError {
  std::string message;
};

// The largest key script file read (--keys @FILE): far more keys than any run types, small
// enough that a wrong file (a log, an image, /dev/zero) is refused at once.
inline constexpr std::size_t MaxKeyScriptFileBytes = 1 << 20;

// Reads a key script file: a regular file or a pipe of at most MaxKeyScriptFileBytes.
// Directories, devices and larger files are refused. Throws KeyScriptError naming the path
// and the reason.
std::string ReadKeyScriptFile(const std::string& path);

class KeyScript {
 public:
  KeyScript() = default;

  // Tokens separated by white space: key names (Enter Esc Backspace Tab Up Down Left Right
  // PgUp PgDn Home End Insert Delete F1..F12 Ctrl-Break), "text" (UTF-8 through code page
  // 437; \" and \\ escape), code:N (0-255), and [ ... ] for keys typed ahead together.
  // Throws KeyScriptError quoting the bad token, control bytes escaped and cut short.
  static KeyScript Parse(std::string_view script);

  bool Empty() const { return next_ == keys_.size(); }
  ScriptItem TakeNext();

 private:
  // The keys in order, each marked where an item ends: three bytes a key, however long the
  // script.
  struct ScriptKey {
    PcKey key;
    std::uint8_t flags;  // EndsItem, CtrlBreak
  };
  static constexpr std::uint8_t EndsItem = 1;
  static constexpr std::uint8_t CtrlBreak = 2;
  std::vector<ScriptKey> keys_;
  std::size_t next_ = 0;
};

}  // namespace console
