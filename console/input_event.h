// What a display delivers to the console: a key typed, Ctrl-Break, or the order to end.
#pragma once

#include "console/keys.h"

namespace console {

struct InputEvent {
  enum class Kind { Key, CtrlBreak, Terminate };
  Kind kind = Kind::Key;
  PcKey key{};
  int exitCode = 0;  // with Terminate: the code to end with (128 + signal number)

  static InputEvent Key(PcKey key) { return {Kind::Key, key, 0}; }
  static InputEvent CtrlBreak() { return {Kind::CtrlBreak, {}, 0}; }
  static InputEvent Terminate(int exitCode) { return {Kind::Terminate, {}, exitCode}; }
  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

}  // namespace console
