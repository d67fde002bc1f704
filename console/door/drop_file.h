// The drop file a board writes for a door: how the caller is connected, how long the caller
// may stay and whether the caller's terminal speaks ANSI. Two forms, told apart by their
// first line:
// - DOOR32.SYS: line 1 the comm type (0 local, 1 serial, 2 telnet), line 2 the comm or
//   socket handle, then baud rate, board name, user number, real name, alias, security
//   level, line 9 the minutes left and line 10 the emulation (0 ASCII, 1 ANSI, 2 AVATAR,
//   3 RIP, 4 MaxGfx), line 11 the node.
// - DOOR.SYS (52 lines, or 31 in the older form): line 1 the port ("COM0:" local, "COM1:"
//   and on a serial port: to a door on Linux both mean standard input and output), line 18
//   the seconds left, line 19 the minutes left, line 20 "GR" (ANSI) or "NG" (no graphics).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace console {

// Only a regular file of at most this many bytes is read as a drop file: both forms are a
// few hundred bytes.
inline constexpr std::size_t MaxDropFileBytes = 64 * 1024;

struct DropFile {
  enum class CommType { Local = 0, Serial = 1, Telnet = 2 };
  CommType commType = CommType::Local;
  int handle = -1;  // the inherited descriptor of the caller's line or socket
  // The caller's time on the board; nothing where the board gave none.
  std::optional<std::int64_t> secondsLeft;
  bool asciiOnly = false;  // the caller's terminal has no ANSI
};

// Reads the text of a DOOR32.SYS or a DOOR.SYS (lines ended by CR LF or LF). Returns
// nothing, with one line for the sysop in error, when the lines it needs are missing or not
// numbers it can use.
std::optional<DropFile> ParseDropFile(std::string_view text, std::string& error);

// Reads a drop file from the disk: a regular file of at most MaxDropFileBytes, opened
// without waiting on a FIFO's writer. Any other file, and any read error, is refused with
// one line in error.
std::optional<DropFile> ReadDropFile(const std::string& path, std::string& error);

}  // namespace console
