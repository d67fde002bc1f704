// Decodes the bytes a terminal sends for keys into PC keyboard codes.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/input_event.h"

namespace console {

// A key string a terminal description announces (terminfo kcuu1, khome, kf1 ...).
struct TerminalKeyString {
  std::string bytes;
  PcKey key;
};

struct KeyDecodeResult {
  std::vector<InputEvent> events;
  std::size_t consumed = 0;  // bytes used up; the rest starts an unfinished sequence
  // The bytes left over may still become a key: wait for more, or call again with
  // endOfInput once the escape delay has passed.
  bool incomplete = false;
  // Ctrl-Z (byte 26) was typed: decoding stopped after it, the rest waits for the next call.
  bool suspend = false;
  // Characters without a code page 437 code, dropped: the display rings the bell for them.
  int unmapped = 0;
};

// Decodes as much of input as forms whole keys. With endOfInput no more bytes are coming
// (the escape delay ran out): a lone ESC is the Escape key and an unfinished sequence
// gives Escape and then its bytes as typed. ESC before anything but '[' or 'O' is Escape,
// then that key. Unknown sequences are dropped; so are characters code page 437 has no code
// for (counted in unmapped). Bytes are read as strict UTF-8 where they form it, otherwise
// as Latin-1. Ctrl-C (byte 3) gives Ctrl-Break, inside an unfinished escape sequence too
// (the sequence is dropped); Ctrl-Z (byte 26) asks for a suspend.
KeyDecodeResult DecodeTerminalKeys(std::string_view input, bool endOfInput,
                                   std::span<const TerminalKeyString> terminalKeys = {});

}  // namespace console
