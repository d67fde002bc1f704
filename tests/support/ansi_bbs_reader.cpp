/*
 * Feed queues incoming bytes in pending_ and consumes them one unit at a time: a telnet command,
 * an escape sequence or a single byte. Sequences opened by ESC [ reach the output unchanged, and
 * Sequence also applies their cursor moves to row_ and column_, while Advance does so for each
 * printed character. Both positions count from 1 within 80 by 25; a wrap or line feed past row 25
 * stays on that row and adds to scrolls_.
 */
#include "tests/support/ansi_bbs_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "console/cp437.h"

namespace testsupport {

namespace {

constexpr int Columns = 80;
constexpr int Rows = 25;

// Takes the index-th field between semicolons; a missing or empty one gives fallback. With ";7"
// and fallback 1, index 0 gives 1 and index 1 gives 7.
int Parameter(std::string_view params, int index, int fallback) {
  for (int i = 0; i < index; ++i) {
    const std::size_t semicolon = params.find(';');
    if (semicolon == std::string_view::npos) return fallback;
    params.remove_prefix(semicolon + 1);
  }
  const std::string text(params.substr(0, params.find(';')));
  return text.empty() ? fallback : std::atoi(text.c_str());
}

}  // namespace

void AnsiBbsReader::Advance() {
  if (++column_ <= Columns) return;
  column_ = 1;
  if (++row_ > Rows) {
    row_ = Rows;
    ++scrolls_;
  }
}

void AnsiBbsReader::Sequence(std::string_view params, char final) {
  switch (final) {
    case 'H':
    case 'f':
      // An explicit 0 is not replaced by the fallback, so the clamp lifts it to 1.
      row_ = std::clamp(Parameter(params, 0, 1), 1, Rows);
      column_ = std::clamp(Parameter(params, 1, 1), 1, Columns);
      break;
    case 'A':
      row_ = std::max(1, row_ - Parameter(params, 0, 1));
      break;
    case 'B':
      row_ = std::min(Rows, row_ + Parameter(params, 0, 1));
      break;
    case 'C':
      column_ = std::min(Columns, column_ + Parameter(params, 0, 1));
      break;
    case 'D':
      column_ = std::max(1, column_ - Parameter(params, 0, 1));
      break;
    case 'J':
      if (params == "2") row_ = column_ = 1;  // as ANSI.SYS does
      break;
    default:
      break;  // colours, modes, insert and erase leave the cursor where it is
  }
}

std::string AnsiBbsReader::Feed(std::string_view bytes) {
  pending_.append(bytes);
  std::string out;
  std::size_t at = 0;
  while (at < pending_.size()) {
    const auto byte = static_cast<std::uint8_t>(pending_[at]);
    if (telnet_ && byte == 255) {
      // A unit cut off at the buffer's end leaves the loop with at still on its first byte, so it
      // stays pending whole.
      if (at + 1 >= pending_.size()) break;
      const auto command = static_cast<std::uint8_t>(pending_[at + 1]);
      if (command == 255) {
        out += "\u00A0";  // the data byte 255: the ROM's no-break space
        Advance();
        at += 2;
        continue;
      }
      // Codes from 251 up carry an option byte, which makes three with IAC; other commands take
      // two, save 250, whose length runs through its closing FF F0.
      std::size_t length = command >= 251 ? 3 : 2;
      if (command == 250) {
        const std::size_t end = pending_.find("\xff\xf0", at + 2);
        if (end == std::string::npos) break;
        length = end + 2 - at;
      }
      if (at + length > pending_.size()) break;
      telnetCommands_.append(pending_, at, length);
      at += length;
      continue;
    }
    if (byte == 0x1B) {
      if (at + 1 >= pending_.size()) break;
      if (pending_[at + 1] != '[') {
        out.append(pending_, at, 2);
        at += 2;
        continue;
      }
      std::size_t end = at + 2;
      // Bytes 0x20 to 0x3F are parameters and intermediates; the first byte outside that range is
      // taken as the final one.
      while (end < pending_.size() && static_cast<std::uint8_t>(pending_[end]) >= 0x20 &&
             static_cast<std::uint8_t>(pending_[end]) < 0x40) {
        ++end;
      }
      if (end >= pending_.size()) break;
      Sequence(std::string_view(pending_).substr(at + 2, end - at - 2), pending_[end]);
      out.append(pending_, at, end + 1 - at);
      at = end + 1;
      continue;
    }
    ++at;
    switch (byte) {
      case 7:
        out += '\a';
        break;
      case 13:
        out += '\r';
        column_ = 1;
        break;
      case 10:
        out += '\n';
        if (++row_ > Rows) {
          row_ = Rows;
          ++scrolls_;
        }
        break;
      default:
        if (!showsControlPictures_ && (byte < 0x20 || byte == 0x7F)) {
          out += static_cast<char>(byte);  // the emulator's own control, cursor moves and all
          break;
        }
        console::AppendUtf8(out, console::Cp437Unicode[byte]);
        Advance();
        break;
    }
  }
  pending_.erase(0, at);
  return out;
}

}  // namespace testsupport
