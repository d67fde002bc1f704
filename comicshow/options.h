// The command line of this port (the show itself takes no arguments).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace comicshow {

// Longest tone loop a recording may ask for: about 37 minutes, a 190 MB recording.
inline constexpr int MaxRecordedLoopTones = 10000;

struct Options {
  bool help = false;
  bool version = false;
  bool headless = false;
  std::string recordDirectory;
  int loopTones = 1;
  std::vector<std::string> answers;
  std::string traceFile;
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

}  // namespace comicshow
