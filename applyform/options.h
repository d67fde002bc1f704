// Command line of applyform. With no arguments it runs in the terminal.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace applyform {

struct Options {
  bool headless = false;
  bool window = false;              // a window of its own instead of the terminal
  std::optional<std::string> keys;  // the key script itself (an @FILE already read)
  std::optional<std::string> screenshotPath;
  std::optional<std::string> tracePath;
  std::optional<std::string> exportDir;
  bool help = false;
  bool version = false;
};

struct OptionsError {
  std::string message;
};

// Throws OptionsError with a one-line message for a bad command line.
Options ParseOptions(const std::vector<std::string>& args);

extern const char* const UsageText;

}  // namespace applyform
