/*
 * Runs the ansilove command line through the shell, with both paths passed through harness::Quote
 * and its output discarded, so that the exit status alone tells success.
 */
#include "tests/support/ansilove.h"

#include <cstdlib>

#include "harness/process.h"

namespace testsupport {

std::string RenderWithAnsilove(const std::filesystem::path& art, const std::filesystem::path& png,
                               bool useSauce) {
  const std::string command = std::string("ansilove ") + (useSauce ? "-S " : "") + "-q -o " +
                              harness::Quote(png.string()) + " " + harness::Quote(art.string()) +
                              " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 ? std::string() : command;
}

}  // namespace testsupport
