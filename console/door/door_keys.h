// Decodes what a BBS caller's terminal program sends into PC keyboard codes: code page 437
// bytes as they are, the ANSI cursor and editing keys, and Enter however the line ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/input_event.h"

namespace console {

class DoorKeyDecoder {
 public:
  // Takes the bytes that arrived and returns the keys they complete. An escape sequence
  // still open at the end is kept for the next bytes.
  std::vector<InputEvent> Feed(std::string_view bytes);

  // The escape delay ran out with a sequence still open: a lone ESC is the Escape key, and
  // an unfinished sequence gives Escape and then its bytes as typed.
  std::vector<InputEvent> Expire();

  bool Waiting() const { return !pending_.empty(); }

 private:
  std::vector<InputEvent> Decode(bool expired);

  std::string pending_;
  // Enter arrives as CR, CR LF or CR NUL (telnet's bare CR): the byte after a CR is part
  // of the same key when it is LF or NUL, even when it comes in a later read.
  bool afterCr_ = false;
};

}  // namespace console
