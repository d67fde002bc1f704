// DOOR32.SYS, the drop file a board writes for a door: how the caller is connected and who
// the caller is. Line 1 the comm type (0 local, 1 serial, 2 telnet), line 2 the comm or
// socket handle, then baud rate, board name, user number, real name, alias, security
// level, minutes left, emulation and node number.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace console {

struct DropFile {
  enum class CommType { Local = 0, Serial = 1, Telnet = 2 };
  CommType commType = CommType::Local;
  int handle = -1;    // the inherited descriptor of the caller's line or socket
  std::string alias;  // empty where the board left it out
  std::string node;
};

// Reads the text of a DOOR32.SYS (lines ended by CR LF or LF). Returns nothing, with one
// line for the sysop in error, when line 1 or 2 is missing or not a number it can use.
std::optional<DropFile> ParseDoor32(std::string_view text, std::string& error);

std::optional<DropFile> ReadDoor32File(const std::string& path, std::string& error);

}  // namespace console
