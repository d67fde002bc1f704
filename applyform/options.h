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
  console::KeyScript keys;  // --keys, already parsed (an @FILE already read)
  std::optional<std::string> screenshotPath;
  std::optional<std::string> tracePath;
  std::optional<std::string> exportDir;
};

struct ParsedOptions {
  std::optional<Options> options;
  // One line saying what is wrong, naming the option, when `options` is empty.
  std::string error;
};

// GNU-style long options: `--opt value` or `--opt=value`, unique abbreviations, `--` ends
// the options. The program takes no operands.
ParsedOptions ParseOptions(const std::vector<std::string>& arguments);

extern const char* const UsageText;

}  // namespace applyform
