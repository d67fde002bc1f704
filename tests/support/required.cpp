/*
 * Looks at the environment to tell whether this is a CI run and which programs cannot be found on
 * PATH.
 */
#include "tests/support/required.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace testsupport {

bool InContinuousIntegration() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

std::string MissingPrograms(std::initializer_list<std::string_view> programs) {
  const char* path = std::getenv("PATH");
  std::string missing;
  for (std::string_view program : programs) {
    bool found = false;
    // An unset PATH yields no folders, so every program counts as missing; an empty entry, as in
    // "/bin::/usr/bin", searches the current directory.
    std::istringstream folders(path ? path : "");
    for (std::string folder; !found && std::getline(folders, folder, ':');) {
      const std::filesystem::path candidate = std::filesystem::path(folder) / program;
      found = access(candidate.c_str(), X_OK) == 0;
    }
    if (!found) missing += (missing.empty() ? "" : ", ") + std::string(program);
  }
  return missing;
}

}  // namespace testsupport
