#include "tests/support/ansilove.h"

#include <cstdlib>

namespace testsupport {

namespace {

std::string ShellQuoted(const std::filesystem::path& path) {
  std::string quoted = "'";
  for (char c : path.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string RenderWithAnsilove(const std::filesystem::path& art, const std::filesystem::path& png,
                               bool useSauce) {
  const std::string command = std::string("ansilove ") + (useSauce ? "-S " : "") + "-q -o " +
                              ShellQuoted(png) + " " + ShellQuoted(art) + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 ? std::string() : command;
}

}  // namespace testsupport
