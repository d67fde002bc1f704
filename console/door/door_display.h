// The door display: applyform served to a BBS caller over the connection the board hands
// over (standard input and output, or the socket a DOOR32.SYS names), in ANSI-BBS with
// code page 437 bytes, optionally speaking telnet on a raw TCP connection.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "console/display.h"
#include "console/program_exit.h"  // ExitHangUp, ExitIdle: how a door session ends

namespace console {

inline constexpr double DefaultIdleMinutes = 10;

struct DoorOptions {
  std::optional<std::string> dropFilePath;  // DOOR32.SYS or DOOR.SYS; none: standard I/O
  bool telnet = false;                      // the connection is raw TCP from a telnet client
  double idleMinutes = DefaultIdleMinutes;
  std::string programName;  // what the lines the door tells the caller call the program
};

// Opens the caller's connection. Returns nothing, with a message for the sysop in error,
// when the drop file cannot be used (nothing is sent to the caller then), or when it says the
// caller's terminal has no ANSI (the caller is told so in plain text, and nothing else).
std::unique_ptr<Display> OpenDoorDisplay(const DoorOptions& options, std::string& error);

}  // namespace console
