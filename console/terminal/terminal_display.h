// The default display: the user's terminal, driven through terminfo for its description and
// termios for raw keys, with the picture sent as ECMA-48 sequences by AnsiWriter.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "console/display.h"

namespace console {

// Opens the terminal on standard input and output; programName is what its notes call the
// program. Returns nothing, with a message for the user in error, when there is no terminal
// to run in.
std::unique_ptr<Display> OpenTerminalDisplay(std::string_view programName, std::string& error);

}  // namespace console
