// Decodes what a BBS caller's terminal program sends into PC keyboard codes: code page 437
// bytes as they are, the ANSI cursor and editing keys, and Enter however the line ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/input_event.h"

namespace console {

class DoorKeyDecoder {
 public:
  // Takes the bytes that arrived and returns the keys they complete. An escape sequence
  // still open at the end is kept for the next bytes (at most 66 of them: a longer one is
  // dropped).
  std::vector<InputEvent> Feed(std::string_view bytes);

  // The escape delay ran out with a sequence still open: a lone ESC is the Escape key, and
  // an unfinished sequence gives Escape and then its bytes as typed.
  std::vector<InputEvent> Expire();

  bool Waiting() const { return !pending_.empty(); }
  std::size_t PendingBytes() const { return pending_.size(); }

  // The parameters of the last Device Attributes answer received (ESC [ ? ... c or
  // ESC [ = ... c: "?1;2", "=67;84;101;114;109;1;316"); nothing while none came. The answer
  // is no key.
  const std::optional<std::string>& DeviceAttributes() const { return deviceAttributes_; }

 private:
  std::vector<InputEvent> Decode(bool expired);

  std::string pending_;
  std::optional<std::string> deviceAttributes_;
  // Enter arrives as CR, CR LF or CR NUL (telnet's bare CR): the byte after a CR is part
  // of the same key when it is LF or NUL, even when it comes in a later read.
  bool afterCr_ = false;
};

}  // namespace console
