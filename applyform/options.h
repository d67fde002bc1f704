// Command line of applyform. With no arguments it runs in the terminal.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/key_script.h"

namespace applyform {

struct Options {
  bool help = false;
  bool version = false;
  bool headless = false;
  bool window = false;      // a window of its own instead of the terminal
  console::KeyScript keys;  // --keys, already parsed (an @FILE already read)
  std::optional<std::string> screenshotPath;
  std::optional<std::string> tracePath;
  std::optional<std::string> exportDir;
  // --door: serve a BBS caller on standard input and output, or on the socket the
  // DOOR32.SYS drop file names.
  bool door = false;
  std::optional<std::string> doorDropFile;
  bool telnet = false;
  std::optional<double> idleMinutes;
};

struct ParsedOptions {
  std::optional<Options> options;
  // One line saying what is wrong, naming the option, when `options` is empty.
  std::string error;
};

// GNU-style long options: `--opt value` or `--opt=value`, unique abbreviations, `--` ends
// the options. The program takes no operands, but for the drop file after --door.
ParsedOptions ParseOptions(const std::vector<std::string>& arguments);

extern const char* const UsageText;

}  // namespace applyform
